// The export monitor: its dispatch from table type to writer, what Execute
// stores back, the selection mode, and the setup dialog without a window.
#include <gtest/gtest.h>

#include <filesystem>

#include "ListGrid.h"
#include "ParadoxReader.h"
#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2BDE.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Streams.h"

using namespace kvt;
using kvt::test::ListGrid;
using kvt::test::TempDir;

namespace {

// The name comes from the object's own class info, so a writer held through a base pointer still
// reports its concrete class.
std::string ClassName(const TObject& o) { return o.ClassInfo()->ClassName; }

// Sizes the buffer from the stream and reads it in one go, so zero bytes in binary output such as
// a DBF header stay in the string.
std::string FileBytes(const std::string& file) {
  TFileStream in(file, fmOpenRead);
  std::string data(static_cast<std::size_t>(in.Size()), '\0');
  in.Read(data.data(), data.size());
  return data;
}

// Member order matters: monitor is declared after services, dir and ds, so it is destroyed before
// the data set it points to. savedOffice copies the settings during construction, before SetUp
// changes them.
struct Monitor : ::testing::Test {
  kvt::test::RecordingServices services;
  TempDir dir;
  TMemDataSet ds;
  TKorvantaMonitor monitor{nullptr};
  // The office the office targets would use is missing here, so that their
  // rows fail at once with their message instead of starting one.
  TKVTOfficeSettings savedOffice = OfficeSettings();

  void SetUp() override {
    SetAnsiCodePage(1252);
    // Nothing creates this directory. The office rows later look for this very path in the error
    // text.
    OfficeSettings().ProgramDir = dir.File("no-office");
    ds.AddFieldDef("Name", ftString, 10);
    ds.AddFieldDef("Count", ftInteger);
    ds.AppendRecord({"one", 1});
    ds.AppendRecord({"two", 2});
    ds.Open();
    monitor.SetAnimatedStatus(false);
    monitor.SetColumnSource(csDataSet);
    monitor.SetDataSet(&ds);
  }
  // The dialog hook and the office settings outlive a test, so both are put back here. A hook left
  // installed would keep references to a finished test's locals.
  void TearDown() override {
    SetExportDialog(nullptr);
    OfficeSettings() = savedOffice;
  }
};

}  // namespace

TEST(MonitorSettings, DefaultsPublishedAndAssigned) {
  TKorvantaMonitor m(nullptr);
  EXPECT_EQ(m.Formats(), AllExportFormats());
  // One bit per table type, all set: with the 20 types listed in the dispatch test, the mask is
  // 0xFFFFF.
  EXPECT_EQ(m.FormatsMask(), (1u << kTableTypeCount) - 1);
  EXPECT_EQ(m.TableType(), teText);
  EXPECT_EQ(m.Separator(), '\t');
  EXPECT_EQ(m.TextQualifier(), '\0');
  EXPECT_EQ(m.ActionAfterExport(), aeNone);
  EXPECT_EQ(m.RowsPerFile(), 0);
  EXPECT_EQ(m.Layout(), elColumnar);
  for (const char* name : {"Formats", "TextQualifier", "Separator", "RecordSeparator", "Fixed",
                           "TableName", "TableType", "ActionAfterExport", "FileName",
                           "RowsPerFile", "Layout", "AddTitle", "CharacterSet", "ExportStyle",
                           "Header", "Footer", "OnGetCellParams", "Columns", "DataSet"})
    EXPECT_NE(m.ClassInfo()->FindProp(name), nullptr) << name;

  // Each value set here differs from the default checked above, so a property that Assign left out
  // would show up.
  TKorvantaMonitor other(nullptr);
  other.SetFormats({teText, teHTML});
  other.SetTableType(teXML);
  other.SetSeparator(';');
  m.Assign(other);
  EXPECT_EQ(m.Formats(), TExportFormatTypes({teText, teHTML}));
  EXPECT_EQ(m.TableType(), teXML);
  EXPECT_EQ(m.Separator(), ';');
}

TEST(MonitorDispatch, EveryTableTypeHasItsWriter) {
  // Indexed by the enum's ordinal, so the names must stay in the order of TTableTypeExport. A new
  // type without a name here would leave a null entry at the end.
  const char* classes[kTableTypeCount] = {
      "TKorvantaToBDE",   "TKorvantaToDBF",    "TKorvantaToText",    "TKorvantaToHTML",
      "TKorvantaToXLS",   "TKorvantaToExcel",  "TKorvantaToWord",    "TKorvantaToSYLK",
      "TKorvantaToDIF",   "TKorvantaToWKS",    "TKorvantaToQuattro", "TKorvantaToSQL",
      "TKorvantaToXML",   "TKorvantaToAccess", "TKorvantaToClipboard", "TKorvantaToRTF",
      "TKorvantaToSPSS",  "TKorvantaToPDF",    "TKorvantaToLDIF",    "TKorvantaToXLSX"};
  TKorvantaMonitor owner(nullptr);
  for (int t = 0; t < kTableTypeCount; ++t) {
    auto type = static_cast<TTableTypeExport>(t);
    std::unique_ptr<TKorvantaBaseComponent> w = CreateExportComponent(type, &owner);
    EXPECT_EQ(ClassName(*w), classes[t]) << t;
    EXPECT_EQ(w->TableType(), type) << t;
    EXPECT_EQ(w->Owner(), &owner);
  }
  // Through the base, TableType gives the export type. The cast reaches the table target's own
  // TableType, which must have been set to ttParadox by the dispatch. A null owner is accepted
  // too.
  auto bde = CreateExportComponent(teParadox, nullptr);
  EXPECT_EQ(static_cast<TKorvantaToBDE&>(*bde).TableType(), ttParadox);
}

// Every type runs through the monitor and writes its file; the office
// targets, whose office is missing here, end with an error naming it.
TEST_F(Monitor, EveryTypeRunsItsWriterWithTheMonitorsSettings) {
  // The Access writer refuses to run without a table name, so one is set for the whole loop.
  monitor.SetTableName("orders");
  monitor.SetAddTitle(true);
  for (int t = 0; t < kTableTypeCount; ++t) {
    auto type = static_cast<TTableTypeExport>(t);
    SCOPED_TRACE(GetTableTypeName(type));
    // Cleared for each type, so that the last box and the clipboard text can only come from this
    // type's run.
    services.boxes.clear();
    services.clipboard.clear();
    monitor.SetTableType(type);
    // The ordinal keeps the files apart even where two types share an extension, so one type's
    // output cannot stand in for another's.
    monitor.SetFileName(dir.File("out" + IntToStr(t) + GetTableTypeExt(type)));
    monitor.Execute(false);
    // Must be an ASSERT, since back() on an empty list is undefined. A failure here ends the test
    // and leaves the remaining types unrun.
    ASSERT_FALSE(services.boxes.empty());
    if (type == teExcel || type == teWord) {
      EXPECT_EQ(monitor.ExportResult(), erError);
      EXPECT_NE(services.boxes.back().text.find("no soffice in " + dir.File("no-office")),
                std::string::npos)
          << services.boxes.back().text;
      continue;
    }
    EXPECT_EQ(monitor.ExportResult(), erCompleted) << services.boxes.back().text;
    if (type == teClipboard) {
      EXPECT_NE(services.clipboard.find("two"), std::string::npos);
      continue;
    }
    // Checked first because file_size throws when the file is missing.
    ASSERT_TRUE(FileExists(monitor.FileName())) << monitor.FileName();
    EXPECT_GT(std::filesystem::file_size(monitor.FileName()), 0u);
  }
}

TEST_F(Monitor, ParadoxRunsTheTableTargetAndDBaseTheDbfWriter) {
  monitor.SetTableType(teParadox);
  monitor.SetFileName(dir.File("orders.db"));
  monitor.Execute(false);
  ASSERT_EQ(monitor.ExportResult(), erCompleted);
  kvt::test::ParadoxTable table = kvt::test::ReadParadox(dir.File("orders.db"));
  ASSERT_EQ(table.rows.size(), 2u);

  monitor.SetTableType(teDBase);  // orders.DBF from now on
  monitor.Execute(false);
  ASSERT_EQ(monitor.ExportResult(), erCompleted);
  // The DBF writer's file: a dBase III header with two records and the
  // table's two fields, not a table target's Paradox file under .dbf.
  std::string dbf = FileBytes(dir.File("orders.DBF"));
  // Guards the reads below: substr throws if its start lies beyond the end of the string.
  ASSERT_GT(dbf.size(), 32u);
  EXPECT_EQ(static_cast<unsigned char>(dbf[0]), 0x03);
  // The record count is a little-endian number starting at byte 4, so for two records its low byte
  // is 2.
  EXPECT_EQ(static_cast<unsigned char>(dbf[4]), 2);
  // Field descriptors follow the 32-byte header, and each begins with the field's name.
  EXPECT_EQ(dbf.substr(32, 4), "Name");
}

TEST_F(Monitor, WithoutTheDialogTheValuesStayAndADataSetSourceCountsAsSelected) {
  monitor.SetFileName(dir.File("orders.txt"));
  // Starts from false so that the true expected after the run can only have been set by Execute.
  monitor.SetSelectedRecord(false);
  monitor.Execute(false);
  EXPECT_EQ(monitor.ExportResult(), erCompleted);
  EXPECT_TRUE(monitor.SelectedRecord());
  EXPECT_EQ(monitor.TableType(), teText);
  EXPECT_EQ(monitor.FileName(), dir.File("orders.txt"));
}

TEST_F(Monitor, SelectionModeBySourceAndGridKind) {
  TDataSource source(nullptr);
  source.SetDataSet(&ds);
  ListGrid list(nullptr);
  list.SetDataSource(&source);
  TDBGrid grid(nullptr);
  grid.SetDataSource(&source);

  EXPECT_EQ(monitor.SelectionMode(), 2);  // csDataSet
  monitor.SetColumnSource(csDBGrid);
  monitor.SetDBGrid(&grid);
  EXPECT_EQ(monitor.SelectionMode(), 0);
  monitor.SetSelectedRecord(true);
  EXPECT_EQ(monitor.SelectionMode(), 1);
  // SelectedRecord is still true from the step before, yet the mode moves from 1 to 2: for this
  // grid kind the flag does not decide, as it does for a plain TDBGrid.
  monitor.SetDBGrid(&list);
  EXPECT_EQ(monitor.SelectionMode(), 2);
  // The monitor belongs to the fixture and outlives the local grids, so it must let go of them
  // before they are destroyed.
  monitor.SetDBGrid(nullptr);
}

TEST_F(Monitor, TheDialogGetsTheValuesAndWhatItConfirmsIsStoredBack) {
  monitor.SetFileName(dir.File("orders.txt"));
  monitor.SetSeparator(';');
  monitor.SetFixed(true);
  TKVTExportDialogValues seen;
  SetExportDialog([&](TKorvantaMonitor& m, TKVTExportDialogValues& v) {
    EXPECT_EQ(&m, &monitor);
    // Copied before the edits below, so seen holds what the monitor offered and not what the
    // dialog returned.
    seen = v;
    v.TableType = teHTML;
    v.FileName = dir.File("chosen.txt");
    v.TableName = "people";
    v.CharacterSet = csASCII_MSDOS;
    v.Separator = ',';
    v.AddTitle = true;
    v.Fixed = false;
    v.BlankIfZero = true;
    // Mode 0 comes back as SelectedRecord false, although the data set source was offered as mode
    // 2.
    v.SelectionMode = 0;
    return true;
  });
  monitor.Execute(true);
  EXPECT_EQ(seen.FileName, dir.File("orders.txt"));
  EXPECT_EQ(seen.TableType, teText);
  EXPECT_EQ(seen.Separator, ';');
  EXPECT_TRUE(seen.Fixed);
  EXPECT_EQ(seen.SelectionMode, 2);

  EXPECT_EQ(monitor.ExportResult(), erCompleted);
  EXPECT_EQ(monitor.TableType(), teHTML);
  EXPECT_EQ(monitor.FileName(), dir.File("chosen.txt"));  // the dialog's name as it stands
  EXPECT_EQ(monitor.TableName(), "people");
  EXPECT_EQ(monitor.CharacterSet(), csASCII_MSDOS);
  EXPECT_EQ(monitor.Separator(), ',');
  EXPECT_TRUE(monitor.AddTitle());
  EXPECT_FALSE(monitor.Fixed());
  EXPECT_TRUE(monitor.BlankIfZero());
  EXPECT_FALSE(monitor.SelectedRecord());
  // HTML inside a file named .txt shows that the confirmed type picked the writer, whatever the
  // extension says.
  EXPECT_NE(FileBytes(dir.File("chosen.txt")).find("<table "), std::string::npos);
}

TEST_F(Monitor, ACancelledDialogRunsAndChangesNothing) {
  monitor.SetFileName(dir.File("orders.txt"));
  // The edits are made before returning false, so the checks below prove that the values are
  // dropped and not merely left unedited.
  SetExportDialog([](TKorvantaMonitor&, TKVTExportDialogValues& v) {
    v.TableType = teXML;
    v.FileName = "elsewhere.xml";
    return false;
  });
  monitor.Execute(true);
  EXPECT_EQ(monitor.ExportResult(), erNone);
  EXPECT_EQ(monitor.TableType(), teText);
  EXPECT_EQ(monitor.FileName(), dir.File("orders.txt"));
  EXPECT_FALSE(FileExists(dir.File("orders.txt")));
  EXPECT_TRUE(services.boxes.empty());
}

TEST_F(Monitor, WithoutAWindowTheDialogConfirmsAnOfferedType) {
  monitor.SetFileName(dir.File("orders.txt"));
  // No dialog hook is installed in this test, so Execute takes its built-in way without a window.
  monitor.SetFormats({teHTML, teXML});
  monitor.Execute(true);  // the text type is not offered: the first offered one runs
  EXPECT_EQ(monitor.ExportResult(), erCompleted);
  EXPECT_EQ(monitor.TableType(), teHTML);
  EXPECT_EQ(monitor.FileName(), dir.File("orders.HTM"));
  EXPECT_TRUE(FileExists(dir.File("orders.HTM")));

  monitor.SetFormats({});
  // Setting the type also swaps the extension, so orders.HTM becomes orders.TXT, a name that no
  // run has written yet.
  monitor.SetTableType(teText);
  monitor.Execute(true);  // nothing offered: no dialog, no run
  EXPECT_EQ(monitor.TableType(), teText);
  EXPECT_EQ(monitor.FileName(), dir.File("orders.TXT"));
  EXPECT_FALSE(FileExists(monitor.FileName()));
}

TEST_F(Monitor, AWriterThatRefusesTheSettingsEndsTheRunWithAnError) {
  // An Access table needs a name; the data set has none to offer.
  monitor.SetTableType(teAccess);
  monitor.SetFileName(dir.File("orders.mdb"));
  // The writer's refusal does not leave Execute as an exception: it ends up as erError and a
  // message box naming the property.
  monitor.Execute(false);
  EXPECT_EQ(monitor.ExportResult(), erError);
  ASSERT_FALSE(services.boxes.empty());
  EXPECT_NE(services.boxes.back().text.find("TableName"), std::string::npos)
      << services.boxes.back().text;
}

// What the writer's run reports is the monitor's report, and only that run's.
TEST_F(Monitor, TheWritersWarningsAreTheMonitors) {
  monitor.SetFileName(dir.File("orders.txt"));
  monitor.OnGetCellParams = [](TObject*, TField* f, std::string& t, TFont&, TAlignment&,
                               TColor&, TCellType&) {
    // The tab is the default separator and no text qualifier is set, so "one" becomes "one\tsplit"
    // and reads as two columns. Both records are hit, which gives a single warning with Count 2.
    if (f && f->FieldName() == "Name") t += "\tsplit";
  };
  monitor.Execute(false);
  ASSERT_EQ(monitor.ExportResult(), erCompleted);
  ASSERT_EQ(monitor.Warnings().size(), 1u);
  EXPECT_EQ(monitor.Warnings()[0].Kind, wkRecordsSplit);
  EXPECT_EQ(monitor.Warnings()[0].Count, 2);
  // Without the handler the texts hold no separator, so a warning still present after the second
  // run would be left over from the first.
  monitor.OnGetCellParams = nullptr;
  monitor.Execute(false);
  EXPECT_TRUE(monitor.Warnings().empty());
}
