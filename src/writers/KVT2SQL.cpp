// SQL script writer. Values are quoted by the SQLQuote character with that
// character doubled inside; numbers, Boolean words and blanks stay unquoted,
// and an unquoted place that would stay empty is filled with NULL so that
// every statement still parses. A null value is the word NULL whatever its
// type: a zero, an empty text or the zero date would put a value into the
// target that the source never had. Binary values are hex literals: their
// bytes (a NUL among them) would end or break the statement.
#include "korvanta/KVT2SQL.h"

#include <algorithm>
#include <cctype>

#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVTUtils.h"

namespace kvt {

// The static is built on the first call and lives until the program ends, so the returned pointer
// can be kept and two calls give the same address.
const TTypeInfo* TypeInfoFieldCharCase() {
  static const TTypeInfo info{tkEnumeration, "TFieldCharCase",
                              {"ecNormal", "ecUpperCase", "ecLowerCase", "ecProper"}};
  return &info;
}

const TTypeInfo* TypeInfoSQLBinaryLiteral() {
  static const TTypeInfo info{tkEnumeration, "TSQLBinaryLiteral", {"blStandard", "blPostgreSQL"}};
  return &info;
}

// ------------------------------------------------------------- type texts

namespace {

// Index i here and in kDefaultTypeTexts means the same type, and texts_ uses that index too.
// ftBoolean is entry 4, so its default text is entry 4 below, "INTEGER". Inserting or moving an
// entry in one table alone shifts the SQL types of the entries after it.
constexpr TFieldType kTypedFields[16] = {
    ftString, ftSmallint, ftInteger, ftWord,    ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate,   ftTime,     ftDateTime, ftAutoInc, ftBlob,   ftMemo,  ftGraphic,  ftLargeint};

constexpr const char* kDefaultTypeTexts[16] = {
    "CHAR(%d)", "INTEGER",  "INTEGER",  "INTEGER",  "INTEGER", "DECIMAL", "MONEY", "DECIMAL",
    "DATETIME", "DATETIME", "DATETIME", "IDENTITY", "BLOB",    "BLOB",    "IMAGE", "INTEGER"};

}  // namespace

// Publishes one string property per table entry. The property name is the field type's own name,
// while the accessors are built by token pasting: KVT_SQL_PROP(ftDate) becomes the property
// "ftDate" read through ftDateText and written through SetftDateText.
const TClassInfo* TKVTSQLTypes::StaticClassInfo() {
  using T = TKVTSQLTypes;
#define KVT_SQL_PROP(Name) PropStr<T>(#Name, &T::Name##Text, &T::Set##Name##Text)
  static const TClassInfo info{
      "TKVTSQLTypes",
      TPersistent::StaticClassInfo(),
      {KVT_SQL_PROP(ftString), KVT_SQL_PROP(ftSmallint), KVT_SQL_PROP(ftInteger),
       KVT_SQL_PROP(ftWord), KVT_SQL_PROP(ftBoolean), KVT_SQL_PROP(ftFloat),
       KVT_SQL_PROP(ftCurrency), KVT_SQL_PROP(ftBCD), KVT_SQL_PROP(ftDate), KVT_SQL_PROP(ftTime),
       KVT_SQL_PROP(ftDateTime), KVT_SQL_PROP(ftAutoInc), KVT_SQL_PROP(ftBlob),
       KVT_SQL_PROP(ftMemo), KVT_SQL_PROP(ftGraphic), KVT_SQL_PROP(ftLargeint)}};
#undef KVT_SQL_PROP
  return &info;
}

TKVTSQLTypes::TKVTSQLTypes() {
  for (int i = 0; i < 16; ++i) texts_[i] = kDefaultTypeTexts[i];
}

// Linear search for the shared index. -1 means the type has no text of its own, and both callers
// test for it before they touch texts_.
int TKVTSQLTypes::Slot(TFieldType type) {
  for (int i = 0; i < 16; ++i)
    if (kTypedFields[i] == type) return i;
  return -1;
}

// Gives an empty string for a type outside the table, so a caller has to map such types to a
// listed one first, as ColumnTypeText does for blobs.
std::string TKVTSQLTypes::TypeText(TFieldType type) const {
  int i = Slot(type);
  return i < 0 ? std::string() : texts_[i];
}

void TKVTSQLTypes::SetTypeText(TFieldType type, const std::string& text) {
  int i = Slot(type);
  // A type without a slot is ignored without an error, for example ftFmtMemo, whose columns use
  // the ftMemo text.
  if (i >= 0) texts_[i] = text;
}

// Copies the texts from another object of this class and hands a source of some other kind to the
// base class.
void TKVTSQLTypes::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TKVTSQLTypes*>(&source)) {
    texts_ = s->texts_;
    return;
  }
  TPersistent::Assign(source);
}

// ------------------------------------------------------------------ writer

const TClassInfo* TKorvantaToSQL::StaticClassInfo() {
  using T = TKorvantaToSQL;
  using R = TKVTCustomBaseComponent;
  static const TClassInfo info{
      "TKorvantaToSQL",
      TKorvantaToCellFile::StaticClassInfo(),
      {PropOrd<T, bool>("AddCreateTable", TypeInfoBoolean(), &T::AddCreateTable,
                        &T::SetAddCreateTable),
       PropStr<T>("CommitTerm", &T::CommitTerm, &T::SetCommitTerm),
       PropOrd<T, int>("BatchRecCount", TypeInfoInteger(), &T::BatchRecCount,
                       &T::SetBatchRecCount),
       PropOrd<T, TFieldCharCase>("FieldNameCharCase", TypeInfoFieldCharCase(),
                                  &T::FieldNameCharCase, &T::SetFieldNameCharCase),
       PropOrd<T, char>("SQLQuote", TypeInfoChar(), &T::SQLQuote, &T::SetSQLQuote),
       PropStr<T>("SQLTerm", &T::SQLTerm, &T::SetSQLTerm),
       PropObj<T, TKVTSQLTypes>("SQLTypes", "TKVTSQLTypes", &T::SQLTypes, &T::SetSQLTypes),
       PropStr<R>("TableName", &R::TableName, &R::SetTableName),
       PropOrd<T, TSQLBinaryLiteral>("BinaryLiteral", TypeInfoSQLBinaryLiteral(),
                                     &T::BinaryLiteral, &T::SetBinaryLiteral)}};
  return &info;
}

TKorvantaToSQL::TKorvantaToSQL(TComponent* owner)
    : TKorvantaToCellFile(owner), sqlTypes_(std::make_unique<TKVTSQLTypes>()) {
  // The options are changed in a copy and then set back as a whole, so the other options keep the
  // values the base constructor gave them.
  TKVOptions o = Options();
  o.erase(soBlankRowAfterCaptions);
  SetOptions(o);
  SetTableType(teSQL);
}

TKorvantaToSQL::~TKorvantaToSQL() = default;

// The base class copies its part first for any source; the SQL settings follow only when the
// source is itself an SQL writer. The run state (columnList_, rowsSinceCommit_, literal_) is left
// out because WriteFileBegin and GetFieldText set it up again.
void TKorvantaToSQL::Assign(const TPersistent& source) {
  TKorvantaToCellFile::Assign(source);
  if (auto* s = dynamic_cast<const TKorvantaToSQL*>(&source)) {
    addCreateTable_ = s->addCreateTable_;
    commitTerm_ = s->commitTerm_;
    batchRecCount_ = s->batchRecCount_;
    fieldNameCharCase_ = s->fieldNameCharCase_;
    sqlQuote_ = s->sqlQuote_;
    sqlTerm_ = s->sqlTerm_;
    // Copies the texts into the existing object instead of sharing it, so each writer keeps its
    // own and a pointer obtained from SQLTypes() stays valid.
    sqlTypes_->Assign(*s->sqlTypes_);
    binaryLiteral_ = s->binaryLiteral_;
    SetTableName(s->TableName());
  }
}

// ------------------------------------------------------------------ values

namespace {

// Fields whose value is bytes rather than text.
bool IsBinaryField(const TField* field) {
  // The memo types are decided before the IsBlob test, so that their content is written as quoted
  // text and not as hex digits.
  switch (field->DataType()) {
    case ftMemo: case ftFmtMemo: case ftOraClob: return false;
    case ftBytes: case ftVarBytes: return true;
    default: return field->IsBlob();
  }
}

}  // namespace

// Appends two hex digits per byte. The bytes 00 AF become X'00AF' in the standard form and
// '\x00af' in the PostgreSQL form. No bytes give X'' or '\x', which is still a value and not NULL.
void TKorvantaToSQL::AppendBinaryLiteral(std::string& out, std::string_view bytes) const {
  static constexpr char kUpper[] = "0123456789ABCDEF", kLower[] = "0123456789abcdef";
  const bool pg = binaryLiteral_ == blPostgreSQL;
  const char* digits = pg ? kLower : kUpper;
  out += pg ? "'\\x" : "X'";
  // The bytes must be read as unsigned: where char is signed, a byte from 80 hex upwards would be
  // negative and b >> 4 would index before the digit table.
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  out += '\'';
}

// Produces the text that WriteCell later judges. Null is tested before the type, because the typed
// reads below would turn it into a value such as false or a zero date. Types not handled here take
// the base class text.
void TKorvantaToSQL::GetFieldText(TField* field, std::string& text) {
  // Cleared on entry so that a literal left from an earlier field cannot match this one's text in
  // WriteCell.
  literal_.clear();
  if (!field) {
    TKorvantaToCellFile::GetFieldText(field, text);
    return;
  }
  if (field->IsNull()) {
    text = "NULL";
    return;
  }
  if (IsBinaryField(field)) {
    AppendBinaryLiteral(literal_, field->AsString());
    // Kept in literal_ as well as returned: WriteCell recognises the literal by comparing the two,
    // and would otherwise quote it a second time as text.
    text = literal_;
    return;
  }
  switch (field->DataType()) {
    case ftBoolean:
      text = field->AsBoolean() ? DataFormats()->BooleanTrue() : DataFormats()->BooleanFalse();
      return;
    case ftDate:
      text = FormatDateTime(DataFormats()->GetDateFormat(), field->AsDateTime());
      return;
    case ftTime:
      text = FormatDateTime(DataFormats()->GetTimeFormat(), field->AsDateTime());
      return;
    case ftDateTime:
      text = FormatDateTime(DataFormats()->GetDateTimeFormat(), field->AsDateTime());
      return;
    default:
      break;
  }
  TKorvantaToCellFile::GetFieldText(field, text);
}

namespace {

// A number SQL reads as written: sign, digits with "." as decimal point, exponent.
bool IsPlainNumber(std::string_view s) {
  // Accepts "-1.5e3", ".5" and "5."; rejects "1,234.5" (the scan stops at the comma, so i is not
  // n), "." (no digit) and "1e" (no exponent digit). Blanks around the number are rejected too.
  std::size_t i = 0, n = s.size();
  if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exp = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == n;
}

}  // namespace

// Turns one cell into script text. Outside the data the cell becomes an SQL comment; inside it
// becomes one item of the VALUES list that WriteRowBegin opened. The base class call comes first,
// and value_ is a buffer reused from cell to cell.
void TKorvantaToSQL::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                               const std::string& text, TAlignment alignment, const TFont* font,
                               TColor color) {
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  value_.clear();
  if (!InData()) {
    // A comment must not end early: "*/" inside the text is split.
    value_ = "/* ";
    for (std::size_t i = 0; i < text.size(); ++i) {
      value_ += text[i];
      if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') value_ += ' ';
    }
    value_ += " */";
    WriteString(value_);
    return;
  }

  bool quoted = false, isNull = false, raw = false;
  if (field) {
    // Both tests are needed. A text field that really holds the word NULL is not null and gets
    // quoted, and a null field whose text was replaced since GetFieldText is treated as an
    // ordinary value.
    if (field->IsNull() && text == "NULL") {
      isNull = true;
    } else if (!literal_.empty() && text == literal_) {
      raw = true;  // the binary literal, quotes included
    } else if (field->IsNumericField()) {
      // A number the script cannot read as one (decimal comma, thousand
      // separators, currency string) would split or break the VALUES list.
      quoted = !text.empty() && cellType != ctBlank && !IsPlainNumber(text);
    } else {
      // Boolean words stay bare so that SQL reads them as TRUE or FALSE. Other fields are quoted,
      // so an empty string that is not null comes out as two quotes and stays distinct from NULL.
      quoted = field->DataType() != ftBoolean;
    }
  } else {
    // Without a field only the cell type tells text from number. A blank cell stays unquoted and,
    // when its text is empty, ends up as NULL below.
    switch (cellType) {
      case ctString: case ctDateTime: case ctDate: case ctCurrency: case ctTime:
        quoted = true;
        break;
      case ctDouble: case ctInteger:
        quoted = !text.empty() && !IsPlainNumber(text);
        break;
      case ctBlank:
        break;
    }
  }
  const char q = sqlQuote_;
  // With an apostrophe as SQLQuote, O'Brien is written as 'O''Brien'. A zero character as SQLQuote
  // turns quoting off, and then even an empty text falls through to NULL.
  if (q != '\0' && quoted) {
    value_ += q;
    for (char ch : text) {
      if (ch == q) value_ += q;
      value_ += ch;
    }
    value_ += q;
  } else if (raw) {
    value_ = text;
  } else if (isNull || text.empty()) {
    value_ = "NULL";
  } else {
    value_ = text;
  }
  // aCol counts from 0, so of three visible columns 0 and 1 get a comma and 2 does not;
  // WriteRowEnd supplies the closing bracket.
  if (aCol < VisibleColumnCount() - 1) value_ += ", ";
  WriteString(value_);
  // The literal belongs to one cell. Left in place, it could make a later cell with equal text
  // pass as raw.
  literal_.clear();
}

// ------------------------------------------------------------ statements

std::string TKorvantaToSQL::ApplyCharCase(const std::string& name) const {
  // The result goes through QuoteName afterwards, so the keyword test sees the name in its final
  // case. ecProper turns "ORDER_ID" into "Order_id".
  switch (fieldNameCharCase_) {
    case ecUpperCase:
      return AnsiUpperCase(name);
    case ecLowerCase:
      return AnsiLowerCase(name);
    case ecProper: {
      std::string lower = AnsiLowerCase(name);
      if (lower.empty()) return lower;
      // The first character: one byte, or one UTF-8 sequence.
      std::size_t first = 1;
      if (AnsiCodePage() == CP_UTF8)
        while (first < lower.size() && (static_cast<unsigned char>(lower[first]) & 0xC0) == 0x80)
          ++first;
      return AnsiUpperCase(lower.substr(0, first)) + lower.substr(first);
    }
    case ecNormal:
      break;
  }
  return name;
}

// A name is quoted unless it is a plain word: an empty name, a word of SQL
// ("order") or one with other characters would not read as a name. An
// apostrophe quotes texts, never names: with it as SQLQuote the names take
// the double quote.
std::string TKorvantaToSQL::QuoteName(const std::string& name) const {
  // Without a quote character names go out as they are, keywords included.
  if (sqlQuote_ == '\0') return name;
  bool plain = !name.empty() && !IsSQLKeyword(name);
  // Bytes from 80 hex upwards count as plain, so letters of a multi-byte encoding do not force
  // quotes. A blank does: with an apostrophe as SQLQuote, Unit Price becomes "Unit Price".
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '_' || c == '$' || c >= 0x80)) plain = false;
  if (plain) return name;
  const char q = sqlQuote_ == '\'' ? '"' : sqlQuote_;
  std::string out(1, q);
  for (char c : name) {
    if (c == q) out += c;
    out += c;
  }
  out += q;
  return out;
}

// Builds the part of a CREATE TABLE line after the column name: the type text, then NULL or NOT
// NULL. Columns without a field get a temporary one, so that the type, size and null rules below
// are written once for both cases.
std::string TKorvantaToSQL::ColumnTypeText(TKVTColumn* column) {
  TKVTCustomDataEngine* engine = Engine();
  TField* f = column->ColumnKind() == ckConstant || !engine ? nullptr : engine->GetField(column);
  // A column without a field takes the type of its values: a constant column
  // the type of its cell type and the length of its text, an engine column
  // the type the engine reports and its width.
  std::unique_ptr<TField> standIn;
  if (!f) {
    TFieldType type = ftString;
    // The lower bound of 1 avoids a size of zero, such as CHAR(0), for a column without width.
    int size = std::max(column->Width(), 1);
    bool required = false;
    if (column->ColumnKind() == ckConstant) {
      switch (column->DataType()) {
        case ctInteger: type = ftInteger; break;
        case ctDouble: type = ftFloat; break;
        case ctCurrency: type = ftCurrency; break;
        case ctDate: type = ftDate; break;
        case ctTime: type = ftTime; break;
        case ctDateTime: type = ftDateTime; break;
        default: break;
      }
      // For a constant column FieldName holds the constant text itself, so its length is the size
      // needed. AnsiLength is used in place of the byte count of size().
      size = std::max(static_cast<int>(AnsiLength(column->FieldName())), 1);
    } else if (engine) {
      type = engine->GetFieldType(column);
      if (type == ftUnknown) type = ftString;
      required = engine->IsRequired(column);
    }
    // standIn owns the temporary field, and f only points to it; it is declared outside the block
    // so that it lives until the function returns.
    standIn = std::make_unique<TField>(nullptr, 0, column->FieldName(), type, size);
    standIn->SetRequired(required);
    f = standIn.get();
  }

  const TFieldType type = f->DataType();
  std::string pattern;
  switch (type) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
    case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftAutoInc:
    case ftGraphic: case ftLargeint:
      pattern = sqlTypes_->TypeText(type);
      break;
    default:
      if (f->IsBlob())
        pattern = sqlTypes_->TypeText(type == ftMemo || type == ftFmtMemo ? ftMemo : ftBlob);
      else
        pattern = "#UNKNOWN#";
  }
  // A text without %d is used unchanged, which is how "DECIMAL(19,4)" keeps its fixed size.
  // "CHAR(%d)" with a data size of 20 becomes CHAR(20). Float fields also pass their precision,
  // for a pattern such as DECIMAL(%d,%d).
  if (pattern.find("%d") != std::string::npos) {
    std::string size = IntToStr(f->DataSize());
    if (f->IsFloatField())
      pattern = Format(pattern, {size, IntToStr(f->Precision())});
    else
      pattern = Format(pattern, {size});
  }
  return pattern + (f->Required() ? " NOT NULL" : " NULL");
}

// Prepares what the rows rely on: the column list and the table name that WriteRowBegin repeats in
// each INSERT, and the commit counter. The same name text goes into both the CREATE TABLE body and
// the column list, so the two agree in case and quoting.
void TKorvantaToSQL::WriteFileBegin() {
  TKorvantaToCellFile::WriteFileBegin();
  rowsSinceCommit_ = 0;
  columnList_.clear();
  std::string body;
  const bool captions = Options().contains(soUseFieldNameAsCaption);
  for (TKVTColumn* c : VisibleColumns()) {
    std::string name = QuoteName(ApplyCharCase(captions ? c->Title()->Caption() : c->FieldName()));
    // The separator goes in front of each name, so the first two characters are cut after the
    // loop; the CREATE TABLE body has it behind and is cut at its end. The size tests cover the
    // case of no visible columns.
    columnList_ += ", ";
    columnList_ += name;
    if (addCreateTable_) body += "\r\n   " + name + " " + ColumnTypeText(c) + ", ";
  }
  if (columnList_.size() >= 2) columnList_.erase(0, 2);
  if (addCreateTable_ && body.size() >= 2) body.resize(body.size() - 2);

  if (TableName().empty()) {
    // A query's rows belong to a table only when it reads one by a plain
    // name; the component's own name would make up a table for them.
    const TDataSet* source = GetSourceDataSet();
    std::string derived = GetDatasetTableName(source);
    const bool query = IsQueryDataSet(source);
    // The component name is a fallback only for a source that is not a query. If no name is found,
    // the exception comes before CREATE TABLE is written.
    if (derived.empty() && !query) derived = Name();
    if (derived.empty())
      throw Exception(Format(GetLanguageString(msgPropertyNotSpecified), {"TableName"}) +
                      (query ? " The query does not read one table by a plain name, so the "
                               "script's table cannot be taken from it."
                             : ""));
    // Only a derived name is quoted here. A TableName set by the user goes into the script as
    // written, so it can carry a schema prefix or quotes of its own.
    SetTableName(QuoteName(derived));
  }
  if (addCreateTable_)
    WriteString("CREATE TABLE " + TableName() + " (" + body + "\r\n" + ")" + sqlTerm_ +
                "\r\n\r\n");
}

void TKorvantaToSQL::WriteRowBegin(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowBegin(isCaptionRow);
  // Rows outside the data hold only the comments from WriteCell, so no statement is opened for
  // them, and WriteRowEnd ends them with just a line break.
  if (!InData()) return;
  WriteString("INSERT INTO " + TableName() + "\r\n" + "  (" + columnList_ + ")" + "\r\n" +
              "VALUES" + "\r\n" + "  (");
}

void TKorvantaToSQL::WriteRowEnd(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowEnd(isCaptionRow);
  if (!InData()) {
    WriteString("\r\n");
    return;
  }
  WriteString(")" + sqlTerm_ + "\r\n\r\n");
  // Caption rows do not count towards a batch.
  if (!isCaptionRow) CountCommitBatch();
}

void TKorvantaToSQL::WriteFileEnd() {
  TKorvantaToCellFile::WriteFileEnd();
  CountCommitBatch();
}

void TKorvantaToSQL::CountCommitBatch() {
  // The counter is raised before the test: with BatchRecCount 3 the term follows the third row and
  // counting starts again at 0. A BatchRecCount of 1 or less writes it after each counted row.
  if (++rowsSinceCommit_ >= batchRecCount_) {
    WriteString(commitTerm_ + "\r\n\r\n");
    rowsSinceCommit_ = 0;
  }
}

// ----------------------------------------------------------------- dialects

void ApplySQLDialect(TKorvantaToSQL& writer, TSQLDialect dialect) {
  // With the apostrophe here QuoteName uses double quotes for names, which keeps texts and names
  // apart.
  writer.SetSQLQuote('\'');
  TKVTDataFormats* f = writer.DataFormats();
  f->SetDateOrder(doYMD);
  f->SetDateSeparator('-');
  f->SetTimeSeparator(':');
  f->SetFourDigitYear(true);
  f->SetLeadingZerosInDate(true);
  f->SetCustomDateTimeFormat("");
  // IsPlainNumber accepts only a point, so with a decimal comma numbers with a fraction would be
  // quoted as text.
  f->SetDecimalSeparator('.');
  f->SetThousandSeparator(',');
  f->SetBooleanTrue("TRUE");
  f->SetBooleanFalse("FALSE");
  // Has to agree with the binary column types below: BYTEA reads the '\x' form, while BLOB columns
  // are given X'' literals.
  writer.SetBinaryLiteral(dialect == sdPostgreSQL ? blPostgreSQL : blStandard);

  const bool pg = dialect == sdPostgreSQL;
  const bool lite = dialect == sdSQLite;
  TKVTSQLTypes* t = writer.SQLTypes();
  // ColumnTypeText fills in %d with the field size; the other texts set here have no placeholder
  // and are used unchanged.
  t->SetTypeText(ftString, "VARCHAR(%d)");
  t->SetTypeText(ftSmallint, "SMALLINT");
  t->SetTypeText(ftInteger, "INTEGER");
  t->SetTypeText(ftWord, "INTEGER");
  t->SetTypeText(ftBoolean, "BOOLEAN");
  t->SetTypeText(ftFloat, lite ? "REAL" : "DOUBLE PRECISION");
  t->SetTypeText(ftCurrency, "DECIMAL(19,4)");
  t->SetTypeText(ftBCD, "NUMERIC");
  t->SetTypeText(ftDate, "DATE");
  t->SetTypeText(ftTime, "TIME");
  t->SetTypeText(ftDateTime, lite ? "DATETIME" : "TIMESTAMP");
  t->SetTypeText(ftAutoInc, "INTEGER");
  t->SetTypeText(ftBlob, pg ? "BYTEA" : "BLOB");
  // Used for ftFmtMemo columns as well. It is a character type because GetFieldText leaves memos
  // as text instead of making binary literals of them.
  t->SetTypeText(ftMemo, pg || lite ? "TEXT" : "CLOB");
  t->SetTypeText(ftGraphic, pg ? "BYTEA" : "BLOB");
  t->SetTypeText(ftLargeint, "BIGINT");
}

}  // namespace kvt
