/*
 * Gives objects run-time descriptions of their classes and properties, and builds component
 * ownership, collections and string lists on top. A property is looked up by name through the
 * chain of TClassInfo records, from the object's own class up to TObject, and is then read or
 * written through the accessors of the TPropInfo found; text values are parsed and printed by its
 * type. Components keep lists of what they own, of the references they hold and of partners to
 * tell when they are destroyed, and these lists have to be changed together.
 */
#include "korvanta/Classes.h"

#include <algorithm>
#include <atomic>
#include <fstream>

#include "korvanta/Graphics.h"
#include "korvanta/Streams.h"

namespace kvt {

// The count starts at 1, so 0 can stand for no stamp. Relaxed order is enough for each caller to
// get a different number, but it orders no other memory between threads.
std::uint64_t NewChangeStamp() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- type info

namespace {
const TTypeInfo kInteger{tkInteger, "Integer", {}};
// The position of a name is its ordinal value: False is 0 and True is 1.
const TTypeInfo kBoolean{tkEnumeration, "Boolean", {"False", "True"}};
const TTypeInfo kChar{tkChar, "Char", {}};
const TTypeInfo kString{tkString, "string", {}};
const TTypeInfo kFloat{tkFloat, "Double", {}};
const TTypeInfo kColor{tkInteger, "TColor", {}};
const TTypeInfo kAlignment{tkEnumeration, "TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};
}  // namespace

const TTypeInfo* TypeInfoInteger() { return &kInteger; }
const TTypeInfo* TypeInfoBoolean() { return &kBoolean; }
const TTypeInfo* TypeInfoChar() { return &kChar; }
const TTypeInfo* TypeInfoString() { return &kString; }
const TTypeInfo* TypeInfoFloat() { return &kFloat; }
const TTypeInfo* TypeInfoColor() { return &kColor; }
const TTypeInfo* TypeInfoAlignment() { return &kAlignment; }

namespace {
// Type descriptions made on demand by name live for the whole process.
const TTypeInfo* InternType(TTypeKind kind, const char* name) {
  // Held through pointers, so that a description stays at its address when the vector grows. A
  // repeated request for the same kind and name gets the same pointer.
  static std::vector<std::unique_ptr<TTypeInfo>> types;
  for (auto& t : types)
    if (t->Kind == kind && std::string_view(t->Name) == name) return t.get();
  types.push_back(std::make_unique<TTypeInfo>(TTypeInfo{kind, name, {}}));
  return types.back().get();
}
}  // namespace

const TTypeInfo* TypeInfoMethod(const char* name) { return InternType(tkMethod, name); }
const TTypeInfo* TypeInfoClass(const char* name) { return InternType(tkClass, name); }

int GetEnumValue(const TTypeInfo* type, std::string_view name) {
  if (!type) return -1;
  for (std::size_t i = 0; i < type->EnumNames.size(); ++i)
    if (SameText(type->EnumNames[i], name)) return static_cast<int>(i);
  return -1;
}

// A value without a name comes back as its number: for TAlignment, 2 gives "taCenter" and 3 gives
// "3". A null type gives the number too.
std::string GetEnumName(const TTypeInfo* type, int value) {
  if (!type || value < 0 || value >= static_cast<int>(type->EnumNames.size()))
    return IntToStr(value);
  return type->EnumNames[value];
}

// A class counts as inheriting from itself.
bool TClassInfo::InheritsFrom(const TClassInfo* other) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    if (c == other) return true;
  return false;
}

// Ancestors' properties come first. If the parent has A and B and this class publishes A again and
// adds C, the result is A, B, C with A taken from this class. The pointers lead into the Props of
// the class records, which must outlive the list.
std::vector<const TPropInfo*> TClassInfo::PublishedProps() const {
  std::vector<const TPropInfo*> result;
  if (Parent) result = Parent->PublishedProps();
  for (const auto& p : Props) {
    auto same = std::find_if(result.begin(), result.end(),
                             [&](const TPropInfo* q) { return SameText(q->Name, p.Name); });
    if (same != result.end())
      *same = &p;  // published again: keeps the position, takes the new accessors
    else
      result.push_back(&p);
  }
  return result;
}

// The search starts at the most derived class, so a property published again hides the ancestor's,
// in agreement with PublishedProps.
const TPropInfo* TClassInfo::FindProp(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (const auto& p : c->Props)
      if (SameText(p.Name, name)) return &p;
  return nullptr;
}

// ------------------------------------------------------- property lookup

const TClassInfo* TObject::StaticClassInfo() {
  static const TClassInfo info{"TObject", nullptr, {}};
  return &info;
}

const TPropInfo* GetPropInfo(const TObject* obj, std::string_view name) {
  return obj ? obj->ClassInfo()->FindProp(name) : nullptr;
}

bool IsPublishedProp(const TObject* obj, std::string_view name) {
  return GetPropInfo(obj, name) != nullptr;
}

TTypeKind PropType(const TObject* obj, std::string_view name) {
  const TPropInfo* p = GetPropInfo(obj, name);
  return p ? p->Kind() : tkUnknown;
}

bool PropIsObject(const TObject* obj, std::string_view name) {
  return PropType(obj, name) == tkClass;
}

namespace {
const TPropInfo& Need(const TObject* obj, std::string_view name) {
  const TPropInfo* p = GetPropInfo(obj, name);
  if (!p)
    throw EPropertyError(Format("Property %s does not exist", {name}));
  return *p;
}

[[noreturn]] void WrongKind(const TPropInfo& p) {
  throw EPropertyError(Format("Invalid property type: %s", {p.Name}));
}

[[noreturn]] void ReadOnlyProp(const TPropInfo& p) {
  throw EPropertyError(Format("Property %s is read-only", {p.Name}));
}
}  // namespace

TObject* GetObjectProp(const TObject* obj, std::string_view name) {
  const TPropInfo& p = Need(obj, name);
  if (!p.GetObj) WrongKind(p);
  return p.GetObj(obj);
}

std::string GetStrProp(const TObject* obj, std::string_view name) {
  const TPropInfo& p = Need(obj, name);
  if (!p.GetStr) WrongKind(p);
  return p.GetStr(obj);
}

std::int64_t GetOrdProp(const TObject* obj, std::string_view name) {
  const TPropInfo& p = Need(obj, name);
  if (!p.GetOrd) WrongKind(p);
  return p.GetOrd(obj);
}

double GetFloatProp(const TObject* obj, std::string_view name) {
  const TPropInfo& p = Need(obj, name);
  if (!p.GetFloat) WrongKind(p);
  return p.GetFloat(obj);
}

// The getter serves as the test of the kind. It is checked before the setter so that a property of
// another kind and a read-only one give different errors.
void SetObjectProp(TObject* obj, std::string_view name, TObject* value) {
  const TPropInfo& p = Need(obj, name);
  if (!p.GetObj) WrongKind(p);
  if (!p.SetObj) ReadOnlyProp(p);
  p.SetObj(obj, value);
}

void SetStrProp(TObject* obj, std::string_view name, const std::string& value) {
  const TPropInfo& p = Need(obj, name);
  if (!p.GetStr) WrongKind(p);
  if (!p.SetStr) ReadOnlyProp(p);
  p.SetStr(obj, value);
}

void SetOrdProp(TObject* obj, std::string_view name, std::int64_t value) {
  const TPropInfo& p = Need(obj, name);
  if (!p.GetOrd) WrongKind(p);
  if (!p.SetOrd) ReadOnlyProp(p);
  p.SetOrd(obj, value);
}

void SetFloatProp(TObject* obj, std::string_view name, double value) {
  const TPropInfo& p = Need(obj, name);
  if (!p.GetFloat) WrongKind(p);
  if (!p.SetFloat) ReadOnlyProp(p);
  p.SetFloat(obj, value);
}

namespace {
[[noreturn]] void BadValue(const TPropInfo& p, const std::string& text) {
  throw EPropertyError(Format("Invalid value '%s' for property %s", {text, p.Name}));
}

// Turns text into the ordinal that SetOrd takes, or throws through BadValue. The type must not be
// null, since its kind picks the syntax.
std::int64_t ParseOrdinal(const TPropInfo& p, const std::string& text) {
  std::int64_t v = 0;
  const TTypeInfo* t = p.Type;
  switch (t->Kind) {
    case tkEnumeration: {
      int e = GetEnumValue(t, Trim(text));
      if (e >= 0) return e;
      // A number is accepted only if it stands for one of the names: for Boolean "1" is True and
      // "2" is an error.
      if (TryStrToInt64(text, v) && v >= 0 && v < static_cast<std::int64_t>(t->EnumNames.size()))
        return v;
      BadValue(p, text);
    }
    case tkChar:
      // One character stands for itself, even "#" or "7". Longer text must be a code such as
      // "#65", which gives 65, the letter A.
      if (text.size() == 1) return static_cast<unsigned char>(text[0]);
      if (text.size() > 1 && text[0] == '#' && TryStrToInt64(text.substr(1), v) && v >= 0 &&
          v <= 255)
        return v;
      BadValue(p, text);
    case tkSet: {
      // A plain number is taken as the whole mask, without a check that its bits have names.
      if (TryStrToInt64(text, v) && v >= 0) return v;
      std::string s = Trim(text);
      if (s.size() < 2 || s.front() != '[' || s.back() != ']') BadValue(p, text);
      std::int64_t mask = 0;
      std::string body = s.substr(1, s.size() - 2);
      std::size_t start = 0;
      // The test is <= so that an empty body still makes one pass. Empty items are skipped, so
      // "[]" gives 0 and a doubled comma does no harm.
      while (start <= body.size()) {
        std::size_t comma = body.find(',', start);
        std::string item = Trim(body.substr(start, comma == std::string::npos ? std::string::npos
                                                                                : comma - start));
        if (!item.empty()) {
          int e = GetEnumValue(t->ElementType, item);
          if (e < 0) BadValue(p, text);
          // Each name sets the bit at its position: the names at 0 and 2 give 1 | 4 = 5.
          mask |= std::int64_t{1} << e;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      return mask;
    }
    default:
      if (TryStrToInt64(text, v)) return v;
      BadValue(p, text);
  }
}
}  // namespace

void SetPropText(TObject* obj, std::string_view name, const std::string& text) {
  const TPropInfo& p = Need(obj, name);
  switch (p.Kind()) {
    case tkString:
      if (!p.SetStr) ReadOnlyProp(p);
      p.SetStr(obj, text);
      return;
    case tkFloat: {
      if (!p.SetFloat) ReadOnlyProp(p);
      TFormatSettings fs;  // a decimal point, whatever the process uses
      double v;
      if (!TryStrToFloat(text, v, fs)) BadValue(p, text);
      p.SetFloat(obj, v);
      return;
    }
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkSet:
      // Tested before the text is parsed, so a read-only property is reported as such even when
      // the text is bad too.
      if (!p.SetOrd) ReadOnlyProp(p);
      p.SetOrd(obj, ParseOrdinal(p, text));
      return;
    default:
      throw EPropertyError(Format("Property %s cannot be set from text", {p.Name}));
  }
}

// Writes strings, numbers, characters and named values in a form SetPropText can read. The text of
// a class or method property is for display only, as SetPropText refuses those kinds.
std::string GetPropText(const TObject* obj, std::string_view name) {
  const TPropInfo& p = Need(obj, name);
  switch (p.Kind()) {
    case tkString:
      return p.GetStr(obj);
    case tkFloat:
      return FloatToStr(p.GetFloat(obj), TFormatSettings{});
    case tkInteger:
      return IntToStr(p.GetOrd(obj));
    case tkChar: {
      auto c = static_cast<unsigned char>(p.GetOrd(obj));
      // A space or an unprintable character is written as its code, so a space becomes "#32",
      // which ParseOrdinal turns back into 32.
      return c > ' ' && c < 127 ? std::string(1, static_cast<char>(c)) : "#" + IntToStr(c);
    }
    case tkEnumeration:
      return GetEnumName(p.Type, static_cast<int>(p.GetOrd(obj)));
    case tkSet: {
      std::int64_t mask = p.GetOrd(obj);
      std::string out = "[";
      const TTypeInfo* e = p.Type->ElementType;
      for (int i = 0; i < 64; ++i)
        if (mask & (std::int64_t{1} << i)) {
          // The size is above 1 once an item follows the opening bracket, so the first one gets no
          // comma.
          if (out.size() > 1) out += ',';
          out += GetEnumName(e, i);
        }
      return out + "]";
    }
    case tkClass: {
      TObject* o = p.GetObj(obj);
      if (!o) return "";
      auto* c = dynamic_cast<TComponent*>(o);
      return c ? c->Name() : o->ClassName();
    }
    case tkMethod:
      return p.IsAssigned && p.IsAssigned(obj) ? "(assigned)" : "";
    default:
      return "";
  }
}

// --------------------------------------------------------------- persistent

const TClassInfo* TPersistent::StaticClassInfo() {
  // Asking the parent through its function builds the parent's record before this one, whichever
  // class is asked for first.
  static const TClassInfo info{"TPersistent", TObject::StaticClassInfo(), {}};
  return &info;
}

// The source does the copying through its AssignTo. A class that can be copied overrides Assign as
// the target or AssignTo as the source; with neither, the base AssignTo throws.
void TPersistent::Assign(const TPersistent& source) { source.AssignTo(*this); }

void TPersistent::AssignTo(TPersistent& dest) const {
  throw EConvertError(Format("Cannot assign a %s to a %s", {ClassName(), dest.ClassName()}));
}

// ---------------------------------------------------------------- components

const TClassInfo* TComponent::StaticClassInfo() {
  static const TClassInfo info{"TComponent", TPersistent::StaticClassInfo(),
                               {PropStr<TComponent>("Name", &TComponent::Name, &TComponent::SetName)}};
  return &info;
}

// Passing an owner hands over the lifetime: the owner deletes this component in its own destructor
// unless it has gone or been removed before.
TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // From here on RemoveComponent only unlinks a component and sends no notices.
  destroying_ = true;
  // Everyone who asked hears of our end and forgets us.
  while (!freeNotifies_.empty()) {
    TComponent* c = freeNotifies_.back();
    // Both halves of the link are dropped before the call, so that the partner's own destructor
    // can't come back to this object later. The list is read afresh on each pass because a notice
    // may change it.
    freeNotifies_.pop_back();
    auto& theirs = c->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    c->Removed(this);
  }
  // Owned components go first, last created first.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    // Cleared first so that the child's destructor doesn't call RemoveComponent on this
    // half-destroyed owner.
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* component) {
  component->owner_ = this;
  components_.push_back(component);
}

// Takes the component off the list without deleting it, then tells this owner and the remaining
// siblings, so that none keeps a reference to it.
void TComponent::RemoveComponent(TComponent* component) {
  components_.erase(std::remove(components_.begin(), components_.end(), component),
                    components_.end());
  component->owner_ = nullptr;
  if (!destroying_) {
    Removed(component);
    for (TComponent* sibling : components_) sibling->Removed(component);
  }
}

// The references are cleared before Notification runs, so an override already finds them null.
// When this is called from the component's destructor its derived parts are gone, and the pointer
// is good for comparing only.
void TComponent::Removed(TComponent* component) {
  for (TComponentRefBase* ref : refs_)
    if (ref->target_ == component) ref->target_ = nullptr;
  Notification(component, opRemove);
}

bool TComponent::RefersTo(const TComponent* component) const {
  return std::any_of(refs_.begin(), refs_.end(),
                     [component](const TComponentRefBase* r) { return r->target_ == component; });
}

// Enters each component in the other's list, so that whichever is destroyed first tells the other.
// Asking twice adds nothing, and null or the component itself is ignored.
void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
  auto& theirs = component->freeNotifies_;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                      freeNotifies_.end());
  auto& theirs = component->freeNotifies_;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

// The holder keeps a plain pointer to this reference, so the reference must not outlive it. As a
// member of a derived component it is destroyed before the TComponent part and has left refs_ by
// then.
TComponentRefBase::TComponentRefBase(TComponent* holder) : holder_(holder) {
  holder_->refs_.push_back(this);
}

TComponentRefBase::~TComponentRefBase() {
  auto& refs = holder_->refs_;
  refs.erase(std::remove(refs.begin(), refs.end(), this), refs.end());
}

void TComponentRefBase::Reset(TComponent* target) {
  if (target == target_) return;
  TComponent* old = target_;
  // Set before the test below, so that RefersTo sees the new state. If the holder has two
  // references to one target, clearing the first keeps the notice for the second.
  target_ = target;
  // The notice is mutual: it is kept while either side still refers to the other.
  if (old && !holder_->RefersTo(old) && !old->RefersTo(holder_))
    holder_->RemoveFreeNotification(old);
  if (target) holder_->FreeNotification(target);
}

const TClassInfo* TControl::StaticClassInfo() {
  static const TClassInfo info{"TControl", TComponent::StaticClassInfo(), {}};
  return &info;
}

// --------------------------------------------------------------- collection

const TClassInfo* TCollectionItem::StaticClassInfo() {
  static const TClassInfo info{"TCollectionItem", TPersistent::StaticClassInfo(), {}};
  return &info;
}

// Searched on each call, not stored, so it stays right after deletions but costs a pass over the
// collection.
int TCollectionItem::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

const TClassInfo* TCollection::StaticClassInfo() {
  static const TClassInfo info{"TCollection", TPersistent::StaticClassInfo(), {}};
  return &info;
}

TCollection::~TCollection() = default;

void TCollection::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

// The index is not checked and must name an existing item. The item is destroyed before OnChanged
// is called.
void TCollection::Delete(int index) {
  items_.erase(items_.begin() + index);
  Changed();
}

int TCollection::IndexOf(const TCollectionItem* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

// Takes ownership of the item. The result is read from the end of the list after OnChanged has
// run, so a handler must not add or delete items.
TCollectionItem* TCollection::AddItem(std::unique_ptr<TCollectionItem> item) {
  items_.push_back(std::move(item));
  Changed();
  return items_.back().get();
}

// Only the outermost call reports, once for all changes made inside: three additions within two
// nested updates give one OnChanged. The flag is cleared before the handler runs, so that changes
// it makes are tracked anew. A call without an open update does nothing.
void TCollection::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0 && changedInUpdate_) {
    changedInUpdate_ = false;
    if (OnChanged) OnChanged(this);
  }
}

void TCollection::Changed() {
  if (updateCount_ > 0) {
    changedInUpdate_ = true;
    return;
  }
  if (OnChanged) OnChanged(this);
}

// ------------------------------------------------------------- string lists

const TClassInfo* TStrings::StaticClassInfo() {
  static const TClassInfo info{"TStrings", TPersistent::StaticClassInfo(), {}};
  return &info;
}

const TClassInfo* TStringList::StaticClassInfo() {
  static const TClassInfo info{"TStringList", TStrings::StaticClassInfo(), {}};
  return &info;
}

int TStrings::IndexOf(std::string_view line) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (SameText(lines_[i], line)) return static_cast<int>(i);
  return -1;
}

// The last line gets a line end as well, so SetText restores the same lines, including empty ones
// at the end.
std::string TStrings::Text() const {
  std::string out;
  for (const auto& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

// CR, LF and the pair CR LF each end one line, and a line end at the very end adds no empty line.
// "a\r\n\nb" gives "a", "" and "b". The old lines are cleared first, so text must not point into
// them.
void TStrings::SetText(std::string_view text) {
  lines_.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    lines_.emplace_back(text.substr(i, j - i));
    if (j < text.size() && text[j] == '\r') ++j;
    if (j < text.size() && text[j] == '\n') ++j;
    i = j;
  }
}

void TStrings::LoadFromFile(const std::string& fileName) { SetText(ReadFileBytes(fileName)); }

// Line ends are written as CR LF, whatever the loaded file had.
void TStrings::SaveToFile(const std::string& fileName) const { WriteFileBytes(fileName, Text()); }

void TStrings::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TStrings*>(&source)) {
    // Any TStrings class can be the source, but only the lines are copied. Other sources go to the
    // base, which lets them try their AssignTo.
    if (s != this) lines_ = s->lines_;
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace kvt
