// Table targets: the exported rows as a Paradox, dBase or ASCII table.
//
// TKorvantaToBDE does not format values: it creates (or opens) a real table,
// defines one field per exported column and appends one record per source
// row with the raw field values, converted only to the type of the target
// field. The field type of a constant column is CellTypeToFieldType of its
// DataType (KVTEngine.h).
//
// Paradox tables (.DB, with an .MB file for memos and binary data) are
// written through pxlib; dBase tables (.DBF, with a dBase IV .DBT memo file
// when there are memo fields) by the same encoding as the DBF writer, and
// existing dBase III, dBase IV and FoxPro tables are appended to; ASCII
// tables are a fixed-width text file (.TXT) beside its schema file (.SCH).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "korvanta/ExportDS.h"

namespace kvt {

// The table types of the database engine; ttDefault lets the extension of
// the file name choose (".DBF" dBase, ".TXT" ASCII, anything else Paradox).
enum TTableType : std::uint8_t { ttDefault = 0, ttParadox = 1, ttDBase = 2, ttASCII = 3 };
const TTypeInfo* TypeInfoTableType();

// The table kind a file name gets with TableType (ttDefault resolved by the
// extension).
TTableType ResolveTableType(TTableType tableType, const std::string& fileName);

class TKorvantaToBDE : public TKorvantaBaseComponent {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToBDE(TComponent* owner);
  ~TKorvantaToBDE() override;

  // The engine's table type; not the inherited format type.
  TTableType TableType() const { return bdeTableType_; }
  void SetTableType(TTableType v) { bdeTableType_ = v; }
  using TKorvantaBaseComponent::SetTableType;

  // ".DB", ".DBF", ".TXT"; ttDefault gives ".DB", the Paradox table that a
  // name without a known extension becomes.
  void GetDefaultExt(std::string& ext) override;
  void DoExport() override;
  void Assign(const TPersistent& source) override;

 private:
  TTableType bdeTableType_ = ttDefault;
};

// ============================================================ export monitor

// The writer component of a table type, owned by Owner: the one table from
// table type to writer (teParadox a table target with ttParadox, teDBase the
// DBF writer, teText the text writer ...). Every type has a row.
std::unique_ptr<TKorvantaBaseComponent> CreateExportComponent(TTableTypeExport tableType,
                                                              TComponent* owner);

// The settings the monitor's setup dialog edits. SelectionMode: 0 every
// record, 1 the selected rows of a grid, 2 the source decides by itself (a
// dataset source, or the selected rows of a grid with a "Selected" list).
struct TKVTExportDialogValues {
  std::string FileName;
  std::string TableName;
  TTableTypeExport TableType = teText;
  TCharacterSet CharacterSet = csANSI_WINDOWS;
  char Separator = '\t';
  bool AddTitle = false;
  bool Fixed = false;
  bool BlankIfZero = false;
  int SelectionMode = 0;
};

class TKorvantaMonitor;

// The setup dialog of TKorvantaMonitor::Execute(true): True when the user
// confirmed, with Values updated. The Qt layer installs its window
// (ShowExportDialog); an empty one returns to the dialog without a window,
// which confirms the values it was given, as the other headless dialogs do.
using TKVTExportDialog = std::function<bool(TKorvantaMonitor& monitor, TKVTExportDialogValues& values)>;
void SetExportDialog(TKVTExportDialog dialog);
// The installed dialog, or the headless one.
bool ShowMonitorDialog(TKorvantaMonitor& monitor, TKVTExportDialogValues& values);

// The compound export component: the common settings and a set of allowed
// formats; Execute optionally asks the user in the one-page setup dialog,
// then runs the writer of the chosen table type with all these settings.
class TKorvantaMonitor : public TKorvantaBaseComponent {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaMonitor(TComponent* owner);
  ~TKorvantaMonitor() override;

  // Runs the export, asking first when ShowDialog. The outcome is in
  // ExportResult, copied from the writer; a cancelled dialog runs and
  // changes nothing. Never throws.
  void Execute(bool showDialog);

  TExportFormatTypes Formats() const { return formats_; }
  void SetFormats(TExportFormatTypes v) { formats_ = v; }
  std::uint32_t FormatsMask() const { return formats_.ToMask(); }
  void SetFormatsMask(std::uint32_t v) { formats_ = TExportFormatTypes::FromMask(v); }

  // The selection mode a run derives from the source and SelectedRecord.
  int SelectionMode() const;

  void Assign(const TPersistent& source) override;

 private:
  TExportFormatTypes formats_;
};

// Every table type, the default of Formats.
TExportFormatTypes AllExportFormats();

}  // namespace kvt
