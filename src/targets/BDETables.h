// The table object of the table target: one interface over Paradox, dBase
// and ASCII tables, offering what the export body asks of a table (create
// from field definitions, open, find fields, append, assign, post, close).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/DB.h"
#include "korvanta/KVT2BDE.h"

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
  // Writes out what was posted and closes the files; the destructor closes
  // too, and keeps quiet about failures there.
  virtual void Close() = 0;

 protected:
  virtual void PostRecord() = 0;
  // For the destructors of the kinds: Close, keeping quiet about failures
  // (a failure that mattered was reported by an explicit Close).
  void CloseQuietly() noexcept;
  // Raises EDatabaseError "table: what".
  [[noreturn]] void Fail(const std::string& what) const;
  // Raises "Field 'x' cannot take the value 'v'" (with Why appended).
  [[noreturn]] void Refuse(int field, const Variant& value, const std::string& why = "") const;
  void MarkAssigned(int field) { assigned_[static_cast<std::size_t>(field)] = true; }
  void ClearAssigned() { assigned_.assign(fields_.size(), false); }

  std::string fileName_;
  std::vector<TTableField> fields_;
  std::vector<bool> assigned_;  // fields of the current record that hold a value
  bool created_ = false;        // made by this run: its required flags are known
};

std::unique_ptr<TTargetTable> NewParadoxTable(const std::string& fileName);
std::unique_ptr<TTargetTable> NewDBaseTable(const std::string& fileName);
std::unique_ptr<TTargetTable> NewAsciiTable(const std::string& fileName);

}  // namespace kvt::bde
