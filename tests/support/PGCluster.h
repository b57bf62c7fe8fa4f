// The private PostgreSQL cluster of the test fixture pg.cluster
// (tests/support/pg-cluster.sh): its connection string and its parts, and a
// test fixture with a schema of its own on it.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "korvanta/CodePages.h"
#include "korvanta/SysUtils.h"

namespace kvt::test {

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// $KVT_PG_STATE, or the folder the build names.
inline std::string PGStateDir() {
  const char* env = std::getenv("KVT_PG_STATE");
  return env && *env ? env : KVT_PG_STATE;
}

// The libpq connection string of the test role; its password is the secret
// that must never reach a message.
inline const std::string& PGConnInfo() {
  static const std::string conninfo = [] {
    std::string s = ReadFileText(PGStateDir() + "/conninfo");
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }();
  return conninfo;
}

// The value of Key in the connection string ("port" -> "5432").
inline std::string PGConnPart(const std::string& key) {
  std::istringstream in(PGConnInfo());
  std::string word;
  while (in >> word)
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  return {};
}

// A test on the cluster: the test's own libpq connection and a schema of
// its own, dropped at the end; fixed format settings and code page 1252.
class PGSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(PGConnInfo().empty())
        << "no cluster: run the tests through ctest, or start one with "
           "tests/support/pg-cluster.sh start " << PGStateDir();
    conn_ = PQconnectdb(PGConnInfo().c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    Exec("SET client_min_messages TO warning");
    static std::atomic<int> counter{0};
    schema_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    Exec("CREATE SCHEMA " + schema_);
    savedSettings_ = FormatSettings();
    savedCodePage_ = AnsiCodePage();
    TFormatSettings fs;
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.LongTimeFormat = "hh:nn:ss";
    FormatSettings() = fs;
    SetAnsiCodePage(1252);
  }

  void TearDown() override {
    FormatSettings() = savedSettings_;
    SetAnsiCodePage(savedCodePage_);
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) Exec("DROP SCHEMA " + schema_ + " CASCADE");
    PQfinish(conn_);
  }

  // Runs SQL (UTF-8) on the test's own connection.
  void Exec(const std::string& sql) {
    PGresult* res = PQexec(conn_, sql.c_str());
    ExecStatusType st = PQresultStatus(res);
    EXPECT_TRUE(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
        << PQresultErrorMessage(res) << "\n" << sql;
    PQclear(res);
  }

  // A name in the test's schema.
  std::string T(const std::string& name) const { return schema_ + "." + name; }

  PGconn* conn_ = nullptr;
  std::string schema_;

 private:
  TFormatSettings savedSettings_;
  int savedCodePage_ = 1252;
};

}  // namespace kvt::test
