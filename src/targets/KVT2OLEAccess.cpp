// The desktop-database target: engine, database, table and one record per
// exported record, through the object model in DAOEngine.h.
#include <memory>
#include <typeinfo>

#include "DAOEngine.h"
#include "RecordLoop.h"
#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/KVTUtils.h"

namespace kvt {

namespace {

// AcquireEngine picks between these two identifiers: avAccess97 uses the first, avAccess2000 the
// second, and the remaining setting tries both, with 3.6 preferred.
constexpr const char* kEngine35 = "DAO.DBEngine.35";
constexpr const char* kEngine36 = "DAO.DBEngine.36";

// Read when a component is constructed, so a change reaches components created later and leaves
// existing ones as they are.
TMSAccessVersion gDefaultVersion = avAuto;

// The engine a run uses, by version: attached to one this process runs when
// asked to, else a new one.
std::shared_ptr<dao::TDBEngine> AcquireEngine(TMSAccessVersion version, bool useCurrent) {
  using dao::TDBEngine;
  // The result may be null when nothing could be attached or created; DoExport turns that into an
  // exception.
  std::shared_ptr<TDBEngine> engine;
  switch (version) {
    case avAccess97:
    case avAccess2000: {
      const char* id = version == avAccess97 ? kEngine35 : kEngine36;
      // Attaching comes first; if no such engine is running, the code falls through to creating
      // one of the same version and never switches to the other.
      if (useCurrent) engine = TDBEngine::Running(id);
      if (!engine) engine = TDBEngine::Create(id);
      break;
    }
    default:
      // For avAuto a running engine of either version wins over a new one: if just 3.5 is running
      // and useCurrent is set, that one is taken although 3.6 might be creatable.
      if (useCurrent) {
        engine = TDBEngine::Running(kEngine36);
        if (!engine) engine = TDBEngine::Running(kEngine35);
      }
      if (!engine) engine = TDBEngine::Create(kEngine36);
      if (!engine) engine = TDBEngine::Create(kEngine35);
      break;
  }
  return engine;
}

// Field types whose text the engine would parse back into the same value:
// such a field hands its value over as it is, so that nothing is lost to the
// text form (milliseconds, digits beyond the fifteenth, two-digit years).
bool TypedFieldType(TFieldType t) {
  // The record loop asks this in two places: through DirectFieldType for the direct path, and
  // again after the cell event to see whether an unchanged text can be replaced by the field's own
  // value.
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftBoolean:
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
      return true;
    default:
      return false;
  }
}

// Fields whose value is what the engine would make of their text: the typed
// ones, texts and blobs.
bool DirectFieldType(TFieldType t) {
  return TypedFieldType(t) || IsStringFieldType(t) || IsBlobFieldType(t);
}

}  // namespace

const TTypeInfo* TypeInfoMSAccessVersion() {
  static const TTypeInfo info{tkEnumeration, "TMSAccessVersion",
                              {"avAuto", "avAccess97", "avAccess2000"}};
  return &info;
}

TMSAccessVersion DefaultMSAccessVersion() { return gDefaultVersion; }
void SetDefaultMSAccessVersion(TMSAccessVersion version) { gDefaultVersion = version; }

bool IsAccessInstalled() { return dao::TDBEngine::Installed(); }

void GetAccessTableNames(TStrings* strings, const std::string& databaseName) {
  // Checked before the list is cleared, so a missing name leaves the caller's strings as they
  // were. A named file that does not exist yields an empty list instead of an exception.
  if (databaseName.empty())
    throw Exception(Format(MessageText(msgPropertyNotSpecified), {"DatabaseName"}));
  strings->Clear();
  if (!FileExists(databaseName)) return;
  // A new engine is created here whatever the default version says, with 3.6 tried before 3.5.
  std::shared_ptr<dao::TDBEngine> engine = dao::TDBEngine::Create(kEngine36);
  if (!engine) engine = dao::TDBEngine::Create(kEngine35);
  if (!engine) return;
  try {
    std::unique_ptr<dao::TDatabase> db = engine->OpenDatabase(databaseName, true);
    // The reference belongs to the open database and is valid only while db lives. Tables with the
    // system attribute bit are left out, so a user sees just ordinary tables.
    dao::TTableDefs& defs = db->TableDefs();
    for (int i = 0; i < defs.Count(); ++i)
      if ((defs.Item(i).Attributes() & dao::dbSystemObject) == 0)
        strings->Add(defs.Item(i).Name());
    db->Close();
  } catch (const Exception&) {
    // A file the engine cannot read lists no tables.
  }
}

// ---------------------------------------------------------------- component

const TClassInfo* TKorvantaToAccess::StaticClassInfo() {
  using T = TKorvantaToAccess;
  using B = TKorvantaBaseComponent;
  using R = TKVTCustomBaseComponent;
  static const TClassInfo info{
      "TKorvantaToAccess",
      TKorvantaBaseComponent::StaticClassInfo(),
      {PropOrd<B, TActionAfterExport>("ActionAfterExport", TypeInfoActionAfterExport(),
                                      &B::ActionAfterExport, &B::SetActionAfterExport),
       PropStr<B>("FileName", &B::FileName, &B::SetFileName),
       PropOrd<R, TCharacterSet>("CharacterSet", TypeInfoCharacterSet(), &R::CharacterSet,
                                 &R::SetCharacterSet),
       PropEvent<R>("OnGetCellParams", "TGetCellParamsEvent", &R::OnGetCellParams),
       PropOrd<T, bool>("UseCurrentInstance", TypeInfoBoolean(), &T::UseCurrentInstance,
                        &T::SetUseCurrentInstance),
       PropOrd<T, TMSAccessVersion>("MSAccessVersion", TypeInfoMSAccessVersion(),
                                    &T::MSAccessVersion, &T::SetMSAccessVersion),
       PropStr<T>("UserName", &T::UserName, &T::SetUserName),
       PropStr<T>("Password", &T::Password, &T::SetPassword),
       PropStr<R>("TableName", &R::TableName, &R::SetTableName)}};
  return &info;
}

// The version is copied from the process-wide default at this moment; setting the table type here
// lets the shared base code know which target it is running.
TKorvantaToAccess::TKorvantaToAccess(TComponent* owner)
    : TKorvantaBaseComponent(owner), msAccessVersion_(DefaultMSAccessVersion()) {
  SetTableType(teAccess);
}

TKorvantaToAccess::~TKorvantaToAccess() = default;

// The source need not be of this class. When the monitor assigns itself to a fresh writer, the
// cast gives null: the common settings are copied and these four keep the values from
// construction.
void TKorvantaToAccess::Assign(const TPersistent& source) {
  TKorvantaBaseComponent::Assign(source);
  if (auto* s = dynamic_cast<const TKorvantaToAccess*>(&source)) {
    useCurrentInstance_ = s->useCurrentInstance_;
    msAccessVersion_ = s->msAccessVersion_;
    userName_ = s->userName_;
    password_ = s->password_;
  }
}

// Null and missing fields go to the inherited method, so their text follows the common rules.
// Date, time and date-time values bypass it and are written by DateTimeToStr; ftTimeStamp is not
// among them and takes the inherited way.
void TKorvantaToAccess::GetFieldText(TField* field, std::string& text) {
  if (!field || field->IsNull()) {
    TKorvantaBaseComponent::GetFieldText(field, text);
    return;
  }
  switch (field->DataType()) {
    case ftDate: case ftTime: case ftDateTime:
      text = DateTimeToStr(field->AsDateTime());
      return;
    default:
      if (field->IsBlob()) {
        field->AsStringTo(text);  // the raw content of the blob
        return;
      }
      TKorvantaBaseComponent::GetFieldText(field, text);
  }
}

void TKorvantaToAccess::DoExport() {
  if (TableName().empty())
    throw Exception(Format(GetLanguageString(msgPropertyNotSpecified), {"TableName"}));
  const bool oem = CharacterSet() == csASCII_MSDOS;

  // Engine and database.
  std::shared_ptr<dao::TDBEngine> engine = AcquireEngine(MSAccessVersion(), UseCurrentInstance());
  if (!engine) throw dao::EDAOError("The database engine cannot be created");
  TFont font;
  std::unique_ptr<dao::TDatabase> db;
  if (FileExists(FileName())) {
    try {
      db = engine->OpenDatabase(FileName(), false,
                                Password().empty() ? std::string() : ";PWD=" + Password());
    } catch (const Exception&) {
      db.reset();  // handed to CreateDatabase, which refuses an existing file
    }
  }
  if (!db)
    db = engine->CreateDatabase(
        FileName(), ";LANGID=0x0409;CP=" + IntToStr(AnsiCodePage()) + ";COUNTRY=0", 0);
  db->SetTextCodePage(oem ? OEMCodePage() : AnsiCodePage());
  // The run is one transaction: a failure leaves the old table (and no new
  // file); a cancel commits the records written so far.
  db->BeginTrans();

  TKVTCustomDataEngine* source = Engine();

  // Table: the existing one in its own letter case, or a new one.
  dao::TTableDefs& defs = db->TableDefs();
  bool merged = false;
  if (Options().contains(soMergeData)) {
    for (int i = 0; i < defs.Count(); ++i)
      if (SameText(defs.Item(i).Name(), TableName())) {
        SetTableName(defs.Item(i).Name());
        merged = true;
        break;
      }
  }
  if (!merged) {
    for (int i = 0; i < defs.Count(); ++i)
      if (SameText(defs.Item(i).Name(), TableName())) {
        defs.Delete(TableName());
        break;
      }
    std::unique_ptr<dao::TTableDef> t = db->CreateTableDef(TableName());
    for (TKVTColumn* c : VisibleColumns()) {
      std::string name = c->FieldName();
      TAlignment alignment = c->Title()->Alignment();
      TColor color = c->Title()->Color();
      TCellType cellType = ctString;
      font.Assign(*c->Title()->Font());
      if (OnGetCellParams) OnGetCellParams(this, nullptr, name, font, alignment, color, cellType);
      if (oem) name = ConvertToOEM(name);
      TField* f = c->ColumnKind() == ckField ? source->GetField(c) : nullptr;
      dao::TDAOField d;
      if (f) {
        int type = Options().contains(soFieldMask) ? dao::dbText
                                                    : dao::DAOTypeOfFieldType(f->DataType());
        d = t->CreateField(name, type, f->Size());
        d.Required = f->Required();
      } else if (c->ColumnKind() == ckConstant) {
        d = t->CreateField(name, dao::DAOTypeOfFieldType(CellTypeToFieldType(c->DataType())),
                           c->Width());
      } else {
        d = t->CreateField(name, dao::DAOTypeOfFieldType(source->GetFieldType(c)), c->Width());
        d.Required = source->IsRequired(c);
      }
      t->AppendField(d);
    }
    defs.Append(*t);
  }

  // Records.
  std::unique_ptr<dao::TRecordset> r = db->OpenRecordset(TableName(), dao::dbOpenTable);
  targets::TEngineWalk walk(source);
  int counter = 0;
  std::string text, original;
  Variant value;
  const bool fieldMask = Options().contains(soFieldMask);
  // Without an event, a mask, blanks for zeros or a GetFieldText of a
  // subclass, the text of a field would only be parsed back into its value:
  // the value goes over as it is.
  const bool direct = typeid(*this) == typeid(TKorvantaToAccess) && !OnGetCellParams &&
                      !fieldMask && !BlankIfZero();
  while (!IsExportCancelled() && !source->Eof()) {
    targets::ReportProgress(*this, counter);
    ++counter;
    r->AddNew();
    int k = 0;
    for (TKVTColumn* c : VisibleColumns()) {
      TField* f = c->ColumnKind() == ckField && source->RowHasFields(counter - 1)
                      ? source->GetField(c)
                      : nullptr;
      if (f && direct && DirectFieldType(f->DataType())) {
        const Variant& v = f->ValueRef();
        const bool empty = v.IsNull() || ((v.VarType() == varString || v.VarType() == varBytes) &&
                                          v.Str().empty());
        r->SetField(k++, empty ? Variant::Null() : v);
        continue;
      }
      if (f) {
        GetFieldText(f, text);
      } else if (c->ColumnKind() == ckConstant) {
        text = c->FieldName();
      } else {
        source->GetValue(c, value);
        text = value.ToString();
      }
      original = text;
      if (OnGetCellParams) {
        TColor color = c->Color();
        TAlignment alignment = c->Alignment();
        TCellType cellType = ctString;
        font.Assign(*c->Font());
        OnGetCellParams(this, f, text, font, alignment, color, cellType);
      }
      if (text.empty()) {
        r->SetField(k, Variant::Null());
      } else if (f && !fieldMask && text == original && TypedFieldType(f->DataType()) &&
                 typeid(*this) == typeid(TKorvantaToAccess)) {
        r->SetField(k, f->Value());
      } else {
        if (oem) text = ConvertToOEM(text);
        if (f && f->IsBlob() && f->DataType() != ftMemo)
          r->SetField(k, Variant::Bytes(text));
        else
          r->SetField(k, Variant(text));
      }
      ++k;
    }
    r->Update();
    source->Next();
  }
  walk.Finish();
  r->Close();
  r.reset();
  db->CommitTrans();
  db->Close();
}

}  // namespace kvt
