// Specification files: the exact text saved, reading it back, bad input.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/Streams.h"

using namespace kvt;
using kvt::test::ExportToString;
using kvt::test::TempDir;

namespace {

// Data formats fixed to known values, so the saved text does not depend on
// the locale of the machine.
void FixFormats(TKVTDataFormats& f) {
  // The saved file stores these choices as numbers and hex codes: kOrdersRest expects doDMY as
  // DateOrder=1, '.' as 2E, ':' as 3A and ',' as 2C, so a change here must be made there too.
  f.SetDateOrder(doDMY);
  f.SetDateSeparator('.');
  f.SetTimeSeparator(':');
  f.SetThousandSeparator(',');
  f.SetDecimalSeparator('.');
  f.SetCurrencyString("$");
  f.SetFourDigitYear(true);
  f.SetLeadingZerosInDate(true);
  f.SetCustomDateTimeFormat("");
  f.SetBooleanTrue("True");
  f.SetBooleanFalse("False");
}

// The column is returned so that a test can go on to set its fonts, colours and alignment. A
// hidden column still takes an index in Columns(), which the tests use to check that it is saved
// and loaded in its place.
TKVTColumn* AddColumn(TKorvantaBaseComponent& c, const std::string& field,
                      const std::string& caption, int width, bool visible = true) {
  TKVTColumn* col = c.Columns()->Add();
  col->SetFieldName(field);
  col->Title()->SetCaption(caption);
  col->SetWidth(width);
  col->SetVisible(visible);
  return col;
}

// Holds what the tests share: services, which records the dialogs and answers them through
// handlers a test installs, and a temporary folder for the files. Orders sets up the writer whose
// saved text is spelled out in kOrdersCommon and kOrdersRest, so those three change together.
struct Specification : ::testing::Test {
  kvt::test::RecordingServices services;
  TempDir dir;
  void SetUp() override {
    SetAnsiCodePage(1252);
    // The title ends up in the saved text as App=KVTDemo, so it has to be set before a test
    // compares a whole file. TearDown clears it again for tests outside this fixture.
    SetApplicationTitle("KVTDemo");
  }
  void TearDown() override { SetApplicationTitle(""); }
  // A text writer with three columns, the second one invisible.
  void Orders(TKorvantaToText& w) {
    FixFormats(*w.DataFormats());
    w.SetFileName("/data/orders.csv");
    w.SetTableName("orders");
    w.SetAddTitle(true);
    // The style comes before the colour because choosing a style brings its own pair of colours.
    // The saved text shows both effects: EvenColor=10534847 (0xA0BFBF) is what esBrick set, while
    // OddColor is the clWindow given afterwards.
    w.ExportStyle()->SetStyle(esBrick);
    w.ExportStyle()->SetOddColor(clWindow);
    AddColumn(w, "NAME", "Name", 20);
    AddColumn(w, "ADDR", "Address", 30, false);
    AddColumn(w, "QTY", "Quantity", 6);
    w.Header()->Add("Orders");
    // An empty line at the end of the header is written (Count=2 and an empty Header1) but does
    // not come back on loading, which the first test checks.
    w.Header()->Add("");
  }
};

// The start of the file, up to the [Mappings] section that the test puts in between. Colours are
// signed 32-bit decimals, so clWindow, 0x80000005, reads -2147483643. SourceFileName is there
// twice and both lines belong to the expected layout. Options=434 is the mask of a writer whose
// options were not touched.
const char* kOrdersCommon =
    "[Common]\r\n"
    "App=KVTDemo\r\n"
    "Description=Korvanta: specification\r\n"
    "Specification=Orders\r\n"
    "TableType=Text\r\n"
    "AddTitle=1\r\n"
    "BlankIfZero=0\r\n"
    "SourceFileName=/data/orders.csv\r\n"
    "SelectedRecord=0\r\n"
    "TableName=orders\r\n"
    "CharacterSet=0\r\n"
    "SourceFileName=/data/orders.csv\r\n"
    "Options=434\r\n"
    "ExportIfEmpty=1\r\n"
    "ActionAfterExport=0\r\n"
    "\r\n"
    "[ExportStyle]\r\n"
    "Style=3\r\n"
    "OddColor=-2147483643\r\n"
    "EvenColor=10534847\r\n"
    "Layout=0\r\n"
    "\r\n"
    "[SendTo]\r\n"
    "Recipient=\r\n"
    "Subject=\r\n"
    "OpenDialog=1\r\n"
    "\r\n";

// The rest of the file after [Mappings]. A Col or ColTitle value lists alignment, colour, font
// name, character set, font colour, font size and style mask, in that order; 16777215 is white
// (0xFFFFFF) and 12632256 silver (0xC0C0C0). Separators are written as hex pairs, two digits a
// byte, so a tab is 09 and a CR LF pair 0D0A, and control characters cannot break a line.
const char* kOrdersRest =
    "[COLUMNS]\r\n"
    "Col0=0,16777215,MS Sans Serif,1,-2147483640,8,0\r\n"
    "ColTitle0=0,12632256,MS Sans Serif,1,-2147483640,8,0\r\n"
    "Width0=20\r\n"
    "Col1=0,16777215,MS Sans Serif,1,-2147483640,8,0\r\n"
    "ColTitle1=0,12632256,MS Sans Serif,1,-2147483640,8,0\r\n"
    "Width1=30\r\n"
    "Col2=0,16777215,MS Sans Serif,1,-2147483640,8,0\r\n"
    "ColTitle2=0,12632256,MS Sans Serif,1,-2147483640,8,0\r\n"
    "Width2=6\r\n"
    "\r\n"
    "[Header]\r\n"
    "Count=2\r\n"
    "Header0=Orders\r\n"
    "Header1=\r\n"
    "\r\n"
    "[Footer]\r\n"
    "Count=0\r\n"
    "\r\n"
    "[Text]\r\n"
    "FieldDelimiter=09\r\n"
    "TextQualifier=00\r\n"
    "RecordSeparator=0D0A\r\n"
    "Fixed=0\r\n"
    "RowFirst=3\r\n"
    "RowLast=2147483647\r\n"
    "\r\n"
    "[DataFormat]\r\n"
    "DateOrder=1\r\n"
    "DateSeparator=2E\r\n"
    "TimeSeparator=3A\r\n"
    "ThousandSeparator=2C\r\n"
    "DecimalSeparator=2E\r\n"
    "CurrencyString=$\r\n"
    "FourDigitYear=1\r\n"
    "LeadingZerosInDate=1\r\n"
    "CustomDateTimeFormat=\r\n"
    "BooleanTrue=True\r\n"
    "BooleanFalse=False\r\n";

}  // namespace

// Compares the saved file byte for byte and then loads it into a new writer. For delimited text a
// mapping holds a running number over the visible columns, not the caption: NAME gets Field0, the
// hidden ADDR gets nothing, and QTY gets Field1 although it is the third column.
TEST_F(Specification, DelimitedTextWriterSavesTheWholeLayout) {
  TKorvantaToText w(nullptr);
  Orders(w);
  std::string file = dir.File("orders.kvt");
  // With false as the last argument the file is written without showing the save dialog; the
  // dialog tests further down pass true.
  w.SaveSpecification("Orders", file, false);
  EXPECT_EQ(ReadFileBytes(file), std::string(kOrdersCommon) +
                                     "[Mappings]\r\n"
                                     "Count=3\r\n"
                                     "Map0=NAME = Field0\r\n"
                                     "Map1=ADDR = \r\n"
                                     "Map2=QTY = Field1\r\n"
                                     "\r\n" +
                                     kOrdersRest);

  TKorvantaToText back(nullptr);
  back.LoadSpecification(file);
  ASSERT_EQ(back.Columns()->Count(), 3);
  const TKVTColumns& c = *back.Columns();
  // The caption "Name" is not in the file, so the mapping text takes its place.
  // RestoreColumnsFromSource exists to put real titles back.
  EXPECT_EQ(c.Items(0)->Title()->Caption(), "Field0");
  EXPECT_TRUE(c.Items(0)->Visible());
  EXPECT_EQ(c.Items(1)->FieldName(), "ADDR");
  // An empty mapping leaves no title to read, so the hidden column is named after its field and
  // its caption "Address" is lost.
  EXPECT_EQ(c.Items(1)->Title()->Caption(), "ADDR");
  EXPECT_FALSE(c.Items(1)->Visible());
  EXPECT_EQ(c.Items(2)->FieldName(), "QTY");
  EXPECT_EQ(c.Items(2)->Title()->Caption(), "Field1");
  EXPECT_EQ(c.Items(2)->Width(), 6);
  // The empty second header line ends the header.
  EXPECT_EQ(back.Header()->Lines(), std::vector<std::string>{"Orders"});
  EXPECT_EQ(back.FileName(), "/data/orders.csv");
  EXPECT_EQ(back.RecordSeparator(), "\r\n");
  EXPECT_EQ(back.Separator(), '\t');
}

// Saves the same three columns with two kinds of mapping and reads them back through a component
// of the same kind. The loaded caption is the text after the " = " of the mapping, or the field
// name where that text is empty.
TEST_F(Specification, MappingTextFollowsTheWritersMappingKind) {
  struct Case {
    const char* name;
    // Called twice for a case, once for the component that saves and once for the one that loads,
    // so both have the same settings and the second starts without columns.
    std::function<std::unique_ptr<TKorvantaBaseComponent>()> make;
    std::vector<std::string> maps, captions;
  };
  const std::vector<Case> cases = {
      {"fixed text",
       [] {
         // A fixed layout maps to Text<k>-<width>, where k counts visible columns: NAME with width
         // 20 gives Text0-20, ADDR is skipped, and QTY with width 6 gives Text1-6.
         auto t = std::make_unique<TKorvantaToText>(nullptr);
         t->SetFixed(true);
         return t;
       },
       {"Map0=NAME = Text0-20", "Map1=ADDR = ", "Map2=QTY = Text1-6"},
       {"Text0-20", "ADDR", "Text1-6"}},
      {"captions (kind 0)", [] { return std::make_unique<TKorvantaBaseComponent>(nullptr); },
       {"Map0=NAME = Name", "Map1=ADDR = ", "Map2=QTY = Quantity"},
       {"Name", "ADDR", "Quantity"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto w = k.make();
    AddColumn(*w, "NAME", "Name", 20);
    AddColumn(*w, "ADDR", "Address", 30, false);
    AddColumn(*w, "QTY", "Quantity", 6);
    std::string text = w->SpecificationText("x");
    // The line end is part of what is searched for. Without it "Map1=ADDR = " would also be found
    // in front of a caption, and a hidden column saved with one would go unnoticed.
    for (const std::string& m : k.maps) EXPECT_NE(text.find(m + "\r\n"), std::string::npos) << m;
    auto back = k.make();
    back->ReadSpecificationText(text);
    ASSERT_EQ(back->Columns()->Count(), 3);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(back->Columns()->Items(i)->Title()->Caption(), k.captions[i]);
    EXPECT_FALSE(back->Columns()->Items(1)->Visible());
  }
}

// An empty mapping means an invisible column: a visible column without a
// caption is saved under its field name so that it is still exported.
TEST_F(Specification, VisibleColumnWithoutCaptionStaysVisible) {
  TKorvantaBaseComponent w(nullptr);
  AddColumn(w, "NAME", "", 10);
  std::string text = w.SpecificationText("x");
  EXPECT_NE(text.find("Map0=NAME = NAME\r\n"), std::string::npos);
  TKorvantaBaseComponent back(nullptr);
  back.ReadSpecificationText(text);
  // The count comes first as an ASSERT, because the next line would reach for a column that is not
  // there if nothing was loaded.
  ASSERT_EQ(back.Columns()->Count(), 1);
  EXPECT_TRUE(back.Columns()->Items(0)->Visible());
}

// Every setting the file holds survives a save and a load into a new
// component of the same kind.
TEST_F(Specification, SaveThenLoadRestoresEverySetting) {
  using Get = std::function<std::string(TKorvantaToText&)>;
  // Turns enums, characters, Booleans and colours into decimal text, so that settings of different
  // types fit one table and are compared as strings.
  auto S = [](auto v) { return IntToStr(static_cast<std::int64_t>(v)); };
  // One getter for each setting under test. A setting newly added to the file needs a getter here
  // and a value away from its default below; the loop at the end checks both halves.
  const std::vector<std::pair<const char*, Get>> settings = {
      {"FileName", [](TKorvantaToText& w) { return w.FileName(); }},
      {"TableName", [](TKorvantaToText& w) { return w.TableName(); }},
      {"TableType", [S](TKorvantaToText& w) { return S(w.TableType()); }},
      {"AddTitle", [S](TKorvantaToText& w) { return S(w.AddTitle()); }},
      {"BlankIfZero", [S](TKorvantaToText& w) { return S(w.BlankIfZero()); }},
      {"SelectedRecord", [S](TKorvantaToText& w) { return S(w.SelectedRecord()); }},
      {"CharacterSet", [S](TKorvantaToText& w) { return S(w.CharacterSet()); }},
      {"Options", [S](TKorvantaToText& w) { return S(w.Options().ToMask()); }},
      {"ExportIfEmpty", [S](TKorvantaToText& w) { return S(w.ExportIfEmpty()); }},
      {"ActionAfterExport", [S](TKorvantaToText& w) { return S(w.ActionAfterExport()); }},
      {"Style", [S](TKorvantaToText& w) { return S(w.ExportStyle()->Style()); }},
      {"OddColor", [S](TKorvantaToText& w) { return S(w.ExportStyle()->OddColor()); }},
      {"EvenColor", [S](TKorvantaToText& w) { return S(w.ExportStyle()->EvenColor()); }},
      {"Layout", [S](TKorvantaToText& w) { return S(w.Layout()); }},
      {"Recipient", [](TKorvantaToText& w) { return w.SendTo()->EMailRecipient(); }},
      {"Subject", [](TKorvantaToText& w) { return w.SendTo()->EMailSubject(); }},
      {"OpenDialog", [S](TKorvantaToText& w) { return S(w.SendTo()->EMailOpenBeforeSend()); }},
      {"Header", [](TKorvantaToText& w) { return w.Header()->Text(); }},
      {"Footer", [](TKorvantaToText& w) { return w.Footer()->Text(); }},
      {"Separator", [S](TKorvantaToText& w) { return S(w.Separator()); }},
      {"TextQualifier", [S](TKorvantaToText& w) { return S(w.TextQualifier()); }},
      {"RecordSeparator", [](TKorvantaToText& w) { return w.RecordSeparator(); }},
      {"Fixed", [S](TKorvantaToText& w) { return S(w.Fixed()); }},
      {"EscapeFormulas", [S](TKorvantaToText& w) { return S(w.EscapeFormulas()); }},
      {"DateOrder", [S](TKorvantaToText& w) { return S(w.DataFormats()->DateOrder()); }},
      {"DateSeparator", [S](TKorvantaToText& w) { return S(w.DataFormats()->DateSeparator()); }},
      {"TimeSeparator", [S](TKorvantaToText& w) { return S(w.DataFormats()->TimeSeparator()); }},
      {"ThousandSeparator",
       [S](TKorvantaToText& w) { return S(w.DataFormats()->ThousandSeparator()); }},
      {"DecimalSeparator",
       [S](TKorvantaToText& w) { return S(w.DataFormats()->DecimalSeparator()); }},
      {"CurrencyString", [](TKorvantaToText& w) { return w.DataFormats()->CurrencyString(); }},
      {"FourDigitYear", [S](TKorvantaToText& w) { return S(w.DataFormats()->FourDigitYear()); }},
      {"LeadingZerosInDate",
       [S](TKorvantaToText& w) { return S(w.DataFormats()->LeadingZerosInDate()); }},
      {"CustomDateTimeFormat",
       [](TKorvantaToText& w) { return w.DataFormats()->CustomDateTimeFormat(); }},
      {"BooleanTrue", [](TKorvantaToText& w) { return w.DataFormats()->BooleanTrue(); }},
      {"BooleanFalse", [](TKorvantaToText& w) { return w.DataFormats()->BooleanFalse(); }},
      {"Columns",
       [](TKorvantaToText& w) {
         // Flattens the columns into one string, with '|' between properties and ';' after a
         // column, hidden ones included. One lost or swapped property makes the strings differ,
         // and the failure message prints both.
         std::string s;
         for (int i = 0; i < w.Columns()->Count(); ++i) {
           const TKVTColumn* c = w.Columns()->Items(i);
           const TKVTColumnTitle* t = c->Title();
           s += c->FieldName() + "|" + t->Caption() + "|" + IntToStr(c->Visible()) + "|" +
                IntToStr(c->Width()) + "|" + IntToStr(c->Alignment()) + "|" +
                IntToStr(c->Color()) + "|" + c->Font()->Name() + "|" +
                IntToStr(c->Font()->Charset()) + "|" + IntToStr(c->Font()->Color()) + "|" +
                IntToStr(c->Font()->Size()) + "|" + IntToStr(c->Font()->StyleMask()) + "|" +
                IntToStr(t->Alignment()) + "|" + IntToStr(t->Color()) + "|" +
                t->Font()->Name() + "|" + IntToStr(t->Font()->Charset()) + "|" +
                IntToStr(t->Font()->Color()) + "|" + IntToStr(t->Font()->Size()) + "|" +
                IntToStr(t->Font()->StyleMask()) + ";";
         }
         return s;
       }},
  };

  // Every setting away from its default.
  TKorvantaToText w(nullptr);
  w.SetFileName("/out/list.csv");
  w.SetTableName("list");
  w.SetAddTitle(true);
  w.SetBlankIfZero(true);
  w.SetSelectedRecord(true);
  w.SetCharacterSet(csASCII_MSDOS);
  // Sets the eleven lowest option bits, which differs from the default mask 434.
  w.SetOptionsMask(0x7FF);
  w.SetExportIfEmpty(false);
  w.SetActionAfterExport(aeEMail);
  // The order matters here as in Orders: the style sets both colours, and the two lines after it
  // replace them. 0x80000018 does not fit a positive 32-bit integer, hence the cast; it checks
  // that a colour with the top bit set survives.
  w.ExportStyle()->SetStyle(esWheat);
  w.ExportStyle()->SetOddColor(static_cast<TColor>(0x80000018));
  w.ExportStyle()->SetEvenColor(0x123456);
  w.SetLayout(elTabularForm);
  w.SendTo()->SetEMailRecipient("ann@example.org");
  // The '=' inside the value, here and in the second header line, shows that a line is split at
  // its first '=' and the rest is kept as it stands.
  w.SendTo()->SetEMailSubject("Orders = list");
  w.SendTo()->SetEMailOpenBeforeSend(false);
  w.Header()->Add("Title");
  w.Header()->Add("Sub=title");
  w.Footer()->Add("End");
  w.SetSeparator(';');
  w.SetTextQualifier('\'');
  // The length is passed because a plain literal would end at the NUL. Both bytes must come back,
  // which works since the separator is stored as hex.
  w.SetRecordSeparator(std::string("\n\0", 2));
  // This also decides how the columns are mapped, and so which captions can survive the round
  // trip.
  w.SetFixed(true);
  w.SetEscapeFormulas(true);
  TKVTDataFormats& f = *w.DataFormats();
  f.SetDateOrder(doMYD);
  f.SetDateSeparator('-');
  f.SetTimeSeparator('.');
  f.SetThousandSeparator(' ');
  f.SetDecimalSeparator(',');
  f.SetCurrencyString("EUR");
  f.SetFourDigitYear(false);
  f.SetLeadingZerosInDate(false);
  f.SetCustomDateTimeFormat("yyyy-mm-dd hh:nn");
  f.SetBooleanTrue("yes");
  f.SetBooleanFalse("no");
  // With the fixed layout the titles are saved as "Text<k>-<width>".
  TKVTColumn* a = AddColumn(w, "NAME", "Text0-12", 12);
  a->SetAlignment(taCenter);
  a->SetColor(clYellow);
  a->Font()->SetName("Courier New");
  a->Font()->SetCharset(204);
  a->Font()->SetColor(clRed);
  a->Font()->SetSize(11);
  a->Font()->SetStyle({fsBold, fsStrikeOut});
  a->Title()->SetAlignment(taRightJustify);
  a->Title()->SetColor(clBtnFace);
  a->Title()->Font()->SetName("Arial");
  // A negative size has to keep its sign through the file.
  a->Title()->Font()->SetSize(-13);
  a->Title()->Font()->SetStyle({fsItalic, fsUnderline});
  // The caption equals the field name on purpose: a hidden column loads with its field name as
  // caption, so with another caption the Columns comparison would fail.
  AddColumn(w, "HIDDEN", "HIDDEN", 4, false);

  const std::string text = w.SpecificationText("All");
  // A key of its own at the end of [Text], written only when set (the
  // layout of the other files is as before, see kOrdersRest).
  EXPECT_NE(text.find("RowLast=2147483647\r\nEscapeFormulas=1\r\n\r\n[DataFormat]"),
            std::string::npos);
  TKorvantaToText back(nullptr);
  back.ReadSpecificationText(text);
  TKorvantaToText fresh(nullptr);
  // Without this the formats of the fresh writer would come from the machine's locale, which might
  // happen to match a value set above and fail the check that the value is not the default.
  FixFormats(*fresh.DataFormats());
  // Checks two things for a setting: the loaded value equals the saved one, and the saved one
  // differs from an untouched writer's. The second matters because a setting the file loses would
  // otherwise still match by being at its default. TableType is exempt because this test leaves it
  // at a text writer's own type.
  for (const auto& [name, get] : settings) {
    EXPECT_EQ(get(back), get(w)) << name;
    if (std::string(name) != "TableType" && std::string(name) != "Columns") {
      EXPECT_NE(get(fresh), get(w)) << name << " is still at its default: the case proves nothing";
    }
  }
}

// Files written by hand or by other programs: what each reads back as.
TEST_F(Specification, ReadingFilesWrittenElsewhere) {
  struct Case {
    const char* name;
    const char* text;
    // Receives the writer after loading. Before loading it had the file name list.csv and one
    // column OLD, so a check can tell kept values from replaced ones.
    std::function<void(TKorvantaToText&)> check;
  };
  const std::vector<Case> cases = {
      {"another table type gives the file name its extension",
       "TableType=XLS\r\nSourceFileName=c:\\a\\b.txt\r\n",
       [](TKorvantaToText& w) {
         // The type in the file differs from the writer's own, so .txt gives way to .XLS and the
         // type changes with it.
         EXPECT_EQ(w.FileName(), "c:\\a\\b.XLS");
         EXPECT_EQ(w.TableType(), teXLS);
       }},
      {"the component's own table type keeps the file name as saved",
       "TableType=text\r\nSourceFileName=list.csv\r\n",
       [](TKorvantaToText& w) {
         // The type is matched without regard to case. As it is the writer's own, .csv stays
         // although it is not the name of the type.
         EXPECT_EQ(w.FileName(), "list.csv");
         EXPECT_EQ(w.TableType(), teText);
       }},
      {"a table type that names no format keeps the current one",
       "TableType=Spreadsheet\r\nSourceFileName=list.csv\r\n",
       [](TKorvantaToText& w) {
         EXPECT_EQ(w.FileName(), "list.csv");
         EXPECT_EQ(w.TableType(), teText);
       }},
      {"missing Booleans read as False, missing texts as empty", "[Common]\r\n",
       [](TKorvantaToText& w) {
         // These two are True in a new writer, as kOrdersCommon shows with ExportIfEmpty=1 and
         // OpenDialog=1. A missing key therefore resets a setting and does not leave it alone.
         EXPECT_FALSE(w.ExportIfEmpty());
         EXPECT_FALSE(w.SendTo()->EMailOpenBeforeSend());
         EXPECT_EQ(w.FileName(), "");
         EXPECT_EQ(w.DataFormats()->BooleanTrue(), "");
       }},
      {"Map0 and Map5 only give two columns", "Map0=A = x\nMap5=B\n",
       [](TKorvantaToText& w) {
         // The gap from Map1 to Map4 is passed over and the columns close up, so Map5 becomes item
         // 1. The column OLD is gone. "B" has no mapping text, which makes it hidden.
         ASSERT_EQ(w.Columns()->Count(), 2);
         EXPECT_EQ(w.Columns()->Items(1)->FieldName(), "B");
         EXPECT_FALSE(w.Columns()->Items(1)->Visible());
       }},
      {"past index 150 the first missing Map ends the columns",
       "Map0=A = a\r\nMap150=B = b\r\nMap152=C = c\r\n",
       [](TKorvantaToText& w) { EXPECT_EQ(w.Columns()->Count(), 2); }},
      {"keys without regard to case, the first line of a key wins",
       "[Common]\r\naddtitle=1\r\n[Other]\r\nAddTitle=0\r\nHEADER0=a=b\r\n",
       [](TKorvantaToText& w) {
         // Sections do not separate keys: addtitle under [Common] comes first and wins over
         // AddTitle under [Other].
         EXPECT_TRUE(w.AddTitle());
         EXPECT_EQ(w.Header()->Lines(), std::vector<std::string>{"a=b"});
       }},
      {"numbers that do not parse or do not fit keep the current value",
       "Options=abc\r\nCharacterSet=7\r\nActionAfterExport=-1\r\nStyle=12\r\n"
       "OddColor=4294967296\r\nLayout=3\r\nDateOrder=6\r\nMap0=A\r\nWidth0=-5\r\n"
       "Col0=9,x,,300,,99999999999,16\r\n",
       [](TKorvantaToText& w) {
         // Each value fails in its own way: "abc" is no number, while 7, -1 and 12 lie outside
         // their enums. 4294967296 is 2 to the 32nd, one more than 32 bits hold.
         EXPECT_EQ(w.Options().ToMask(), 434);
         EXPECT_EQ(w.CharacterSet(), csANSI_WINDOWS);
         EXPECT_EQ(w.ActionAfterExport(), aeNone);
         EXPECT_EQ(w.ExportStyle()->Style(), esNormal);
         EXPECT_EQ(w.ExportStyle()->OddColor(), clBlack);
         EXPECT_EQ(w.Layout(), elColumnar);
         EXPECT_EQ(w.DataFormats()->DateOrder(), doMDY);
         // Item 0 is the new column made from Map0=A, so the current values it keeps are those of
         // a new column. In Col0, 9 is no alignment, x no colour, 300 no byte, 99999999999 too
         // large for a size, and 16 is past the four style bits, whose highest mask is 15; the
         // empty fields change nothing either.
         const TKVTColumn* c = w.Columns()->Items(0);
         EXPECT_EQ(c->Width(), 0);
         EXPECT_EQ(c->Alignment(), taLeftJustify);
         EXPECT_EQ(c->Color(), clWhite);
         EXPECT_EQ(*c->Font(), TFont());
       }},
      {"a Col value sets only the fields followed by a comma",
       "Map0=A = a\r\nCol0= 2 ,255,Courier\r\nColTitle0=1,,Arial,0,255,12,1,2\r\n",
       [](TKorvantaToText& w) {
         const TKVTColumn* c = w.Columns()->Items(0);
         // Blanks around a number are ignored, so " 2 " is taCenter. "Courier" has no comma after
         // it, which is why the font name below stays at its default.
         EXPECT_EQ(c->Alignment(), taCenter);
         EXPECT_EQ(c->Color(), 255);
         EXPECT_EQ(c->Font()->Name(), "MS Sans Serif");
         const TKVTColumnTitle* t = c->Title();
         EXPECT_EQ(t->Alignment(), taRightJustify);
         // The second field is empty, so the title keeps its silver.
         EXPECT_EQ(t->Color(), clSilver);
         EXPECT_EQ(t->Font()->Name(), "Arial");
         EXPECT_EQ(t->Font()->Charset(), 0);
         EXPECT_EQ(t->Font()->Color(), 255);
         EXPECT_EQ(t->Font()->Size(), 12);
         EXPECT_EQ(t->Font()->StyleMask(), 0);  // "1,2" is no number
       }},
      {"empty character settings keep theirs; an odd digit is ignored",
       "FieldDelimiter=\r\nTextQualifier=2\r\nRecordSeparator=\r\nDecimalSeparator=2C3\r\n",
       [](TKorvantaToText& w) {
         // An empty value keeps a single-character setting, and so does TextQualifier=2, where
         // nothing is left once the odd digit is dropped. RecordSeparator is a string and may
         // become empty. From 2C3 the pair 2C is read as a comma and the 3 ignored.
         EXPECT_EQ(w.Separator(), '\t');
         EXPECT_EQ(w.TextQualifier(), '\0');
         EXPECT_EQ(w.RecordSeparator(), "");
         EXPECT_EQ(w.DataFormats()->DecimalSeparator(), ',');
       }},
      {"the style sets its colours, saved colours follow", "Style=3\r\nEvenColor=7\r\n",
       [](TKorvantaToText& w) {
         // Odd keeps the colour that style 3 brings, since the text has no OddColor. Even would be
         // 0xA0BFBF from the same style but is replaced by the saved 7.
         EXPECT_EQ(w.ExportStyle()->OddColor(), 0xCFDFDF);
         EXPECT_EQ(w.ExportStyle()->EvenColor(), 7);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new writer for each case, so that nothing one text sets can reach the next check.
    TKorvantaToText w(nullptr);
    w.SetFileName("list.csv");
    AddColumn(w, "OLD", "Old", 5);
    w.ReadSpecificationText(k.text);
    k.check(w);
  }
}

// Loading is all or nothing. The three lines before the bad one are valid and would change the
// title switch, the file name and the date separator, yet the settings checked afterwards are as
// before, so values must not be applied while the text is still being checked.
TEST_F(Specification, CharacterSettingThatIsNotHexFailsAndChangesNothing) {
  TKorvantaToText w(nullptr);
  w.SetFileName("list.csv");
  std::string file = dir.File("bad.kvt");
  WriteFileBytes(file, "AddTitle=1\r\nSourceFileName=x.txt\r\nDateSeparator=2F\r\n"
                       "TimeSeparator=3Z\r\n");
  try {
    w.LoadSpecification(file);
    // Reached when the load did not throw. The explicit try is needed because the message is
    // checked as well as the type.
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    // The message gives the line within the file, the key and the rejected text, with '$' marking
    // it as hex.
    EXPECT_STREQ(e.what(), "Line 4, TimeSeparator: '$3Z' is not a valid integer value");
  }
  EXPECT_FALSE(w.AddTitle());
  EXPECT_EQ(w.FileName(), "list.csv");
}

// A file with no section and no key of a specification is refused before
// anything changes: read as one, it would reset every setting.
TEST_F(Specification, FileThatIsNoSpecificationIsRefused) {
  // Near misses as well as plain nonsense. The binary text needs its length of 19 because it
  // contains NULs, and its "IHDR=" has the shape of a key but is not one of a specification.
  // "[Common]x" does not count as the section [Common] because of the text after the bracket.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR=\x01\xff", 19)},
      {"another format", "[Desktop Entry]\nName=Orders\nExec=kvt-export\n"},
      {"a section of another program", "[Common]x\r\nid,name\r\n1,Ann\r\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    TKorvantaToText w(nullptr);
    // Three values that a specification lacking these keys would reset to False or empty text, so
    // a reset cannot be missed.
    w.SetAddTitle(true);
    w.SetFileName("list.csv");
    w.DataFormats()->SetBooleanTrue("yes");
    try {
      w.ReadSpecificationText(text);
      // ADD_FAILURE lets the test go on, where FAIL would leave it: the settings below and the
      // remaining cases are still checked.
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "The file holds no section and no setting of an export specification");
    }
    EXPECT_TRUE(w.AddTitle());
    EXPECT_EQ(w.FileName(), "list.csv");
    EXPECT_EQ(w.DataFormats()->BooleanTrue(), "yes");
  }
  // One key or one section of a specification is enough.
  for (const char* text : {"[mappings]\r\n", "header3=x\n", "booleantrue=Y"}) {
    // The three texts show how little is enough: an empty section in lower case, a header line
    // with number 3 and none before it, and a key on a last line without a line end.
    TKorvantaToText w(nullptr);
    EXPECT_NO_THROW(w.ReadSpecificationText(text)) << text;
  }
}

// Checks the order of the events and that the "before" handlers can redirect a save or a load,
// since they get the file name by reference.
TEST_F(Specification, EventsAndFiles) {
  TKorvantaToText w(nullptr);
  Orders(w);
  std::vector<std::string> seen;
  std::string first = dir.File("first.kvt"), second = dir.File("second.kvt");
  w.OnBeforeSaveSpecification = [&](TObject* s, std::string& f) {
    EXPECT_EQ(s, &w);
    seen.push_back("before save " + f);
    f = second;
  };
  w.OnAfterSaveSpecification = [&](TObject*, std::string& f) { seen.push_back("after save " + f); };
  w.SaveSpecification("Orders", first, false);
  // The handler changed the name to the second file, so the one passed to SaveSpecification must
  // not appear at all.
  EXPECT_FALSE(FileExists(first));
  EXPECT_TRUE(FileExists(second));
  // Without a name or a file nothing is written and no event fires.
  w.SaveSpecification("", first, false);
  w.SaveSpecification("Orders", "", false);
  EXPECT_FALSE(FileExists(first));

  TKorvantaToText back(nullptr);
  back.OnBeforeLoadSpecification = [&](TObject*, std::string& f) {
    seen.push_back("before load " + f);
    f = second;
  };
  back.OnAfterLoadSpecification = [&](TObject*, std::string& f) { seen.push_back("after load " + f); };
  back.LoadSpecification(dir.File("missing.kvt"));  // nothing, not even the events
  // The decoy has to exist, because a missing file ends the load before the event that redirects
  // it. Its table name differs from the saved one, which shows which file was read.
  std::string decoy = dir.File("decoy.kvt");
  WriteFileBytes(decoy, "TableName=decoy\r\n");
  back.LoadSpecification(decoy);
  EXPECT_EQ(back.TableName(), "orders");
  // The "after" events report the redirected name, the "before" events the name passed in. The
  // exact list also shows that the skipped calls fired nothing.
  EXPECT_EQ(seen, (std::vector<std::string>{"before save " + first, "after save " + second,
                                            "before load " + decoy, "after load " + second}));

  // A directory or an unreadable name is the platform's file error.
  TKorvantaToText other(nullptr);
  EXPECT_THROW(other.SaveSpecification("x", dir.Path() + "/no/such/dir/x.kvt", false),
               EFileError);
}

TEST_F(Specification, LineBreakInAValueIsRefusedAndLeavesTheFileAlone) {
  TKorvantaToText w(nullptr);
  std::string file = dir.File("keep.kvt");
  WriteFileBytes(file, "old");
  // Saved as it is, the second line would pose as a key of its own and win
  // over the real one further down.
  w.Header()->Add("Title\r\nBooleanTrue=oops");
  // The refusal has to come before the target is opened for writing, or the old content would
  // already be gone.
  EXPECT_THROW(w.SaveSpecification("x", file, false), Exception);
  EXPECT_EQ(ReadFileBytes(file), "old");
}

TEST_F(Specification, SaveDialogShowsTheProposalAndHonoursTheAnswer) {
  TKorvantaToText w(nullptr);
  // The folder proposed by the dialog when no file name is given. It is joined with the
  // specification name and .kvt.
  w.SetSpecificationDir(dir.Path() + "/");
  // Cancel: nothing is written.
  services.onSaveSpecDialog = [](TSaveSpecificationDialog&) { return false; };
  // With neither name nor file the dialog proposes the default name for both. Without the dialog
  // the same empty arguments would write nothing.
  w.SaveSpecification("", "", true);
  ASSERT_EQ(services.saveSpecDialogs.size(), 1u);
  const TSaveSpecificationDialog& d = services.saveSpecDialogs[0];
  EXPECT_EQ(d.Caption, "Export specification");
  EXPECT_EQ(d.SpecNameLabel, "Export specification");
  EXPECT_EQ(d.SpecName, "Export specification");
  EXPECT_EQ(d.FileNameLabel, "Export to a File:");
  EXPECT_EQ(d.FileName, dir.Path() + "/Export specification.kvt");
  EXPECT_EQ(d.OkCaption, "&OK");
  EXPECT_EQ(d.CancelCaption, "&Cancel");
  EXPECT_EQ(d.DefaultExt, "kvt");
  EXPECT_EQ(d.Filter, "Export specification|*.KVT|All files (*.*)|*.*");
  EXPECT_FALSE(FileExists(d.FileName));

  // The user edits both fields and confirms.
  services.onSaveSpecDialog = [&](TSaveSpecificationDialog& dlg) {
    // The name passed in is proposed and also makes up the file name: "Orders" gives Orders.kvt in
    // the specification folder.
    EXPECT_EQ(dlg.SpecName, "Orders");
    EXPECT_EQ(dlg.FileName, dir.Path() + "/Orders.kvt");
    // The dialog is handed over by reference, and what the handler leaves in it is what gets
    // saved: the Weekly name and file replace the proposal.
    dlg.SpecName = "Weekly";
    dlg.FileName = dir.File("weekly.kvt");
    return true;
  };
  w.SaveSpecification("Orders", "", true);
  EXPECT_NE(ReadFileBytes(dir.File("weekly.kvt")).find("Specification=Weekly\r\n"),
            std::string::npos);

  // Without a user the headless dialog confirms what it was given.
  SetServices(nullptr);
  THeadlessServices headless;
  SetServices(&headless);
  w.SaveSpecification("Nightly", dir.File("nightly.kvt"), true);
  EXPECT_TRUE(FileExists(dir.File("nightly.kvt")));
  // The headless services are local to this test and about to be destroyed, so the fixture's own
  // must be in place again before the scope ends.
  SetServices(&services);
}

TEST_F(Specification, SaveAndLoadDialogTextsGoThroughTheLanguageHook) {
  TKorvantaToText w(nullptr);
  // Replaces a text by its number, so the checks show which texts are asked for and under which
  // number.
  w.OnGetLanguageString = [](TObject*, int id, std::string& text) {
    text = "<" + std::to_string(id) + ">";
  };
  services.onSaveSpecDialog = [](TSaveSpecificationDialog&) { return false; };
  w.SaveSpecification("x", dir.File("x.kvt"), true);
  ASSERT_EQ(services.saveSpecDialogs.size(), 1u);
  const TSaveSpecificationDialog& d = services.saveSpecDialogs[0];
  EXPECT_EQ(d.FileNameLabel, "<68>");
  EXPECT_EQ(d.OkCaption, "<11>");
  EXPECT_EQ(d.CancelCaption, "<12>");
  // The first part of the filter keeps its English text even with the hook installed; the entry
  // for other files goes through it as 70.
  EXPECT_EQ(d.Filter, "Export specification|*.KVT|<70>");
  std::string filter;
  // Keeps the filter and answers as if the user had cancelled, so nothing is loaded.
  services.onFileDialog = [&](const TFileDialogOptions& o, std::string&) {
    filter = o.Filter;
    return false;
  };
  w.LoadSpecification("");
  EXPECT_EQ(filter, "Export specification|*.KVT|<70>");
}

TEST_F(Specification, AFileWithoutRecordSeparatorGivesAnEmptyOne) {
  TKorvantaToText w(nullptr);
  // Starts from a separator that is not empty, so the empty result must come from the load. This
  // differs from FieldDelimiter, where an empty value keeps the current one.
  w.SetRecordSeparator("\r\n");
  w.ReadSpecificationText("TableName=t\r\n");
  EXPECT_EQ(w.RecordSeparator(), "");
}

TEST_F(Specification, LoadWithoutANameAsksForAFile) {
  TKorvantaToText w(nullptr);
  std::string file = dir.File("asked.kvt");
  WriteFileBytes(file, "TableName=asked\r\n");
  std::vector<TFileDialogOptions> asked;
  services.onFileDialog = [&](const TFileDialogOptions& o, std::string& name) {
    asked.push_back(o);
    if (asked.size() == 1) return false;  // the user cancels first
    // The load has to add the default extension kvt by itself, since no file exists under the bare
    // name.
    name = ChangeFileExt(file, "");       // typed without its extension
    return true;
  };
  w.LoadSpecification("");
  // A cancelled dialog leaves the writer as it was and raises no error.
  EXPECT_EQ(w.TableName(), "");
  w.LoadSpecification("");
  EXPECT_EQ(w.TableName(), "asked");
  // One dialog for each load: a cancelled one is not shown again.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(asked[0].ForOpen);
  EXPECT_EQ(asked[0].DefaultExt, "kvt");
  EXPECT_EQ(asked[0].Filter, "Export specification|*.KVT|All files (*.*)|*.*");
}

// Thousands of Map keys and a very long line load; every column arrives.
TEST_F(Specification, LargeFilesLoad) {
  std::string text;
  // The numbers run without a gap, which matters because past index 150 a missing Map would end
  // the columns early.
  for (int i = 0; i < 20000; ++i) text += "Map" + IntToStr(i) + "=F" + IntToStr(i) + " = T\r\n";
  // 4 << 20 is 4194304 characters, so a line length limit or a fixed buffer in the reader would
  // show.
  text += "Header0=" + std::string(4 << 20, 'x') + "\r\n";
  TKorvantaToText w(nullptr);
  w.ReadSpecificationText(text);
  EXPECT_EQ(w.Columns()->Count(), 20000);
  EXPECT_EQ(w.Columns()->Items(19999)->FieldName(), "F19999");
  EXPECT_EQ(w.Header()->Strings(0).size(), 4u << 20);
}

// A loaded specification drives the export as the saved one did.
TEST_F(Specification, ReloadedSettingsExportTheSameBytes) {
  TMemDataSet ds;
  ds.AddFieldDef("NAME", ftString, 20);
  ds.AddFieldDef("QTY", ftInteger);
  ds.AppendRecord({Variant("Ann; \"A\""), Variant(5)});
  ds.AppendRecord({Variant("Bob"), Variant(12)});
  TKorvantaToText w(nullptr);
  FixFormats(*w.DataFormats());
  w.SetSeparator(';');
  w.SetTextQualifier('"');
  w.SetRecordSeparator("\n");
  w.Header()->Add("Orders");
  w.Footer()->Add("End");
  std::string expected = ExportToString(w, ds);
  // The text qualifier encloses texts, header and footer but not numbers. A qualifier inside a
  // text is doubled, so Ann; "A" becomes "Ann; ""A""", and the ';' in it does not split the field.
  EXPECT_EQ(expected, "\"Orders\"\n\"Ann; \"\"A\"\"\";5\n\"Bob\";12\n\"End\"\n");

  TKorvantaToText back(nullptr);
  back.ReadSpecificationText(w.SpecificationText("x"));
  // The first export has read through the records, so the set goes back to its start before the
  // second.
  ds.First();
  EXPECT_EQ(ExportToString(back, ds), expected);
}

// SettingsNotInSpecification compares the writer with a fresh one and names the differences a
// saved file would lose. Separator, EscapeFormulas and DateOrder differ too but have keys of their
// own, so the first call returns an empty list.
TEST_F(Specification, SettingsAFileCannotHoldAreNamed) {
  TKorvantaToText w(nullptr);
  w.SetSeparator(';');
  w.SetEscapeFormulas(true);
  w.DataFormats()->SetDateOrder(doYMD);
  w.SetAnimatedStatus(false);
  {
    TKorvantaToText fresh(nullptr);
    // Set on both writers so that it is no difference between them and stays out of the list.
    fresh.SetAnimatedStatus(false);  // what the caller sets on every run
    EXPECT_EQ(w.SettingsNotInSpecification(fresh), std::vector<std::string>{});
  }
  w.SetRowsPerFile(50);
  w.SetKeyGenerator("mine");
  w.SetTextQualifying(tqAny);
  TKorvantaToText fresh(nullptr);
  fresh.SetAnimatedStatus(false);
  // The names come back in alphabetical order, not in the order in which the settings were made.
  EXPECT_EQ(w.SettingsNotInSpecification(fresh),
            (std::vector<std::string>{"KeyGenerator", "RowsPerFile", "TextQualifying"}));
}

// A loaded delimited text has placeholder titles such as Field0 and no types from its source.
// RestoreColumnsFromSource fills both in, matching by field name: the source lists the fields in
// another order than the saved columns.
TEST_F(Specification, ColumnsTakeTypesAndTitlesFromTheSourceAgain) {
  TKorvantaToText saved(nullptr);
  AddColumn(saved, "QTY", "Quantity", 6);
  AddColumn(saved, "NOTE", "NOTE", 4, false);
  AddColumn(saved, "NAME", "Name", 12);
  AddColumn(saved, "EXTRA", "Extra", 3);  // no longer in the source
  TKVTColumns source;
  for (auto [field, caption, type] : {std::tuple{"NAME", "Customer", ctString},
                                      std::tuple{"QTY", "Qty", ctInteger},
                                      std::tuple{"NOTE", "Note", ctCurrency}}) {
    TKVTColumn* c = source.Add();
    c->SetFieldName(field);
    c->Title()->SetCaption(caption);
    c->SetDataType(type);
  }

  TKorvantaToText back(nullptr);
  back.ReadSpecificationText(saved.SpecificationText("x"));
  // The starting point has to be a placeholder, or the new title below would prove nothing.
  ASSERT_EQ(back.Columns()->Items(0)->Title()->Caption(), "Field0");
  back.RestoreColumnsFromSource(source);
  const TKVTColumns& c = *back.Columns();
  // The title is the source's "Qty", not the "Quantity" of the saved writer, which the file does
  // not hold.
  EXPECT_EQ(c.Items(0)->Title()->Caption(), "Qty");
  EXPECT_EQ(c.Items(0)->DataType(), ctInteger);
  EXPECT_EQ(c.Items(1)->Title()->Caption(), "NOTE");  // invisible: saved without a title
  // The type is taken over for a hidden column too, even though its title stays.
  EXPECT_EQ(c.Items(1)->DataType(), ctCurrency);
  EXPECT_EQ(c.Items(2)->Title()->Caption(), "Customer");
  // EXTRA is the third visible column, after QTY and NAME, hence number 2. With no field to match
  // it keeps the placeholder.
  EXPECT_EQ(c.Items(3)->Title()->Caption(), "Field2");  // not a field of the source

  // A title the user gave is kept.
  TKorvantaBaseComponent plain(nullptr);
  plain.ReadSpecificationText(saved.SpecificationText("x"));
  // Looks like a placeholder but does not have the number of the first visible column, which would
  // be Field0, and this component maps plain captions. It has to count as a title the user chose.
  plain.Columns()->Items(0)->Title()->SetCaption("Field9");
  plain.RestoreColumnsFromSource(source);
  EXPECT_EQ(plain.Columns()->Items(0)->Title()->Caption(), "Field9");
}

