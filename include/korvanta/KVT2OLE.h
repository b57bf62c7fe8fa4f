// Targets in other applications: workbooks, word-processor documents and
// desktop-database tables.
#pragma once

#include <cstdint>
#include <string>

#include "korvanta/Classes.h"
#include "korvanta/ExportDS.h"

namespace kvt {

// ============================================================ desktop database
//
// TKorvantaToAccess fills a table of a desktop database through the
// database engine's object model: it opens the database (or creates it),
// creates the table from the column model (or appends to the existing one)
// and adds one record per exported record. The database is an SQLite 3 file
// (default extension ".MDB"); its columns are declared with the names of the
// engine's field types (LONG, CURRENCY, DATETIME, TEXT(n), LONGTEXT,
// LONGBINARY ...), so that the SQLite datasets read them back as the types
// they were exported from.

enum TMSAccessVersion : std::uint8_t { avAuto = 0, avAccess97 = 1, avAccess2000 = 2 };
const TTypeInfo* TypeInfoMSAccessVersion();

// The engine version new components take; the wizard changes it.
TMSAccessVersion DefaultMSAccessVersion();
void SetDefaultMSAccessVersion(TMSAccessVersion version);

// True when the database engine can be used.
bool IsAccessInstalled();

// The user tables of a database file into Strings (system tables left out).
// An empty DatabaseName raises; a missing file, or one that is not a
// database, gives an empty list.
void GetAccessTableNames(TStrings* strings, const std::string& databaseName);

class TKorvantaToAccess : public TKorvantaBaseComponent {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToAccess(TComponent* owner);
  ~TKorvantaToAccess() override;

  // Attach to an engine this process already runs, when there is one.
  bool UseCurrentInstance() const { return useCurrentInstance_; }
  void SetUseCurrentInstance(bool v) { useCurrentInstance_ = v; }
  TMSAccessVersion MSAccessVersion() const { return msAccessVersion_; }
  void SetMSAccessVersion(TMSAccessVersion v) { msAccessVersion_ = v; }
  // Kept with the settings; the export does not use it.
  std::string UserName() const { return userName_; }
  void SetUserName(const std::string& v) { userName_ = v; }
  // Handed to the engine when an existing database is opened. SQLite files
  // have no password, so it protects nothing; it is never written anywhere.
  std::string Password() const { return password_; }
  void SetPassword(const std::string& v) { password_ = v; }

  void GetDefaultExt(std::string& ext) override { ext = ".MDB"; }
  // Dates and times as the platform's date-time text, blobs as their bytes.
  void GetFieldText(TField* field, std::string& text) override;
  void DoExport() override;
  void Assign(const TPersistent& source) override;

 private:
  bool useCurrentInstance_ = false;
  TMSAccessVersion msAccessVersion_;
  std::string userName_;
  std::string password_;
};

}  // namespace kvt
