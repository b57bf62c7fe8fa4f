// The private PostgreSQL cluster of the test fixture pg.cluster
// (tests/support/pg-cluster.sh): its connection string and its parts.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace kvt::test
