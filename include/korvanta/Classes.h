// The component framework: objects with run-time class information and
// published properties that can be looked up by name, persistent objects
// that copy themselves with Assign, components with an owner and removal
// notices, collections and string lists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/SysUtils.h"

namespace kvt {

class TObject;
class TPersistent;
class TComponent;
class TComponentRefBase;

// ---------------------------------------------------------------- type info

enum TTypeKind : std::uint8_t {
  tkUnknown,
  tkInteger,      // integers and colours
  tkChar,         // one 8-bit character
  tkEnumeration,  // enumerations and Boolean (names False, True)
  tkFloat,
  tkString,
  tkSet,          // a set of an enumeration, as a bit mask
  tkClass,        // an object reference or an owned object
  tkMethod,       // an event
};

struct TTypeInfo {
  TTypeKind Kind;
  const char* Name;
  std::vector<std::string> EnumNames;          // tkEnumeration: names by value
  const TTypeInfo* ElementType = nullptr;      // tkSet: the enumeration of its elements
};

// Shared type descriptions of the platform types.
const TTypeInfo* TypeInfoInteger();
const TTypeInfo* TypeInfoBoolean();
const TTypeInfo* TypeInfoChar();
const TTypeInfo* TypeInfoString();
const TTypeInfo* TypeInfoFloat();
const TTypeInfo* TypeInfoColor();
const TTypeInfo* TypeInfoAlignment();
const TTypeInfo* TypeInfoMethod(const char* name);
const TTypeInfo* TypeInfoClass(const char* name);

// The enumeration value of Name (compared without regard to case), or -1.
int GetEnumValue(const TTypeInfo* type, std::string_view name);
std::string GetEnumName(const TTypeInfo* type, int value);

// One published property: name, type and accessors. Only the accessors of its
// kind are set: ordinal (integer, char, enumeration, set, Boolean), string,
// float, object. A property without a setter is read-only.
struct TPropInfo {
  std::string Name;
  const TTypeInfo* Type = nullptr;
  std::function<std::int64_t(const TObject*)> GetOrd;
  std::function<void(TObject*, std::int64_t)> SetOrd;
  std::function<std::string(const TObject*)> GetStr;
  std::function<void(TObject*, const std::string&)> SetStr;
  std::function<double(const TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<TObject*(const TObject*)> GetObj;
  std::function<void(TObject*, TObject*)> SetObj;
  // Events: whether a handler is assigned (handlers themselves are typed members).
  std::function<bool(const TObject*)> IsAssigned;

  TTypeKind Kind() const { return Type ? Type->Kind : tkUnknown; }
  bool Writable() const { return SetOrd || SetStr || SetFloat || SetObj; }
};

// Run-time class information: the class name, its parent and the properties
// it publishes itself. Published properties of a class are those of its
// parents first, then its own, in declaration order; a class that publishes
// again a name its parent already published keeps the parent's position.
struct TClassInfo {
  const char* ClassName;
  const TClassInfo* Parent;
  std::vector<TPropInfo> Props;

  bool InheritsFrom(const TClassInfo* other) const;
  // All published properties in order.
  std::vector<const TPropInfo*> PublishedProps() const;
  // Lookup by name, without regard to case; nullptr when the class has none.
  const TPropInfo* FindProp(std::string_view name) const;
};

// Builders for property tables, declared once per class next to its accessors.
template <class C, class T>
TPropInfo PropOrd(const char* name, const TTypeInfo* type, T (C::*get)() const,
                  void (C::*set)(T) = nullptr) {
  TPropInfo p;
  p.Name = name;
  p.Type = type;
  p.GetOrd = [get](const TObject* o) {
    return static_cast<std::int64_t>((static_cast<const C*>(o)->*get)());
  };
  if (set)
    p.SetOrd = [set](TObject* o, std::int64_t v) { (static_cast<C*>(o)->*set)(static_cast<T>(v)); };
  return p;
}

template <class C>
TPropInfo PropStr(const char* name, std::string (C::*get)() const,
                  void (C::*set)(const std::string&) = nullptr) {
  TPropInfo p;
  p.Name = name;
  p.Type = TypeInfoString();
  p.GetStr = [get](const TObject* o) { return (static_cast<const C*>(o)->*get)(); };
  if (set) p.SetStr = [set](TObject* o, const std::string& v) { (static_cast<C*>(o)->*set)(v); };
  return p;
}

template <class C>
TPropInfo PropFloat(const char* name, double (C::*get)() const, void (C::*set)(double) = nullptr) {
  TPropInfo p;
  p.Name = name;
  p.Type = TypeInfoFloat();
  p.GetFloat = [get](const TObject* o) { return (static_cast<const C*>(o)->*get)(); };
  if (set) p.SetFloat = [set](TObject* o, double v) { (static_cast<C*>(o)->*set)(v); };
  return p;
}

// An object property. The getter returns the object (owned settings objects
// and references alike); the setter, when given, receives the new object.
template <class C, class T>
TPropInfo PropObj(const char* name, const char* className, T* (C::*get)() const,
                  void (C::*set)(T*) = nullptr) {
  TPropInfo p;
  p.Name = name;
  p.Type = TypeInfoClass(className);
  p.GetObj = [get](const TObject* o) -> TObject* { return (static_cast<const C*>(o)->*get)(); };
  if (set)
    p.SetObj = [set](TObject* o, TObject* v) {
      (static_cast<C*>(o)->*set)(v ? &dynamic_cast<T&>(*v) : nullptr);
    };
  return p;
}

// An event: Member is the std::function that holds the handler.
template <class C, class F>
TPropInfo PropEvent(const char* name, const char* typeName, F C::*member) {
  TPropInfo p;
  p.Name = name;
  p.Type = TypeInfoMethod(typeName);
  p.IsAssigned = [member](const TObject* o) {
    return static_cast<bool>(static_cast<const C*>(o)->*member);
  };
  return p;
}

// A value no earlier call in this process returned: an object takes one
// whenever what others may have cached about it changes, so that a cache can
// tell it is still right by comparing one number (an object made later at
// the same address takes another).
std::uint64_t NewChangeStamp();

// ------------------------------------------------------------------ objects

class TObject {
 public:
  virtual ~TObject() = default;
  static const TClassInfo* StaticClassInfo();
  virtual const TClassInfo* ClassInfo() const { return StaticClassInfo(); }
  std::string ClassName() const { return ClassInfo()->ClassName; }
  bool InheritsFrom(const TClassInfo* cls) const { return ClassInfo()->InheritsFrom(cls); }
};

// Declares the class information of a class; the .cpp defines StaticClassInfo.
#define KVT_CLASS_INFO                                   \
 public:                                                 \
  static const ::kvt::TClassInfo* StaticClassInfo();     \
  const ::kvt::TClassInfo* ClassInfo() const override {  \
    return StaticClassInfo();                            \
  }

// ------------------------------------------------------- property lookup

// Published-property lookup by name on any object (names compared without
// regard to case).
const TPropInfo* GetPropInfo(const TObject* obj, std::string_view name);
bool IsPublishedProp(const TObject* obj, std::string_view name);
TTypeKind PropType(const TObject* obj, std::string_view name);  // tkUnknown when absent
// True when the property exists and holds an object (its type is a class).
bool PropIsObject(const TObject* obj, std::string_view name);
// Readers raise EPropertyError when the property is missing or of another kind.
TObject* GetObjectProp(const TObject* obj, std::string_view name);
std::string GetStrProp(const TObject* obj, std::string_view name);
std::int64_t GetOrdProp(const TObject* obj, std::string_view name);
double GetFloatProp(const TObject* obj, std::string_view name);
void SetObjectProp(TObject* obj, std::string_view name, TObject* value);
void SetStrProp(TObject* obj, std::string_view name, const std::string& value);
void SetOrdProp(TObject* obj, std::string_view name, std::int64_t value);
void SetFloatProp(TObject* obj, std::string_view name, double value);
// Sets a property from its text form: enumerations by value name, Booleans as
// True/False, sets as "[a,b]" or a number, characters as the character itself
// or "#n", integers and floats in decimal, strings as they are. Raises
// EPropertyError naming the property for an unknown name or a bad value.
void SetPropText(TObject* obj, std::string_view name, const std::string& text);
std::string GetPropText(const TObject* obj, std::string_view name);

class EPropertyError : public Exception {
 public:
  using Exception::Exception;
};

// --------------------------------------------------------------- persistent

class TPersistent : public TObject {
  KVT_CLASS_INFO
 public:
  // Copies Source into this object; the base refuses with the framework's
  // "Cannot assign a X to a Y".
  virtual void Assign(const TPersistent& source);

 protected:
  virtual void AssignTo(TPersistent& dest) const;
};

// ---------------------------------------------------------------- components

enum TOperation : std::uint8_t { opInsert, opRemove };

class TComponent : public TPersistent {
  KVT_CLASS_INFO
 public:
  // The owner, when given, frees this component when it is itself destroyed.
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  std::string Name() const { return name_; }
  void SetName(const std::string& value) { name_ = value; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_[index]; }

  // Asks for a removal notice when Component is destroyed (both directions
  // are registered, as the framework does).
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

 protected:
  // Called on every component that asked for notices (and on the owner) when
  // Component is destroyed (opRemove), after its TComponentRef references to
  // it have cleared themselves; any other reference to it is cleared here.
  virtual void Notification(TComponent* component, TOperation operation);

 private:
  friend class TComponentRefBase;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Component is being destroyed: clear the references to it, then notify.
  void Removed(TComponent* component);
  bool RefersTo(const TComponent* component) const;

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;    // owned
  std::vector<TComponent*> freeNotifies_;  // who hears of our destruction
  std::vector<TComponentRefBase*> refs_;   // references this component holds
  bool destroying_ = false;
};

// A reference from one component (the holder) to another that is not its
// own: while it points at a component it holds the removal notice of it, and
// it clears itself when that component is destroyed. The one way the
// components refer to each other.
class TComponentRefBase {
 public:
  TComponentRefBase(const TComponentRefBase&) = delete;
  TComponentRefBase& operator=(const TComponentRefBase&) = delete;

 protected:
  explicit TComponentRefBase(TComponent* holder);
  ~TComponentRefBase();
  void Reset(TComponent* target);
  TComponent* target_ = nullptr;

 private:
  friend class TComponent;
  TComponent* holder_;
};

template <class T>
class TComponentRef : public TComponentRefBase {
 public:
  explicit TComponentRef(TComponent* holder) : TComponentRefBase(holder) {}
  TComponentRef& operator=(T* target) {
    Reset(target);
    return *this;
  }
  T* get() const { return static_cast<T*>(target_); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
};

// A control: the kind of object a data grid is. Headless here; the Qt layer
// binds a view to it.
class TControl : public TComponent {
  KVT_CLASS_INFO
 public:
  using TComponent::TComponent;
};

// --------------------------------------------------------------- collection

class TCollection;

class TCollectionItem : public TPersistent {
  KVT_CLASS_INFO
 public:
  explicit TCollectionItem(TCollection* collection) : collection_(collection) {}
  TCollection* Collection() const { return collection_; }
  int Index() const;

 private:
  TCollection* collection_;
};

// An ordered list of owned items of one class. The item class information
// tells what properties the items publish (the grid kind test reads it).
class TCollection : public TPersistent {
  KVT_CLASS_INFO
 public:
  explicit TCollection(const TClassInfo* itemClass) : itemClass_(itemClass) {}
  ~TCollection() override;
  const TClassInfo* ItemClass() const { return itemClass_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* GetItem(int index) const { return items_.at(index).get(); }
  void Clear();
  void Delete(int index);
  int IndexOf(const TCollectionItem* item) const;
  // Change bracket: Changed is reported once when the outermost bracket ends.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  std::function<void(TCollection*)> OnChanged;

 protected:
  TCollectionItem* AddItem(std::unique_ptr<TCollectionItem> item);
  void Changed();

 private:
  const TClassInfo* itemClass_;
  std::vector<std::unique_ptr<TCollectionItem>> items_;
  int updateCount_ = 0;
  bool changedInUpdate_ = false;
};

// ------------------------------------------------------------- string lists

class TStrings : public TPersistent {
  KVT_CLASS_INFO
 public:
  TStrings() = default;
  TStrings(std::initializer_list<std::string> lines) : lines_(lines) {}
  TStrings(const TStrings& other) : TPersistent(), lines_(other.lines_) {}
  TStrings& operator=(const TStrings& other) {
    lines_ = other.lines_;
    return *this;
  }

  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& operator[](int index) const { return lines_.at(index); }
  const std::string& Strings(int index) const { return lines_.at(index); }
  void SetStrings(int index, const std::string& value) { lines_.at(index) = value; }
  int Add(const std::string& line) {
    lines_.push_back(line);
    return Count() - 1;
  }
  void Insert(int index, const std::string& line) { lines_.insert(lines_.begin() + index, line); }
  void Delete(int index) { lines_.erase(lines_.begin() + index); }
  void Clear() { lines_.clear(); }
  int IndexOf(std::string_view line) const;  // without regard to case, -1 when absent
  // Lines joined, each followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, LF or CR; a final line end adds no empty line.
  void SetText(std::string_view text);
  // Reads and writes a file of lines (CR LF line ends when writing).
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;
  const std::vector<std::string>& Lines() const { return lines_; }

  void Assign(const TPersistent& source) override;

 private:
  std::vector<std::string> lines_;
};

class TStringList : public TStrings {
  KVT_CLASS_INFO
 public:
  using TStrings::TStrings;
};

}  // namespace kvt
