// The table object of the table target: one interface over Paradox, dBase
// and ASCII tables, offering what the export body asks of a table (create
// from field definitions, open, find fields, append, assign, post, close).
//
// A table's files (the table and its side files) are written as temporary
// files beside them, a merge into copies of the old ones, and put in their
// place together by Commit: a run that fails leaves every file of the old
// table as it was, and leaves no file of a new one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/DB.h"
#include "korvanta/KVT2BDE.h"
#include "korvanta/OutputFile.h"

namespace kvt::bde {

// One field of a table as the table holds it.
struct TTableField {
  std::string Name;
  TFieldType Type = ftString;  // what values are converted to
  int Size = 0;
  bool Required = false;
};

class TTargetTable {
 public:
  explicit TTargetTable(std::string fileName);
  virtual ~TTargetTable();
  TTargetTable(const TTargetTable&) = delete;
  TTargetTable& operator=(const TTargetTable&) = delete;

  const std::string& FileName() const { return fileName_; }
  // The name errors are prefixed with: the table's file name without folder.
  std::string TableName() const;

  // Creates the table from Defs, replacing a table of that name.
  virtual void Create(const std::vector<TFieldDef>& defs) = 0;
  // Opens the table for appending and reads its fields.
  virtual void Open() = 0;

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const TTableField& Field(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
  // The field of that name (compared without regard to case), or -1.
  int FindField(std::string_view name) const;
  // The same, raising "%s: Field '%s' not found" when there is none.
  int FieldByName(std::string_view name) const;

  // A new, empty record; SetValue assigns a field of it; Post adds it to the
  // table (a required field without a value refuses it).
  virtual void Append() = 0;
  virtual void SetValue(int field, const Variant& value) = 0;
  void Post();
  // Values this table stored cut to their field (so far), and the width of
  // the field of the last one.
  std::int64_t ValuesCut() const { return valuesCut_; }
  int CutLimit() const { return cutLimit_; }
  // Writes out what was posted and closes the files; the destructor closes
  // too, and keeps quiet about failures there.
  virtual void Close() = 0;
  // After Close: the files of this run take the place of the old ones, and
  // old side files the new table has no use for go.
  void Commit();

 protected:
  // The name the run writes Target under: a temporary file beside it (a copy
  // of Target when Copy), made at the first call, put in place by Commit.
  std::string Working(const std::string& target, bool copy = false);
  // The file that holds Target for this run: its working file once it has one.
  std::string Current(const std::string& target) const;
  bool Exists(const std::string& target) const { return FileExists(Current(target)); }
  // Target, a side file of the old table, goes when the run commits.
  void Obsolete(const std::string& target) { obsolete_.push_back(target); }
  virtual void PostRecord() = 0;
  // For the destructors of the kinds: Close, keeping quiet about failures
  // (a failure that mattered was reported by an explicit Close).
  void CloseQuietly() noexcept;
  // Raises EDatabaseError "table: what".
  [[noreturn]] void Fail(const std::string& what) const;
  // Raises "Field 'x' cannot take the value 'v'" (with Why appended).
  [[noreturn]] void Refuse(int field, const Variant& value, const std::string& why = "") const;
  void MarkAssigned(int field) { assigned_[static_cast<std::size_t>(field)] = true; }
  void NoteCut(int limit) {
    ++valuesCut_;
    cutLimit_ = limit;
  }
  void ClearAssigned() { assigned_.assign(fields_.size(), false); }

  std::string fileName_;
  std::vector<TTableField> fields_;
  std::vector<bool> assigned_;  // fields of the current record that hold a value
  bool created_ = false;        // made by this run: its required flags are known
  std::int64_t valuesCut_ = 0;
  int cutLimit_ = 0;

 private:
  struct TPending {
    std::string target;
    std::unique_ptr<TOutputFileStream> file;
  };
  std::vector<TPending> files_;  // the table's file first, then its side files
  std::vector<std::string> obsolete_;
};

std::unique_ptr<TTargetTable> NewParadoxTable(const std::string& fileName);
std::unique_ptr<TTargetTable> NewDBaseTable(const std::string& fileName);
std::unique_ptr<TTargetTable> NewAsciiTable(const std::string& fileName);

}  // namespace kvt::bde
