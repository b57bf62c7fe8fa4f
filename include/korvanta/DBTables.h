// Databases by name: aliases, folders of table files and SQLite files, the
// tables in them, and a table dataset opened by database and table name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvanta/TableDataSet.h"

namespace kvt {

// ----------------------------------------------------------- table files

enum TTableFileKind : std::uint8_t { tfNone, tfDBase, tfParadox, tfSQLite };

// What the file at Path holds, told by its first bytes (never by its name:
// a .db file may be a Paradox table or an SQLite database). tfNone for
// anything else, a folder or a file that cannot be read.
TTableFileKind DetectTableFile(const std::string& path);

// ---------------------------------------------------------------- aliases

// A named database: a folder of table files or an SQLite file.
struct TAlias {
  std::string Name;
  std::string Path;
};

// The bundled alias of the sample tables.
extern const char* const KVTDemoAlias;  // "KVTDEMO"

// The user's alias file: $XDG_CONFIG_HOME/korvanta/aliases.ini, with
// ~/.config for XDG_CONFIG_HOME when it is unset or not an absolute path.
std::string AliasFileName();
// The folder KVTDEMO names (the sample tables made by the build); a program
// installed elsewhere sets it.
std::string DemoDatabasePath();
void SetDemoDatabasePath(const std::string& path);

// The aliases: KVTDEMO first, then those of the alias file in its order.
// The file holds one NAME=PATH a line; blank lines, lines starting with ';'
// or '#' and [section] lines are skipped; a PATH starting with "~/" is in the
// home folder and a relative PATH is relative to the file's folder. A name
// given again (names compare without regard to case) takes the later path,
// so the file can also move KVTDEMO. A missing file gives KVTDEMO alone; a
// line that is not NAME=PATH raises EDatabaseError naming file and line.
std::vector<TAlias> LoadAliases();
std::vector<TAlias> LoadAliases(const std::string& aliasFile);
// The alias named Name (any case), or false.
bool FindAlias(const std::string& name, TAlias& alias);
void GetAliasNames(TStrings* list);

// ------------------------------------------------------------- databases

// The folder or SQLite file a database name stands for: the path of the alias
// of that name, or the name itself taken as a path ("" is the current
// folder). A name with a "/" in it is always a path.
std::string DatabasePath(const std::string& database);

// The tables of a database. A folder's tables are its dBase, Paradox and
// SQLite files, recognised by their first bytes, named by their file names
// with extensions, in the order of the names (without regard to case); every
// table of an SQLite file in the folder is listed as FILE/TABLE. An SQLite
// file's tables are listed by name, its system tables left out. Raises
// EDatabaseError for a database that is neither a folder nor an SQLite file.
std::vector<std::string> GetTableNames(const std::string& database);
void GetTableNames(const std::string& database, TStrings* list);

// A table by database and table name, as the list above names it: a dBase
// table (TDBFTable), a Paradox table (TParadoxTable) or a table of an SQLite
// file (TSQLiteTable) serves the records. Editing is possible where that
// dataset can write (SQLite tables with a row id).
//
// DatabaseName is an alias, a folder or an SQLite file; CodePage reaches
// dBase and Paradox tables.
class TTable : public TTableDataSet {
  KVT_CLASS_INFO
 public:
  explicit TTable(TComponent* owner);
  ~TTable() override;

  // The kind of the open table (tfNone when closed).
  TTableFileKind TableKind() const { return kind_; }
  // The dataset that serves the records while the table is open.
  TDataSet* Source() const { return source_.get(); }

  int RecordCount() override;
  bool CanModify() const override;
  // The files of the open table.
  std::vector<std::string> StorageFiles() const override {
    return source_ ? source_->StorageFiles() : std::vector<std::string>{};
  }

 protected:
  void OpenCursor() override;
  void CloseCursor() override;
  bool MoveTo(std::int64_t index) override;
  Variant ReadField(int fieldNo) override;
  void ReadFieldInto(int fieldNo, Variant& value) override;
  std::int64_t InternalPost(std::int64_t index, bool inserting, const std::vector<Variant>& values,
                            const std::vector<bool>& changed) override;
  void InternalDelete(std::int64_t index) override;
  void InternalRefresh() override;

 private:
  std::unique_ptr<TDataSet> OpenSource();

  std::unique_ptr<TDataSet> source_;
  TTableFileKind kind_ = tfNone;
};

}  // namespace kvt
