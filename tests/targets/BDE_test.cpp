// The table target: Paradox tables read back with pxlib's reader, dBase
// tables byte for byte, ASCII tables by a reader built from the schema file,
// and what the body promises for every table kind (merge, the k-th field,
// the field-not-found error, cancel, the old files after an error).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "ParadoxReader.h"
#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/KVT2BDE.h"
#include "korvanta/Streams.h"

using namespace kvt;
using namespace std::string_literals;
using kvt::test::ReadParadox;
using kvt::test::TempDir;

namespace {

// The component keeps its default table type, so the extension of the file name given to Run picks
// the kind of table. The dataset is declared before bde and so outlives it.
struct TableTarget : ::testing::Test {
  kvt::test::RecordingServices services;
  TempDir dir;
  TMemDataSet ds;
  TKorvantaToBDE bde{nullptr};

  void SetUp() override {
    SetAnsiCodePage(1252);
    // A dBase header carries the date of its last change. With the clock fixed at 5 March 2024 the
    // file can be compared byte for byte on any day.
    SetFixedClock(EncodeDate(2024, 3, 5) + EncodeTime(13, 7, 9, 0));
    bde.SetAnimatedStatus(false);
    bde.SetColumnSource(csDataSet);
    bde.SetDataSet(&ds);
  }
  // The fixed clock is not part of the fixture object and would stay set for the tests that
  // follow.
  void TearDown() override { SetFixedClock(std::nullopt); }
  void Set(TKVOption option, bool on = true) {
    TKVOptions o = bde.Options();
    on ? o.insert(option) : o.erase(option);
    bde.SetOptions(o);
  }
  // Exports into File; the message the run ended with, "" when it completed.
  std::string Run(const std::string& file) {
    if (!ds.Active()) ds.Open();
    // The error text is read from the recorded message box, so the box has to be switched on for
    // each run, whatever options the test has set.
    Set(soShowMessage);
    services.boxes.clear();
    bde.SetFileName(file);
    bde.Execute();
    if (bde.ExportResult() == erCompleted) return "";
    return services.boxes.empty() ? "no message" : services.boxes.back().text;
  }
  void NameAndCount() {
    ds.AddFieldDef("Name", ftString, 10);
    ds.AddFieldDef("Count", ftInteger);
    ds.AppendRecord({"one", 1});
    ds.AppendRecord({"two", 2});
    ds.AppendRecord({"three", 3});
  }
};

// Holds each byte value once, among them zero, CR, LF and 1A, which a blob written or read as text
// would lose or change.
std::string AllBytes() {
  std::string b;
  for (int i = 0; i < 256; ++i) b += static_cast<char>(i);
  return b;
}

// Passes the length along, so zero bytes inside the string are converted too.
std::string Hex(const std::string& s) { return kvt::test::Hex(s.data(), static_cast<int>(s.size())); }

}  // namespace

// ------------------------------------------------------------------- common

TEST(TableTypes, DefaultExtensionAndTheKindAFileNameGets) {
  TKorvantaToBDE bde(nullptr);
  EXPECT_EQ(bde.TableType(), ttDefault);
  EXPECT_EQ(bde.FileName(), ApplicationDir() + "Korvanta.DB");
  const std::pair<TTableType, const char*> exts[] = {
      {ttDefault, ".DB"}, {ttParadox, ".DB"}, {ttDBase, ".DBF"}, {ttASCII, ".TXT"}};
  for (auto [type, ext] : exts) {
    bde.SetTableType(type);
    std::string got;
    bde.GetDefaultExt(got);
    EXPECT_EQ(got, ext);
  }
  // With ttDefault the extension decides, in either letter case, and a name without an extension
  // becomes a Paradox table. An explicit type wins over the extension, as ttASCII does for a.dbf
  // below.
  EXPECT_EQ(ResolveTableType(ttDefault, "/t/a.dbf"), ttDBase);
  EXPECT_EQ(ResolveTableType(ttDefault, "/t/a.TXT"), ttASCII);
  EXPECT_EQ(ResolveTableType(ttDefault, "/t/a.db"), ttParadox);
  EXPECT_EQ(ResolveTableType(ttDefault, "/t/a"), ttParadox);
  EXPECT_EQ(ResolveTableType(ttASCII, "/t/a.dbf"), ttASCII);
  SetPropText(&bde, "TableType", "ttDBase");
  EXPECT_EQ(bde.TableType(), ttDBase);
  TKorvantaToBDE copy(nullptr);
  copy.Assign(bde);
  EXPECT_EQ(copy.TableType(), ttDBase);
}

TEST(TableTypes, CellTypeToFieldType) {
  // A blank cell has no type of its own and falls back to a string field.
  const std::pair<TCellType, TFieldType> cases[] = {
      {ctInteger, ftInteger}, {ctDouble, ftFloat},       {ctDateTime, ftDateTime},
      {ctDate, ftDate},       {ctCurrency, ftCurrency},  {ctTime, ftTime},
      {ctBlank, ftString},    {ctString, ftString}};
  for (auto [cell, field] : cases) EXPECT_EQ(CellTypeToFieldType(cell), field);
}

// ------------------------------------------------------------------- Paradox

TEST_F(TableTarget, ParadoxTableOfEveryTypeReadsBackWithPxlib) {
  ds.AddFieldDef("Small", ftSmallint);
  ds.AddFieldDef("Count", ftInteger);
  ds.AddFieldDef("Big", ftLargeint);
  ds.AddFieldDef("Ratio", ftFloat);
  ds.AddFieldDef("Price", ftCurrency);
  ds.AddFieldDef("Cost", ftBCD, 2, 10);
  ds.AddFieldDef("Ok", ftBoolean);
  ds.AddFieldDef("Day", ftDate);
  ds.AddFieldDef("At", ftTime);
  ds.AddFieldDef("Stamp", ftDateTime);
  ds.AddFieldDef("Name", ftString, 12);
  ds.AddFieldDef("Note", ftMemo);
  ds.AddFieldDef("Data", ftBlob);
  ds.AddFieldDef("Pic", ftGraphic);
  // The note is longer than 4096 bytes, the unit in which the blob file grows, so it cannot fit
  // into one such block.
  const std::string longNote(5000, 'n');
  // The first record goes to the edges: the smallest 16-bit and the largest 32-bit integer, a
  // number beyond 32 bits, a leap day and times with milliseconds. The stamp lies on 1899-12-30,
  // the day a TDateTime counts as zero, so it has a time but no whole days.
  ds.AppendRecord({-32768, 2147483647, std::int64_t{-9000000000123}, 0.1 + 0.2,
                   Variant::Currency(-12.5), 1234.56, true, Variant::Date(EncodeDate(2024, 2, 29)),
                   Variant::Date(EncodeTime(23, 59, 58, 250)),
                   Variant::Date(EncodeDate(1899, 12, 30) + EncodeTime(0, 0, 1, 5)), "Caf\xe9",
                   "short", Variant::Bytes(AllBytes()), Variant::Bytes("BM\x01\x02"s)});
  // Zeros, false and the zero date must come back as values and not as nulls. The empty name is
  // the exception: it reads back as NULL.
  ds.AppendRecord({0, 0, std::int64_t{0}, 0.0, Variant::Currency(0), -0.5, false,
                   Variant::Date(EncodeDate(1, 1, 1)), Variant::Date(0), Variant::Date(0), "",
                   longNote, Variant::Bytes("x"), Variant::Bytes(std::string(9000, '\x7f'))});
  // One null for each of the 14 fields; the count must follow the field list above.
  ds.AppendRecord(std::vector<Variant>(14, Variant::Null()));
  ASSERT_EQ(Run(dir.File("all.db")), "");

  ASSERT_TRUE(FileExists(dir.File("all.mb")));
  const std::string mb = ReadFileBytes(dir.File("all.mb"));
  EXPECT_EQ(mb.size() % 4096, 0u);
  kvt::test::ParadoxTable t = ReadParadox(dir.File("all.db"), dir.File("all.mb"));
  // Some types share a form in the file. Small is stored like Count, and Big is stored like the
  // BCD field Cost but without decimals: 23:17:0 against 23:17:2.
  EXPECT_EQ(t.fields, (std::vector<std::string>{
                          "Small:4:4:0", "Count:4:4:0", "Big:23:17:0", "Ratio:6:8:0",
                          "Price:5:8:0", "Cost:23:17:2", "Ok:9:1:0", "Day:2:4:0", "At:20:4:0",
                          "Stamp:21:8:0", "Name:1:12:0", "Note:12:20:0", "Data:13:10:0",
                          "Pic:16:10:0"}));
  ASSERT_EQ(t.rows.size(), 3u);
  // Blobs are compared without printing them: a failure would flood the log.
  const std::string blobs[2][3] = {{Hex("short"), Hex(AllBytes()), Hex("BM\x01\x02"s)},
                                   {Hex(longNote), Hex("x"), Hex(std::string(9000, '\x7f'))}};
  // Fields 11 to 13 are Note, Data and Pic. The third record is left out because its blobs are
  // null and are checked with the whole row at the end.
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c)
      EXPECT_TRUE(t.rows[r][11 + c] == blobs[r][c]) << "row " << r << " field " << 11 + c;
    // Once the blobs are compared, the row is cut to its first 11 fields, so the lists below hold
    // only short, printable values.
    t.rows[r].resize(11);
  }
  // pxlib writes a BCD number without decimals with its point.
  EXPECT_EQ(t.rows[0], (std::vector<std::string>{
                           "-32768", "2147483647", "-9000000000123.", "0.30000000000000004",
                           "-12.5", "1234.56", "T", "2024-02-29", "23:59:58.250",
                           "1899-12-30 00:00:01.005", "Caf\xe9"}));
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{"0", "0", "0.", "0", "0", "-0.50", "F",
                                                 "0001-01-01", "00:00:00.000",
                                                 "1899-12-30 00:00:00.000", "NULL"}));
  EXPECT_EQ(t.rows[2], std::vector<std::string>(14, "NULL"));
}

TEST_F(TableTarget, ParadoxMergeAppendsAndKeepsTheBlobsAlreadyThere) {
  ds.AddFieldDef("Id", ftInteger);
  ds.AddFieldDef("Note", ftMemo);
  // A block of its own, the record alone, and a block shared with other small blobs.
  ds.AppendRecord({1, std::string(3000, 'a')});
  ds.AppendRecord({2, "tiny"});
  ds.AppendRecord({3, std::string(100, 'b')});
  const std::string file = dir.File("notes.DB");
  ASSERT_EQ(Run(file), "");
  // The blob file follows the letter case of the table's extension: notes.DB gets notes.MB. On a
  // file system that tells cases apart, notes.mb would be another file.
  EXPECT_TRUE(FileExists(dir.File("notes.MB")));
  Set(soMergeData);
  // The same three records go in again, so rows 0 to 2 are the old ones and row i + 3 must equal
  // row i. A merge that moved or overwrote old blobs would break the first half.
  ASSERT_EQ(Run(file), "");
  kvt::test::ParadoxTable t = ReadParadox(file, dir.File("notes.MB"));
  ASSERT_EQ(t.rows.size(), 6u);
  for (int i : {0, 3}) EXPECT_TRUE(t.rows[i][1] == Hex(std::string(3000, 'a'))) << i;
  for (int i : {1, 4}) EXPECT_EQ(t.rows[i][1], Hex("tiny")) << i;
  for (int i : {2, 5}) EXPECT_EQ(t.rows[i][1], Hex(std::string(100, 'b'))) << i;
  EXPECT_EQ(ReadFileBytes(dir.File("notes.MB")).size() % 4096, 0u);
}

// --------------------------------------------------- the body, for each kind

namespace {

// Every file of a folder, hidden ones included, with its bytes.
std::map<std::string, std::string> Folder(const std::string& path) {
  // The map is ordered by name, so two snapshots of a folder can be compared with == whatever
  // order the directory lists its files in.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(path))
    files[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return files;
}

// Memo fields make the Paradox and dBase tables write their side file. An ASCII table refuses memo
// fields but has its schema file in any case, so its note is a plain string.
struct TableKind {
  const char* file;  // the table
  const char* side;  // the file beside it
  TFieldType note;   // a field type that needs the side file where there is one
};
const TableKind kTableKinds[] = {
    {"t.db", "t.mb", ftMemo}, {"t.dbf", "t.fpt", ftMemo}, {"t.txt", "t.sch", ftString}};

}  // namespace

// A failed run leaves the old table byte for byte (replaced or merged into)
// and no temporary file; a new table that fails is not there at all; a
// cancel and a success put the whole new table in place.
TEST_F(TableTarget, FailedRunsLeaveEveryFileOfTheTableAsItWas) {
  for (const TableKind& kind : kTableKinds) {
    SCOPED_TRACE(kind.file);
    // Each kind gets a new folder, because the checks count every file in it and would otherwise
    // see the tables of the kind before.
    TempDir folder;
    TMemDataSet rows;
    rows.AddFieldDef("Id", ftInteger);
    rows.AddFieldDef("Note", kind.note, 20);
    for (int i = 1; i <= 4; ++i) rows.AppendRecord({i, std::string(static_cast<std::size_t>(i), 'n')});
    rows.Open();
    bde.SetDataSet(&rows);
    const std::string file = folder.File(kind.file);
    // Counts records in the way each format allows: line ends for ASCII, the 32-bit count at byte
    // 4 of the header for dBase, and the rows the reader finds for Paradox.
    auto count = [&] {
      const std::string bytes = ReadFileBytes(file);
      if (kind.note == ftString) return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
      if (ExtractFileExt(file) == ".dbf") return static_cast<std::size_t>(GetLE32(bytes.data() + 4));
      return ReadParadox(file, folder.File(kind.side)).rows.size();
    };
    // The exception leaves the progress event in the middle of the export. The record number is
    // captured by value because the handler is called after failAt has returned.
    auto failAt = [&](int record) {
      bde.OnProgress = [record](TObject*, int cur, int, bool&) {
        if (cur == record) throw Exception("stopped");
      };
    };

    // No table exists yet, so a failure must leave an empty folder, without a half-written table
    // or a temporary file.
    failAt(2);
    EXPECT_EQ(Run(file), "Error of data export.: stopped");
    EXPECT_TRUE(Folder(folder.Path()).empty());

    bde.OnProgress = nullptr;
    ASSERT_EQ(Run(file), "");
    // The snapshot holds the table and its side file. Both have to survive the failed runs
    // unchanged, since a new side file beside an old table would not match it.
    const auto before = Folder(folder.Path());
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(before.count(kind.side));
    for (bool merge : {false, true}) {
      SCOPED_TRACE(merge ? "merge" : "replace");
      Set(soMergeData, merge);
      failAt(3);
      EXPECT_EQ(Run(file), "Error of data export.: stopped");
      EXPECT_EQ(Folder(folder.Path()), before);
    }
    // The loop ended with merging switched on. The next run therefore adds its four records to the
    // four already there, which makes eight.
    bde.OnProgress = nullptr;
    ASSERT_EQ(Run(file), "");  // a merge
    EXPECT_EQ(count(), 8u);
    EXPECT_EQ(Folder(folder.Path()).size(), 2u);

    // Merging goes off again so that the cancelled run replaces the eight records. A cancel is not
    // an error: the new table with its two records takes the place of the old one.
    Set(soMergeData, false);
    bde.OnProgress = [](TObject*, int cur, int, bool& abort) { abort = cur == 1; };
    Run(file);
    EXPECT_EQ(bde.ExportResult(), erCanceled);
    EXPECT_EQ(count(), 2u);  // the record during which Abort came is written
    EXPECT_EQ(Folder(folder.Path()).size(), 2u);
    // The component is shared by all the kinds, and the next pass must start without this handler.
    bde.OnProgress = nullptr;
  }
}


TEST_F(TableTarget, MergedTableTakesColumnsByNameElseByPosition) {
  for (const char* ext : {".db", ".dbf", ".txt"}) {
    SCOPED_TRACE(ext);
    TMemDataSet first;
    first.AddFieldDef("Label", ftString, 10);
    first.AddFieldDef("Count", ftInteger);
    first.AppendRecord({"first", 7});
    first.Open();
    const std::string file = dir.File(std::string("merge") + ext);
    bde.SetDataSet(&first);
    // The pass before left merging on, and this run has to make a new table.
    Set(soMergeData, false);
    ASSERT_EQ(Run(file), "");
    // Count finds its field by name; Name, unknown to the table, goes into
    // the first field, the field at its own position.
    TMemDataSet second;
    second.AddFieldDef("Name", ftString, 10);
    second.AddFieldDef("Count", ftInteger);
    second.AppendRecord({"second", 8});
    second.Open();
    bde.SetDataSet(&second);
    Set(soMergeData);
    ASSERT_EQ(Run(file), "");
    // A third column has no field at its position: its own name is not found.
    TMemDataSet third;
    third.AddFieldDef("Name", ftString, 10);
    third.AddFieldDef("Count", ftInteger);
    third.AddFieldDef("Extra", ftInteger);
    third.AppendRecord({"third", 9, 1});
    third.Open();
    // The table has two fields, so Extra matches neither a name nor a position. The error names
    // the file without its folder.
    bde.SetDataSet(&third);
    EXPECT_EQ(Run(file), std::string("Error of data export.: merge") + ext +
                             ": Field 'Extra' not found");
    // The three datasets end with this pass, so the component goes back to the one of the fixture,
    // which lives longer than it does.
    bde.SetDataSet(&ds);
    if (std::string(ext) == ".db") {
      // Exactly two rows also shows that the refused third run added nothing. The value "second"
      // stands in the first field, Label, although its column was called Name.
      EXPECT_EQ(ReadParadox(file).rows,
                (std::vector<std::vector<std::string>>{{"first", "7"}, {"second", "8"}}));
    }
  }
}

TEST_F(TableTarget, MergeWithoutAFileCreatesTheTable) {
  NameAndCount();
  // With no table to merge into, the option must not be an error: the run makes the table as if
  // merging were off.
  Set(soMergeData);
  ASSERT_EQ(Run(dir.File("new.db")), "");
  EXPECT_EQ(ReadParadox(dir.File("new.db")).rows.size(), 3u);
}

TEST_F(TableTarget, ConstantCurrencyColumnMakesACurrencyFieldFilledWithItsText) {
  NameAndCount();
  TKVTColumn* name = bde.Columns()->Add();
  name->SetFieldName("Name");
  TKVTColumn* fee = bde.Columns()->Add();
  fee->SetColumnKind(ckConstant);
  // The text serves as the name of the field and as its value in each record. The field list below
  // shows it as "9.5" with type 5, the type that a currency field of a dataset gets as well.
  fee->SetFieldName("9.5");
  fee->SetDataType(ctCurrency);
  fee->SetWidth(8);
  ASSERT_EQ(Run(dir.File("fee.db")), "");
  kvt::test::ParadoxTable t = ReadParadox(dir.File("fee.db"));
  EXPECT_EQ(t.fields, (std::vector<std::string>{"Name:1:10:0", "9.5:5:8:0"}));
  EXPECT_EQ(t.rows, (std::vector<std::vector<std::string>>{
                        {"one", "9.5"}, {"two", "9.5"}, {"three", "9.5"}}));
}

TEST_F(TableTarget, RequiredFieldsOfANewTableRefuseABlank) {
  NameAndCount();
  ds.FieldDefs()[1].Required = true;
  // The blank comes in the fourth record, after three good ones, so the run has already taken
  // records when it fails.
  ds.AppendRecord({"four", Variant::Null()});
  for (const char* ext : {".db", ".dbf", ".txt"}) {
    EXPECT_EQ(Run(dir.File(std::string("req") + ext)),
              std::string("Error of data export.: req") + ext + ": Field 'Count' must have a value");
  }
  // A new table that fails is not made at all.
  EXPECT_TRUE(Folder(dir.Path()).empty());
}

// -------------------------------------------------------------------- dBase

TEST_F(TableTarget, DBaseTableByteForByte) {
  ds.AddFieldDef("Name", ftString, 6);
  ds.AddFieldDef("Count", ftSmallint);
  ds.AddFieldDef("Price", ftCurrency);
  ds.AddFieldDef("Ok", ftBoolean);
  ds.AddFieldDef("Day", ftDate);
  ds.AddFieldDef("Stamp", ftDateTime);
  // A dBase field name holds ten characters. Both long names would be cut to PaymentMet, so the
  // second gives up its last letter for a digit and becomes PaymentMe1.
  ds.AddFieldDef("PaymentMethod", ftString, 3);
  ds.AddFieldDef("PaymentMeth", ftString, 3);
  ds.AppendRecord({"Ann", -32768, Variant::Currency(12.5), true,
                   Variant::Date(EncodeDate(2024, 1, 31)),
                   Variant::Date(EncodeDate(2024, 1, 31) + EncodeTime(8, 0, 0, 0)), "a", "b"});
  ds.AppendRecord({Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                   Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
  ASSERT_EQ(Run(dir.File("t.dbf")), "");
  // Builds one field descriptor of 32 bytes: the name filled with zeros to 11, the type, the
  // offset in 4 bytes, length and decimals in one byte each, and 14 zeros. The name must not be
  // longer than 11, or the fill count would wrap.
  auto desc = [](const std::string& name, char type, int offset, int length, int decimals) {
    std::string d = name;
    d.append(11 - name.size(), '\0');
    d += type;
    PutLE32(d, static_cast<std::uint32_t>(offset));
    d += static_cast<char>(length);
    d += static_cast<char>(decimals);
    d.append(14, '\0');
    return d;
  };
  std::string expected = "\x03\x7C\x03\x05"s;  // dBase III, 5 March 2024
  PutLE32(expected, 2);
  // The header length is 32 bytes of fixed part, 8 descriptors of 32 bytes and the closing
  // carriage return: 289.
  PutLE16(expected, 32 * 9 + 1);
  // A record is one deletion mark and the field widths: 1 + 6 + 6 + 20 + 1 + 8 + 23 + 3 + 3 = 71.
  PutLE16(expected, 71);
  expected += std::string(17, '\0') + "\x03" + std::string(2, '\0');  // code page 1252
  // Offsets count from the start of the record, where byte 0 is the deletion mark. The first field
  // therefore starts at 1, and each further one at the offset plus the length of the one before: 1
  // + 6 = 7, 7 + 6 = 13.
  expected += desc("Name", 'C', 1, 6, 0) + desc("Count", 'N', 7, 6, 0) +
              desc("Price", 'N', 13, 20, 4) + desc("Ok", 'L', 33, 1, 0) +
              desc("Day", 'D', 34, 8, 0) + desc("Stamp", 'C', 42, 23, 0) +
              desc("PaymentMet", 'C', 65, 3, 0) + desc("PaymentMe1", 'C', 68, 3, 0) + "\r";
  // The leading space is the mark of a record that is not deleted. Texts are filled with spaces on
  // the right, numbers on the left: 13 spaces and "12.5000" make the 20 characters of Price.
  expected += " Ann   -32768" + std::string(13, ' ') + "12.5000" + "T" + "20240131" +
              "2024-01-31 08:00:00    " + "a  b  ";
  // A record of nulls is blank throughout, its logical field too. The expected file ends right
  // after it, without a closing 1A byte.
  expected += std::string(71, ' ');
  EXPECT_EQ(Hex(ReadFileBytes(dir.File("t.dbf"))), Hex(expected));
  // No field is a memo, so no memo file may appear.
  EXPECT_FALSE(FileExists(dir.File("t.fpt")));
}

TEST_F(TableTarget, DBaseMergeRewritesTheCountAndAppendsMemoBlocks) {
  ds.AddFieldDef("Id", ftInteger);
  ds.AddFieldDef("Note", ftMemo);
  ds.AppendRecord({1, "first note"});
  ds.AppendRecord({2, Variant::Null()});
  const std::string file = dir.File("m.dbf");
  ASSERT_EQ(Run(file), "");
  // A FoxPro table with its memo file: 512 bytes of header, then blocks of
  // 64 bytes, one for the note (8 bytes of type and length, then the text).
  std::string memo = ReadFileBytes(dir.File("m.fpt"));
  ASSERT_EQ(memo.size(), 576u);
  // The first four bytes name the next free block and the last two the block size, 64. The header
  // fills blocks 0 to 7, the note takes block 8, and so 9 is free.
  EXPECT_EQ(Hex(memo.substr(0, 8)), "0000000900000040");
  EXPECT_EQ(memo.substr(512, 18), "\0\0\0\x01\0\0\0\x0a" "first note"s);
  EXPECT_EQ(ReadFileBytes(file)[0], '\xF5');

  Set(soMergeData);
  ASSERT_EQ(Run(file), "");
  const std::string table = ReadFileBytes(file);
  EXPECT_EQ(GetLE32(table.data() + 4), 4u);
  const std::size_t header = GetLE16(table.data() + 8), length = GetLE16(table.data() + 10);
  // The size must come out exactly, so the merged records follow directly on the old ones with
  // nothing between or after them.
  EXPECT_EQ(table.size(), header + 4 * length);
  // Each record is the deletion mark, the number in 11 characters and the block of its memo in 10.
  // The old note stays in block 8 and the merged copy goes to block 9; a null memo leaves its
  // reference blank and uses no block.
  EXPECT_EQ(table.substr(header),
            "           1         8"s + "           2          " +  // the first run
                "           1         9" + "           2          ");  // the merge
  memo = ReadFileBytes(dir.File("m.fpt"));
  EXPECT_EQ(memo.size(), 640u);
  // The merge used one more block of 64 bytes, so the next free one is now 10, written with the
  // high byte first.
  EXPECT_EQ(Hex(memo.substr(0, 4)), "0000000A");
  EXPECT_EQ(memo.substr(576, 18), "\0\0\0\x01\0\0\0\x0a" "first note"s);
}

// A number too wide for its decimals keeps as many as fit, and is counted;
// a character the table's code page lacks is counted where it was met.
TEST_F(TableTarget, DBaseLossesAreCountedInTheWarnings) {
  ds.AddFieldDef("Name", ftString, 6);
  ds.AddFieldDef("Ratio", ftFloat);
  ds.AppendRecord({"a", 0.5});
  // Twelve digits and the point leave 7 of the 20 characters for decimals, which gives
  // 123456789012.5000000. The next value spends one more place on its sign but has one digit less,
  // so it ends with 7 decimals as well.
  ds.AppendRecord({"b", 123456789012.5});
  ds.AppendRecord({"c", -12345678901.25});
  const std::string file = dir.File("loss.dbf");
  // The new table is made under code page 866 and keeps it. Its own texts are plain ASCII, so this
  // run can only report the numbers.
  SetAnsiCodePage(866);
  ASSERT_EQ(Run(file), "");
  ASSERT_EQ(bde.Warnings().size(), 1u);
  EXPECT_EQ(bde.Warnings()[0].Kind, wkValuesCut);
  // The two cut values share one warning, which counts both and names the first, record 2.
  EXPECT_EQ(bde.Warnings()[0].Count, 2);
  EXPECT_EQ(bde.Warnings()[0].Text,
            "Values cut to the width of their field: 2 (the first to 20 characters). The first: "
            "column Ratio, record 2.");
  const std::string bytes = ReadFileBytes(file);
  EXPECT_NE(bytes.find("123456789012.5000000"), std::string::npos);

  // Into the table of code page 866, from text of code page 1252.
  SetAnsiCodePage(1252);
  TMemDataSet more;
  more.AddFieldDef("Name", ftString, 6);
  more.AddFieldDef("Ratio", ftFloat);
  more.AppendRecord({"plain", 1.0});
  // Code page 866 has Cyrillic letters but no accented e, so the character cannot be carried over
  // and is written as a question mark.
  more.AppendRecord({"Caf\xe9", 2.0});
  more.Open();
  bde.SetDataSet(&more);
  Set(soMergeData);
  ASSERT_EQ(Run(file), "");
  ASSERT_EQ(bde.Warnings().size(), 1u);
  EXPECT_EQ(bde.Warnings()[0].Kind, wkCharactersReplaced);
  EXPECT_EQ(bde.Warnings()[0].Count, 1);
  EXPECT_EQ(bde.Warnings()[0].Column, "Name");
  // The row is counted within this run: the table already held three records, yet the accented
  // name is reported in row 2. The single warning also shows that those of the first run are gone.
  EXPECT_EQ(bde.Warnings()[0].Row, 2);
  EXPECT_NE(ReadFileBytes(file).find("Caf?"), std::string::npos);
}

// -------------------------------------------------------------------- ASCII

namespace {

// A reader built from the schema layout alone: the fields of the .SCH file
// and every line of the data file cut at their offsets and widths.
struct AsciiField {
  std::string name, type;
  int width, decimals, offset;
};

// Reads the schema without help from the exporter, so a mistake made there is not repeated here.
// Each line has to end with CR LF, because the search for the next line starts two bytes after the
// end found.
std::vector<AsciiField> ReadSchema(const std::string& file) {
  std::vector<AsciiField> fields;
  std::string text = ReadFileBytes(file);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    // The section name, FILETYPE and CHARSET lines describe no field and are passed over.
    if (line.rfind("Field", 0) != 0) continue;
    std::vector<std::string> p;
    std::size_t start = line.find('=') + 1;
    // Cuts the text after the equals sign at its commas; the part after the last comma is added
    // below. "Field2=Count,LongInt,11,00,08" gives Count, LongInt, 11, 00 and 08.
    for (std::size_t c; (c = line.find(',', start)) != std::string::npos; start = c + 1)
      p.push_back(line.substr(start, c - start));
    p.push_back(line.substr(start));
    // std::stoi reads base ten unless told otherwise, so the leading zero in 08 does not make it
    // octal.
    fields.push_back({p[0], p[1], std::stoi(p[2]), std::stoi(p[3]), std::stoi(p[4])});
  }
  return fields;
}

std::vector<std::map<std::string, std::string>> ReadFixed(const std::string& data,
                                                          const std::vector<AsciiField>& fields) {
  std::vector<std::map<std::string, std::string>> rows;
  std::string text = ReadFileBytes(data);
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find("\r\n", pos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    std::map<std::string, std::string> row;
    // A line that ends before the offset of a field makes substr throw, so a short record fails
    // the test and is not read as a blank. Trimming removes the fill on either side, and a null
    // reads as "".
    for (const AsciiField& f : fields)
      row[f.name] = Trim(line.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width)));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST_F(TableTarget, AsciiTableWithItsSchemaFile) {
  ds.AddFieldDef("Name", ftString, 8);
  ds.AddFieldDef("Count", ftInteger);
  ds.AddFieldDef("Ratio", ftFloat);
  ds.AddFieldDef("Cost", ftBCD, 2, 6);
  ds.AddFieldDef("Ok", ftBoolean);
  ds.AddFieldDef("Day", ftDate);
  ds.AddFieldDef("At", ftTime);
  ds.AddFieldDef("Stamp", ftDateTime);
  // "Ann, Jr." fills the 8 characters of its field to the last and contains a comma, which needs
  // no quotes when fields are found by position.
  ds.AppendRecord({"Ann, Jr.", -5, 0.1 + 0.2, 12.5, true, Variant::Date(EncodeDate(2024, 1, 31)),
                   Variant::Date(EncodeTime(8, 30, 0, 0)),
                   Variant::Date(EncodeDate(2024, 1, 31) + EncodeTime(8, 30, 0, 7))});
  ds.AppendRecord(std::vector<Variant>(8, Variant::Null()));
  ASSERT_EQ(Run(dir.File("People.txt")), "");
  // Each offset is the sum of the widths before it: 0, 8, 8 + 11 = 19, 19 + 24 = 43 and so on to
  // 74. The BCD field with 6 digits and 2 decimals takes 8 characters.
  EXPECT_EQ(ReadFileBytes(dir.File("People.sch")),
            "[People]\r\n"
            "FILETYPE=FIXED\r\n"
            "CHARSET=ANSIINTL\r\n"
            "Field1=Name,Char,8,00,00\r\n"
            "Field2=Count,LongInt,11,00,08\r\n"
            "Field3=Ratio,Float,24,00,19\r\n"
            "Field4=Cost,Number,8,02,43\r\n"
            "Field5=Ok,Bool,1,00,51\r\n"
            "Field6=Day,Date,10,00,52\r\n"
            "Field7=At,Time,12,00,62\r\n"
            "Field8=Stamp,TimeStamp,23,00,74\r\n");
  std::vector<AsciiField> schema = ReadSchema(dir.File("People.sch"));
  auto rows = ReadFixed(dir.File("People.txt"), schema);
  ASSERT_EQ(rows.size(), 2u);
  // Milliseconds are written only where there are some: the time 08:30:00 has none, while the
  // stamp ends in .007.
  EXPECT_EQ(rows[0], (std::map<std::string, std::string>{
                         {"Name", "Ann, Jr."}, {"Count", "-5"}, {"Ratio", "0.30000000000000004"},
                         {"Cost", "12.50"}, {"Ok", "T"}, {"Day", "2024-01-31"},
                         {"At", "08:30:00"}, {"Stamp", "2024-01-31 08:30:00.007"}}));
  for (const auto& [name, value] : rows[1]) EXPECT_EQ(value, "") << name;

  // Merging appends lines under the same schema.
  Set(soMergeData);
  ASSERT_EQ(Run(dir.File("People.txt")), "");
  // The schema read before the merge still cuts the lines correctly, two old and two new.
  EXPECT_EQ(ReadFixed(dir.File("People.txt"), schema).size(), 4u);
}

TEST_F(TableTarget, AsciiTablesRefuseWhatAFixedLineCannotHold) {
  ds.AddFieldDef("Name", ftString, 20);
  ds.AppendRecord({"fine"});
  // The first record is fine, so the file must be missing because the whole run was undone and not
  // because nothing had been written yet.
  ds.AppendRecord({"two\r\nlines"});
  EXPECT_EQ(Run(dir.File("lines.txt")),
            "Error of data export.: lines.txt: Field 'Name' cannot take the value "
            "'two\r\nlines': a line break cannot stand in a fixed-width line");
  EXPECT_FALSE(FileExists(dir.File("lines.txt")));

  TMemDataSet memo;
  memo.AddFieldDef("Note", ftMemo);
  // This dataset has no records, so the refusal can come only from the type of the field and not
  // from a value.
  memo.Open();
  bde.SetDataSet(&memo);
  EXPECT_EQ(Run(dir.File("memo.txt")),
            "Error of data export.: memo.txt: field Note is a memo or binary field, which an "
            "ASCII table cannot hold");
}
