// The demo database the build makes: read through the dataset layer as the
// exporters will read it.
#include <filesystem>
#include <map>

#include "DataTestSupport.h"
#include "korvanta/SQLiteDataSet.h"

namespace kvt::test {
namespace {

// The build defines KVT_BINARY_DIR, so the path does not depend on the directory the tests are
// started from.
const std::string kSampleDb = std::string(KVT_BINARY_DIR) + "/korvanta-demo.sqlite";

class SampleDbTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing file gives one
    // clear message.
    ASSERT_TRUE(std::filesystem::exists(kSampleDb)) << kSampleDb << " was not built";
  }

  // Reads the names from SQLite's schema table, so a table added to the demo database is covered
  // without a change here. The sorting keeps the order of failures stable.
  std::vector<std::string> TableNames() {
    TSQLiteQuery q(nullptr);
    q.SetDatabaseName(kSampleDb);
    q.SQL()->Add("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    q.Open();
    std::vector<std::string> names;
    for (; !q.Eof(); q.Next()) names.push_back(q.Fields(0)->AsString());
    return names;
  }
};

TEST_F(SampleDbTest, CoversEveryFieldTypeWithNullsInEach) {
  // Counts every value by its field type, and the NULLs once more on their own. A type that never
  // occurs is created with 0 by the lookup below and so fails.
  std::map<TFieldType, int> seen, nulls;
  for (const std::string& name : TableNames()) {
    TSQLiteTable table(nullptr);
    table.SetDatabaseName(kSampleDb);
    table.SetTableName(name);
    table.Open();
    for (; !table.Eof(); table.Next()) {
      for (int i = 0; i < table.FieldCount(); ++i) {
        TField* f = table.Fields(i);
        ++seen[f->DataType()];
        if (f->IsNull()) {
          ++nulls[f->DataType()];
        } else if (!f->IsBlob() || f->DataType() == ftMemo) {
          // Every text is one code page 1252 holds: nothing became '?'.
          EXPECT_EQ(f->AsString().find('?'), std::string::npos)
              << name << "." << f->FieldName() << ": " << f->AsString();
        }
      }
    }
  }
  for (TFieldType t : {ftString, ftSmallint, ftInteger, ftLargeint, ftFloat, ftCurrency, ftBCD,
                       ftBoolean, ftDate, ftTime, ftDateTime, ftMemo, ftBlob, ftGraphic}) {
    EXPECT_GT(seen[t], 0) << FieldTypeName(t);
    EXPECT_GT(nulls[t], 0) << FieldTypeName(t) << " has no NULL";
  }
}

TEST_F(SampleDbTest, OrdersHaveAmountsAroundFiveThousand) {
  TSQLiteTable orders(nullptr);
  orders.SetDatabaseName(kSampleDb);
  orders.SetTableName("orders");
  orders.Open();
  EXPECT_GE(orders.RecordCount(), 20);
  EXPECT_LE(orders.RecordCount(), 40);
  // Fetched once before the loop: the field object stays the same and reads from whichever record
  // is current.
  TField* paid = orders.FieldByName("AmountPaid");
  EXPECT_EQ(paid->DataType(), ftCurrency);
  int above = 0, below = 0, exact = 0;
  for (; !orders.Eof(); orders.Next()) {
    // A NULL reads as 0 through AsFloat and would wrongly count as an amount below 5000.
    if (paid->IsNull()) continue;
    double v = paid->AsFloat();
    (v > 5000 ? above : v < 5000 ? below : exact)++;
  }
  EXPECT_GT(above, 0);
  EXPECT_GT(below, 0);
  EXPECT_GT(exact, 0);
}

TEST_F(SampleDbTest, PicturesAreBitmapsAndPngs) {
  TSQLiteTable industry(nullptr);
  industry.SetDatabaseName(kSampleDb);
  industry.SetTableName("industry");
  industry.Open();
  TField* logo = industry.FieldByName("Logo");
  ASSERT_EQ(logo->DataType(), ftGraphic);
  int bmp = 0, png = 0;
  for (; !industry.Eof(); industry.Next()) {
    if (logo->IsNull()) continue;
    std::string data = logo->AsString();
    if (data.compare(0, 2, "BM") == 0) {
      ++bmp;
      // The file size in the header is the size of the blob.
      std::uint32_t size = static_cast<unsigned char>(data[2]) |
                           static_cast<unsigned char>(data[3]) << 8 |
                           static_cast<unsigned char>(data[4]) << 16 |
                           static_cast<std::uint32_t>(static_cast<unsigned char>(data[5])) << 24;
      // The four bytes from offset 2 are read lowest first, so 36 10 00 00 is 0x1036, or 4150
      // bytes. A blob cut short or padded on its way fails here.
      EXPECT_EQ(size, data.size());
      EXPECT_EQ(data[28], 24);  // bits per pixel
    } else if (data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
      ++png;
      // A PNG ends with its IEND chunk, whose type is followed by a four-byte checksum, so the
      // name starts eight bytes before the end.
      EXPECT_EQ(data.compare(data.size() - 8, 4, "IEND"), 0);
    } else {
      // Not fatal, so the remaining records are still checked.
      ADD_FAILURE() << "neither BMP nor PNG";
    }
  }
  EXPECT_GT(bmp, 0);
  EXPECT_GT(png, 0);
}

}  // namespace
}  // namespace kvt::test
