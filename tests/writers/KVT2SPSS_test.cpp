// SPSS system file writer: header, dictionary and compressed cases, byte for
// byte.
#include <gtest/gtest.h>

#include <cstring>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/KVT2SPSS.h"

using namespace kvt;
using namespace std::string_literals;
using kvt::test::ExportToString;

namespace {

// Writes 32-bit little-endian integers one after another. Negative values keep their two's
// complement bits, so -1 becomes four 0xFF bytes.
std::string Ints(std::initializer_list<std::int32_t> values) {
  std::string s;
  for (std::int32_t v : values) PutLE32(s, static_cast<std::uint32_t>(v));
  return s;
}

std::string Double(double d) {
  std::string s;
  PutLEDouble(s, d);
  return s;
}

// One byte per code of the compressed data: 1 to 251 stand for the number code - 100, 252 ends the
// file, 253 says that eight literal bytes follow the block, 254 is eight spaces and 255 is
// system-missing. The codes are ints because values above 127 would not fit a brace list of signed
// chars.
std::string Commands(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

// The end code and seven zeros, as codes come in blocks of eight. The s suffix keeps the zeros; as
// a C string the text would end after its first byte.
const std::string kEndBlock = "\xFC\0\0\0\0\0\0\0"s;

// Tests that add no column export every field of the data set. Those that use Column choose the
// columns and widths themselves.
struct SPSSWriter : ::testing::Test {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  TKorvantaToSPSS w{nullptr};
  void SetUp() override {
    SetAnsiCodePage(1252);
    // The file header holds the creation date and time, so a whole file can be compared only when
    // the clock stands still. TearDown lets it run again for the tests that follow.
    SetFixedClock(EncodeDate(2024, 3, 5) + EncodeTime(13, 7, 9, 0));
    w.SetFileName("");
  }
  void TearDown() override { SetFixedClock(std::nullopt); }
  TKVTColumn* Column(const std::string& field, int width) {
    TKVTColumn* c = w.Columns()->Add();
    c->SetFieldName(field);
    c->SetWidth(width);
    return c;
  }
  // The bytes after the dictionary terminator.
  static std::string Data(const std::string& file) {
    // The search starts at 176, the length of the file header, so that header bytes cannot match
    // by chance. The terminator is two integers, hence the skip of 8. Without it the result is
    // empty and the comparison fails.
    std::size_t at = file.find(Ints({999, 0}), 176);
    return at == std::string::npos ? std::string() : file.substr(at + 8);
  }
  // The dictionary between the file header and the machine information.
  static std::string Dictionary(const std::string& file) {
    std::size_t at = file.find(Ints({7, 3, 4, 8}), 176);
    return at == std::string::npos ? std::string() : file.substr(176, at - 176);
  }
};

// A 32-byte record: type 2, width (0 for a number), no label, no missing values, then the print
// and write formats and the name. A format is type << 16 | width << 8 | decimals.
std::string VariableRecord(std::int32_t width, std::int32_t format, const std::string& name) {
  std::string r = Ints({2, width, 0, 0, format, format}) + name;
  // The name may have at most 8 characters; a longer one would make the count wrap around and
  // append throw.
  r.append(8 - name.size(), ' ');
  return r;
}

}  // namespace

TEST_F(SPSSWriter, TwoIntegerColumnsWholeFile) {
  ds.AddFieldDef("A", ftInteger);
  ds.AddFieldDef("B", ftInteger);
  ds.AppendRecord({1, 2});
  ds.AppendRecord({3, 4});
  ds.AppendRecord({5, 6});
  w.SetKeyGenerator("Key");
  std::string product = "@(#) SPSS DATA FILE Korvanta https://korvanta.example Key";
  product.append(60 - product.size(), ' ');
  // Number format 5, eleven wide, no decimals.
  const std::int32_t f11 = 5 << 16 | 11 << 8;
  // The integers after the product text are the layout code 2, 2 segments per case, 1 for
  // compressed, 0 for no weight variable and 3 cases. The double is the bias added to small
  // numbers.
  std::string expected = "$FL2" + product + Ints({2, 2, 1, 0, 3}) + Double(100.0) +
                         "05 MAR 24" + "13:07:09" + std::string(64, ' ') + std::string(3, '\0') +
                         VariableRecord(0, f11, "A") + VariableRecord(0, f11, "B") +
                         Ints({7, 3, 4, 8, 7, 5, 0, 720, 1, 1, 2, 1252}) +
                         Ints({7, 13, 1, 7}) + "A=A\tB=B" + Ints({999, 0}) +
                         Commands({101, 102, 103, 104, 105, 106, 253, 253}) + kEndBlock;
  EXPECT_EQ(ExportToString(w, ds), expected);
}

// A whole number from -99 to 151 fits in one code: -99 becomes 1 and 151 becomes 251. Just
// outside, -100 needs its eight bytes. Only the integer field uses the short codes here; the float
// field writes even 2.0 and 0.0 in full.
TEST_F(SPSSWriter, NumbersInAndOutsideTheCommandRange) {
  ds.AddFieldDef("N", ftInteger);
  ds.AddFieldDef("F", ftFloat);
  ds.AppendRecord({200, 1.5});
  ds.AppendRecord({-100, Variant::Null()});
  ds.AppendRecord({-99, 2.0});
  ds.AppendRecord({151, 0.0});
  ds.AppendRecord({Variant::Null(), 3.0});
  EXPECT_EQ(Data(ExportToString(w, ds)),
            // 200, 1.5, -100, empty (system-missing), -99, 2.0, 151, 0.0
            Commands({253, 253, 253, 255, 1, 253, 251, 253}) + Double(200) + Double(1.5) +
                Double(-100) + Double(2.0) + Double(0.0) +
                // empty integer, 3.0, then the fillers of the last block
                Commands({255, 253, 253, 253, 253, 253, 253, 253}) + Double(3.0) + kEndBlock);
}

TEST_F(SPSSWriter, StringsAreEightCharacterChunksOfTheDeclaredWidth) {
  ds.AddFieldDef("NAME", ftString, 20);
  ds.AddFieldDef("CODE", ftString, 4);
  ds.AppendRecord({"abc", "abcdefgh"});
  ds.AppendRecord({"", Variant::Null()});
  Column("NAME", 20);
  Column("CODE", 0);  // no width: 10
  std::string file = ExportToString(w, ds);
  // A string takes one segment per started group of 8 characters: 20 needs three and 10 needs two.
  // The count is at offset 68, after the 4-byte signature, the 60-byte product text and the layout
  // code.
  EXPECT_EQ(GetLE32(file.data() + 68), 3u + 2u);  // case size: 3 + 2 segments
  const std::int32_t a20 = 1 << 16 | 20 << 8, a10 = 1 << 16 | 10 << 8;
  // Each further segment of a string has its own variable record with width -1 and a blank name,
  // so that dictionary entries and segments stay in step.
  std::string continuation20 = Ints({2, -1, 0, 0, 20 * 256, 20 * 256}) + "        ";
  std::string continuation10 = Ints({2, -1, 0, 0, 10 * 256, 10 * 256}) + "        ";
  EXPECT_EQ(a20, 70656);
  EXPECT_EQ(Dictionary(file), VariableRecord(20, a20, "NAME") + continuation20 + continuation20 +
                                  VariableRecord(10, a10, "CODE") + continuation10);
  // The width comes from the column and not from the field: "abcdefgh" survives whole although
  // CODE is declared with 4 characters. Segments of spaces need only code 254, so an empty string
  // and a null look the same.
  EXPECT_EQ(Data(file), Commands({253, 254, 254, 253, 254, 254, 254, 254}) + "abc     " +
                            "abcdefgh" + Commands({254, 254, 253, 253, 253, 253, 253, 253}) +
                            kEndBlock);
}

TEST_F(SPSSWriter, DatesAndTimesAreSecondsWithValidFormats) {
  ds.AddFieldDef("D", ftDate);
  ds.AddFieldDef("T", ftTime);
  ds.AddFieldDef("DT", ftDateTime);
  ds.AppendRecord({Variant::Date(EncodeDate(2000, 1, 1)), Variant::Date(EncodeTime(10, 0, 0, 0)),
                   Variant::Date(EncodeDate(1899, 12, 30) + EncodeTime(6, 5, 4, 0))});
  std::string file = ExportToString(w, ds);
  EXPECT_EQ(Dictionary(file), VariableRecord(0, 20 << 16 | 11 << 8, "D") +
                                  VariableRecord(0, 21 << 16 | 8 << 8, "T") +
                                  VariableRecord(0, 22 << 16 | 20 << 8, "DT"));
  // Dates count seconds from 14 October 1582. Day 0 of TDateTime, 30 December 1899, is day 115859
  // of that count; 1 January 2000 is 36526 days later, and 152385 x 86400 = 13166064000. A time
  // alone is seconds since midnight, so 10:00 is 36000.
  EXPECT_EQ(Data(file), Commands({253, 253, 253, 253, 253, 253, 253, 253}) +
                            Double(13166064000.0) + Double(36000.0) +
                            Double(115859.0 * 86400 + 6 * 3600 + 5 * 60 + 4) + kEndBlock);

  // A date text that is no date stops the export with the platform's message.
  w.OnGetCellParams = [](TObject*, TField* f, std::string& t, TFont&, TAlignment&, TColor&,
                         TCellType&) {
    if (f && f->FieldName() == "D") t = "soon";
  };
  kvt::test::ExportRun run = kvt::test::RunInMemory(w);
  EXPECT_EQ(run.result, erError);
  // The message gives the record, the column and the value as it was before the event changed it,
  // followed by the conversion error for the new text.
  EXPECT_EQ(run.message,
            "Error of data export.: Record 1, column D, value '1/1/2000': 'soon' is not a valid "
            "date and time");
}

TEST_F(SPSSWriter, VariableNamesAreValidAndUnique) {
  EXPECT_EQ(TKorvantaToSPSS::VariableName("customer_name"), "CUSTOMER");
  EXPECT_EQ(TKorvantaToSPSS::VariableName("2nd"), "V2ND");
  EXPECT_EQ(TKorvantaToSPSS::VariableName("Pay date"), "PAY_DATE");
  // The first eight characters are "SHIP_TO_", and a name may not end in an underscore, so the
  // last one is dropped as well.
  EXPECT_EQ(TKorvantaToSPSS::VariableName("ship_to_x"), "SHIP_TO");
  EXPECT_EQ(TKorvantaToSPSS::VariableName(""), "V");

  ds.AddFieldDef("X", ftString, 1);
  ds.AppendRecord({"x"});
  // A name already taken gets a number, and the base is shortened to stay within eight characters:
  // the second CUSTOMER becomes CUSTOME1. A number at the end counts on, so item9 becomes ITEM10.
  // TO is a reserved word and cannot stand alone.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"customer_name", "CUSTOMER"}, {"Customer_No", "CUSTOME1"}, {"to", "TO1"},
      {"ITEM9", "ITEM9"},            {"item9", "ITEM10"},         {"_x", "V_X"},
  };
  for (auto& [field, name] : cases) {
    TKVTColumn* c = Column(field, 1);
    // The data set has only the field X, so these columns are constants that bring nothing but
    // their names.
    c->SetColumnKind(ckConstant);
  }
  std::string dict = Dictionary(ExportToString(w, ds));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each column is one character wide and has no label, so its record is exactly 32 bytes, with
    // the name after six 4-byte integers.
    std::string name = dict.substr(32 * i + 24, 8);
    EXPECT_EQ(TrimRight(name), cases[i].second) << cases[i].first;
  }
}

TEST_F(SPSSWriter, LongNamesLabelsAndBooleanValueLabels) {
  ds.AddFieldDef("Items Total", ftInteger);
  ds.AddFieldDef("Paid", ftBoolean);
  ds.AddFieldDef("Items-Total", ftInteger);
  ds.AppendRecord({5, true, 1});
  ds.AppendRecord({6, false, 2});
  ds.AppendRecord({7, Variant::Null(), 3});
  Column("Items Total", 5)->Title()->SetCaption("Items total");
  Column("Paid", 5);
  Column("Items-Total", 5);
  w.DataFormats()->SetBooleanTrue("Yes");
  w.DataFormats()->SetBooleanFalse("No");
  const std::string file = ExportToString(w, ds);
  const std::int32_t f11 = 5 << 16 | 11 << 8, f1 = 5 << 16 | 1 << 8;
  // The title as the variable's label (its length, then padded to 4 bytes);
  // a Boolean is a number of one digit.
  EXPECT_EQ(Dictionary(file),
            Ints({2, 0, 1, 0, f11, f11}) + "ITEMS_TO" + Ints({11}) + "Items total " +
                VariableRecord(0, f1, "PAID") + VariableRecord(0, f11, "ITEMS_T1") +
                // 1 and 0 are labelled with the Boolean words, for variable 2
                Ints({3, 2}) + Double(1.0) + "\x03Yes    " + Double(0.0) + "\x02No     " +
                Ints({4, 1, 2}));
  // The long names, unique without regard to letter case.
  const std::string names = "ITEMS_TO=Items_Total\tPAID=Paid\tITEMS_T1=Items_Total1";
  EXPECT_NE(file.find(Ints({7, 13, 1, static_cast<std::int32_t>(names.size())}) + names),
            std::string::npos);
  // 5, 1, 1; 6, 0, 2; 7, missing, 3
  EXPECT_EQ(Data(file), Commands({105, 101, 101, 106, 100, 102, 107, 255}) +
                            Commands({103, 253, 253, 253, 253, 253, 253, 253}) + kEndBlock);
}

TEST_F(SPSSWriter, HeaderFooterTitlesAndLayoutsDoNotReachTheCases) {
  ds.AddFieldDef("N", ftInteger);
  ds.AddFieldDef("S", ftString, 8);
  ds.AppendRecord({1, "one"});
  ds.AppendRecord({2, "two"});
  const std::string plain = ExportToString(w, ds);
  // The number of cases is at offset 80 of the file header; it counts records alone.
  EXPECT_EQ(GetLE32(plain.data() + 80), 2u);

  TKorvantaToSPSS decorated(nullptr);
  decorated.SetFileName("");
  decorated.Header()->Add("Report");
  decorated.Footer()->Add("End");
  decorated.SetAddTitle(true);
  TKVOptions o = decorated.Options();
  o.insert(soBlankRowAfterCaptions);
  decorated.SetOptions(o);
  decorated.SetLayout(elReversedColumnar);
  // The whole file is compared, including the creation time, which is possible because both
  // writers read the fixed clock.
  EXPECT_EQ(ExportToString(decorated, ds), plain);
  EXPECT_EQ(decorated.Header()->Count(), 1);  // the settings themselves stay
}

// With this option the integer column is written as text: a string of width 3, format type 1,
// whose "7" is padded to one full segment. Without it the value would be the single code 107.
TEST_F(SPSSWriter, FieldMaskMakesEveryVariableAString) {
  ds.AddFieldDef("N", ftInteger);
  ds.AppendRecord({7});
  Column("N", 3);
  TKVOptions o = w.Options();
  o.insert(soFieldMask);
  w.SetOptions(o);
  std::string file = ExportToString(w, ds);
  EXPECT_EQ(Dictionary(file), VariableRecord(3, 1 << 16 | 3 << 8, "N"));
  EXPECT_EQ(Data(file), Commands({253, 253, 253, 253, 253, 253, 253, 253}) + "7       " +
                            kEndBlock);
}

TEST_F(SPSSWriter, TheCharacterCodeNamesTheCodePage) {
  ds.AddFieldDef("N", ftInteger);
  ds.AppendRecord({1});
  for (int cp : {1252, 65001}) {
    SetAnsiCodePage(cp);
    std::string file = ExportToString(w, ds);
    std::size_t at = file.find(Ints({7, 3, 4, 8}), 176);
    ASSERT_NE(at, std::string::npos);
    // The code page is the last of the record's eight values: 16 bytes of record header and seven
    // integers before it put it at 44.
    EXPECT_EQ(GetLE32(file.data() + at + 44), static_cast<std::uint32_t>(cp));
  }
}

TEST_F(SPSSWriter, BinaryBlobsAreShownAsAGridShowsThem) {
  ds.AddFieldDef("PIC", ftGraphic);
  ds.AddFieldDef("NOTES", ftMemo);
  ds.AppendRecord({Variant::Bytes("\x81\x00\x90"s), "memo"});
  ds.AppendRecord({Variant::Null(), Variant::Null()});
  std::string file = ExportToString(w, ds);
  // The picture keeps its display width; a memo is as wide as a string can be.
  EXPECT_EQ(GetLE32(file.data() + 68), 2u + 32u);
  std::string data = Data(file);
  EXPECT_EQ(data.substr(0, 32), Commands({253, 253, 253, 254, 254, 254, 254, 254}) +
                                 "(GRAPHIC)       memo    ");
  // The null picture and memo are empty strings.
  EXPECT_EQ(data.substr(32 + 3 * 8, 8), Commands({254, 254, 254, 254, 254, 254, 254, 254}));
}

// A number a case takes from its field is the number its cell text reads
// back as: the same bytes as when a cell event (which may change the text)
// makes every cell go through its text. Values with more digits than the
// text shows, negative zero, extremes, both decimal separators.
TEST_F(SPSSWriter, NumbersFromTheFieldAreWhatTheirTextReadsBackAs) {
  ds.AddFieldDef("I", ftInteger);
  ds.AddFieldDef("F", ftFloat);
  ds.AddFieldDef("C", ftCurrency);
  const double values[] = {0.0,    -0.0,    0.1 + 0.2, 1.0 / 3,   1e300,  -1e-300,
                           5e-324, 1234.5,  -2.675,    1e15 + 1, 123456789012345678.0, 1e21};
  for (double d : values) ds.AppendRecord({static_cast<std::int64_t>(d * 10), d, Variant::Currency(d)});
  ds.AppendRecord({std::int64_t{-99}, std::int64_t{7}, true});
  // Needs more than 32 bits, so a path that went through a 32-bit integer would show.
  ds.AppendRecord({std::int64_t{1} << 40, Variant::Null(), Variant::Null()});
  const char separator = FormatSettings().DecimalSeparator;
  for (char sep : {'.', ','}) {
    FormatSettings().DecimalSeparator = sep;
    // The previous round leaves its handler set; without this reset the second separator would
    // compare the text path with itself.
    w.OnGetCellParams = nullptr;
    const std::string direct = Data(ExportToString(w, ds));
    // The handler changes nothing; that it is set is enough to send the cells through their text.
    w.OnGetCellParams = [](TObject*, TField*, std::string&, TFont&, TAlignment&, TColor&, TCellType&) {};
    const std::string viaText = Data(ExportToString(w, ds));
    EXPECT_EQ(direct, viaText) << sep;
  }
  FormatSettings().DecimalSeparator = separator;
  w.OnGetCellParams = nullptr;
}

// The same for dates, times and date-times, under settings whose patterns
// show every part and under ones that do not (a two-digit year, no
// seconds, fractions of seconds), around midnight, noon and the rounding of
// milliseconds.
TEST_F(SPSSWriter, DatesFromTheFieldAreWhatTheirTextReadsBackAs) {
  ds.AddFieldDef("D", ftDate);
  ds.AddFieldDef("T", ftTime);
  ds.AddFieldDef("DT", ftDateTime);
  const TDateTime values[] = {0.0,
                              0.25,
                              EncodeDate(2000, 1, 1),
                              EncodeDate(2024, 2, 29) + EncodeTime(12, 0, 0, 0),
                              EncodeDate(2024, 2, 29) + EncodeTime(0, 0, 0, 999),
                              EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999) + 0.4 / 86400000,
                              EncodeDate(2031, 7, 15) + EncodeTime(12, 30, 45, 500),
                              EncodeDate(9999, 12, 31) + EncodeTime(13, 1, 2, 3),
                              -1.25,
                              EncodeDate(1752, 9, 14)};
  for (TDateTime d : values) ds.AppendRecord({Variant::Date(d), Variant::Date(d), Variant::Date(d)});
  ds.AppendRecord({Variant::Null(), Variant::Null(), Variant::Null()});
  // The format settings are global, so the whole set is copied here and put back after the last
  // export.
  const TFormatSettings saved = FormatSettings();
  // A slash in a pattern stands for the date separator, so the third entry writes dots. Patterns
  // that drop something are the harder cases: with "M/d/yy" the century is lost in the text, and
  // the direct path has to arrive at the same seconds.
  const std::tuple<const char*, char, const char*> settings[] = {
      {"M/d/yyyy", '/', "h:nn:ss AMPM"}, {"yyyy-mm-dd", '-', "hh:nn:ss"},
      {"dd/mm/yyyy", '.', "h:nn:ss am/pm"}, {"M/d/yy", '/', "h:nn:ss"},
       {"d/m/yyyy", '-', "hh:nn"},       {"yyyy-mm-dd", '-', "hh:nn:ss.zzz"}};
  for (const auto& [date, separator, time] : settings) {
    FormatSettings().ShortDateFormat = date;
    FormatSettings().DateSeparator = separator;
    FormatSettings().LongTimeFormat = time;
    w.OnGetCellParams = nullptr;
    const std::string direct = Data(ExportToString(w, ds));
    w.OnGetCellParams = [](TObject*, TField*, std::string&, TFont&, TAlignment&, TColor&, TCellType&) {};
    const std::string viaText = Data(ExportToString(w, ds));
    EXPECT_EQ(direct, viaText) << date << " " << time;
  }
  // A pattern whose text does not read back stops the export as before.
  FormatSettings().ShortDateFormat = "d.m.yyyy";
  FormatSettings().DateSeparator = '.';
  w.OnGetCellParams = nullptr;
  EXPECT_EQ(kvt::test::RunInMemory(w, &ds).result, erError);
  FormatSettings() = saved;
}
