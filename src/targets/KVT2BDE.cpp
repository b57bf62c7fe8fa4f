// The table target's body: structure (or merge), the column-to-field map,
// and one record per source row with the raw values.
#include "korvanta/KVT2BDE.h"

#include <memory>
#include <vector>

#include "BDETables.h"
#include "RecordLoop.h"
#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"

namespace kvt {

// ------------------------------------------------------------- table object

namespace bde {

TTargetTable::TTargetTable(std::string fileName) : fileName_(std::move(fileName)) {}

TTargetTable::~TTargetTable() = default;

std::string TTargetTable::TableName() const { return ExtractFileName(fileName_); }

// Compares without regard to case and returns the first match, or -1 when there is none;
// FieldByName is the variant that raises.
int TTargetTable::FindField(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (SameText(fields_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

int TTargetTable::FieldByName(std::string_view name) const {
  int i = FindField(name);
  if (i < 0)
    throw EDatabaseError(Format("%s: Field '%s' not found", {TableName(), name}));
  return i;
}

void TTargetTable::Post() {
  // A table made by this run knows its required fields; one that was only
  // opened keeps its rules where this engine cannot read them.
  if (created_)
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].Required && !assigned_[i])
        throw EDatabaseError(TableName() + ": Field '" + fields_[i].Name + "' must have a value");
  // Reached only when the check has passed, so a record lacking a required value is not written. A
  // null does not count as assigned in a dBase table.
  PostRecord();
}

std::string TTargetTable::Working(const std::string& target, bool copy) {
  for (const TPending& p : files_)
    if (p.target == target) return p.file->WorkingName();
  files_.push_back({target, std::make_unique<TOutputFileStream>(target, copy)});
  return files_.back().file->WorkingName();
}

std::string TTargetTable::Current(const std::string& target) const {
  for (const TPending& p : files_)
    if (p.target == target) return p.file->WorkingName();
  return target;
}

void TTargetTable::Commit() {
  // Every file complete and on disk before the first takes its place; the
  // side files go first, the table (what a reader opens first) last.
  for (TPending& p : files_) p.file->Close();
  for (auto p = files_.rbegin(); p != files_.rend(); ++p) p->file->Commit();
  for (const std::string& old : obsolete_) {
    bool written = false;
    for (const TPending& p : files_) written = written || p.target == old;
    if (!written && !TOutputFileStream::WritesDirectly(old)) DeleteFile(old);
  }
  files_.clear();
  obsolete_.clear();
}

// For destructors, where an exception must not escape. The failure is lost, so code that needs to
// know calls Close itself, as DoExport does.
void TTargetTable::CloseQuietly() noexcept {
  try {
    Close();
  } catch (const std::exception&) {
  }
}

void TTargetTable::Fail(const std::string& what) const {
  throw EDatabaseError(TableName() + ": " + what);
}

void TTargetTable::Refuse(int field, const Variant& value, const std::string& why) const {
  // Bytes appear in the message only as their count, such as "(512 bytes)", because their content
  // may not be readable text.
  std::string text = value.VarType() == varBytes ? "(" + IntToStr(static_cast<std::int64_t>(
                                                            value.Str().size())) + " bytes)"
                                                 : value.ToString();
  throw EDatabaseError(TableName() + ": Field '" + Field(field).Name +
                       "' cannot take the value '" + text + "'" +
                       (why.empty() ? std::string() : ": " + why));
}

}  // namespace bde

// --------------------------------------------------------------- component

const TTypeInfo* TypeInfoTableType() {
  static const TTypeInfo info{tkEnumeration, "TTableType",
                              {"ttDefault", "ttParadox", "ttDBase", "ttASCII"}};
  return &info;
}

// A type set explicitly wins over the file name. Otherwise "orders.dbf" is dBase and "orders.txt"
// is ASCII, and any other extension, or none, means Paradox.
TTableType ResolveTableType(TTableType tableType, const std::string& fileName) {
  if (tableType != ttDefault) return tableType;
  const std::string ext = ExtractFileExt(fileName);
  if (SameText(ext, ".DBF")) return ttDBase;
  if (SameText(ext, ".TXT")) return ttASCII;
  return ttParadox;
}

const TClassInfo* TKorvantaToBDE::StaticClassInfo() {
  using T = TKorvantaToBDE;
  using B = TKorvantaBaseComponent;
  using R = TKVTCustomBaseComponent;
  // Built once, on the first call. The cast on SetTableType picks the overload that takes a
  // TTableType, since the bare name would be ambiguous.
  static const TClassInfo info{
      "TKorvantaToBDE",
      TKorvantaBaseComponent::StaticClassInfo(),
      {PropOrd<T, TTableType>("TableType", TypeInfoTableType(), &T::TableType,
                              static_cast<void (T::*)(TTableType)>(&T::SetTableType)),
       PropOrd<B, TActionAfterExport>("ActionAfterExport", TypeInfoActionAfterExport(),
                                      &B::ActionAfterExport, &B::SetActionAfterExport),
       PropStr<B>("FileName", &B::FileName, &B::SetFileName),
       PropOrd<R, TCharacterSet>("CharacterSet", TypeInfoCharacterSet(), &R::CharacterSet,
                                 &R::SetCharacterSet)}};
  return &info;
}

TKorvantaToBDE::TKorvantaToBDE(TComponent* owner) : TKorvantaBaseComponent(owner) {
  SetTableType(teParadox);
}

TKorvantaToBDE::~TKorvantaToBDE() = default;

void TKorvantaToBDE::GetDefaultExt(std::string& ext) {
  switch (bdeTableType_) {
    case ttDBase: ext = ".DBF"; break;
    case ttASCII: ext = ".TXT"; break;
    // ttDefault ends here too, in line with ResolveTableType, which falls back to Paradox.
    default: ext = ".DB"; break;
  }
}

void TKorvantaToBDE::Assign(const TPersistent& source) {
  TKorvantaBaseComponent::Assign(source);
  // A source of another class passes on only what the base class copies, and the table type here
  // stays as it was.
  if (auto* s = dynamic_cast<const TKorvantaToBDE*>(&source)) bdeTableType_ = s->bdeTableType_;
}

void TKorvantaToBDE::DoExport() {
  std::unique_ptr<bde::TTargetTable> table;
  switch (ResolveTableType(bdeTableType_, FileName())) {
    case ttDBase: table = bde::NewDBaseTable(FileName()); break;
    case ttASCII: table = bde::NewAsciiTable(FileName()); break;
    default: table = bde::NewParadoxTable(FileName()); break;
  }
  TKVTCustomDataEngine* source = Engine();
  const TKVTVisibleColumns& visible = VisibleColumns();

  // Structure, unless the rows go into an existing table.
  if (!(Options().contains(soMergeData) && FileExists(FileName()))) {
    std::vector<TFieldDef> defs;
    for (TKVTColumn* c : visible) {
      TFieldDef d;
      TField* f = c->ColumnKind() == ckField ? source->GetField(c) : nullptr;
      if (f) {
        d.Name = f->FieldName();
        d.DataType = f->DataType();
        d.Size = f->Size();
        d.Precision = f->DataType() == ftBCD ? f->Precision() : 0;
        d.Required = f->Required();
      } else if (c->ColumnKind() == ckConstant) {
        d.Name = c->FieldName();
        d.DataType = CellTypeToFieldType(c->DataType());
        d.Size = c->Width();
      } else {
        d.Name = c->FieldName();
        d.DataType = source->GetFieldType(c);
        d.Size = c->Width();
        d.Required = source->IsRequired(c);
      }
      defs.push_back(d);
    }
    table->Create(defs);
  }
  table->Open();

  // Each visible column goes into the field of its name, else into the field
  // at its own position.
  std::vector<int> target(static_cast<std::size_t>(visible.Count()), -1);
  for (int k = 0; k < visible.Count(); ++k) {
    int& t = target[static_cast<std::size_t>(k)];
    t = table->FindField(visible[k]->FieldName());
    if (t < 0 && k < table->FieldCount()) t = k;
  }

  targets::TEngineWalk walk(source);
  int written = 0;
  Variant value;
  bool replacementPlaced = false;
  while (!IsExportCancelled() && !source->Eof()) {
    targets::ReportProgress(*this, written);  // an Abort still writes this row
    ++written;
    table->Append();
    for (int k = 0; k < visible.Count(); ++k) {
      TKVTColumn* c = visible[k];
      if (c->ColumnKind() == ckConstant)
        value = Variant(c->FieldName());
      else
        source->GetValue(c, value);
      // A column without a target field names itself in the error.
      const int t = target[static_cast<std::size_t>(k)];
      int field = t >= 0 ? t : table->FieldByName(c->FieldName());
      const std::int64_t cut = table->ValuesCut();
      table->SetValue(field, value);
      // What the table could not store as the source holds it is counted,
      // named by the first column and record it happened in.
      if (table->ValuesCut() > cut)
        AddWarning(wkValuesCut, table->ValuesCut() - cut, c->FieldName(), written,
                   table->CutLimit());
      if (!replacementPlaced && CurrentReplacementCount() > 0) {
        replacementPlaced = true;
        AddWarning(wkCharactersReplaced, 0, c->FieldName(), written);
      }
    }
    table->Post();
    source->Next();
  }
  walk.Finish();
  // Also after a cancel: the table then holds the records written so far.
  table->Close();
  table->Commit();
}

}  // namespace kvt
