// Tables by database and table name, and finding their files.
#include "korvanta/TableDataSet.h"

#include <filesystem>

#include "TableFiles.h"
#include "korvanta/CodePages.h"

namespace kvt {

namespace fs = std::filesystem;

std::string FindTableFile(const std::string& folder, const std::string& name) {
  fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
  fs::path exact = dir / name;
  std::error_code ec;
  // The exact name wins before the folder is scanned, so a second file differing only in case does
  // no harm then.
  if (fs::is_regular_file(exact, ec)) return exact.string();
  std::string found;
  // With the error code passed in, a folder that cannot be opened gives an empty loop instead of
  // an exception.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (SameText(entry.path().filename().string(), name) && entry.is_regular_file(ec)) {
      if (!found.empty()) return exact.string();  // two candidates: take neither
      found = entry.path().string();
    }
  }
  return found.empty() ? exact.string() : found;
}

const TClassInfo* TTableDataSet::StaticClassInfo() {
  using T = TTableDataSet;
  static const TClassInfo info{
      "TTableDataSet",
      TDataSet::StaticClassInfo(),
      {PropStr<T>("DatabaseName", &T::DatabaseName, &T::SetDatabaseName),
       PropStr<T>("TableName", &T::TableName, &T::SetTableName)}};
  return &info;
}

void TTableDataSet::SetDatabaseName(const std::string& v) {
  // Setting the same name again leaves an open dataset open; a new name closes it first, while the
  // old name still holds.
  if (v == databaseName_) return;
  Close();
  databaseName_ = v;
}

void TTableDataSet::SetTableName(const std::string& v) {
  if (v == tableName_) return;
  Close();
  tableName_ = v;
}

void TTableDataSet::SetCodePage(int v) {
  if (v == codePage_) return;
  // Checked before Close, so a refused code page leaves the dataset open and unchanged. Zero is
  // accepted without a check.
  if (v != 0 && !IsCodePageSupported(v))
    throw EDatabaseError("Code page " + std::to_string(v) + " is not supported");
  Close();
  codePage_ = v;
}

std::string TTableDataSet::TableFileName() const {
  // Without a database name the table name is used as the path itself, with no search for other
  // letter cases.
  if (databaseName_.empty()) return tableName_;
  return FindTableFile(databaseName_, tableName_);
}

}  // namespace kvt
