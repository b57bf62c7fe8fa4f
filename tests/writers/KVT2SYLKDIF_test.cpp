// SYLK and DIF writers.
#include <gtest/gtest.h>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2DIF.h"
#include "korvanta/KVT2SYLK.h"

using namespace kvt;
using kvt::test::ExportToFile;
using kvt::test::ExportToString;
using kvt::test::TempDir;

namespace {

// Two visible columns ID (width 10) and NAME (width 20), one record (1, Ann).
struct SheetFixture : ::testing::Test {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  void SetUp() override {
    // The code pages are set through free functions rather than on a writer, so they are set again
    // before each test instead of relying on what ran earlier.
    SetAnsiCodePage(1252);
    SetLegacyCodePage(1252);
    SetOEMCodePage(850);
    ds.AddFieldDef("ID", ftInteger);
    ds.AddFieldDef("NAME", ftString, 20);
  }
  // Takes the common base class, so one helper prepares both kinds of writer. It has to run before
  // the export, and tests that change an alignment do so on the columns it adds.
  void Columns(TKorvantaToCellFile& w) {
    w.SetFileName("");
    TKVTColumn* c = w.Columns()->Add();
    c->SetFieldName("ID");
    c->Title()->SetCaption("ID");
    c->SetWidth(10);
    c = w.Columns()->Add();
    c->SetFieldName("NAME");
    c->Title()->SetCaption("NAME");
    c->SetWidth(20);
  }
};

using SYLKWriter = SheetFixture;
using DIFWriter = SheetFixture;

}  // namespace

TEST_F(SYLKWriter, WorkedExample) {
  TKorvantaToSYLK w(nullptr);
  Columns(w);
  w.SetAddTitle(true);
  ds.AppendRecord({Variant(1), Variant("Ann")});
  EXPECT_EQ(w.TableType(), teSYLK);
  // The B record counts one more than the rows and two more than the columns: a title row and one
  // record give Y3, two columns give X4. Numbers are written as quoted text, and each cell is
  // followed by its alignment record.
  EXPECT_EQ(ExportToString(w, ds),
            "ID;PKorvanta 4.50;N;E\r\nB;Y3;X4\r\nF;W1 1 10\r\nF;W2 2 20\r\n"
            "C;Y1;X1;K\"ID\"\r\nF;FG0L\r\nC;Y1;X2;K\"NAME\"\r\nF;FG0L\r\n"
            "C;Y2;X1;K\"1\"\r\nF;FG0L\r\nC;Y2;X2;K\"Ann\"\r\nF;FG0L\r\nE\r\n");
}

TEST_F(SYLKWriter, ValuesStayInTheirField) {
  TKorvantaToSYLK w(nullptr);
  Columns(w);
  w.Columns()->Items(0)->SetAlignment(taRightJustify);
  w.Columns()->Items(1)->SetAlignment(taCenter);
  // The semicolon is doubled because it separates fields in a record. A CR LF pair and a lone LF
  // each become one escape sequence, while quotes, braces and the backslash pass through
  // unchanged.
  ds.AppendRecord({Variant(12), Variant("a;b \"q\"\r\nline\nx{\\}")});
  // A null and an empty text give the same empty cell, so the grid keeps its full width.
  ds.AppendRecord({Variant::Null(), Variant("")});
  std::string out = ExportToString(w, ds);
  EXPECT_NE(out.find("C;Y1;X1;K\"12\"\r\nF;FG0R\r\n"
                     "C;Y1;X2;K\"a;;b \"q\"\x1b :line\x1b :x{\\}\"\r\nF;FG0C\r\n"
                     "C;Y2;X1;K\"\"\r\nF;FG0R\r\nC;Y2;X2;K\"\"\r\nF;FG0C\r\nE\r\n"),
            std::string::npos)
      << out;
}

TEST_F(SYLKWriter, HeaderAndFooterAreCellsOfTheSecondColumn) {
  TKorvantaToSYLK w(nullptr);
  Columns(w);
  // The header line takes row 1 and pushes the record to row 2, which puts the footer in row 3.
  w.Header()->Add("Top");
  w.Footer()->Add("End");
  ds.AppendRecord({Variant(1), Variant("Ann")});
  std::string out = ExportToString(w, ds);
  EXPECT_NE(out.find("F;W2 2 20\r\nC;Y1;X2;K\"Top\"\r\nF;FG0L\r\nC;Y2;X1;K\"1\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("C;Y3;X2;K\"End\"\r\nF;FG0L\r\nE\r\n"), std::string::npos) << out;
}

TEST_F(SYLKWriter, EverySplitFileHasItsOwnHeadRecords) {
  TempDir dir;
  TKorvantaToSYLK w(nullptr);
  Columns(w);
  // One row per file makes two records fill two files, the second with 001 added to its name.
  w.SetRowsPerFile(1);
  ds.AppendRecord({Variant(1), Variant("Ann")});
  ds.AppendRecord({Variant(2), Variant("Bob")});
  ExportToFile(w, ds, dir.File("list.slk"));
  // Stops the test if the export failed, before the files are read.
  ASSERT_EQ(w.ExportResult(), erCompleted);
  for (const char* name : {"list.slk", "list001.slk"}) {
    std::string bytes = ReadFileBytes(dir.File(name));
    // Searching backwards from position 0 can only match at the very start, so this is a
    // begins-with test. Y2 counts the single row of this file, not both records.
    EXPECT_EQ(bytes.rfind("ID;PKorvanta 4.50;N;E\r\nB;Y2;X4\r\nF;W1 1 10\r\nF;W2 2 20\r\n", 0), 0u)
        << name << ": " << bytes;
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "E\r\n");
  }
}

TEST_F(DIFWriter, WorkedExample) {
  TKorvantaToDIF w(nullptr);
  Columns(w);
  w.SetAddTitle(true);
  ds.AppendRecord({Variant(1), Variant("Ann")});
  EXPECT_EQ(w.TableType(), teDIF);
  // The counts follow the SYLK rule: two columns give VECTORS 4, two rows give TUPLES 3. Each row
  // opens with its own BOT, and the number 1 is written as a string.
  EXPECT_EQ(ExportToString(w, ds),
            "TABLE\r\n0,1\r\n\"Korvanta 4.50\"\r\n"
            "VECTORS\r\n0,4\r\n\"\"\r\nTUPLES\r\n0,3\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"ID\"\r\n1,0\r\n\"NAME\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"1\"\r\n1,0\r\n\"Ann\"\r\n"
            "-1,0\r\nEOD\r\n");
}

TEST_F(DIFWriter, QuotesDoubledHeaderFooterAndTabularTuples) {
  TKorvantaToDIF w(nullptr);
  Columns(w);
  w.Header()->Add("Top");
  w.Footer()->Add("say \"bye\"");
  // In this layout each column becomes a tuple of caption and value, so captions appear although
  // no title was asked for. Header and footer remain tuples of one cell.
  w.SetLayout(elTabularForm);
  ds.AppendRecord({Variant(7), Variant("")});
  std::string out = ExportToString(w, ds);
  EXPECT_EQ(out.substr(out.find("DATA")),
            "DATA\r\n0,0\r\n\"\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"Top\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"ID\"\r\n1,0\r\n\"7\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"NAME\"\r\n1,0\r\n\"\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"say \"\"bye\"\"\"\r\n"
            "-1,0\r\nEOD\r\n");
}

TEST_F(DIFWriter, LineBreaksBecomeSpacesSoEveryStringIsOneLine) {
  TKorvantaToDIF w(nullptr);
  Columns(w);
  w.Footer()->Add("two\nlines");
  // CR LF counts as one break and gives one space, as do a lone LF and a lone CR. The two pairs
  // between d and e therefore leave two spaces.
  ds.AppendRecord({Variant(1), Variant("a\r\nb\nc\rd\r\n\r\ne")});
  std::string out = ExportToString(w, ds);
  EXPECT_NE(out.find("1,0\r\n\"a b c d  e\"\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("1,0\r\n\"two lines\"\r\n"), std::string::npos) << out;
}

TEST(SYLKAndDIF, PicturesAndBlobsAreShownAsAGridShowsThemNotAsTheirBytes) {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  ds.AddFieldDef("P", ftGraphic);
  ds.AddFieldDef("B", ftBlob);
  ds.AppendRecord({Variant::Bytes("\x89PNG\r\n"), Variant::Bytes("BMZ")});
  TKorvantaToSYLK sylk(nullptr);
  TKorvantaToDIF dif(nullptr);
  // The casts give both pointers the same type, which the braced list needs to be usable in the
  // loop.
  for (TKorvantaToCellFile* w : {static_cast<TKorvantaToCellFile*>(&sylk),
                                 static_cast<TKorvantaToCellFile*>(&dif)}) {
    w->SetFileName("");
    const std::string out = ExportToString(*w, ds);
    EXPECT_EQ(out.find("PNG"), std::string::npos) << out;
    EXPECT_EQ(out.find("BMZ"), std::string::npos) << out;
    EXPECT_NE(out.find("(GRAPHIC)"), std::string::npos) << out;
    EXPECT_NE(out.find("(BLOB)"), std::string::npos) << out;
  }
}
