// What the ODBC datasets do without a driver: table names quoted with the
// driver's quote character, and the secrets of connection strings.
#include <gtest/gtest.h>

#include "korvanta/ODBCDataSet.h"

namespace kvt {
namespace {

TEST(ODBCTableName, QuotedWithTheDriversQuote) {
  struct {
    const char* name;
    char quote;
    const char* sql;
  } cases[] = {
      {"orders", '"', "\"orders\""},
      {"sales.orders", '"', "\"sales\".\"orders\""},
      {"db.sales.orders", '"', "\"db\".\"sales\".\"orders\""},
      {"sales.\"q1.orders\"", '"', "\"sales\".\"q1.orders\""},
      {"x; DROP TABLE y", '"', "\"x; DROP TABLE y\""},
      {"sales.`q1.or``ders`", '`', "`sales`.`q1.or``ders`"},
      {"say \"hi\"", '`', "`say \"hi\"`"},
      {"sales.orders", '\0', "sales.orders"},
      {"Caf\xe9_2", '\0', "Caf\xe9_2"},
  };
  for (const auto& c : cases) EXPECT_EQ(ODBCQuoteTableName(c.name, c.quote), c.sql) << c.name;
  for (const char* bad : {"", ".", "a.", "a..b", "a\"b", "\"open", "a.b.c.d", "x\"; DROP TABLE y; --"})
    EXPECT_THROW(ODBCQuoteTableName(bad, '"'), EDatabaseError) << bad;
  // Without quotes only plain names can be given safely.
  for (const char* bad : {"x; DROP TABLE y", "a b", "1abc", "\"q\""})
    EXPECT_THROW(ODBCQuoteTableName(bad, '\0'), EDatabaseError) << bad;
}

TEST(ODBCSecrets, PasswordsOfAConnectionString) {
  EXPECT_EQ(ODBCConnectionSecrets("Driver=x;UID=me;PWD=s3cret;Server=h"), std::vector<std::string>{"s3cret"});
  EXPECT_EQ(ODBCConnectionSecrets("dsn=a; Password = {p;w}}d} ;x=1"),
            (std::vector<std::string>{"{p;w}}d}", "p;w}d"}));
  EXPECT_EQ(ODBCConnectionSecrets("DSN=a;SSLPassword=k1;pwd=k2"), (std::vector<std::string>{"k1", "k2"}));
  EXPECT_TRUE(ODBCConnectionSecrets("Sales").empty());
  EXPECT_EQ(ODBCRedact("bad s3cret and s3cret", {"s3cret"}), "bad *** and ***");
}

}  // namespace
}  // namespace kvt
