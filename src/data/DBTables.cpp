// Aliases, folder databases and tables by database and table name.
#include "korvanta/DBTables.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TableFiles.h"
#include "korvanta/DBFDataSet.h"
#include "korvanta/ParadoxDataSet.h"
#include "korvanta/SQLiteDataSet.h"

#ifndef KVT_DEMO_DATABASE
#define KVT_DEMO_DATABASE ""
#endif
#ifndef KVT_DEMO_DATABASE_INSTALLED
#define KVT_DEMO_DATABASE_INSTALLED ""
#endif

namespace kvt {

namespace fs = std::filesystem;

const char* const KVTDemoAlias = "KVTDEMO";

namespace {

// One read of this many bytes serves the three format checks in DetectTableFile.
constexpr std::size_t kProbeBytes = 128;
constexpr char kSQLiteMagic[] = "SQLite format 3";  // and its zero byte: 16 bytes

// The sample tables of the build tree while it exists, else those an
// installation laid down.
std::string& DemoPath() {
  // The choice is made once, on first use. SetDemoDatabasePath assigns through the returned
  // reference, so a path set there replaces the computed one for the rest of the process.
  static std::string path = [] {
    std::error_code ec;
    const std::string built = KVT_DEMO_DATABASE, installed = KVT_DEMO_DATABASE_INSTALLED;
    if (built.empty() || (!installed.empty() && !fs::is_directory(built, ec))) return installed;
    return built;
  }();
  return path;
}

// HOME wins when it is set and not empty, then the user's passwd entry; the last resort is the
// current folder, so callers get a usable prefix in each case.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

// Names that differ only in case fall back to the exact comparison, which keeps the order of a
// listing fixed whatever order the folder yields them in: "A.dbf" comes before "a.dbf".
bool LessNoCase(const std::string& a, const std::string& b) {
  std::string la = LowerCase(a), lb = LowerCase(b);
  return la != lb ? la < lb : a < b;
}

}  // namespace

// -------------------------------------------------------------- files

TTableFileKind DetectTableFile(const std::string& path) {
  // The kind is judged by content, not by extension. A file that is missing, cannot be opened or
  // matches no format gives tfNone, so callers that must tell these cases apart have to check for
  // themselves.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return tfNone;
  const std::uint64_t size = fs::file_size(path, ec);
  if (ec) return tfNone;
  unsigned char h[kProbeBytes] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return tfNone;
  const std::size_t n = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  if (n >= sizeof kSQLiteMagic && std::memcmp(h, kSQLiteMagic, sizeof kSQLiteMagic) == 0)
    return tfSQLite;
  if (LooksLikeDBFHeader(h, n, size)) return tfDBase;
  if (LooksLikeParadoxHeader(h, n, size)) return tfParadox;
  return tfNone;
}

// ------------------------------------------------------------ aliases

std::string AliasFileName() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // The base directory specification counts relative paths as unset.
  fs::path base = xdg && *xdg == '/' ? fs::path(xdg) : fs::path(HomeFolder()) / ".config";
  return (base / "korvanta" / "aliases.ini").string();
}

std::string DemoDatabasePath() { return DemoPath(); }

void SetDemoDatabasePath(const std::string& path) { DemoPath() = path; }

std::vector<TAlias> LoadAliases() { return LoadAliases(AliasFileName()); }

std::vector<TAlias> LoadAliases(const std::string& aliasFile) {
  // The demo alias goes in first, so it is listed even without an alias file, and a line of the
  // file with the same name can redirect it.
  std::vector<TAlias> aliases{{KVTDemoAlias, DemoDatabasePath()}};
  std::ifstream in(aliasFile, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // A file that does not exist simply means no aliases of the user's own; one that exists but
    // cannot be opened is reported.
    if (fs::exists(aliasFile, ec))
      throw EDatabaseError("Cannot read the alias file '" + aliasFile + "'");
    return aliases;
  }
  const fs::path folder = fs::path(aliasFile).parent_path();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string text = Trim(line);
    // Section headings are skipped like remarks: they do not group the names, so the same name
    // under two sections is one alias.
    if (text.empty() || text[0] == ';' || text[0] == '#' || text[0] == '[') continue;
    // The first equals sign splits the line, so a path may hold further ones: "A=/x=y" gives the
    // name "A" and the path "/x=y".
    const std::size_t eq = text.find('=');
    const std::string name = eq == std::string::npos ? std::string() : Trim(text.substr(0, eq));
    std::string path = eq == std::string::npos ? std::string() : Trim(text.substr(eq + 1));
    if (name.empty() || path.empty())
      throw EDatabaseError(aliasFile + ", line " + std::to_string(number) +
                           ": expected NAME=PATH, found '" + text + "'");
    // "~/data" keeps its slash through substr(1) and becomes the home folder plus "/data". The
    // form "~user/data" is not expanded; it counts as a relative path. Relative paths start at the
    // alias file's folder, not the current one: "../d" in /a/b/aliases.ini is /a/d.
    if (path == "~" || path.rfind("~/", 0) == 0)
      path = HomeFolder() + path.substr(1);
    else if (path[0] != '/')
      path = (folder / path).lexically_normal().string();
    // A repeated name takes the last path given but keeps the place and spelling of its first
    // entry.
    auto same = std::find_if(aliases.begin(), aliases.end(),
                             [&](const TAlias& a) { return SameText(a.Name, name); });
    if (same != aliases.end())
      same->Path = path;
    else
      aliases.push_back({name, path});
  }
  return aliases;
}

bool FindAlias(const std::string& name, TAlias& alias) {
  // The alias file is read again at each call, so edits to it take effect at the next lookup, and
  // a malformed line throws here even when another name is wanted. The output stays untouched when
  // nothing matches.
  for (const TAlias& a : LoadAliases()) {
    if (SameText(a.Name, name)) {
      alias = a;
      return true;
    }
  }
  return false;
}

void GetAliasNames(TStrings* list) {
  // Loaded before the list is cleared, so a broken alias file leaves the caller's list as it was.
  std::vector<TAlias> aliases = LoadAliases();
  list->Clear();
  for (const TAlias& a : aliases) list->Add(a.Name);
}

// ---------------------------------------------------------- databases

std::string DatabasePath(const std::string& database) {
  // A name with a path delimiter is a path: only bare names are looked up.
  TAlias alias;
  // A bare name that is no alias falls through and is used as a path relative to the current
  // folder. An alias hides a folder of the same name there; writing "./name" reaches the folder.
  if (!database.empty() && database.find('/') == std::string::npos && FindAlias(database, alias))
    return alias.Path;
  return database;
}

std::vector<std::string> GetTableNames(const std::string& database) {
  const std::string path = DatabasePath(database);
  const fs::path dir = path.empty() ? fs::path(".") : fs::path(path);
  std::error_code ec;
  // A database that is itself a file must be SQLite, and its tables are listed bare, without the
  // file name in front.
  if (fs::is_regular_file(dir, ec)) {
    if (DetectTableFile(path) != tfSQLite)
      throw EDatabaseError("Database '" + database + "': '" + path + "' is not an SQLite database");
    return SQLiteTableNames(path);
  }
  if (!fs::is_directory(dir, ec))
    throw EDatabaseError("Database '" + database + "': no folder or SQLite file '" + path + "'");
  std::vector<std::pair<std::string, TTableFileKind>> files;
  // If the folder cannot be opened the loop runs zero times and ec carries the reason to the check
  // after it. DetectTableFile uses an error code of its own, so it cannot overwrite this one.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const TTableFileKind kind = DetectTableFile(entry.path().string());
    if (kind != tfNone) files.emplace_back(entry.path().filename().string(), kind);
  }
  if (ec) throw EDatabaseError("Cannot list the folder '" + path + "': " + ec.message());
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return LessNoCase(a.first, b.first); });
  std::vector<std::string> names;
  for (const auto& [name, kind] : files) {
    if (kind != tfSQLite) {
      names.push_back(name);
      continue;
    }
    // Tables of an SQLite file inside a folder are listed as FILE/TABLE, the form OpenSource takes
    // apart again; the two must stay in step.
    for (const std::string& table : SQLiteTableNames((dir / name).string()))
      names.push_back(name + "/" + table);
  }
  return names;
}

void GetTableNames(const std::string& database, TStrings* list) {
  std::vector<std::string> names = GetTableNames(database);
  list->Clear();
  for (const std::string& n : names) list->Add(n);
}

// -------------------------------------------------------------- TTable

const TClassInfo* TTable::StaticClassInfo() {
  static const TClassInfo info{"TTable", TTableDataSet::StaticClassInfo(), {}};
  return &info;
}

TTable::TTable(TComponent* owner) : TTableDataSet(owner) {}

// Closing has to happen here: in the base destructor the virtual call would no longer reach this
// class's CloseCursor.
TTable::~TTable() { Close(); }

// Turns the database and table names into an unopened dataset of the matching format and records
// that format in kind_. OpenCursor opens it, so the file name and code page are set beforehand.
std::unique_ptr<TDataSet> TTable::OpenSource() {
  if (TableName().empty()) throw EDatabaseError("No table name given");
  const std::string path = DatabasePath(DatabaseName());
  std::error_code ec;
  auto sqlite = [&](const std::string& file, const std::string& table) {
    auto t = std::make_unique<TSQLiteTable>(nullptr);
    t->SetDatabaseName(file);
    t->SetTableName(table);
    kind_ = tfSQLite;
    return t;
  };
  // With an SQLite file as the database, the whole table name goes through unsplit, slashes
  // included.
  if (!path.empty() && fs::is_regular_file(path, ec)) {
    if (DetectTableFile(path) != tfSQLite)
      throw EDatabaseError("Database '" + DatabaseName() + "': '" + path +
                           "' is not an SQLite database");
    return sqlite(path, TableName());
  }
  if (!path.empty() && !fs::is_directory(path, ec))
    throw EDatabaseError("Database '" + DatabaseName() + "': no folder or SQLite file '" + path + "'");
  // FILE/TABLE: a table of an SQLite file in the folder.
  const std::size_t slash = TableName().find('/');
  // A file name cannot contain a slash, so the first one is the border: "shop.db/orders" is table
  // "orders" of file "shop.db", and "shop.db/a/b" is table "a/b".
  if (slash != std::string::npos) {
    const std::string file = FindTableFile(path, TableName().substr(0, slash));
    if (DetectTableFile(file) != tfSQLite)
      throw EDatabaseError("Table '" + TableName() + "': '" + file + "' is not an SQLite database");
    return sqlite(file, TableName().substr(slash + 1));
  }
  const std::string file = FindTableFile(path, TableName());
  switch (DetectTableFile(file)) {
    case tfDBase: {
      auto t = std::make_unique<TDBFTable>(nullptr);
      t->SetTableName(file);
      t->SetCodePage(CodePage());
      kind_ = tfDBase;
      return t;
    }
    case tfParadox: {
      auto t = std::make_unique<TParadoxTable>(nullptr);
      t->SetTableName(file);
      t->SetCodePage(CodePage());
      kind_ = tfParadox;
      return t;
    }
    case tfSQLite:
      throw EDatabaseError("Table '" + TableName() + "' is an SQLite database: name one of its " +
                           "tables as " + TableName() + "/TABLE");
    default:
      // tfNone covers both a missing file and an unknown format; this check picks the message that
      // fits.
      if (!fs::exists(file, ec)) throw EDatabaseError("Table '" + TableName() + "' not found in '" + (path.empty() ? "." : path) + "'");
      throw EDatabaseError("Table '" + TableName() + "': '" + file +
                           "' is not a dBase, Paradox or SQLite file");
  }
}

void TTable::OpenCursor() {
  kind_ = tfNone;
  source_ = OpenSource();
  source_->Open();
  // The fields are copied in source order, so a field number here is the same number in source_
  // and the read methods pass it on unchanged.
  for (int i = 0; i < source_->FieldCount(); ++i) {
    const TField* f = source_->Fields(i);
    TFieldDef def;
    def.Name = f->FieldName();
    def.DataType = f->DataType();
    def.Size = f->Size();
    def.Precision = f->Precision();
    def.Required = f->Required();
    TField* mine = AddField(def);
    // AddField applies a precision only when it is above zero; this copies the source's value as
    // it is.
    mine->SetPrecision(f->Precision());
    mine->SetReadOnly(f->ReadOnly());
  }
}

// TDataSet::Open also calls this when OpenCursor threw, so it has to work with no source yet;
// resetting a null pointer does nothing.
void TTable::CloseCursor() {
  source_.reset();
  kind_ = tfNone;
}

int TTable::RecordCount() {
  // An active table has a source, which is what makes the plain dereference below valid.
  CheckActive();
  return source_->RecordCount();
}

bool TTable::CanModify() const { return source_ && source_->CanModify(); }

bool TTable::MoveTo(std::int64_t index) { return source_ && MoveCursor(*source_, index); }

Variant TTable::ReadField(int fieldNo) { return ReadCursorField(*source_, fieldNo); }

void TTable::ReadFieldInto(int fieldNo, Variant& value) {
  ReadCursorFieldInto(*source_, fieldNo, value);
}

// The index returned is where the source put the record; TDataSet::Post moves the cursor there, so
// it must be the final position.
std::int64_t TTable::InternalPost(std::int64_t index, bool inserting,
                                  const std::vector<Variant>& values,
                                  const std::vector<bool>& changed) {
  return PostCursorRecord(*source_, index, inserting, values, changed);
}

void TTable::InternalDelete(std::int64_t index) { DeleteCursorRecord(*source_, index); }

void TTable::InternalRefresh() {
  if (source_) RefreshCursor(*source_);
}

}  // namespace kvt
