// Shared fixture of the dataset tests: a temporary folder for real SQLite
// files, fixed format settings and code page 1252.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "korvanta/CodePages.h"
#include "korvanta/SysUtils.h"

namespace kvt::test {

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("kvt-data-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    savedSettings_ = FormatSettings();
    savedCodePage_ = AnsiCodePage();
    TFormatSettings fs;  // the plain defaults, then readable date patterns
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.LongTimeFormat = "hh:nn:ss";
    FormatSettings() = fs;
    SetAnsiCodePage(1252);
  }

  void TearDown() override {
    FormatSettings() = savedSettings_;
    SetAnsiCodePage(savedCodePage_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  // Creates database Name by running Script (UTF-8 SQL) and returns its path.
  std::string MakeDb(const std::string& script, const std::string& name = "test.sqlite") {
    std::string path = PathOf(name);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << script;
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
  }

 private:
  std::filesystem::path dir_;
  TFormatSettings savedSettings_;
  int savedCodePage_ = 1252;
};

}  // namespace kvt::test
