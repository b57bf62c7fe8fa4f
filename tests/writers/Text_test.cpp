// Text and clipboard writers.
#include <gtest/gtest.h>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2CLP.h"
#include "korvanta/KVT2TXT.h"

using namespace kvt;
using kvt::test::ExportToString;
using kvt::test::TempDir;

namespace {

// Every test starts with a new writer and an empty data set under code page 1252, where one byte
// is one character. That lets the tests compare whole exports as plain byte strings.
struct TextWriter : ::testing::Test {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  TKorvantaToText w{nullptr};
  void SetUp() override {
    SetAnsiCodePage(1252);
    // A new writer already names Korvanta.TXT in the application directory. Clearing the name here
    // is why the test of the defaults builds a second writer instead of asking this one.
    w.SetFileName("");
  }
  // Defines the two fields as well as adding the rows, so a test calls it once; a second call
  // would define NAME and QTY again.
  void NameQty(std::vector<std::pair<std::string, int>> rows) {
    ds.AddFieldDef("NAME", ftString, 20);
    ds.AddFieldDef("QTY", ftInteger);
    for (auto& [n, q] : rows) ds.AppendRecord({Variant(n), Variant(q)});
  }
  // Options are read, extended and written back as a whole set, so the writer's default options
  // stay on beside the new one.
  void Set(TKVOption option) {
    TKVOptions o = w.Options();
    o.insert(option);
    w.SetOptions(o);
  }
};

}  // namespace

TEST_F(TextWriter, DefaultsOfANewTextWriter) {
  TKorvantaToText fresh(nullptr);
  // 434 is 256 + 128 + 32 + 16 + 2, so a default switched on or off, or an option moved to another
  // bit, changes the number.
  EXPECT_EQ(fresh.Options().ToMask(), 434);
  EXPECT_FALSE(fresh.AddTitle());
  EXPECT_EQ(fresh.Separator(), '\t');
  EXPECT_EQ(fresh.RecordSeparator(), "\r\n");
  EXPECT_TRUE(fresh.ExportIfEmpty());
  EXPECT_EQ(fresh.FileName(), ApplicationDir() + "Korvanta.TXT");
  EXPECT_EQ(fresh.TextQualifying(), tqStringOnly);
  EXPECT_EQ(fresh.TableType(), teText);
  EXPECT_EQ(fresh.GetMappingKind(), 2);
  // The mapping kind follows the Fixed property: 2 for delimited text, 1 once fixed width is on.
  fresh.SetFixed(true);
  EXPECT_EQ(fresh.GetMappingKind(), 1);
}

// Qualifying is left at tqStringOnly. Header, captions and footer count as text, so the caption
// QTY is enclosed while the integers below it stay bare.
TEST_F(TextWriter, WorkedExampleDelimitedWithQualifierTitlesHeaderAndFooter) {
  NameQty({{"Ann", 5}, {"Bob", 12}});
  w.SetAddTitle(true);
  w.Header()->Add("Orders");
  w.Footer()->Add("End");
  w.SetTextQualifier('"');
  EXPECT_EQ(ExportToString(w, ds),
            "\"Orders\"\r\n"
            "\"NAME\"\t\"QTY\"\r\n"
            "\"Ann\"\t5\r\n"
            "\"Bob\"\t12\r\n"
            "\"End\"\r\n");
}

TEST_F(TextWriter, QualifierInsideAValueIsDoubledAndTabsPassUnchanged) {
  NameQty({{"say \"hi\"", 1}, {"a\tb", 2}});
  EXPECT_EQ(ExportToString(w, ds), "say \"hi\"\t1\r\na\tb\t2\r\n");
  w.SetTextQualifier('"');
  // Each inner quote is written twice and the cell gets one more at both ends, so the value closes
  // with three: two for the quote after hi and one for the qualifier. The tab in the second row
  // equals the separator, and only the qualifier keeps that cell in one column.
  EXPECT_EQ(ExportToString(w, ds), "\"say \"\"hi\"\"\"\t1\r\n\"a\tb\"\t2\r\n");
}

TEST_F(TextWriter, WhichCellsAreQualified) {
  ds.AddFieldDef("I", ftInteger);
  ds.AddFieldDef("F", ftFloat);
  ds.AddFieldDef("D", ftDate);
  ds.AddFieldDef("B", ftBoolean);
  ds.AddFieldDef("S", ftString, 5);
  ds.AddFieldDef("M", ftMemo);
  ds.AppendRecord({Variant(1), Variant(2.5), Variant::Date(EncodeDate(2004, 3, 7)), Variant(true),
                   Variant("s"), Variant("m")});
  w.SetTextQualifier('\'');
  w.SetSeparator(',');
  w.SetRecordSeparator("\n");
  // The format settings are shared by the whole process, so the date pattern is put back at the
  // end. The loop uses EXPECT, which carries on after a failure and so still reaches that line.
  std::string savedPattern = FormatSettings().ShortDateFormat;
  FormatSettings().ShortDateFormat = "yyyy-mm-dd";
  // The cases differ in which types stay bare: none under tqAny, all but string and memo under
  // tqStringOnly, and just the integer and the float under tqNoNumber.
  struct Case {
    TKVTTextQualifying q;
    const char* line;
  } cases[] = {
      {tqAny, "'1','2.5','2004-03-07','True','s','m'\n"},
      {tqStringOnly, "1,2.5,2004-03-07,True,'s','m'\n"},
      {tqNoNumber, "1,2.5,'2004-03-07','True','s','m'\n"},
  };
  for (const auto& c : cases) {
    w.SetTextQualifying(c.q);
    EXPECT_EQ(ExportToString(w, ds), c.line);
  }
  FormatSettings().ShortDateFormat = savedPattern;
}

TEST_F(TextWriter, ACellHoldingTheSeparatorIsQualifiedWhateverItsType) {
  ds.AddFieldDef("C", ftCurrency);
  ds.AddFieldDef("S", ftString, 8);
  ds.AppendRecord({Variant::Currency(5000), Variant("a")});
  w.SetSeparator(',');
  w.SetTextQualifier('"');
  TKVOptions o = w.Options();
  o.insert(soFieldMask);
  w.SetOptions(o);
  w.DataFormats()->SetCurrencyString("$");
  w.DataFormats()->SetThousandSeparator(',');
  w.DataFormats()->SetDecimalSeparator('.');
  FormatSettings().CurrencyFormat = 0;
  // Under tqStringOnly a currency cell would stay bare, but the thousand separator in $5,000.00 is
  // also the field separator, so without the qualifier the amount would read as two columns.
  EXPECT_EQ(ExportToString(w, ds), "\"$5,000.00\",\"a\"\r\n");
  w.SetTextQualifier('\0');  // nothing to enclose it in: written as it is
  EXPECT_EQ(ExportToString(w, ds), "$5,000.00,a\r\n");
}

// The check that a cell must be enclosed looks at words of eight characters:
// the separator, the qualifier or a line break at any place of a cell of any
// length is found, and a cell of other characters (the qualifier unset
// included) is not enclosed.
TEST(TextBreaksOut, EveryPlaceOfCellsOfEveryLength) {
  // The using declaration makes BreaksOut public in Probe, so the check can be called directly
  // without running an export.
  struct Probe : TKorvantaToText {
    Probe() : TKorvantaToText(nullptr) {}
    using TKorvantaToText::BreaksOut;
  } w;
  w.SetSeparator(';');
  w.SetTextQualifier('"');
  EXPECT_FALSE(w.BreaksOut(""));
  // Lengths 1 to 19 cover cells shorter than one word of eight, exactly one and two words, and
  // remainders after each, up to 16 + 3.
  for (std::size_t len = 1; len <= 19; ++len) {
    // The sample has 22 characters, enough for the longest cell. It includes the colon, whose code
    // is one below that of the semicolon, so an inexact comparison would show up here.
    const std::string plain = std::string("0123456789/: .AbCdEfGh").substr(0, len);
    EXPECT_FALSE(w.BreaksOut(plain)) << plain;
    for (std::size_t at = 0; at < len; ++at)
      for (char c : {';', '"', '\r', '\n'}) {
        std::string cell = plain;
        cell[at] = c;
        EXPECT_TRUE(w.BreaksOut(cell)) << len << " " << at << " " << int(c);
      }
  }
  w.SetSeparator('\0');  // no separator: a line break still breaks out, a ';' does not
  EXPECT_FALSE(w.BreaksOut("a;b;c;d;e;f"));
  // The line feed is the eleventh character, past the first full word of eight.
  EXPECT_TRUE(w.BreaksOut("abcdefghij\n"));
}

TEST_F(TextWriter, FixedWidthPadsAndNeverCuts) {
  ds.AddFieldDef("N", ftInteger);
  ds.AddFieldDef("T", ftString, 8);
  ds.AppendRecord({Variant(42), Variant("abc")});
  // Both values have ten characters, against widths of 5 and 8. They are written whole, so a long
  // value pushes the rest of its row to the right instead of losing data.
  ds.AppendRecord({Variant(1234567890), Variant("abcdefghij")});
  TKVTColumn* a = w.Columns()->Add();
  a->SetFieldName("N");
  a->SetWidth(5);
  TKVTColumn* b = w.Columns()->Add();
  b->SetFieldName("T");
  b->SetWidth(8);
  w.SetFixed(true);
  w.SetSeparator('\0');
  w.Header()->Add("Hd");
  EXPECT_EQ(ExportToString(w, ds),
            "Hd      \r\n"  // header lines are cells of column 1: padded to its width (8)
            "   42abc     \r\n"
            "1234567890abcdefghij\r\n");
}

TEST_F(TextWriter, FixedWidthKeepsTheSeparatorUnlessItIsNone) {
  ds.AddFieldDef("N", ftInteger);
  ds.AddFieldDef("T", ftString, 3);
  ds.AppendRecord({Variant(7), Variant("x")});
  w.SetFixed(true);
  // Widths from the fields: integer 11, string 3.
  EXPECT_EQ(ExportToString(w, ds), "          7\tx  \r\n");
}

TEST_F(TextWriter, FieldMaskFormatsDatesWithTheDataFormats) {
  ds.AddFieldDef("D", ftDate);
  ds.AddFieldDef("DT", ftDateTime);
  ds.AddFieldDef("T", ftTime);
  TDateTime d = EncodeDate(2004, 3, 7);
  // A TDateTime counts days, with the time of day as the fraction: 0.5 is noon and 0.25 is 06:00.
  ds.AppendRecord({Variant::Date(d), Variant::Date(d + 0.5), Variant::Date(0.25)});
  // Null cells come out empty but keep their separators. The middle value has no fraction, and its
  // midnight is left out, so just the date appears.
  ds.AppendRecord({Variant::Null(), Variant::Date(d), Variant::Null()});
  Set(soFieldMask);
  w.SetRecordSeparator("|");
  w.DataFormats()->SetDateOrder(doDMY);
  w.DataFormats()->SetDateSeparator('.');
  w.DataFormats()->SetTimeSeparator(':');
  w.DataFormats()->SetFourDigitYear(true);
  w.DataFormats()->SetLeadingZerosInDate(true);
  EXPECT_EQ(ExportToString(w, ds),
            "07.03.2004\t07.03.2004 12:00:00\t06:00:00|\t07.03.2004\t|");
}

TEST_F(TextWriter, EmptyRecordSeparatorRunsRowsTogether) {
  NameQty({{"a", 1}, {"b", 2}});
  w.SetRecordSeparator("");
  // Nothing stands in for the missing separator: the 1 ending the first row runs straight into the
  // b of the second.
  EXPECT_EQ(ExportToString(w, ds), "a\t1b\t2");
}

TEST_F(TextWriter, BlankRowAfterTitlesIsTheRecordSeparatorAlone) {
  NameQty({{"a", 1}});
  w.SetAddTitle(true);
  Set(soBlankRowAfterCaptions);
  // The blank row holds no tab although the table has two columns.
  EXPECT_EQ(ExportToString(w, ds), "NAME\tQTY\r\n\r\na\t1\r\n");
  w.SetTextQualifier('"');
  w.SetTextQualifying(tqAny);
  EXPECT_EQ(ExportToString(w, ds), "\"NAME\"\t\"QTY\"\r\n\"\"\"\"\r\n\"a\"\t\"1\"\r\n");
}

TEST_F(TextWriter, MergeAppendsToAnExistingFile) {
  TempDir dir;
  // This test needs a real file on disk, because merging keeps what the file already holds and
  // adds the rows behind it.
  NameQty({{"a", 1}});
  std::string file = dir.File("m.txt");
  WriteFileBytes(file, "old\r\n");
  Set(soMergeData);
  kvt::test::ExportToFile(w, ds, file);
  EXPECT_EQ(ReadFileBytes(file), "old\r\na\t1\r\n");
}

TEST_F(TextWriter, OemCharacterSetConvertsEveryText) {
  SetOEMCodePage(850);
  NameQty({{"Caf\xE9", 1}});
  w.SetCharacterSet(csASCII_MSDOS);
  w.Header()->Add("\xFC");
  // In code page 1252 the bytes E9 and FC are e acute and u umlaut; code page 850 has them at 82
  // and 81. The header line is converted just like the cells.
  EXPECT_EQ(ExportToString(w, ds), "\x81\r\nCaf\x82\t1\r\n");
}

TEST_F(TextWriter, EscapeFormulasQuotesTextCellsThatWouldStartAFormula) {
  ds.AddFieldDef("S", ftString, 12);
  ds.AddFieldDef("N", ftInteger);
  ds.AddFieldDef("F", ftFloat);
  // The first six texts begin with a character that can start a formula. The last two are the
  // counterexamples: an equals sign further in, and an empty cell.
  for (const char* text : {"=1+1", "+49", "-", "@SUM(A1)", "\tx", "\rx", "a=b", ""})
    ds.AppendRecord({Variant(text), Variant(-5), Variant(-1.5)});
  w.SetSeparator(',');
  w.SetTextQualifier('"');
  w.Header()->Add("=HYPERLINK(1)");
  w.Footer()->Add("-- end");
  const std::string plain = ExportToString(w, ds);
  // The 38 characters are 17 for the header line, 16 for the first record and 5 for the cell
  // "+49", line ends included.
  EXPECT_EQ(plain.substr(0, 38), "\"=HYPERLINK(1)\"\r\n\"=1+1\",-5,-1.5\r\n\"+49\"");
  EXPECT_FALSE(w.EscapeFormulas());  // off unless asked for: files stay as they were

  w.SetEscapeFormulas(true);
  // The apostrophe goes inside the qualifier, and header and footer lines get it too. The numbers
  // -5 and -1.5 keep their leading minus without one, since escaping applies to text cells.
  EXPECT_EQ(ExportToString(w, ds),
            "\"'=HYPERLINK(1)\"\r\n"
            "\"'=1+1\",-5,-1.5\r\n"
            "\"'+49\",-5,-1.5\r\n"
            "\"'-\",-5,-1.5\r\n"
            "\"'@SUM(A1)\",-5,-1.5\r\n"
            "\"'\tx\",-5,-1.5\r\n"
            "\"'\rx\",-5,-1.5\r\n"
            "\"a=b\",-5,-1.5\r\n"
            "\"\",-5,-1.5\r\n"
            "\"'-- end\"\r\n");
}

TEST_F(TextWriter, EscapedCellsArePaddedWithTheirQuoteAndCopiedByAssign) {
  ds.AddFieldDef("S", ftString, 6);
  ds.AddFieldDef("N", ftInteger);
  ds.AppendRecord({Variant("=A1"), Variant(-42)});
  TKVTColumn* s = w.Columns()->Add();
  s->SetFieldName("S");
  s->SetWidth(6);
  TKVTColumn* n = w.Columns()->Add();
  n->SetFieldName("N");
  n->SetWidth(5);
  w.SetFixed(true);
  w.SetSeparator('\0');
  SetPropText(&w, "EscapeFormulas", "True");  // published: reached by name
  // The added quote counts towards the width: '=A1 has four characters and gets two spaces to fill
  // 6, and -42 gets two in front to fill 5, which makes the four spaces between them.
  EXPECT_EQ(ExportToString(w, ds), "'=A1    -42\r\n");

  // The copy goes from a text writer to a clipboard writer, so the setting must survive Assign
  // between the two classes.
  TKorvantaToClipboard copy(nullptr);
  copy.Assign(w);
  EXPECT_TRUE(copy.EscapeFormulas());
}

TEST_F(TextWriter, SetByNameThroughThePropertyLookup) {
  SetPropText(&w, "TextQualifying", "tqNoNumber");
  SetPropText(&w, "Separator", ";");
  // A character property accepts the form #34, a number sign and the character code, as well as
  // the character itself.
  SetPropText(&w, "TextQualifier", "#34");
  EXPECT_EQ(w.TextQualifying(), tqNoNumber);
  EXPECT_EQ(w.Separator(), ';');
  EXPECT_EQ(w.TextQualifier(), '"');
}

// ------------------------------------------------------------- clipboard

namespace {
// The writer goes through a work file, which the tests place in the temporary directory, and the
// recording services keep the text it hands to the clipboard. The file name is not cleared here,
// so its default can still be checked.
struct Clipboard : ::testing::Test {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  TKorvantaToClipboard w{nullptr};
  TempDir dir;
  void SetUp() override {
    SetAnsiCodePage(1252);
    ds.AddFieldDef("A", ftString, 5);
    ds.AddFieldDef("B", ftInteger);
    ds.AppendRecord({Variant("x"), Variant(1)});
    ds.AppendRecord({Variant("y"), Variant(2)});
  }
};
}  // namespace

TEST_F(Clipboard, TabSeparatedLinesAndNoWorkFileLeft) {
  EXPECT_EQ(w.TableType(), teClipboard);
  EXPECT_EQ(ExtractFileName(w.FileName()), "Korvanta");
  w.Footer()->Add("total");
  kvt::test::ExportToFile(w, ds, dir.File("work"));
  EXPECT_EQ(w.ExportResult(), erCompleted);
  EXPECT_EQ(services.clipboard, "x\t1\r\ny\t2\r\ntotal\r\n");
  EXPECT_FALSE(FileExists(dir.File("work")));
}

TEST_F(Clipboard, MergeAppendsToTheClipboard) {
  services.clipboard = "before\r\n";
  TKVOptions o = w.Options();
  o.insert(soMergeData);
  w.SetOptions(o);
  kvt::test::ExportToFile(w, ds, dir.File("work"));
  EXPECT_EQ(services.clipboard, "before\r\nx\t1\r\ny\t2\r\n");
}

TEST_F(Clipboard, WithoutAFileNameTheFooterIsMissing) {
  w.Footer()->Add("total");
  kvt::test::ExportToFile(w, ds, "");
  EXPECT_EQ(services.clipboard, "x\t1\r\ny\t2\r\n");
}

TEST_F(Clipboard, EveryPartReplacesTheTextAndLaterWorkFilesStay) {
  // One row per file splits the two records into the parts work and work001. Without soMergeData
  // the second replaces the first on the clipboard, and just the first work file is removed.
  w.SetRowsPerFile(1);
  kvt::test::ExportToFile(w, ds, dir.File("work"));
  EXPECT_EQ(services.clipboard, "y\t2\r\n");
  EXPECT_FALSE(FileExists(dir.File("work")));
  EXPECT_TRUE(FileExists(dir.File("work001")));
}

TEST_F(Clipboard, AClipboardThatTakesNothingFailsTheRun) {
  services.clipboardWorks = false;
  // Mail is requested so that the test can show that a failed hand-over also cancels the action
  // after the export.
  w.SetActionAfterExport(aeEMail);
  kvt::test::ExportToFile(w, ds, dir.File("work"));
  EXPECT_EQ(w.ExportResult(), erError);
  TKVOptions o = w.Options();
  o.insert(soShowMessage);
  w.SetOptions(o);
  w.Execute();
  // ASSERT is needed here, because calling back() on an empty list is undefined.
  ASSERT_FALSE(services.boxes.empty());
  EXPECT_NE(services.boxes.back().text.find("cannot be put on the clipboard"), std::string::npos);
  EXPECT_TRUE(services.mails.empty());
  EXPECT_FALSE(FileExists(dir.File("work")));
}

TEST_F(Clipboard, ARunWithoutPartsHandsNothingOn) {
  kvt::test::ExportToFile(w, ds, dir.File("work"));
  EXPECT_EQ(services.clipboard, "x\t1\r\ny\t2\r\n");
  // The text of the first run is overwritten, so anything the second run handed on, even a
  // leftover of the first, would show. An empty data set with ExportIfEmpty off makes no part, yet
  // the run counts as completed.
  services.clipboard = "someone else's";
  TMemDataSet empty;
  empty.AddFieldDef("A", ftString, 5);
  w.SetExportIfEmpty(false);
  w.SetActionAfterExport(aeEMail);
  kvt::test::ExportToFile(w, empty, dir.File("work"));
  EXPECT_EQ(w.ExportResult(), erCompleted);
  EXPECT_EQ(services.clipboard, "someone else's");
  EXPECT_TRUE(services.mails.empty());
}

TEST(HeadlessClipboard, WithoutADisplayNothingReceivesTheText) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
  std::string saved[2];
  // Remembers whether each variable was set at all, so that one that was set but empty is restored
  // and an unset one stays unset.
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    // The value is copied before unsetenv, after which the pointer from getenv may no longer be
    // valid.
    if (v) saved[i] = v;
    ::unsetenv(names[i]);
  }
  THeadlessServices headless;
  // The old content shows that a failed read also empties the string it was given.
  std::string text = "stale";
  EXPECT_FALSE(headless.SetClipboardText("exported"));
  EXPECT_FALSE(headless.GetClipboardText(text));
  EXPECT_EQ(text, "");
  for (int i = 0; i < 2; ++i)
    if (had[i]) ::setenv(names[i], saved[i].c_str(), 1);
}

TEST_F(Clipboard, MailSendsTheTextInTheBody) {
  w.SetActionAfterExport(aeEMail);
  w.SendTo()->SetEMailBody("Here:");
  kvt::test::ExportToFile(w, ds, dir.File("work"));
  ASSERT_EQ(services.mails.size(), 1u);
  // The exported text follows the user's own body text after a line break, and nothing is
  // attached.
  EXPECT_EQ(services.mails[0].first.NoteText, "Here:\r\nx\t1\r\ny\t2\r\n");
  EXPECT_TRUE(services.mails[0].first.Attachments.empty());
}
