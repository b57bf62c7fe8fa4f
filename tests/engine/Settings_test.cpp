// Settings objects, component defaults and copying, value formatting and the
// message table.
#include <gtest/gtest.h>

#include "korvanta/ExCnst.h"
#include "korvanta/ExportDS.h"
#include "korvanta/KVTUtils.h"

using namespace kvt;

namespace {
// Adds only the inherited constructors, so the tests see the table-component base's own defaults
// and not those of a concrete export class.
class Plain : public TKorvantaBaseComponent {
 public:
  using TKorvantaBaseComponent::TKorvantaBaseComponent;
};
// Derives from the custom base directly: it has ExportIfEmpty but is not a TKorvantaBaseComponent,
// which is the kind of source the Assign test needs.
class Root : public TKVTCustomBaseComponent {
 public:
  using TKVTCustomBaseComponent::TKVTCustomBaseComponent;
};
}  // namespace

TEST(Style, ChangingTheStyleSetsItsColoursAndTheSameStyleKeepsThem) {
  TKorvantaStyle s;
  EXPECT_EQ(s.Style(), esNormal);
  EXPECT_EQ(s.OddColor(), 0);
  s.SetStyle(esBrick);
  EXPECT_EQ(s.OddColor(), 0xCFDFDF);
  EXPECT_EQ(s.EvenColor(), 0xA0BFBF);
  s.SetOddColor(0x123456);
  // Setting the style already in force must not reload its colours, or this would put 0xCFDFDF
  // back over the custom 0x123456.
  s.SetStyle(esBrick);
  EXPECT_EQ(s.OddColor(), 0x123456);
  s.SetStyle(esPriceList);
  // The top bit of this colour is set, so the cast lets it match the literal whether or not the
  // colour type is signed.
  EXPECT_EQ(static_cast<std::uint32_t>(s.OddColor()), 0x80000016u);
  TKorvantaStyle copy;
  copy.Assign(s);
  EXPECT_EQ(copy.Style(), esPriceList);
  EXPECT_EQ(copy.EvenColor(), s.EvenColor());
}

TEST(Component, DefaultsOfATableComponent) {
  Plain c(nullptr);
  // 434 is 256+128+32+16+2: five options are on by default. Bit 0, soFieldMask, is off, which the
  // first checks of the field text test rely on.
  EXPECT_EQ(c.Options().ToMask(), 434);
  EXPECT_FALSE(c.AddTitle());
  EXPECT_EQ(c.Separator(), '\t');
  EXPECT_EQ(c.RecordSeparator(), "\r\n");
  EXPECT_TRUE(c.ExportIfEmpty());
  EXPECT_TRUE(c.AnimatedStatus());
  EXPECT_EQ(c.KeyGenerator(), "Korvanta 4.50");
  EXPECT_EQ(c.ColumnSource(), csDBGrid);
  EXPECT_EQ(c.FileName(), ApplicationDir() + "Korvanta.EXP");
  EXPECT_TRUE(c.SendTo()->EMailOpenBeforeSend());
  EXPECT_EQ(c.DataFormats()->BooleanTrue(), "True");
  c.SetAbout("anything");
  EXPECT_EQ(c.About(), "");
}

TEST(Component, TableTypeChangesTheExtensionOfTheFileName) {
  // The extension is replaced, not appended: list.csv becomes list.LDIF. The clipboard type has no
  // extension, so the old one is just dropped. In /a.b/c the only dot belongs to the folder, so
  // .TXT is added after the c.
  struct Case {
    TTableTypeExport type;
    const char* from;
    const char* to;
  } cases[] = {{teClipboard, "list.csv", "list"}, {teLDIF, "list.csv", "list.LDIF"},
               {teXLS, "/a/b.txt", "/a/b.XLS"},   {teText, "/a.b/c", "/a.b/c.TXT"}};
  for (const auto& k : cases) {
    Plain c(nullptr);
    c.SetFileName(k.from);
    c.SetTableType(k.type);
    EXPECT_EQ(c.FileName(), k.to);
    EXPECT_EQ(c.TableType(), k.type);
  }
  Plain c(nullptr);
  // An empty name stays empty; it must not turn into a bare .XML.
  c.SetFileName("");
  c.SetTableType(teXML);
  EXPECT_EQ(c.FileName(), "");
  // The count is one past the last type. The setter ignores it and keeps teXML.
  c.SetTableType(static_cast<TTableTypeExport>(kTableTypeCount));
  EXPECT_EQ(c.TableType(), teXML);  // never outside the table types
}

TEST(Component, AssignCopiesExportIfEmptyOnlyBetweenTableComponents) {
  Plain a(nullptr), b(nullptr);
  // The values set on the source differ from the defaults where a default could hide a missed
  // copy: ExportIfEmpty starts as true.
  a.SetExportIfEmpty(false);
  a.Header()->Add("h");
  a.SetFileName("/x/y.txt");
  a.Columns()->Add()->SetFieldName("F");
  a.SetLayout(elTabularForm);
  b.Assign(a);
  EXPECT_FALSE(b.ExportIfEmpty());
  EXPECT_EQ(b.Header()->Count(), 1);
  EXPECT_EQ(b.FileName(), "/x/y.txt");
  EXPECT_EQ(b.Columns()->Count(), 1);
  EXPECT_EQ(b.Layout(), elTabularForm);

  Root r(nullptr);
  // False is the opposite of the default, so the true found on the target afterwards proves that
  // this flag was not taken from a source of the other class.
  r.SetExportIfEmpty(false);
  Plain c(nullptr);
  c.Assign(r);
  EXPECT_TRUE(c.ExportIfEmpty());

  TFont f;
  // A font is no kind of component, so Assign has to raise instead of silently copying nothing.
  EXPECT_THROW(c.Assign(f), EConvertError);
}

TEST(Columns, IndexOfFieldIsCaseSensitiveAndAssignCopiesEverything) {
  TKVTColumns cols;
  TKVTColumn* c = cols.Add();
  c->SetFieldName("Name");
  c->SetWidth(12);
  c->Title()->SetCaption("The name");
  c->Font()->SetSize(11);
  EXPECT_EQ(cols.IndexOfField("Name"), 0);
  EXPECT_EQ(cols.IndexOfField("NAME"), -1);
  int changes = 0;
  TKVTColumns copy;
  // Assign fills the whole collection but must notify once. A count above 1 would mean that
  // listeners see half-copied columns.
  copy.OnChanged = [&](TCollection*) { ++changes; };
  copy.Assign(cols);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(copy.Items(0)->Width(), 12);
  EXPECT_EQ(copy.Items(0)->Title()->Caption(), "The name");
  EXPECT_EQ(copy.Items(0)->Font()->Size(), 11);
  // Each column has a font object of its own. A shared pointer would let a change to the copy
  // alter the source.
  EXPECT_NE(copy.Items(0)->Font(), c->Font());
}

TEST(Columns, PublishedInOrder) {
  TKVTColumns cols;
  std::vector<std::string> names;
  for (auto* p : cols.Add()->ClassInfo()->PublishedProps()) names.push_back(p->Name);
  // The whole list is compared, so adding, removing or moving a published property of a column
  // fails here.
  EXPECT_EQ(names, (std::vector<std::string>{"Alignment", "Color", "FieldName", "Font", "Width",
                                             "Precision", "Visible", "Title", "DataType",
                                             "ColumnKind"}));
}

TEST(Component, PublishedPropertiesInOrder) {
  Plain c(nullptr);
  std::vector<std::string> names;
  for (auto* p : c.ClassInfo()->PublishedProps()) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Name", "About", "AnimatedStatus", "DataFormats", "KeyGenerator",
                       "SelectedRecord", "BlankIfZero", "Options", "RightToLeft", "SendTo",
                       "ExportIfEmpty", "OnGetLanguageString", "OnBeforeExecute",
                       "OnAfterExecute", "OnGetFileName", "OnProgress", "Columns", "DBGrid",
                       "DataSet", "DataEngine", "ColumnSource", "SpecificationDir",
                       "OnGetNextSelected", "OnGetSelectedCount", "OnBeforeLoadSpecification",
                       "OnAfterLoadSpecification", "OnBeforeSaveSpecification",
                       "OnAfterSaveSpecification"}));
  // The text replaces the whole set instead of adding to it: the default 434 is gone and only bits
  // 0 and 1 remain, 1+2 = 3.
  SetPropText(&c, "Options", "[soFieldMask,soShowMessage]");
  EXPECT_EQ(c.Options().ToMask(), 3);
  SetPropText(c.DataFormats(), "DateOrder", "doYMD");
  EXPECT_EQ(c.DataFormats()->DateOrder(), doYMD);
}

TEST(Component, AnUnsupportedControlIsRefusedAsGrid) {
  Plain c(nullptr);
  TControl notAGrid(nullptr);
  notAGrid.SetName("Panel1");
  try {
    c.SetDBGrid(&notAGrid);
    // Reached only if the control was accepted; without it a missing exception would pass
    // unnoticed.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Assigned DBGrid (Panel1) is not a supported type");
  }
}

// -------------------------------------------------------------- formatting

TEST(DataFormats, DateAndTimePatterns) {
  // Leading zeros double the day and month letters and also the short year: YY with them, Y
  // without. A four-digit year is YYYY either way. A '\0' separator puts nothing between the
  // parts, as in DDYYYYMM.
  struct Case {
    TKVTDateOrder order;
    char sep;
    bool zeros, four;
    const char* pattern;
  } cases[] = {
      {doMDY, '/', false, true, "M/D/YYYY"}, {doDMY, '.', true, true, "DD.MM.YYYY"},
      {doYMD, '-', true, false, "YY-MM-DD"}, {doYDM, '/', false, false, "Y/D/M"},
      {doDYM, '\0', true, true, "DDYYYYMM"}, {doMYD, '/', true, true, "MM/YYYY/DD"},
  };
  for (const auto& k : cases) {
    TKVTDataFormats f;
    f.SetDateOrder(k.order);
    f.SetDateSeparator(k.sep);
    f.SetLeadingZerosInDate(k.zeros);
    f.SetFourDigitYear(k.four);
    EXPECT_EQ(f.GetDateFormat(), k.pattern);
  }
  TKVTDataFormats f;
  f.SetTimeSeparator(':');
  EXPECT_EQ(f.GetTimeFormat(), "HH:NN:SS");
  // The custom format is upper-cased and takes the place of the whole date pattern. The date-time
  // pattern still appends the time pattern, so the time shows up twice here. NN stands for
  // minutes, as MM is the month.
  f.SetCustomDateTimeFormat("dd/mm/yyyy hh:nn");
  EXPECT_EQ(f.GetDateFormat(), "DD/MM/YYYY HH:NN");
  EXPECT_EQ(f.GetDateTimeFormat(), "DD/MM/YYYY HH:NN HH:NN:SS");
}

TEST(DataFormats, PatternsApplyWithTheSeparatorsInForce) {
  TFormatSettings fs;
  fs.DateSeparator = '.';
  TKVTDataFormats f;
  f.SetDateOrder(doDMY);
  f.SetDateSeparator('.');
  f.SetLeadingZerosInDate(true);
  f.SetFourDigitYear(true);
  EXPECT_EQ(FormatDateTime(f.GetDateFormat(), EncodeDate(2004, 3, 7), fs), "07.03.2004");
  // The am/pm marker must still work once upper-cased: it switches to the 12-hour clock, so 15:04
  // comes out as 03:04 PM.
  f.SetCustomDateTimeFormat("yyyy-mm-dd hh:nn am/pm");
  EXPECT_EQ(FormatDateTime(f.GetDateFormat(), EncodeDate(2004, 3, 7) + EncodeTime(15, 4, 0, 0), fs),
            "2004-03-07 03:04 PM");
}

TEST(CellTypes, ClassifyByFieldTypeAndBlankValue) {
  // With the check on, numeric zeros, the zero date and a null integer are blank. Strings, memos
  // and Booleans stay ctString even when null or False, and the text "0.00" in a float field is
  // not taken for a zero. With the check off, the field type alone decides.
  struct Case {
    TFieldType type;
    Variant value;
    bool check;
    TCellType expected;
  } cases[] = {
      {ftCurrency, Variant(12.5), true, ctCurrency}, {ftString, Variant("0"), true, ctString},
      {ftInteger, Variant(0), true, ctBlank},        {ftInteger, Variant::Null(), true, ctBlank},
      {ftInteger, Variant(7), true, ctInteger},      {ftInteger, Variant(0), false, ctInteger},
      {ftFloat, Variant("0.00"), true, ctDouble},    {ftBCD, Variant(0.0), true, ctBlank},
      {ftDate, Variant::Date(0), true, ctBlank},     {ftTime, Variant::Date(0.5), true, ctTime},
      {ftDateTime, Variant(), false, ctDateTime},    {ftBoolean, Variant(false), true, ctString},
      {ftMemo, Variant::Null(), true, ctString},     {ftAutoInc, Variant(3), true, ctInteger},
  };
  for (const auto& k : cases)
    EXPECT_EQ(ClassifyCellType(k.type, k.value, k.check), k.expected) << FieldTypeName(k.type);
}

TEST(FieldText, MaskBooleanAndBlankIfZero) {
  TMemDataSet ds;
  ds.AddFieldDef("F", ftFloat);
  ds.AddFieldDef("B", ftBoolean);
  ds.AddFieldDef("I", ftInteger);
  ds.AddFieldDef("S", ftString, 10);
  ds.AddFieldDef("D", ftDate);
  ds.AppendRecord({Variant(3.5), Variant(true), Variant(0), Variant::Null(), Variant::Date(0)});
  ds.AppendRecord({Variant(0.0), Variant(false), Variant(7), Variant("x"), Variant::Null()});
  ds.AppendRecord({Variant(1.0), Variant::Null(), Variant(1), Variant("y"), Variant::Null()});
  ds.Open();
  ds.FieldByName("F")->SetDisplayFormat("0.00");
  Plain c(nullptr);
  // Reads the record the dataset is on, so the same call gives other results after each Next().
  auto text = [&](const char* field) {
    std::string t;
    c.GetFieldText(ds.FieldByName(field), t);
    return t;
  };
  EXPECT_EQ(text("F"), "3.5");
  EXPECT_EQ(text("B"), "True");
  TKVOptions o = c.Options();
  // Until this option is set the display format 0.00 is ignored: 3.5 first, 3.50 afterwards.
  o.insert(soFieldMask);
  c.SetOptions(o);
  c.DataFormats()->SetBooleanTrue("Yes");
  EXPECT_EQ(text("F"), "3.50");
  EXPECT_EQ(text("B"), "Yes");
  // Starts non-empty to prove that a null field clears the output instead of leaving it alone.
  std::string none = "stale";
  c.GetFieldText(nullptr, none);
  EXPECT_EQ(none, "");

  c.SetBlankIfZero(true);
  EXPECT_EQ(text("I"), "");
  EXPECT_EQ(c.GetFieldCellType(ds.FieldByName("I"), true), ctBlank);
  EXPECT_EQ(text("S"), "");
  // A null string has empty text, yet its cell type stays ctString, unlike the zero integer above.
  EXPECT_EQ(c.GetFieldCellType(ds.FieldByName("S"), true), ctString);
  EXPECT_EQ(text("D"), "");
  ds.Next();
  EXPECT_EQ(text("I"), "7");
  EXPECT_EQ(c.GetFieldCellType(ds.FieldByName("I"), true), ctInteger);
  // Blanking wins over the field mask, which would otherwise give 0.00 for this zero.
  EXPECT_EQ(text("F"), "");
  EXPECT_EQ(text("D"), "");  // a null date counts as the zero date
  EXPECT_EQ(text("B"), "False");
  // Switched off so that the empty text below can come only from the null, not from blanking.
  c.SetBlankIfZero(false);
  ds.Next();
  EXPECT_EQ(text("B"), "");  // a null Boolean is neither True nor False
}

TEST(Utils, TableTypeExtensionsAndOEM) {
  EXPECT_EQ(GetTableTypeExt(teText), ".TXT");
  EXPECT_EQ(GetTableTypeExt(teLDIF), ".LDIF");
  EXPECT_EQ(GetTableTypeExt(teClipboard), "");
  EXPECT_EQ(GetTableTypeExt(teXLSX), ".XLSX");
  // Numbers without a table type give an empty extension, below the range as well as above it.
  EXPECT_EQ(GetTableTypeExt(20), "");
  EXPECT_EQ(GetTableTypeExt(-1), "");
  EXPECT_EQ(GetTableTypeName(teXLS), "XLS");
  // Captions are looked up by adding the type to the first caption's id, so they must lie in one
  // unbroken run; a new table type needs its text there too.
  for (int t = 0; t < kTableTypeCount; ++t)
    EXPECT_EQ(MessageText(msgFirstTableTypeCaption + t).empty(), false);
}

// ---------------------------------------------------------------- messages

TEST(Messages, IdsWithoutTextAndTheLanguageHook) {
  Plain a(nullptr), b(nullptr);
  EXPECT_EQ(a.GetLanguageString(49), "");
  EXPECT_EQ(a.GetLanguageString(126), "export data only");
  EXPECT_EQ(a.GetLanguageString(500), "");
  // The hook belongs to one component and can supply text even for an id that has none, such as
  // 49. The second component keeps the table's text for 16.
  a.OnGetLanguageString = [](TObject*, int id, std::string& text) {
    if (id == 49) text = "x";
    if (id == 16) text = "Abgebrochen";
  };
  EXPECT_EQ(a.GetLanguageString(49), "x");
  EXPECT_EQ(a.GetLanguageString(16), "Abgebrochen");
  EXPECT_EQ(b.GetLanguageString(16), "Data export was canceled by user.");
  // MessageText gives a reference into the table the components share, so the assignment changes
  // it for the whole process. The old text must be put back, or later tests would read Cancelled.
  std::string saved = MessageText(16);
  MessageText(16) = "Cancelled";
  EXPECT_EQ(b.GetLanguageString(16), "Cancelled");
  MessageText(16) = saved;
}
