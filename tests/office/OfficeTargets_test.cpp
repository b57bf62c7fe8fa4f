// The workbook and word-processor targets against a real office: attaching
// and starting, offices that cannot start or never answer, bad templates,
// what the cell event changes, split documents; and that every office a run
// started is gone afterwards.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "OfficeFixture.h"
#include "RecordingServices.h"
#include "WriterFixture.h"

using namespace kvt;
using kvt::test::ProcessMentioning;
using kvt::test::GroupGone;
using kvt::test::Python;
using kvt::test::RecordingServices;
using kvt::test::SharedOffice;
using kvt::test::TempDir;

namespace {

// The initialiser runs before main, so the environment is registered before any case starts. gtest
// takes ownership of the object and deletes it, so nothing here may. The pointer itself is not
// read; it gives the registering call a place at namespace scope.
[[maybe_unused]] auto* const kSharedOffice =
    ::testing::AddGlobalTestEnvironment(new SharedOffice);

// A fresh fixture is built for each case after SharedOffice has set its pipe name, so the settings
// saved here already lead to the shared office. Cases may change the process-wide settings and
// TMPDIR freely, because the destructor puts both back.
struct OfficeTargets : ::testing::Test {
  TempDir dir;
  RecordingServices services;
  TMemDataSet ds;
  TKVTOfficeSettings saved = OfficeSettings();
  // Copied into a string before the constructor changes the variable, since setenv may invalidate
  // the pointer getenv returned. An unset and an empty TMPDIR both become "" here, and the
  // destructor unsets the variable for either.
  std::string savedTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";

  OfficeTargets() {
    ds.AddFieldDef("Id", ftInteger);
    ds.AddFieldDef("Name", ftString, 20);
    ds.AddFieldDef("Amount", ftFloat);
    ds.AppendRecord({Variant(1), Variant("Ann"), Variant(12.5)});
    ds.AppendRecord({Variant(2), Variant("Bob"), Variant(7000.25)});
    ds.AppendRecord({Variant(3), Variant("Cy"), Variant(3.0)});
    ds.Open();
    // Offices started by a case keep their profiles here, where a leftover
    // process would show.
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
  }
  // This body runs before the members are destroyed, so TMPDIR no longer points into dir when dir
  // goes.
  ~OfficeTargets() override {
    OfficeSettings() = saved;
    if (savedTmp.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", savedTmp.c_str(), 1);
  }

  void Run(TKorvantaBaseComponent& c, const std::string& file) { kvt::test::RunExport(c, ds, file); }
  // The newest box, or "" when none was shown. Boxes pile up over the runs of one case, so after a
  // run without a box this still gives the text of an earlier run.
  std::string Message() const { return services.boxes.empty() ? "" : services.boxes.back().text; }

  // A program folder whose "soffice" is Script (the office's libraries beside
  // it are empty files: only their presence is looked at).
  void FakeOffice(const std::string& script) {
    std::string folder = dir.File("fake-office");
    std::filesystem::create_directories(folder);
    for (const char* name : {"libsclo.so", "libswlo.so"}) std::ofstream(folder + "/" + name) << "";
    // The temporary stream closes the script at the end of this statement. The file has to be
    // complete and no longer open for writing when it is executed.
    std::ofstream(folder + "/soffice") << "#!/bin/sh\n" << script << "\n";
    // Replaces the whole mode with 0700; without the execute bit the script could not be started.
    std::filesystem::permissions(folder + "/soffice", std::filesystem::perms::owner_all);
    OfficeSettings().ProgramDir = folder;
  }
};

TEST_F(OfficeTargets, AttachesToTheRunningOfficeAndLeavesItRunning) {
  // Read before the runs and compared afterwards, so the check holds whatever group earlier cases
  // left recorded.
  const int before = office::LastStartedProcessGroup();
  TKorvantaToExcel excel(nullptr);
  excel.SetUseCurrentInstance(true);
  Run(excel, dir.File("attached.xlsx"));
  EXPECT_EQ(excel.ExportResult(), erCompleted) << Message();
  TKorvantaToWord word(nullptr);
  word.SetUseCurrentInstance(true);
  Run(word, dir.File("attached.odt"));
  EXPECT_EQ(word.ExportResult(), erCompleted) << Message();
  EXPECT_TRUE(FileExists(dir.File("attached.xlsx")));
  EXPECT_TRUE(FileExists(dir.File("attached.odt")));
  EXPECT_EQ(office::LastStartedProcessGroup(), before);
  EXPECT_TRUE(office::OfficeAccepts(OfficeSettings()));
}

TEST_F(OfficeTargets, AnOfficeStartedForTheRunIsEnded) {
  TKorvantaToExcel excel(nullptr);
  Run(excel, dir.File("own.xls"));
  EXPECT_EQ(excel.ExportResult(), erCompleted) << Message();
  const int group = office::LastStartedProcessGroup();
  EXPECT_NE(group, SharedOffice::ProcessGroup());
  // GroupGone is false for a group of 0 or less, so this also fails when no group was recorded. A
  // single surviving member of the group is enough to fail it.
  EXPECT_TRUE(GroupGone(group));
  // Searches all processes by the folder TMPDIR names, so it also finds one that has left the
  // process group but still has its profile path on its command line.
  EXPECT_EQ(ProcessMentioning(dir.Path()), "");
  EXPECT_TRUE(office::OfficeAccepts(OfficeSettings())) << "the shared office must be untouched";
  // Only the profile's own folder was made, and it is gone.
  int left = 0;
  // The rfind from position 0 tests for a prefix. Entries are counted by name because the exported
  // own.xls stays in the same folder.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    if (e.path().filename().string().rfind("kvt-office-", 0) == 0) ++left;
  EXPECT_EQ(left, 0);
}

TEST_F(OfficeTargets, AnOfficeThatCannotStartEndsTheRunWithItsMessage) {
  FakeOffice("echo 'cannot open the display: simulated failure' >&2\nexit 3");
  TKorvantaToExcel excel(nullptr);
  Run(excel, dir.File("never.xlsx"));
  EXPECT_EQ(excel.ExportResult(), erError);
  // The whole text is compared: the 3 comes from the script's exit, and the last part is what it
  // wrote to standard error.
  EXPECT_EQ(Message(),
            "Error of data export.: The office did not start: it ended with exit status 3: "
            "cannot open the display: simulated failure");
  EXPECT_TRUE(GroupGone(office::LastStartedProcessGroup()));
  EXPECT_FALSE(FileExists(dir.File("never.xlsx")));
}

TEST_F(OfficeTargets, AnOfficeThatNeverAnswersIsEndedWithItsChildren) {
  // The "office" leaves a child behind and waits forever.
  FakeOffice("sleep 300 &\nexec sleep 301");
  // Keeps the case short, and is the number the expected message names. The fixture's destructor
  // restores the old value.
  OfficeSettings().StartTimeout = 2;
  TKorvantaToWord word(nullptr);
  Run(word, dir.File("never.docx"));
  EXPECT_EQ(word.ExportResult(), erError);
  EXPECT_EQ(Message(), "Error of data export.: The office did not accept a connection within 2 seconds");
  // The group check is what covers the two sleeps: their command lines do not contain the folder
  // ProcessMentioning looks for.
  EXPECT_TRUE(GroupGone(office::LastStartedProcessGroup()));
  EXPECT_EQ(ProcessMentioning(dir.Path()), "");
}

TEST_F(OfficeTargets, ABadTemplateEndsTheRunWithTheOfficesMessage) {
  std::string missing = dir.File("no-such-template.xlt");
  TKorvantaToExcel excel(nullptr);
  excel.SetTemplateFile(missing);
  Run(excel, dir.File("t.xlsx"));  // with an office of its own
  EXPECT_EQ(excel.ExportResult(), erError);
  // The office's reason follows this prefix. Its wording is not fixed here; the size check below
  // requires just that there is some.
  EXPECT_EQ(Message().rfind("Error of data export.: Cannot open the template " + missing + ": ", 0), 0u)
      << Message();
  EXPECT_GT(Message().size(), ("Error of data export.: Cannot open the template " + missing + ": ").size());
  EXPECT_TRUE(GroupGone(office::LastStartedProcessGroup()));
  EXPECT_EQ(ProcessMentioning(dir.Path()), "");

  // A text file is no workbook; the word processor takes a missing template
  // no better.
  std::ofstream(dir.File("notes.txt")) << "just some text\n";
  TKorvantaToExcel text(nullptr);
  // This run and the next attach to the shared office, so bad templates are tried both ways: with
  // an office of the run's own above, and with a running one here.
  text.SetUseCurrentInstance(true);
  text.SetTemplateFile(dir.File("notes.txt"));
  Run(text, dir.File("t2.xlsx"));
  EXPECT_EQ(text.ExportResult(), erError);
  // The three failing runs are told apart by their texts, so a box left from the run before cannot
  // satisfy this check.
  EXPECT_NE(Message().find("not a workbook"), std::string::npos) << Message();
  TKorvantaToWord word(nullptr);
  word.SetUseCurrentInstance(true);
  word.SetTemplateFile(missing);
  Run(word, dir.File("t.docx"));
  EXPECT_EQ(word.ExportResult(), erError);
  EXPECT_NE(Message().find("Cannot open the document " + missing + ": "), std::string::npos) << Message();
  EXPECT_FALSE(FileExists(dir.File("t.xlsx")));
  EXPECT_FALSE(FileExists(dir.File("t2.xlsx")));
}

TEST_F(OfficeTargets, TheCellEventColoursTheWorkbook) {
  TKorvantaToExcel excel(nullptr);
  excel.SetUseCurrentInstance(true);
  excel.SetAddTitle(true);
  // The two options are added to the set the component already has, so its defaults stay in force.
  TKVOptions o = excel.Options();
  o.insert(soColorsFonts);
  o.insert(soFieldMask);
  excel.SetOptions(o);
  // The amounts are 12.5, 7000.25 and 3, so the first branch applies to the second record alone:
  // cell C3, as row 1 holds the titles. A call without a field changes nothing.
  excel.OnGetCellParams = [](TObject*, TField* field, std::string& text, TFont& font,
                             TAlignment& alignment, TColor& background, TCellType&) {
    if (field && field->FieldName() == "Amount" && field->AsFloat() > 5000) {
      background = clRed;
      font.SetStyle({fsItalic});
      alignment = taCenter;
    }
    if (field && field->FieldName() == "Name") text = "<" + text + ">";
  };
  Run(excel, dir.File("event.xlsx"));
  ASSERT_EQ(excel.ExportResult(), erCompleted) << Message();
  // The script prints the last six digits of the fill, which drops the alpha byte: FFFF0000 gives
  // FF0000. A cell without a solid fill prints "-". repr puts quotes around strings, so a bare
  // 7000.25 shows that the cell holds a number.
  std::string got = Python(R"(
import sys; sys.path.append("/usr/lib/python3/dist-packages")
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Korvanta 4.50"]
for row in ws.iter_rows(min_row=1, max_row=4):
    for c in row:
        fill = c.fill.fgColor.rgb if c.fill and c.fill.fill_type == "solid" else "-"
        print(c.coordinate, repr(c.value), fill[-6:], c.font.i, c.alignment.horizontal)
)",
                           {dir.File("event.xlsx")});
  // The title row is silver, the changed cell red, italic and centred;
  // numbers stay numbers under the field mask (no number formats).
  EXPECT_NE(got.find("A1 'Id' C0C0C0 False"), std::string::npos) << got;
  EXPECT_NE(got.find("B2 '<Ann>'"), std::string::npos) << got;
  EXPECT_NE(got.find("C3 7000.25 FF0000 True center"), std::string::npos) << got;
  // The amount in the row above the changed cell keeps its plain look, so the event's colours and
  // font stay with the cell they were set for.
  EXPECT_NE(got.find("C2 12.5 - False"), std::string::npos) << got;
}

TEST_F(OfficeTargets, EveryPartIsADocumentOfItsOwn) {
  TKorvantaToWord word(nullptr);
  word.SetUseCurrentInstance(true);
  word.SetAddTitle(true);
  // Three records at two a file give two documents, the second with 001 added to its name.
  word.SetRowsPerFile(2);
  word.Header()->Add("Orders");
  Run(word, dir.File("parts.docx"));
  ASSERT_EQ(word.ExportResult(), erCompleted) << Message();
  // Prints the number of tables, the rows of the first one, the first paragraph and the cells of
  // the second row, which is the part's first record. The first part has 1 title row, 2 records
  // and 1 empty row, so 4; the second has 1 + 1 + 1 = 3.
  const char* count = R"(
import sys; sys.path.append("/usr/lib/python3/dist-packages")
import docx
d = docx.Document(sys.argv[1])
t = d.tables[0]
print(len(d.tables), len(t.rows), [p.text for p in d.paragraphs][:1], [c.text for c in t.rows[1].cells])
)";
  // Two records and one; each part with its header line, titles and the
  // empty last row.
  EXPECT_EQ(Python(count, {dir.File("parts.docx")}), "1 4 ['Orders'] ['1', 'Ann', '12.5']\n");
  EXPECT_EQ(Python(count, {dir.File("parts001.docx")}), "1 3 ['Orders'] ['3', 'Cy', '3']\n");
}

// The office saves beside the target, and what it saved takes the target's
// place only when the run has succeeded: a failed run leaves the workbook and
// every part of a split document byte for byte, with no temporary file; a
// successful one replaces the workbook and keeps its permissions.
TEST_F(OfficeTargets, AFailedRunLeavesTheOldFilesAsTheyWere) {
  auto folder = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      if (e.is_regular_file()) files[e.path().filename().string()] = ReadFileBytes(e.path().string());
    return files;
  };
  const std::string book = dir.File("old.xlsx");
  WriteFileBytes(book, "the old workbook");
  std::filesystem::permissions(book, std::filesystem::perms(0640));
  WriteFileBytes(dir.File("old.odt"), "the old first part");
  WriteFileBytes(dir.File("old001.odt"), "the old second part");
  const auto before = folder();
  auto failAtThird = [](TObject*, int cur, int, bool&) {
    if (cur == 2) throw Exception("stopped");
  };

  TKorvantaToExcel excel(nullptr);
  excel.SetUseCurrentInstance(true);
  excel.OnProgress = failAtThird;
  Run(excel, book);
  EXPECT_EQ(Message(), "Error of data export.: stopped");
  // Two parts are saved before the third record fails.
  TKorvantaToWord word(nullptr);
  word.SetUseCurrentInstance(true);
  word.SetRowsPerFile(1);
  word.OnProgress = failAtThird;
  Run(word, dir.File("old.odt"));
  EXPECT_EQ(Message(), "Error of data export.: stopped");
  EXPECT_EQ(folder(), before);

  excel.OnProgress = nullptr;
  Run(excel, book);
  ASSERT_EQ(excel.ExportResult(), erCompleted) << Message();
  EXPECT_EQ(Python(R"(
import sys; sys.path.append("/usr/lib/python3/dist-packages")
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Korvanta 4.50"]
print(ws["B3"].value, ws.max_row)
)",
                   {book}),
            "Cy 3\n");
  EXPECT_EQ(std::filesystem::status(book).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(folder().size(), before.size());  // no temporary file is left
}

// A cell of an .xls or .xlsx file holds 32767 characters (an .ods cell
// more): longer texts are counted as cut.
TEST_F(OfficeTargets, TextsPastTheLastCharacterACellHoldsAreCounted) {
  TMemDataSet texts;
  texts.AddFieldDef("Note", ftMemo);
  texts.AppendRecord({std::string(32767, 'x')});
  texts.AppendRecord({std::string(40000, 'y')});
  texts.Open();
  for (const char* name : {"long.xlsx", "long.ods"}) {
    SCOPED_TRACE(name);
    TKorvantaToExcel excel(nullptr);
    excel.SetUseCurrentInstance(true);
    kvt::test::RunExport(excel, texts, dir.File(name));
    ASSERT_EQ(excel.ExportResult(), erCompleted) << Message();
    if (std::string(name) == "long.ods") {
      EXPECT_TRUE(excel.Warnings().empty());
      continue;
    }
    ASSERT_EQ(excel.Warnings().size(), 1u);
    EXPECT_EQ(excel.Warnings()[0].Text,
              "Texts cut to the 32767 characters a cell of the Excel format holds: 1. The first: "
              "column Note, record 2.");
  }
}

// A document's table holds 63 columns, a 97-2003 workbook 256: those past
// them are counted.
TEST_F(OfficeTargets, ColumnsPastTheLastATableHoldsAreCounted) {
  TMemDataSet wide;
  for (int i = 0; i < 300; ++i) wide.AddFieldDef("c" + IntToStr(i), ftInteger);
  wide.AppendRecord(std::vector<Variant>(300, Variant(1)));
  wide.Open();
  TKorvantaToExcel excel(nullptr);
  excel.SetUseCurrentInstance(true);
  kvt::test::RunExport(excel, wide, dir.File("wide.xls"));
  ASSERT_EQ(excel.ExportResult(), erCompleted) << Message();
  ASSERT_EQ(excel.Warnings().size(), 1u);
  EXPECT_EQ(excel.Warnings()[0].Text,
            "Columns left out: 44 (the Excel format holds 256). The first: column c256.");

  TKorvantaToWord word(nullptr);
  word.SetUseCurrentInstance(true);
  kvt::test::RunExport(word, wide, dir.File("wide.odt"));
  ASSERT_EQ(word.ExportResult(), erCompleted) << Message();
  ASSERT_EQ(word.Warnings().size(), 1u);
  EXPECT_EQ(word.Warnings()[0].Kind, wkColumnsDropped);
  EXPECT_EQ(word.Warnings()[0].Count, 300 - 63);
  EXPECT_EQ(word.Warnings()[0].Column, "c63");
}

}  // namespace
