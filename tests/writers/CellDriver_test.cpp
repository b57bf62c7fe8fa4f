// The cell-file driver: hook order, layouts and cell positions, parts,
// empty sources, cancel and errors, seen through a writer that records every
// hook call.
#include <gtest/gtest.h>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2Cell.h"

using namespace kvt;
using kvt::test::ExportToString;
using kvt::test::TempDir;

namespace {

// Exports a small dataset through a writer that logs the driver's hook calls, keeps the cells it
// is given and also writes them as plain bracketed text. A test can therefore compare the order of
// calls, the row and column of each cell, and the bytes of the file. Most logging hooks with base
// behaviour still call the base class, so streams and parts work as in a real writer. The fixture
// supplies the writer and a two-record dataset, which tests replace when they need other data. The
// logs are not cleared between runs, so a second export in one test appends to them.
class Recorder : public TKorvantaToCellFile {
 public:
  using TKorvantaToCellFile::TKorvantaToCellFile;
  std::vector<std::string> calls;
  // Row and column count from 0; text, type and colour are what the driver passes after
  // OnGetCellParams has had its say.
  struct Cell {
    int row, col;
    std::string text;
    TCellType type;
    TColor color;
    bool hasField;
  };
  std::vector<Cell> cells;
  // Answer to CanMergeData; while it is false, soMergeData has no effect and an existing file is
  // replaced.
  bool merge = false;

  bool CanMergeData() override { return merge; }
  void CreateFileStream(const std::string& name) override {
    // Logged without the folder, which differs from run to run with the temporary directory.
    calls.push_back("CreateFileStream " + ExtractFileName(name));
    TKorvantaToCellFile::CreateFileStream(name);
  }
  void WriteFileBegin() override {
    TKorvantaToCellFile::WriteFileBegin();
    calls.push_back("WriteFileBegin");
  }
  void WriteFileEnd() override { calls.push_back("WriteFileEnd"); }
  void WriteDimensions(int r, int c) override {
    calls.push_back("WriteDimensions " + IntToStr(r) + "," + IntToStr(c));
  }
  void WriteColumnWidth(int i, int w) override {
    calls.push_back("WriteColumnWidth " + IntToStr(i) + "," + IntToStr(w));
  }
  void WriteDataBegin() override {
    TKorvantaToCellFile::WriteDataBegin();
    calls.push_back("WriteDataBegin");
  }
  void WriteDataEnd() override {
    TKorvantaToCellFile::WriteDataEnd();
    calls.push_back("WriteDataEnd");
  }
  void WriteRowBegin(bool caption) override {
    calls.push_back(caption ? "WriteRowBegin(True)" : "WriteRowBegin(False)");
  }
  void WriteRowEnd(bool caption) override {
    TKorvantaToCellFile::WriteRowEnd(caption);
    calls.push_back(caption ? "WriteRowEnd(True)" : "WriteRowEnd(False)");
    // One line of output per row, which lets tests count rows by counting line ends.
    WriteString("\n");
  }
  void WriteCell(TField* f, TCellType t, int r, int c, const std::string& text, TAlignment,
                 const TFont*, TColor color) override {
    calls.push_back("WriteCell");
    cells.push_back({r, c, text, t, color, f != nullptr});
    // The brackets keep empty cells visible: a blank row of two columns comes out as [][].
    WriteString("[" + text + "]");
  }
  void CloseFilePart() override {
    // Logged ahead of the base call, so in the log it precedes WriteDataEnd, the footer row and
    // WriteFileEnd, which still belong to the part. A call with no stream open is not logged.
    if (OutputStream()) calls.push_back("CloseFilePart");
    TKorvantaToCellFile::CloseFilePart();
  }
};

// Record i holds the text "n" followed by i and the number i, so any row of the output shows which
// record it came from. With n = 0 the dataset is open but empty.
std::unique_ptr<TMemDataSet> Names(int n) {
  auto ds = std::make_unique<TMemDataSet>(nullptr);
  ds->AddFieldDef("NAME", ftString, 10);
  ds->AddFieldDef("QTY", ftInteger);
  for (int i = 1; i <= n; ++i) ds->AppendRecord({Variant("n" + IntToStr(i)), Variant(i)});
  ds->Open();
  return ds;
}

struct Driver : ::testing::Test {
  // Records message boxes instead of showing them; declared first, so it outlives the dataset and
  // the writer.
  kvt::test::RecordingServices services;
  std::unique_ptr<TMemDataSet> ds = Names(2);
  Recorder w{nullptr};
  void SetUp() override {
    // A single-byte code page, in which the byte E9 is an accented e; the tabular test depends on
    // it.
    SetAnsiCodePage(1252);
    w.SetFileName("");  // exports into memory open no file
  }
  // Gives each cell as (row,column)text, in the order written.
  std::vector<std::string> Positions() {
    std::vector<std::string> out;
    for (const auto& c : w.cells)
      out.push_back("(" + IntToStr(c.row) + "," + IntToStr(c.col) + ")" + c.text);
    return out;
  }
};

}  // namespace

TEST_F(Driver, HookOrderOfOnePart) {
  TempDir dir;
  w.SetAddTitle(true);
  TKVOptions o = w.Options();
  o.insert(soBlankRowAfterCaptions);
  w.SetOptions(o);
  w.Header()->Add("H");
  w.Footer()->Add("F");
  kvt::test::ExportToFile(w, *ds, dir.File("a.out"));
  ASSERT_EQ(w.ExportResult(), erCompleted);
  // Titles and the blank row below them produce the same calls, both flagged as caption rows.
  // Header and footer lines carry the flag too, but have one cell each.
  const std::vector<std::string> row2 = {"WriteRowBegin(True)", "WriteCell", "WriteCell",
                                         "WriteRowEnd(True)"};
  std::vector<std::string> expected = {
      "CreateFileStream a.out", "WriteFileBegin", "WriteDimensions 4,3", "WriteColumnWidth 0,10",
      "WriteColumnWidth 1,11", "WriteRowBegin(True)", "WriteCell", "WriteRowEnd(True)",
      "WriteDataBegin"};
  expected.insert(expected.end(), row2.begin(), row2.end());  // titles
  expected.insert(expected.end(), row2.begin(), row2.end());  // blank row
  for (int i = 0; i < 2; ++i)
    expected.insert(expected.end(),
                    {"WriteRowBegin(False)", "WriteCell", "WriteCell", "WriteRowEnd(False)"});
  expected.insert(expected.end(), {"CloseFilePart", "WriteDataEnd", "WriteRowBegin(True)",
                                   "WriteCell", "WriteRowEnd(True)", "WriteFileEnd"});
  EXPECT_EQ(w.calls, expected);
  // Unlike the dimensions, the total takes in everything: header, titles with blank row, two
  // records, footer.
  EXPECT_EQ(w.TotalRows(), 1 + 2 + 2 + 1);
  EXPECT_EQ(ReadFileBytes(dir.File("a.out")),
            "[H]\n[NAME][QTY]\n[][]\n[n1][1]\n[n2][2]\n[F]\n");
}

TEST_F(Driver, ColumnarPositionsAndStyleColourIndices) {
  w.SetAddTitle(true);
  TKVOptions o = w.Options();
  o.insert(soBlankRowAfterCaptions);
  w.SetOptions(o);
  // Rows alternate by an index that starts at 1 with the titles. Two cells per row make cells 0,
  // 2, 4 and 6 the first of rows 1 to 4, hence odd, even, odd, even.
  w.ExportStyle()->SetStyle(esBrick);  // odd 0xCFDFDF, even 0xA0BFBF
  ExportToString(w, *ds);
  EXPECT_EQ(Positions(), (std::vector<std::string>{"(0,0)NAME", "(0,1)QTY", "(1,0)", "(1,1)",
                                                   "(2,0)n1", "(2,1)1", "(3,0)n2", "(3,1)2"}));
  EXPECT_EQ(w.cells[0].color, 0xCFDFDF);  // titles: index 1
  EXPECT_EQ(w.cells[2].color, 0xA0BFBF);  // blank row: index 2
  EXPECT_EQ(w.cells[4].color, 0xCFDFDF);  // first record: index 3
  EXPECT_EQ(w.cells[6].color, 0xA0BFBF);
  EXPECT_EQ(w.cells[2].type, ctBlank);
}

TEST_F(Driver, ReversedColumnarPositions) {
  auto three = std::make_unique<TMemDataSet>(nullptr);
  three->AddFieldDef("A", ftString, 3);
  three->AddFieldDef("B", ftString, 5);
  three->AddFieldDef("C", ftInteger);
  three->AppendRecord({Variant("a1"), Variant("b1"), Variant(1)});
  three->AppendRecord({Variant("a2"), Variant("b2"), Variant(2)});
  w.SetAddTitle(true);
  w.SetLayout(elReversedColumnar);
  // Records become columns: column 0 holds the captions and record n goes to column n, so (2,1) is
  // the third field of the first record.
  ExportToString(w, *three);
  // An export into memory logs no CreateFileStream, so the dimensions come second, right after
  // WriteFileBegin. Three fields make three rows; captions, two records and the extra one make
  // four columns.
  EXPECT_EQ(w.calls[1], "WriteDimensions 3,4");
  EXPECT_EQ(w.calls[2], "WriteColumnWidth 0,11");  // widest visible column, for n + 1 columns
  EXPECT_EQ(w.calls[5], "WriteColumnWidth 3,11");
  EXPECT_EQ(Positions(), (std::vector<std::string>{"(0,0)A", "(1,0)B", "(2,0)C", "(0,1)a1",
                                                   "(1,1)b1", "(2,1)1", "(0,2)a2", "(1,2)b2",
                                                   "(2,2)2"}));
}

TEST_F(Driver, TabularFormCaptionsAreNotConvertedAndFooterRowsCountFromF) {
  // E9 in code page 1252 becomes 82 in 850, so a converted text can be told from one left as it
  // was.
  SetOEMCodePage(850);
  ds = std::make_unique<TMemDataSet>(nullptr);
  ds->AddFieldDef("NAME", ftString, 10);
  ds->AppendRecord({Variant("\xE9t\xE9")});
  ds->Open();
  ds->FieldByName("NAME")->SetDisplayLabel("N\xE9");
  w.SetLayout(elTabularForm);
  w.SetAddTitle(true);  // no title row in the tabular form, but rows are reserved
  w.SetCharacterSet(csASCII_MSDOS);
  w.Header()->Add("\xE9");
  w.Footer()->Add("f");
  ExportToString(w, *ds);
  EXPECT_EQ(w.calls[1], "WriteDimensions 2,3");  // title rows are counted, though not written
  // Row 0 is the header and row 1 stays empty for the reserved titles, which puts the record on
  // row 2 and the footer on row 3. Header and value are converted to 82, while the caption keeps
  // its E9.
  EXPECT_EQ(Positions(), (std::vector<std::string>{"(0,1)\x82", "(2,0)N\xE9", "(2,1)\x82t\x82",
                                                   "(3,1)f"}));
}

TEST_F(Driver, ConstantColumnAndFieldNamesAsCaptions) {
  TKVTColumn* c = w.Columns()->Add();
  c->SetFieldName("NAME");
  c->Title()->SetCaption("Name");
  TKVTColumn* k = w.Columns()->Add();
  k->SetColumnKind(ckConstant);
  // A constant column has no dataset field behind it: its field name is the text repeated in each
  // record.
  k->SetFieldName("N/A");
  k->Title()->SetCaption("Note");
  // Starts as true, so the final check also fails if the event never sees the constant's text.
  bool constantHadField = true;
  w.OnGetCellParams = [&](TObject*, TField* f, std::string& text, TFont&, TAlignment&, TColor&,
                          TCellType&) {
    if (text == "N/A") constantHadField = f != nullptr;
  };
  w.SetAddTitle(true);
  TKVOptions o = w.Options();
  // Overrides the captions set above, so the titles read NAME and N/A rather than Name and Note.
  o.insert(soUseFieldNameAsCaption);
  w.SetOptions(o);
  ExportToString(w, *ds);
  EXPECT_EQ(Positions(), (std::vector<std::string>{"(0,0)NAME", "(0,1)N/A", "(1,0)n1", "(1,1)N/A",
                                                   "(2,0)n2", "(2,1)N/A"}));
  EXPECT_FALSE(constantHadField);
}

TEST_F(Driver, CellEventHasTheLastWord) {
  w.OnGetCellParams = [](TObject*, TField* f, std::string& text, TFont& font, TAlignment&,
                         TColor& background, TCellType& type) {
    // The field can be null, as it is for constant columns, so it is tested before use.
    if (f && f->FieldName() == "QTY" && f->AsInteger() > 1) {
      background = clRed;
      text = "many";
      // The type goes with the text: "many" is no longer a number.
      type = ctString;
      font.SetSize(20);
    }
  };
  ExportToString(w, *ds);
  // Without titles the cells run n1, 1, n2, many, so index 3 is the quantity of the second record
  // and index 1 the untouched one of the first.
  EXPECT_EQ(w.cells[3].text, "many");
  EXPECT_EQ(w.cells[3].color, clRed);
  EXPECT_EQ(w.cells[1].color, clWhite);
}

TEST_F(Driver, SplittingRepeatsHeaderAndTitlesInNumberedParts) {
  TempDir dir;
  ds = Names(2500);
  // 2500 records make parts of 1000, 1000 and 500. Part 0 keeps the given name and the later ones
  // get 001 and 002 before the extension.
  w.SetRowsPerFile(1000);
  w.SetAddTitle(true);
  w.Header()->Add("H");
  std::vector<int> numbers;
  w.OnGetFileName = [&](TObject*, int n, std::string&) { numbers.push_back(n); };
  kvt::test::ExportToFile(w, *ds, dir.File("out.txt"));
  ASSERT_EQ(w.ExportResult(), erCompleted);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
  std::string first = ReadFileBytes(dir.File("out.txt"));
  std::string second = ReadFileBytes(dir.File("out001.txt"));
  std::string third = ReadFileBytes(dir.File("out002.txt"));
  for (const std::string* part : {&first, &second, &third})
    EXPECT_EQ(part->substr(0, 16), "[H]\n[NAME][QTY]\n");
  EXPECT_NE(first.find("[n1000][1000]\n"), std::string::npos);
  EXPECT_EQ(first.find("[n1001]"), std::string::npos);
  EXPECT_EQ(second.substr(16, 16), "[n1001][1001]\n[n");
  EXPECT_NE(third.find("[n2500][2500]\n"), std::string::npos);
  EXPECT_EQ(std::count(third.begin(), third.end(), '\n'), 2 + 500);
  // Dimensions per part: titles plus the records that part holds.
  std::vector<std::string> dims;
  for (const auto& c : w.calls)
    if (c.rfind("WriteDimensions", 0) == 0) dims.push_back(c);
  EXPECT_EQ(dims, (std::vector<std::string>{"WriteDimensions 1001,3", "WriteDimensions 1001,3",
                                            "WriteDimensions 501,3"}));
}

TEST_F(Driver, GetFileNameMayRenameAPart) {
  TempDir dir;
  ds = Names(3);
  w.SetRowsPerFile(2);
  w.OnGetFileName = [&](TObject*, int n, std::string& name) {
    // Part 0 is asked about as well; leaving the name alone keeps the one the driver proposes.
    if (n == 1) name = dir.File("second.txt");
  };
  kvt::test::ExportToFile(w, *ds, dir.File("out.txt"));
  EXPECT_TRUE(FileExists(dir.File("second.txt")));
  EXPECT_FALSE(FileExists(dir.File("out001.txt")));
  // The number is padded to three digits, and a longer one is written in full.
  EXPECT_EQ(TKorvantaToCellFile::PartFileName("list.txt", 42), "list042.txt");
  EXPECT_EQ(TKorvantaToCellFile::PartFileName("list.txt", 1234), "list1234.txt");
}

TEST_F(Driver, EmptySourceWritesNothingOrOnlyTheFrame) {
  TempDir dir;
  ds = Names(0);
  w.SetAddTitle(true);
  w.Header()->Add("H");
  w.Footer()->Add("F");
  // An empty source is no error either way: the setting decides between no file at all and one
  // with header, titles and footer.
  w.SetExportIfEmpty(false);
  kvt::test::ExportToFile(w, *ds, dir.File("none.txt"));
  EXPECT_EQ(w.ExportResult(), erCompleted);
  EXPECT_FALSE(FileExists(dir.File("none.txt")));
  w.SetExportIfEmpty(true);
  kvt::test::ExportToFile(w, *ds, dir.File("frame.txt"));
  EXPECT_EQ(ReadFileBytes(dir.File("frame.txt")), "[H]\n[NAME][QTY]\n[F]\n");
}

TEST_F(Driver, MergeOnlyWhereTheWriterAllowsIt) {
  TempDir dir;
  std::string file = dir.File("m.txt");
  WriteFileBytes(file, "old\n");
  TKVOptions o = w.Options();
  o.insert(soMergeData);
  w.SetOptions(o);
  kvt::test::ExportToFile(w, *ds, file);
  EXPECT_EQ(ReadFileBytes(file), "[n1][1]\n[n2][2]\n");
  // The first run replaced the file, so its old content has to be put back before the merging run.
  WriteFileBytes(file, "old\n");
  w.merge = true;
  kvt::test::ExportToFile(w, *ds, file);
  EXPECT_EQ(ReadFileBytes(file), "old\n[n1][1]\n[n2][2]\n");
}

TEST_F(Driver, CancelledRunEndsItsFileWithTheFooter) {
  TempDir dir;
  ds = Names(10);
  w.Footer()->Add("END");
  int calls = 0;
  // The third progress call asks to stop. By then three records are written; they stay, and the
  // footer closes the file below them.
  w.OnProgress = [&](TObject*, int, int, bool& abort) { abort = ++calls == 3; };
  kvt::test::ExportToFile(w, *ds, dir.File("c.txt"));
  EXPECT_EQ(w.ExportResult(), erCanceled);
  EXPECT_EQ(ReadFileBytes(dir.File("c.txt")), "[n1][1]\n[n2][2]\n[n3][3]\n[END]\n");
}

TEST_F(Driver, ErrorWhileWritingLeavesTheTargetAsItWasAndRestoresTheEngine) {
  TempDir dir;
  ds = Names(5);
  ds->First();
  // Leaves the dataset on its second record, the position the run has to restore after the error.
  ds->Next();
  w.Footer()->Add("END");
  w.OnGetCellParams = [](TObject*, TField* f, std::string&, TFont&, TAlignment&, TColor&,
                         TCellType&) {
    // Thrown in the middle of a row: the name cell of the third record is already written when its
    // quantity fails.
    if (f && f->FieldName() == "QTY" && f->AsInteger() == 3) throw EFileError("broken");
  };
  WriteFileBytes(dir.File("e.txt"), "an earlier export");
  kvt::test::ExportToFile(w, *ds, dir.File("e.txt"));
  EXPECT_EQ(w.ExportResult(), erError);
  EXPECT_EQ(ReadFileBytes(dir.File("e.txt")), "an earlier export");
  // The earlier export must be the sole entry, so no partial or temporary file is left beside it.
  EXPECT_EQ(kvt::test::FolderEntries(dir.File("")), std::vector<std::string>{"e.txt"});
  // The part is still closed with its footer (what a caller's stream gets),
  // below the row the broken record began, not over it.
  ASSERT_GE(w.cells.size(), 2u);
  // The last cell but one is the name of the broken record, on row 2; the footer follows on row 3.
  EXPECT_EQ(w.cells[w.cells.size() - 2].row, 2);
  EXPECT_EQ(w.cells.back().row, 3);
  EXPECT_EQ(ds->RecNo(), 2);
  // Balanced again, so controls attached to the dataset are not left disabled after a failed run.
  EXPECT_EQ(ds->DisableCount(), 0);
  EXPECT_EQ(services.boxes.size(), 0u);  // the fixture turned messages off
}

TEST_F(Driver, AFileThatCannotBeCreatedIsAnError) {
  kvt::test::ExportToFile(w, *ds, "/nonexistent-folder/x.txt");
  // The failure arrives as the run's result; no exception leaves the export.
  EXPECT_EQ(w.ExportResult(), erError);
}

TEST_F(Driver, NoFileNameWritesNothingAndSucceeds) {
  kvt::test::ExportToFile(w, *ds, "");
  EXPECT_EQ(w.ExportResult(), erCompleted);
  EXPECT_EQ(w.cells.size(), 4u);  // the cells were still produced
}

TEST_F(Driver, PublishedPropertiesOfTheDriver) {
  std::vector<std::string> names;
  for (auto* p : w.ClassInfo()->PublishedProps()) names.push_back(p->Name);
  // Compares the last nine names, in order, so properties published ahead of them can change
  // without touching this list.
  std::vector<std::string> tail(names.end() - 9, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"ActionAfterExport", "FileName", "AddTitle",
                                            "CharacterSet", "Header", "Footer", "RowsPerFile",
                                            "Layout", "OnGetCellParams"}));
}
