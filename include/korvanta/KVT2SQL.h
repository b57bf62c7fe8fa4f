// SQL script writer: an optional CREATE TABLE statement built from the field
// types, one INSERT statement per record with a commit statement after every
// batch, and the header and footer lines as comments.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "korvanta/KVT2Cell.h"

namespace kvt {

enum TFieldCharCase : std::uint8_t { ecNormal = 0, ecUpperCase = 1, ecLowerCase = 2, ecProper = 3 };
const TTypeInfo* TypeInfoFieldCharCase();

// How a binary value (a picture, a blob) is written: as the hex string
// literal X'89504E47' of standard SQL (SQLite, MySQL, SQL Server ...), or as
// PostgreSQL's bytea hex text '\x89504e47'. Never as its raw bytes.
enum TSQLBinaryLiteral : std::uint8_t { blStandard = 0, blPostgreSQL = 1 };
const TTypeInfo* TypeInfoSQLBinaryLiteral();

// The column type text of every field type CREATE TABLE knows; "%d" in a text
// is filled with the field's data size (and precision for float fields).
class TKVTSQLTypes : public TPersistent {
  KVT_CLASS_INFO
 public:
  TKVTSQLTypes();

  // The text of one of the sixteen field types below; "" for any other type.
  std::string TypeText(TFieldType type) const;
  void SetTypeText(TFieldType type, const std::string& text);

#define KVT_SQL_TYPE(Name)                                                   \
  std::string Name##Text() const { return TypeText(Name); }                  \
  void Set##Name##Text(const std::string& v) { SetTypeText(Name, v); }
  KVT_SQL_TYPE(ftString)
  KVT_SQL_TYPE(ftSmallint)
  KVT_SQL_TYPE(ftInteger)
  KVT_SQL_TYPE(ftWord)
  KVT_SQL_TYPE(ftBoolean)
  KVT_SQL_TYPE(ftFloat)
  KVT_SQL_TYPE(ftCurrency)
  KVT_SQL_TYPE(ftBCD)
  KVT_SQL_TYPE(ftDate)
  KVT_SQL_TYPE(ftTime)
  KVT_SQL_TYPE(ftDateTime)
  KVT_SQL_TYPE(ftAutoInc)
  KVT_SQL_TYPE(ftBlob)
  KVT_SQL_TYPE(ftMemo)
  KVT_SQL_TYPE(ftGraphic)
  KVT_SQL_TYPE(ftLargeint)
#undef KVT_SQL_TYPE

  void Assign(const TPersistent& source) override;

 private:
  static int Slot(TFieldType type);
  std::array<std::string, 16> texts_;
};

class TKorvantaToSQL : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToSQL(TComponent* owner);
  ~TKorvantaToSQL() override;

  bool AddCreateTable() const { return addCreateTable_; }
  void SetAddCreateTable(bool v) { addCreateTable_ = v; }
  std::string CommitTerm() const { return commitTerm_; }
  void SetCommitTerm(const std::string& v) { commitTerm_ = v; }
  int BatchRecCount() const { return batchRecCount_; }
  void SetBatchRecCount(int v) { batchRecCount_ = v; }
  TFieldCharCase FieldNameCharCase() const { return fieldNameCharCase_; }
  void SetFieldNameCharCase(TFieldCharCase v) { fieldNameCharCase_ = v; }
  char SQLQuote() const { return sqlQuote_; }
  void SetSQLQuote(char v) { sqlQuote_ = v; }
  std::string SQLTerm() const { return sqlTerm_; }
  void SetSQLTerm(const std::string& v) { sqlTerm_ = v; }
  TKVTSQLTypes* SQLTypes() const { return sqlTypes_.get(); }
  void SetSQLTypes(TKVTSQLTypes* v) { sqlTypes_->Assign(*v); }
  TSQLBinaryLiteral BinaryLiteral() const { return binaryLiteral_; }
  void SetBinaryLiteral(TSQLBinaryLiteral v) { binaryLiteral_ = v; }

  void GetDefaultExt(std::string& ext) override { ext = ".SQL"; }
  bool CanMergeData() override { return true; }
  bool CanAddTitle() override { return false; }
  void GetFieldText(TField* field, std::string& text) override;
  void WriteFileBegin() override;
  void WriteRowBegin(bool isCaptionRow) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteRowEnd(bool isCaptionRow) override;
  void WriteFileEnd() override;
  // Counts one record of the current batch; writes CommitTerm when the batch is full.
  virtual void CountCommitBatch();

  void Assign(const TPersistent& source) override;

  // Name in the letter case FieldNameCharCase asks for.
  std::string ApplyCharCase(const std::string& name) const;
  // The CREATE TABLE type of a column ("CHAR(21) NULL").
  std::string ColumnTypeText(TKVTColumn* column);

 private:
  std::string QuoteName(const std::string& name) const;
  void AppendBinaryLiteral(std::string& out, std::string_view bytes) const;

  bool addCreateTable_ = false;
  std::string commitTerm_ = "COMMIT;";
  int batchRecCount_ = 2147483647;
  TFieldCharCase fieldNameCharCase_ = ecNormal;
  char sqlQuote_ = '"';
  std::string sqlTerm_ = ";";
  std::unique_ptr<TKVTSQLTypes> sqlTypes_;
  TSQLBinaryLiteral binaryLiteral_ = blStandard;

  std::string columnList_;
  int rowsSinceCommit_ = 0;
  std::string value_;    // reused for every cell
  std::string literal_;  // the binary literal GetFieldText made for the current cell
};

// Settings under which a script loads into a database as it is: the single
// quote as SQLQuote, ISO 8601 dates and times ("2024-03-15 14:30:05"), "."
// as decimal point, TRUE and FALSE, the dialect's column types and binary
// literals.
enum TSQLDialect : std::uint8_t { sdStandard = 0, sdSQLite = 1, sdPostgreSQL = 2 };
void ApplySQLDialect(TKorvantaToSQL& writer, TSQLDialect dialect);

}  // namespace kvt
