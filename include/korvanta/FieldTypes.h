// Data types of dataset fields, numbered as the dataset framework numbers them
// (the numbers reach files and must not change).
#pragma once

#include <cstdint>

namespace kvt {

enum TFieldType : std::uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
  ftTimeStamp = 36,
  ftFMTBcd = 37,
};

// The name of a field type ("ftString"), for messages and tests.
const char* FieldTypeName(TFieldType type);

// Class tests of the field classes: a floating-point field (float and
// currency), a numeric field (integers, floats, currency, BCD), a blob field
// (binary and text blobs), a string field (string, fixed and wide strings).
constexpr bool IsFloatFieldType(TFieldType t) { return t == ftFloat || t == ftCurrency; }
constexpr bool IsNumericFieldType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc ||
         t == ftLargeint || t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd;
}
constexpr bool IsBlobFieldType(TFieldType t) {
  return t == ftBlob || t == ftMemo || t == ftGraphic || t == ftFmtMemo || t == ftParadoxOle ||
         t == ftDBaseOle || t == ftTypedBinary || t == ftOraBlob || t == ftOraClob;
}
constexpr bool IsStringFieldType(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftGuid;
}

}  // namespace kvt
