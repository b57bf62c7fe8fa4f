// dBase / FoxPro table writer: table header, descriptors, records and memo
// files, byte for byte.
#include <gtest/gtest.h>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/KVT2DBF.h"
#include "korvanta/KVT2SPSS.h"

using namespace kvt;
using namespace std::string_literals;
using kvt::test::ExportToString;
using kvt::test::TempDir;

namespace {

// A field descriptor as the table holds it.
std::string Descriptor(const std::string& name, char type, int offset, int length, int decimals) {
  // Builds 32 bytes: 11 for the name, filled with zeros, then 1 for the type, 4 for the offset, 1
  // each for length and decimals, and 14 zeros.
  std::string d = name;
  // The name must not be longer than 11 characters, or the unsigned difference wraps round to a
  // huge count.
  d.append(11 - name.size(), '\0');
  d += type;
  // Offsets count from the start of the record, whose byte 0 is the deletion flag, so the first
  // field has offset 1.
  PutLE32(d, static_cast<std::uint32_t>(offset));
  d += static_cast<char>(length);
  d += static_cast<char>(decimals);
  d.append(14, '\0');
  return d;
}

// Cuts as well as fills: a text longer than n loses its end.
std::string Padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

std::string TableHeader(std::uint8_t version, int records, int fields, int recordLength) {
  std::string h;
  h += static_cast<char>(version);
  // The year is stored as years since 1900: 0x7C is 124, for 2024. The date is the one SetUp fixes
  // the clock to.
  h += "\x7C\x03\x05"s;  // 5 March 2024
  PutLE32(h, static_cast<std::uint32_t>(records));
  // Header length: 32 bytes for the header, 32 for each descriptor and 1 for the 0x0D that ends
  // them. Six fields give 32 * 7 + 1 = 225, which is also where the first record starts.
  PutLE16(h, static_cast<std::uint16_t>(32 * (fields + 1) + 1));
  // The record length includes the deletion flag, so callers pass 1 plus the field lengths.
  PutLE16(h, static_cast<std::uint16_t>(recordLength));
  // Twelve bytes are written so far; 17 zeros bring the code page byte to position 29, where the
  // UTF-8 test reads it.
  h.append(17, '\0');
  h += '\x03';  // code page 1252
  h.append(2, '\0');
  return h;
}

// The name of descriptor I in a table.
std::string FieldNameAt(const std::string& table, int i) {
  // Descriptors follow the 32-byte header, 32 bytes apiece, so number i starts at 32 + 32 * i.
  std::string n = table.substr(32 + 32 * static_cast<std::size_t>(i), 11);
  return n.substr(0, n.find('\0'));
}

// Runs the writer into memory, with the table coming back as a string and the memos going to a
// stream of their own. Tests compare bytes, so everything that reaches those bytes from outside,
// code pages and date, is pinned in SetUp.
struct DBFWriter : ::testing::Test {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  TKorvantaToDBF w{nullptr};
  TMemoryStream memo;
  void SetUp() override {
    SetAnsiCodePage(1252);
    SetLegacyCodePage(1252);
    SetOEMCodePage(850);
    // The table header carries the date of the export; without a fixed clock the expected bytes
    // would change daily.
    SetFixedClock(EncodeDate(2024, 3, 5) + EncodeTime(13, 7, 9, 0));
    w.SetFileName("");
    w.SetMemoStream(&memo);
  }
  // The fixed clock holds for the whole process, so it is released for the tests that follow.
  void TearDown() override { SetFixedClock(std::nullopt); }
  // Fields appear in the table in the order of these calls. The width is only a wish: several
  // field types below have a length of their own.
  TKVTColumn* Column(const std::string& field, int width, int precision = 0) {
    TKVTColumn* c = w.Columns()->Add();
    c->SetFieldName(field);
    c->SetWidth(width);
    c->SetPrecision(precision);
    return c;
  }
  // Adds to the options already set and leaves the others as they are.
  void Set(TKVOption option) {
    TKVOptions o = w.Options();
    o.insert(option);
    w.SetOptions(o);
  }
  // Runs the export and answers the message the run ended with ("" when it completed).
  std::string Failure() {
    kvt::test::ExportRun run = kvt::test::RunInMemory(w, &ds);
    if (run.result == erCompleted) return "";
    // A failure without a message must not look like success, which is the empty string.
    return run.message.empty() ? "no message" : run.message;
  }
};

}  // namespace

TEST_F(DBFWriter, DefaultsOfANewWriter) {
  // The fixture's writer has had its file name and memo stream changed in SetUp, so defaults can
  // be read only from a new one.
  TKorvantaToDBF fresh(nullptr);
  EXPECT_EQ(fresh.TableType(), teDBase);
  EXPECT_EQ(fresh.DBFVersion(), dBase3);
  EXPECT_EQ(fresh.DBFMemoType(), dmDBT);
  EXPECT_EQ(fresh.FileName(), ApplicationDir() + "Korvanta.DBF");
  EXPECT_FALSE(fresh.CanMergeData());
  // Both properties are published with their value names.
  SetPropText(&fresh, "DBFVersion", "FoxProMemo");
  SetPropText(&fresh, "DBFMemoType", "dmFPT");
  EXPECT_EQ(fresh.DBFVersion(), FoxProMemo);
  EXPECT_EQ(fresh.DBFMemoType(), dmFPT);
}

TEST_F(DBFWriter, TableOfEveryPlainFieldKindByteForByte) {
  ds.AddFieldDef("NAME", ftString, 8);
  ds.AddFieldDef("QTY", ftInteger);
  ds.AddFieldDef("PAID", ftBoolean);
  ds.AddFieldDef("DAY", ftDate);
  ds.AddFieldDef("PRICE", ftFloat);
  ds.AddFieldDef("AT", ftTime);
  ds.AppendRecord({"Ann", 5, true, Variant::Date(EncodeDate(2024, 1, 31)), 3.5,
                   Variant::Date(EncodeTime(10, 0, 0, 0))});
  // Nulls in date, number and time fields become spaces, and the name too long for its field is
  // cut to 8 characters.
  ds.AppendRecord({"Bartholomew", -42, false, Variant::Null(), Variant::Null(), Variant::Null()});
  Column("NAME", 8);
  Column("QTY", 11);
  // The field types set their own lengths: logical 1, date 8, float 20 and time 11, whatever
  // widths are asked for here.
  Column("PAID", 5);
  Column("DAY", 10);
  Column("PRICE", 10, 2);
  Column("AT", 10);
  // The text of a time depends on the format settings, so the expected value comes from the same
  // function and not from a literal.
  const std::string time = TimeToStr(EncodeTime(10, 0, 0, 0));
  // Each offset is the sum of what goes before it: 1, 1 + 8 = 9, 9 + 11 = 20, then 21, 29 and 49.
  // The last field ends at 60, the record length.
  std::string expected = TableHeader(0x03, 2, 6, 1 + 8 + 11 + 1 + 8 + 20 + 11) +
                         Descriptor("NAME", 'C', 1, 8, 0) + Descriptor("QTY", 'N', 9, 11, 0) +
                         Descriptor("PAID", 'L', 20, 1, 0) + Descriptor("DAY", 'D', 21, 8, 0) +
                         Descriptor("PRICE", 'N', 29, 20, 2) + Descriptor("AT", 'C', 49, 11, 0) +
                         "\x0D" +
                         " Ann               5T20240131                3.50" + Padded(time, 11) +
                         " Bartholo        -42F" + std::string(8 + 20 + 11, ' ');
  EXPECT_EQ(ExportToString(w, ds), expected);
}

TEST_F(DBFWriter, FieldNamesAreCutMadeValidAndUnique) {
  // Every column reads the same field; only the names differ.
  ds.AddFieldDef("X", ftString, 4);
  ds.AppendRecord({"x"});
  // Invalid characters become "_", the name is cut to 10 and a leading digit gets an "F" in front.
  // A name already taken gets a number: in place of its last character when it is full, as in
  // Amount_Du1, or counted up, as NAME9 to NAME10. Letter case does not tell names apart, so
  // amount_due has to move on to 2.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Amount Due", "Amount_Due"},  {"Amount Due", "Amount_Du1"}, {"NAME9", "NAME9"},
      {"NAME9", "NAME10"},           {"CUSTOMERID", "CUSTOMERID"}, {"CUSTOMERID", "CUSTOMERI1"},
      {"amount_due", "amount_du2"},  {"123", "F123"},              {"123", "F124"},
      {"Preis/St\xFC" "ck", "Preis_St_c"}, {"", "F"},
  };
  for (auto& [field, name] : cases) {
    TKVTColumn* c = Column("X", 4);
    // A constant column can bear any name, including ones the data set has no field for.
    c->SetColumnKind(ckConstant);
    c->SetFieldName(field);
  }
  std::string table = ExportToString(w, ds);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(FieldNameAt(table, static_cast<int>(i)), cases[i].second) << cases[i].first;
}

TEST_F(DBFWriter, NumbersAreReshapedToTheirFields) {
  ds.AddFieldDef("N", ftInteger);
  ds.AddFieldDef("S", ftSmallint);
  ds.AddFieldDef("F", ftFloat);
  ds.AddFieldDef("B", ftBCD, 2, 10);
  // The float needs 10 digits, the point and 15 decimals, 26 characters in all, which is more than
  // its field of 20 can hold. -32768 fills its 6 characters exactly.
  ds.AppendRecord({Variant::Null(), -32768, 1e9, 12.5});
  Column("N", 11);
  Column("S", 6);
  Column("F", 10, 15);  // significant digits of a float field: no room for 15 decimals
  Column("B", 12);      // a fixed-point column keeps its field's scale
  // The comma applies to the texts of the cells; the table must still hold a point, as "12.50"
  // below shows.
  w.DataFormats()->SetDecimalSeparator(',');
  // The integer column's text is replaced cell by cell below.
  std::string text = "-2147483648";
  // The text is captured by reference, so the new value assigned before the second run reaches the
  // same handler.
  w.OnGetCellParams = [&](TObject*, TField* f, std::string& t, TFont&, TAlignment&, TColor&,
                          TCellType&) {
    if (f && f->FieldName() == "N") t = text;
  };
  std::string table = ExportToString(w, ds);
  EXPECT_EQ(table.substr(32, 32), Descriptor("N", 'N', 1, 11, 0));
  EXPECT_EQ(table.substr(64, 32), Descriptor("S", 'N', 12, 6, 0));
  // Float and fixed-point fields are as wide as dBase allows. The float
  // field keeps its 15 decimals: 1e9 does not fit them in 20 characters and
  // is written in exponent form rather than with fewer decimals.
  EXPECT_EQ(table.substr(96, 32), Descriptor("F", 'N', 18, 20, 15));
  EXPECT_EQ(table.substr(128, 32), Descriptor("B", 'N', 38, 20, 2));
  // Header, four descriptors and the end byte take 32 * 5 + 1 = 161 bytes; the record starts there
  // with its deletion flag.
  EXPECT_EQ(table.substr(32 * 5 + 1), " -2147483648-32768" + std::string(15, ' ') + "1E+09" +
                                          std::string(15, ' ') + "12.50");

  // One character more than the field holds is an error, not a cut number.
  text = "-21474836480";
  // The value quoted first is the one in the data set, null and therefore empty here; the text the
  // event put in its place is quoted after it.
  EXPECT_EQ(Failure(), "Error of data export.: Record 1, column N, value '': '-21474836480' "
                       "does not fit in the 11 characters of field N");
}

TEST_F(DBFWriter, CommaDecimalTextBecomesAPointNumber) {
  ds.AddFieldDef("PRICE", ftFloat);
  ds.AppendRecord({3.5});
  Column("PRICE", 10, 2);
  w.DataFormats()->SetDecimalSeparator(',');
  std::string seen;
  // This handler only looks. It sees "3,5", so the change to a point and to two decimals comes
  // after the event.
  w.OnGetCellParams = [&](TObject*, TField*, std::string& t, TFont&, TAlignment&, TColor&,
                          TCellType&) { seen = t; };
  std::string table = ExportToString(w, ds);
  EXPECT_EQ(seen, "3,5");
  // One deletion flag and 16 spaces before four characters: the number sits at the right end of
  // its 20.
  EXPECT_EQ(table.substr(32 * 2 + 1), std::string(1 + 16, ' ') + "3.50");
}

TEST_F(DBFWriter, NullNumbersAreBlankFields) {
  ds.AddFieldDef("N", ftInteger);
  ds.AddFieldDef("F", ftFloat);
  ds.AppendRecord({Variant::Null(), Variant::Null()});
  ds.AppendRecord({0, 0.0});
  Column("N", 11);
  Column("F", 10, 2);
  std::string table = ExportToString(w, ds);
  // Readers take a blank number for null; a zero stays "0".
  EXPECT_EQ(table.substr(32 * 3 + 1),
            std::string(1 + 11 + 20, ' ') + " " + std::string(10, ' ') + "0" +
                std::string(16, ' ') + "0.00");
}

// The text of the cell, after the event, decides what goes into the field, and not the value in
// the data set.
TEST_F(DBFWriter, LogicalDateAndCharacterCells) {
  ds.AddFieldDef("OK", ftBoolean);
  ds.AddFieldDef("D", ftDate);
  ds.AddFieldDef("C", ftString, 10);
  ds.AppendRecord({true, Variant::Date(EncodeDate(1999, 12, 31)), "abc"});
  Column("OK", 1);
  Column("D", 10);
  Column("C", 0);   // no width: 10 characters
  Column("C", 300);  // 255 at most
  // Both texts end as blanks: "Yes" leaves the logical field a space and not a T, and the empty
  // text leaves the eight date characters blank although the record has a date.
  std::vector<std::string> texts = {"Yes", ""};
  w.OnGetCellParams = [&](TObject*, TField* f, std::string& t, TFont&, TAlignment&, TColor&,
                          TCellType&) {
    if (f->FieldName() == "OK") t = texts[0];
    if (f->FieldName() == "D") t = texts[1];
  };
  std::string table = ExportToString(w, ds);
  // Offset 10 follows from the deletion flag, one logical and eight date characters.
  EXPECT_EQ(table.substr(32 * 3, 32), Descriptor("C", 'C', 10, 10, 0));
  // The second column on the same field needs a name of its own, so it becomes C1.
  EXPECT_EQ(table.substr(32 * 4, 32), Descriptor("C1", 'C', 20, 255, 0));
  EXPECT_EQ(table.substr(32 * 5 + 1), "          abc       abc" + std::string(252, ' '));

  // A date text that is no date stops the export with the platform's message.
  texts[1] = "31.31.31";
  // The message gives both the field's value and the text that could not be read as a date, so the
  // event's part in it can be seen.
  EXPECT_EQ(Failure(), "Error of data export.: Record 1, column D, value '12/31/1999': "
                       "'31.31.31' is not a valid date and time");
}

TEST_F(DBFWriter, FieldMaskMakesCharacterFieldsButKeepsMemos) {
  ds.AddFieldDef("QTY", ftInteger);
  ds.AddFieldDef("NOTES", ftMemo);
  ds.AppendRecord({7, "memo"});
  Column("QTY", 4);
  Column("NOTES", 6);
  // With the mask on, QTY becomes a character field of the column's width, 4, and its text moves
  // to the left. Without it an integer would be a number field of 11.
  Set(soFieldMask);
  std::string table = ExportToString(w, ds);
  // The writer is still set to dBase3; the memo field alone turns the version byte into 0x83.
  EXPECT_EQ(table[0], '\x83');
  EXPECT_EQ(table.substr(32, 32), Descriptor("QTY", 'C', 1, 4, 0));
  // A memo field is always 10 characters here, the room for a block number, and the width of 6 is
  // ignored.
  EXPECT_EQ(table.substr(64, 32), Descriptor("NOTES", 'M', 5, 10, 0));
  EXPECT_EQ(table.substr(97), " 7            1");
  // Block 0 is the memo file's header, so the first memo starts at byte 512. The text is followed
  // by two 0x1A bytes.
  EXPECT_EQ(memo.Data().substr(512, 7), "memo\x1A\x1A\0"s);
}

TEST_F(DBFWriter, DBaseIIIMemoBlocks) {
  ds.AddFieldDef("ID", ftInteger);
  ds.AddFieldDef("NOTES", ftMemo);
  // Longer than one block of 512, so that a memo is seen to run on into a second one.
  const std::string long600(600, 'm');
  ds.AppendRecord({1, long600});
  // An empty text is not a null: it gets a memo with a block number, while the null below gets a
  // blank reference and no block.
  ds.AppendRecord({2, ""});
  ds.AppendRecord({3, Variant::Null()});
  ds.AppendRecord({4, "x"});
  Column("ID", 2);
  Column("NOTES", 10);
  w.SetDBFVersion(dBase3Memo);
  std::string table = ExportToString(w, ds);
  EXPECT_EQ(table.substr(0, 32), TableHeader(0x83, 4, 2, 1 + 11 + 10));
  // Every memo here takes the blocks for its text and end marks plus one more. The 602 bytes of
  // the first fill two, so it covers 1 to 3; the empty one starts at 4 and covers 4 and 5; "x"
  // starts at 6 and covers 6 and 7.
  EXPECT_EQ(table.substr(32 * 3 + 1),
            "           1         1"
            "           2         4"
            "           3          "
            "           4         6");

  // The memo header fills block 0: 4 + 12 + 1 + 3 + 2 + 490 = 512 bytes, with the version byte at
  // position 16 and the block size after it.
  std::string h;
  PutLE32(h, 8);  // next free block after 3 + 2 + 2 blocks
  h.append(12, '\0');
  h += '\x83';
  h.append(3, '\0');
  PutLE16(h, 512);
  h.append(490, '\0');
  auto tail = [](std::string text) {  // a zero byte, then spaces, to the end of the block
    text += '\0';
    // For a text that with its zero ends exactly on a block boundary this would add a whole block
    // of spaces; no text used here does.
    text.append(512 - text.size() % 512, ' ');
    return text;
  };
  const std::string empty = tail("");
  // The blocks in file order: header, 512 characters, the other 88 with the end marks, an extra
  // block, then two blocks each for the empty text and for "x".
  std::string expected = h + long600.substr(0, 512) + tail(long600.substr(512) + "\x1A\x1A") +
                         empty + tail("\x1A\x1A") + empty + tail("x\x1A\x1A") + empty;
  EXPECT_EQ(memo.Data().size(), 8u * 512);
  EXPECT_EQ(memo.Data(), expected);
}

TEST_F(DBFWriter, DBaseIVMemosCarryTheirLength) {
  ds.AddFieldDef("DATA", ftBlob);
  // The data holds a zero and the bytes that end a dBase III memo. All of them must survive, and
  // the s suffix keeps the zero in the literal.
  ds.AppendRecord({Variant::Bytes("\x00\x1A\x1A\xFF"s)});
  Column("DATA", 10);
  w.SetDBFVersion(dBase4);
  std::string table = ExportToString(w, ds);
  EXPECT_EQ(table[0], '\x8B');
  EXPECT_EQ(memo.Data()[16], '\x8B');
  // Four marker bytes, then the length in little-endian order, which counts its own 8-byte prefix:
  // 4 + 8 = 12. The length tells where the data ends, so 0x1A inside it does no harm.
  EXPECT_EQ(memo.Data().substr(512, 13), "\xFF\xFF\x08\x00\x0C\x00\x00\x00\x00\x1A\x1A\xFF\x00"s);
  EXPECT_EQ(memo.Data().size(), 3u * 512);  // (4 + 8) div 512 + 2 blocks
}

TEST_F(DBFWriter, FoxProMemosAreBigEndianWithTypeAndLength) {
  ds.AddFieldDef("NOTES", ftMemo);
  ds.AddFieldDef("PIC", ftGraphic);
  ds.AppendRecord({"abc", Variant::Bytes("\x89PNG"s)});
  Column("NOTES", 10);
  Column("PIC", 10);
  // Either setting is enough for a FoxPro table: the version with the memo type left at dmDBT, or
  // the memo type with the version left at dBase3. Both must give the same bytes.
  for (auto [version, type] : {std::pair{FoxPro, dmDBT}, {dBase3, dmFPT}}) {
    // The stream keeps its contents between runs, so it is emptied before each.
    memo.Clear();
    w.SetDBFVersion(version);
    w.SetDBFMemoType(type);
    std::string table = ExportToString(w, ds);
    EXPECT_EQ(table[0], '\xF5');
    EXPECT_EQ(table.substr(32 * 3 + 1), "          1         2");
    // Next free block 3, then block size 512, both with the high byte first, unlike the numbers in
    // the table itself.
    EXPECT_EQ(memo.Data().substr(0, 8), "\x00\x00\x00\x03\x00\x00\x02\x00"s);
    // Type 1 marks text, 0 in the next block a picture; the length after it counts the data alone.
    // The literal is split because "a" after \x03 would be read as another hex digit.
    EXPECT_EQ(memo.Data().substr(512, 12), "\x00\x00\x00\x01\x00\x00\x00\x03" "abc\x00"s);
    EXPECT_EQ(memo.Data().substr(1024, 13), "\x00\x00\x00\x00\x00\x00\x00\x04\x89PNG\x00"s);
    // The header and one block for each memo: no extra block is added as it is for the dBase
    // kinds.
    EXPECT_EQ(memo.Data().size(), 3u * 512);
  }
}

TEST_F(DBFWriter, VisualFoxProHasBinaryMemoReferencesAndABacklink) {
  ds.AddFieldDef("NOTES", ftMemo);
  ds.AppendRecord({"abc"});
  ds.AppendRecord({Variant::Null()});
  Column("NOTES", 10);
  w.SetDBFVersion(VFP3);
  std::string table = ExportToString(w, ds);
  EXPECT_EQ(table[0], '\x30');
  // Byte 28 holds flags; the value 2 says that the table has memo fields.
  EXPECT_EQ(table[28], '\x02');
  // A further 263 bytes follow the end byte of the descriptors and count as header, so records
  // start that much later than in the other versions.
  EXPECT_EQ(GetLE16(table.data() + 8), 32 * 2 + 1 + 263);
  EXPECT_EQ(table.substr(32, 32), Descriptor("NOTES", 'M', 1, 4, 0));
  // References are 4-byte little-endian numbers and not digits: block 1 for the first record, 0
  // for the null.
  EXPECT_EQ(table.substr(32 * 2 + 1 + 263), " \x01\x00\x00\x00 \x00\x00\x00\x00"s);
}

TEST_F(DBFWriter, AStreamExportOfMemosNeedsAMemoStream) {
  ds.AddFieldDef("NOTES", ftMemo);
  ds.AppendRecord({"abc"});
  // With neither a file name to derive the memo file from nor a stream, the run must stop with a
  // message and not lose the memos.
  w.SetMemoStream(nullptr);
  EXPECT_EQ(Failure(), "Error of data export.: The table has memo fields: an export into a "
                       "stream needs a memo stream");
}

TEST_F(DBFWriter, MemoFilesBesideTheTable) {
  TempDir dir;
  // Memos go to files in this test, named after the table, so the fixture's stream is taken away.
  w.SetMemoStream(nullptr);
  ds.AddFieldDef("ID", ftInteger);
  ds.AddFieldDef("NOTES", ftMemo);
  ds.AppendRecord({1, Variant::Null()});
  // A stale memo file of an earlier export is replaced.
  WriteFileBytes(dir.File("t.dbt"), "old");
  WriteFileBytes(dir.File("plain.dbt"), "old");

  // Memo fields but no memo: the header-only memo file stays, since readers
  // refuse a memo table without one.
  kvt::test::ExportToFile(w, ds, dir.File("t.dbf"));
  ASSERT_EQ(w.ExportResult(), erCompleted);
  std::string m = ReadFileBytes(dir.File("t.dbt"));
  // One block of 512 bytes, the header alone, with 1 as the next free block.
  EXPECT_EQ(m.size(), 512u);
  EXPECT_EQ(GetLE32(m.data()), 1u);

  // No memo field: no memo file.
  TKorvantaToDBF plain(nullptr);
  TKVTColumn* c = plain.Columns()->Add();
  c->SetFieldName("ID");
  c->SetWidth(11);
  kvt::test::ExportToFile(plain, ds, dir.File("plain.dbf"));
  ASSERT_EQ(plain.ExportResult(), erCompleted);
  EXPECT_TRUE(FileExists(dir.File("plain.dbf")));
  // The old plain.dbt put there above must go, even though this export writes no memo file in its
  // place.
  EXPECT_FALSE(FileExists(dir.File("plain.dbt")));

  // FoxPro names its memo file .fpt.
  w.SetDBFVersion(FoxProMemo);
  EXPECT_EQ(w.MemoFileName(dir.File("t.dbf")), dir.File("t.fpt"));
}

TEST_F(DBFWriter, HeaderFooterTitlesAndLayoutGiveWayToRecords) {
  ds.AddFieldDef("ID", ftInteger);
  ds.AppendRecord({1});
  Column("ID", 3);
  w.Header()->Add("Report");
  w.Footer()->Add("End");
  w.SetAddTitle(true);
  // None of these settings has a place in a table, so the bytes below must be the same as without
  // them.
  w.SetLayout(elTabularForm);
  std::string table = ExportToString(w, ds);
  // Record length 12 is the deletion flag and an integer's 11 characters; the column's width of 3
  // does not narrow it.
  EXPECT_EQ(table, TableHeader(0x03, 1, 1, 12) + Descriptor("ID", 'N', 1, 11, 0) + "\x0D" +
                       "           1");
  // Only the run gives way: the component keeps its own settings.
  EXPECT_EQ(w.Header()->Count(), 1);
  EXPECT_EQ(w.Footer()->Count(), 1);
  EXPECT_TRUE(w.AddTitle());
  EXPECT_EQ(w.Layout(), elTabularForm);
}

TEST_F(DBFWriter, EveryFilePartHasItsOwnMemoFile) {
  TempDir dir;
  w.SetMemoStream(nullptr);
  ds.AddFieldDef("NOTES", ftMemo);
  for (const char* text : {"one", "two", "three"}) ds.AppendRecord({text});
  // Three records at two to a file: t.dbf gets two and t001.dbf the third.
  w.SetRowsPerFile(2);
  kvt::test::ExportToFile(w, ds, dir.File("t.dbf"));
  ASSERT_EQ(w.ExportResult(), erCompleted);
  const std::pair<const char*, int> parts[] = {{"t", 2}, {"t001", 1}};
  for (auto [name, records] : parts) {
    std::string table = ReadFileBytes(dir.File(std::string(name) + ".dbf"));
    std::string memoFile = ReadFileBytes(dir.File(std::string(name) + ".dbt"));
    // Skips the header, one descriptor, the end byte and the deletion flag: 32 * 2 + 2 = 66.
    EXPECT_EQ(GetLE32(table.data() + 4), static_cast<std::uint32_t>(records)) << name;
    // The first memo of every part starts at block 1.
    EXPECT_EQ(table.substr(32 * 2 + 2, 10), "         1") << name;
    // Next free block: 1 for the header and 2 for each short memo, so 5 in the first part and 3 in
    // the second.
    EXPECT_EQ(GetLE32(memoFile.data()), 1u + 2u * records) << name;
  }
}

// A table holds one single-byte code page, named by its language-driver
// byte: under UTF-8 the legacy code page, and what it lacks is counted.
TEST_F(DBFWriter, Utf8TextIsWrittenInTheLegacyCodePage) {
  SetAnsiCodePage(CP_UTF8);
  ds.AddFieldDef("C", ftString, 4);
  ds.AddFieldDef("M", ftMemo);
  // The accented letter is two bytes in UTF-8 but one in the table. The field therefore takes "a",
  // the accented letter, "b" and "c", and only "d" is cut off.
  ds.AppendRecord({"a\xC3\xA9" "bcd", "\xCE\xA9\xD0\x96"});  // memo: Omega, Zhe
  Column("C", 4);
  Column("M", 10);
  std::string table = ExportToString(w, ds);
  EXPECT_EQ(table[29], '\x03');  // 1252
  // Four characters, four bytes; the memo's Greek and Cyrillic become "??".
  EXPECT_EQ(table.substr(32 * 3 + 1, 5), " a\xE9" "bc");
  EXPECT_EQ(memo.Data().substr(512, 4), "??\x1A\x1A");
  EXPECT_EQ(w.ReplacedCharacters(), 2);

  SetLegacyCodePage(1253);
  memo.Clear();
  table = ExportToString(w, ds);
  EXPECT_EQ(table[29], '\xCB');  // 1253
  // Code page 1253 has the Omega, written as D9, but neither the accented letter nor the Zhe: one
  // "?" in the field and one in the memo.
  EXPECT_EQ(table.substr(32 * 3 + 1, 5), " a?bc");
  EXPECT_EQ(memo.Data().substr(512, 4), "\xD9?\x1A\x1A");
  // Two again and not four: the count starts anew with each run.
  EXPECT_EQ(w.ReplacedCharacters(), 2);
}

// Numbers that do not fit their fixed form go in exponent form when that
// fits; decimals are never dropped; a field without decimals takes the text
// as it is given.
TEST_F(DBFWriter, NumbersWiderThanTheirFieldUseExponentFormOrFail) {
  ds.AddFieldDef("R", ftFloat);
  ds.AddFieldDef("N", ftInteger);
  // With 15 decimals 1e15 needs 32 characters and 12345.5 needs 21, one more than the field has,
  // so both go to exponent form. 1e-7 needs only 17 and stays fixed, its places beyond the
  // fifteenth being zeros.
  ds.AppendRecord({1e15, 1});
  ds.AppendRecord({1e-7, 2});
  ds.AppendRecord({12345.5, 3});
  ds.AppendRecord({-1.5e300, 4});
  Column("R", 10, 15);  // a float field's precision
  Column("N", 11);
  w.OnGetCellParams = [](TObject*, TField* f, std::string& t, TFont&, TAlignment&, TColor&,
                         TCellType&) {
    if (f && f->FieldName() == "N" && t == "4") t = "n/a";
  };
  std::string table = ExportToString(w, ds);
  const std::string records = table.substr(32 * 3 + 1);
  // A record is 1 + 20 + 11 = 32 bytes, so record number n starts at 32 * n, with its float field
  // one byte later.
  auto field = [&](int record) { return records.substr(32 * record + 1, 20); };
  EXPECT_EQ(field(0), std::string(15, ' ') + "1E+15");
  EXPECT_EQ(field(1), "   0.000000100000000");
  EXPECT_EQ(field(2), std::string(9, ' ') + "1.23455E+04");
  EXPECT_EQ(field(3), std::string(11, ' ') + "-1.5E+300");
  // "n/a" is no number, but it fits the 11 characters and passes as given, moved to the right.
  // "not a number" has 12 and is refused below.
  EXPECT_EQ(records.substr(32 * 3 + 21, 11), "        n/a");

  // A text that is no number and does not fit is refused, named.
  w.OnGetCellParams = [](TObject*, TField* f, std::string& t, TFont&, TAlignment&, TColor&,
                         TCellType&) {
    if (f && f->FieldName() == "N") t = "not a number";
  };
  EXPECT_EQ(Failure(),
            "Error of data export.: Record 1, column N, value '1': 'not a number' does not fit "
            "in the 11 characters of field N");
}

TEST(OneShapeFormats, TheComponentsLayoutAndLinesComeBackAfterTheRun) {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  ds.AddFieldDef("N", ftInteger);
  ds.AppendRecord({Variant(1)});
  TKorvantaToDBF dbf(nullptr);
  TKorvantaToSPSS sav(nullptr);
  // Both writers run through their common base class with the same settings. Each can write only
  // plain records, so it has to set layout, titles and lines aside for the run and bring them
  // back.
  for (TKorvantaToCellFile* w : {static_cast<TKorvantaToCellFile*>(&dbf),
                                 static_cast<TKorvantaToCellFile*>(&sav)}) {
    SCOPED_TRACE(w->ClassName());
    w->SetLayout(elTabularForm);
    w->SetAddTitle(true);
    w->Header()->Add("top");
    w->Footer()->Add("end");
    // The bytes do not matter here, only the state the writer is left in.
    ExportToString(*w, ds);
    EXPECT_EQ(w->ExportResult(), erCompleted);
    EXPECT_EQ(w->Layout(), elTabularForm);
    EXPECT_TRUE(w->AddTitle());
    EXPECT_EQ(w->Header()->Text(), "top\r\n");
    EXPECT_EQ(w->Footer()->Text(), "end\r\n");
    // Also when the run fails (the file cannot be created).
    kvt::test::ExportToFile(*w, ds, "/nonexistent-folder/out");
    EXPECT_EQ(w->ExportResult(), erError);
    EXPECT_EQ(w->Layout(), elTabularForm);
    EXPECT_EQ(w->Header()->Count(), 1);
  }
}
