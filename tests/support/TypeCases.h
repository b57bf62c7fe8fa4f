// A table of cases for datasets over SQL databases: a column declared with a
// type and holding one value gives a field of the expected type, size and
// precision, and the value reads back as expected.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "korvanta/DB.h"

namespace kvt::test {

struct TypeCase {
  const char* type;     // the column's type as declared
  const char* literal;  // the stored value, as an SQL literal (UTF-8)
  TFieldType fieldType;
  int size;
  int precision;
  TVarType varType;
  std::string asString;  // in code page 1252
};

inline void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.type << " = " << c.literal; }

inline std::string CaseName(const ::testing::TestParamInfo<TypeCase>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char* p = info.param.type; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// Checks the field named "v" of the open dataset against the case.
inline void CheckTypeCase(TDataSet& ds, const TypeCase& c) {
  TField* f = ds.FieldByName("v");
  EXPECT_EQ(FieldTypeName(f->DataType()), std::string(FieldTypeName(c.fieldType)));
  EXPECT_EQ(f->Size(), c.size);
  if (c.fieldType == ftBCD) {
    EXPECT_EQ(f->Precision(), c.precision);
  }
  EXPECT_EQ(f->Value().VarType(), c.varType);
  EXPECT_EQ(f->AsString(), c.asString);
  EXPECT_EQ(f->IsNull(), c.varType == varNull);
}

}  // namespace kvt::test
