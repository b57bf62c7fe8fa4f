// Paradox tables written through pxlib by the test, read back by the dataset.
#include "korvanta/ParadoxDataSet.h"

extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "DataTestSupport.h"
#include "korvanta/DBTables.h"

namespace kvt::test {
namespace {

using ParadoxTest = DataTest;

// pxlib values for one record, freed with the document.
struct Writer {
  // The document is created with the Writer and closed by its destructor, so the Writer must go
  // out of scope before a dataset opens the file.
  pxdoc_t* px = PX_new();
  std::vector<pxval_t*> values;

  ~Writer() {
    for (pxval_t* v : values) {
      // Only values made by Str own a buffer. The value is a union, so for the listed types the
      // same bytes hold a number, and freeing them as a pointer would corrupt the heap. A type
      // newly used with Long or Double has to be added here.
      if (v->type != pxfShort && v->type != pxfLong && v->type != pxfDate &&
          v->type != pxfTime && v->type != pxfLogical && v->type != pxfAutoInc &&
          v->type != pxfTimestamp && v->type != pxfNumber && v->type != pxfCurrency)
        std::free(v->value.str.val);
      std::free(v);
    }
    if (px) {
      PX_close(px);
      PX_delete(px);
    }
  }
  pxval_t* Make(int type) {
    // calloc clears the whole struct, so the value is not flagged as null. It is listed in values
    // at once, and from then on the destructor frees it.
    auto* v = static_cast<pxval_t*>(std::calloc(1, sizeof(pxval_t)));
    v->type = type;
    values.push_back(v);
    return v;
  }
  pxval_t* Long(int type, long l) {
    pxval_t* v = Make(type);
    v->value.lval = l;
    return v;
  }
  pxval_t* Double(int type, double d) {
    pxval_t* v = Make(type);
    v->value.dval = d;
    return v;
  }
  pxval_t* Str(int type, const std::string& s) {
    pxval_t* v = Make(type);
    // The length is passed separately; the extra byte is for the closing zero.
    v->value.str.val = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(v->value.str.val, s.data(), s.size());
    v->value.str.val[s.size()] = '\0';
    v->value.str.len = static_cast<int>(s.size());
    return v;
  }
};

// Days and milliseconds as Paradox counts them: from 1 January 0001.
constexpr long kDay18991230 = 693594;

TEST_F(ParadoxTest, ATableWrittenThroughPxlibReadsBackWhole) {
  const std::string path = PathOf("PARTS.DB");
  const std::string memo = std::string(700, 'm') + " \xE9t\xE9";  // beyond the record: in the .mb
  {
    Writer w;
    // pxlib keeps the field list and frees it, names and all, with the table.
    const std::pair<const char*, int> specs[] = {
        {"Name", pxfAlpha},     {"Qty", pxfShort},      {"Count", pxfLong},   {"Price", pxfNumber},
        {"Paid", pxfCurrency},  {"Ok", pxfLogical},     {"Born", pxfDate},    {"At", pxfTime},
        {"Stamp", pxfTimestamp}, {"Notes", pxfMemoBLOb}};
    const int n = static_cast<int>(std::size(specs));
    auto* fields = static_cast<pxfield_t*>(std::calloc(n, sizeof(pxfield_t)));
    for (int i = 0; i < n; ++i) {
      const int type = specs[i].second;
      fields[i].px_fname = strdup(specs[i].first);
      fields[i].px_ftype = static_cast<char>(type);
      // Lengths in bytes: 20 for the text, which the dataset must report as its size, 2 for a
      // short, 1 for a logical, 11 for the memo, 8 for number, currency and timestamp, and 4 for
      // what is left, namely long, date and time.
      fields[i].px_flen = type == pxfAlpha ? 20 : type == pxfShort ? 2 : type == pxfLogical ? 1
                          : type == pxfMemoBLOb ? 11 : type == pxfNumber || type == pxfCurrency ||
                                                           type == pxfTimestamp ? 8 : 4;
    }
    ASSERT_EQ(PX_create_file(w.px, fields, n, path.c_str(), pxfFileTypNonIndexDB), 0);
    // Must agree with the code page the fixture sets, or the \xE9 bytes would not come back
    // unchanged.
    PX_set_value(w.px, "codepage", 1252);
    // The blob file has to be in place before the first insert, since both inserted records carry
    // a memo.
    ASSERT_EQ(PX_set_blob_file(w.px, PathOf("PARTS.MB").c_str()), 0);
    // Dates are day numbers, here 693594 + 45351 = 738945. Times are milliseconds since midnight:
    // 13:14:15.016 is 47655 seconds and 16 ms, so 47655016. A timestamp joins both, as days times
    // 86400000.
    std::vector<pxval_t*> row1 = {
        w.Str(pxfAlpha, "Caf\xE9 \"Z\""),         w.Long(pxfShort, -32767),
        w.Long(pxfLong, 2147483647),              w.Double(pxfNumber, 0.1),
        w.Double(pxfCurrency, 5000.01),           w.Long(pxfLogical, 1),
        w.Long(pxfDate, kDay18991230 + 45351),    // 29 February 2024
        w.Long(pxfTime, ((13 * 60 + 14) * 60 + 15) * 1000 + 16),
        w.Double(pxfTimestamp, (kDay18991230 + 36526 + 0.25) * 86400000.0),  // 1 Jan 2000 06:00
        w.Str(pxfMemoBLOb, memo)};
    // Zeros and early dates, which must not be taken for Null. Day 1 is 1 January 0001, and
    // 86400000 ms is the same day at midnight as a timestamp.
    std::vector<pxval_t*> row3 = {
        w.Str(pxfAlpha, "x"), w.Long(pxfShort, 0), w.Long(pxfLong, -5), w.Double(pxfNumber, -1e300),
        w.Double(pxfCurrency, 0), w.Long(pxfLogical, 0), w.Long(pxfDate, 1),
        w.Long(pxfTime, 0), w.Double(pxfTimestamp, 86400000.0), w.Str(pxfMemoBLOb, "short")};
    ASSERT_GE(PX_insert_record(w.px, row1.data()), 0);
    ASSERT_GE(PX_insert_record(w.px, row3.data()), 0);
    // An empty record, every field Null: pxlib's own writer stores some Null
    // values as zero, so it is put as the bytes Paradox stores.
    std::vector<char> empty(static_cast<std::size_t>(PX_get_recordsize(w.px)), '\0');
    // Record numbers start at 0 here, so 2 is the place right after the two inserted records.
    ASSERT_GE(PX_put_recordn(w.px, empty.data(), 2), 0);
  }

  TTable t(nullptr);
  // The folder serves as the database and the file name as the table. TTable has to work out the
  // format itself, which the TableKind check confirms.
  t.SetDatabaseName(PathOf(""));
  t.SetTableName("PARTS.DB");
  t.Open();
  ASSERT_EQ(t.TableKind(), tfParadox);
  ASSERT_EQ(t.RecordCount(), 3);
  const TFieldType types[] = {ftString, ftSmallint, ftInteger, ftFloat, ftCurrency,
                              ftBoolean, ftDate, ftTime, ftDateTime, ftMemo};
  // An ASSERT, because the loop below indexes ten fields and ten expected types.
  ASSERT_EQ(t.FieldCount(), 10);
  for (int i = 0; i < 10; ++i)
    EXPECT_STREQ(FieldTypeName(t.Fields(i)->DataType()), FieldTypeName(types[i])) << i;
  EXPECT_EQ(t.FieldByName("Name")->Size(), 20);

  EXPECT_EQ(t.FieldByName("Name")->AsString(), "Caf\xE9 \"Z\"");
  EXPECT_EQ(t.FieldByName("Qty")->AsInteger(), -32767);
  EXPECT_EQ(t.FieldByName("Count")->AsInteger(), 2147483647);
  EXPECT_EQ(t.FieldByName("Price")->AsFloat(), 0.1);
  EXPECT_EQ(t.FieldByName("Paid")->AsFloat(), 5000.01);
  EXPECT_TRUE(t.FieldByName("Ok")->AsBoolean());
  EXPECT_EQ(t.FieldByName("Born")->AsString(), "2024-02-29");
  int h, m, s, ms;
  // The time is taken apart because the fixture's time pattern shows no milliseconds, so AsString
  // could not prove that the 16 survived.
  DecodeTime(t.FieldByName("At")->AsDateTime(), h, m, s, ms);
  EXPECT_EQ(std::vector<int>({h, m, s, ms}), std::vector<int>({13, 14, 15, 16}));
  EXPECT_EQ(t.FieldByName("Stamp")->AsString(), "2000-01-01 06:00:00");
  EXPECT_EQ(t.FieldByName("Notes")->AsString(), memo);

  t.Next();
  EXPECT_EQ(t.FieldByName("Price")->AsFloat(), -1e300);
  EXPECT_FALSE(t.FieldByName("Ok")->AsBoolean());
  EXPECT_FALSE(t.FieldByName("Ok")->IsNull());
  EXPECT_EQ(t.FieldByName("Born")->AsString(), "0001-01-01");
  EXPECT_EQ(t.FieldByName("Notes")->AsString(), "short");

  t.Next();
  const TBookmark third = t.GetBookmark();
  // The logical and the memo must be Null as well, in contrast to the second record, where Ok is a
  // stored False.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(t.Fields(i)->IsNull()) << t.Fields(i)->FieldName();
  t.Next();
  EXPECT_TRUE(t.Eof());

  // Moves away first, so that the bookmark has to bring the cursor back from another record.
  t.First();
  t.GotoBookmark(third);
  EXPECT_TRUE(t.FieldByName("Name")->IsNull());
  t.First();
  EXPECT_EQ(t.FieldByName("Qty")->AsInteger(), -32767);
  EXPECT_FALSE(t.CanModify());
}

TEST_F(ParadoxTest, AFileThatIsNoParadoxTableIsRefusedBeforePxlibSeesIt) {
  // The file exists and has 200 bytes, so the refusal must come from its content and not from a
  // missing or empty file.
  std::ofstream(PathOf("X.DB"), std::ios::binary) << std::string(200, '\x01');
  TParadoxTable t(nullptr);
  t.SetTableName(PathOf("X.DB"));
  try {
    t.Open();
    FAIL() << "opened";
  } catch (const EDatabaseError& e) {
    // Only the telling phrase is looked for, which leaves the rest of the message free to change.
    EXPECT_NE(std::string(e.what()).find("not a Paradox table"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kvt::test
