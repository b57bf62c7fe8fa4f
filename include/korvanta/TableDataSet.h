// The common part of the datasets that open one table by database and table
// name.
#pragma once

#include <string>

#include "korvanta/DB.h"

namespace kvt {

// DatabaseName and TableName name the table; changing either closes an open
// dataset, since another table is another set of records. CodePage, where the
// table's own format names one, overrides it for tables that name a wrong one
// (0, the default: the table's own).
class TTableDataSet : public TDataSet {
  KVT_CLASS_INFO
 public:
  explicit TTableDataSet(TComponent* owner) : TDataSet(owner) {}

  std::string DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& v);
  std::string TableName() const { return tableName_; }
  void SetTableName(const std::string& v);
  int CodePage() const { return codePage_; }
  // Raises EDatabaseError for a code page this system cannot convert.
  void SetCodePage(int v);
  std::vector<std::string> StorageFiles() const override { return {TableFileName()}; }

 protected:
  // The table's file: TableName in the folder DatabaseName (found without
  // regard to case when the exact name is not there), or TableName itself
  // when DatabaseName is empty.
  std::string TableFileName() const;

 private:
  std::string databaseName_, tableName_;
  int codePage_ = 0;
};

}  // namespace kvt
