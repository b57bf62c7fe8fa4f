// A value of one of the platform's variant kinds.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "korvanta/SysUtils.h"

namespace kvt {

enum TVarType : std::uint8_t {
  varEmpty,     // unassigned
  varNull,
  varBoolean,
  varInteger,   // 64-bit integer
  varDouble,
  varCurrency,  // held as a double with four decimals of meaning
  varDate,      // TDateTime
  varString,    // 8-bit text in the process code page
  varBytes,     // binary data
};

class Variant {
 public:
  Variant() = default;
  static Variant Null() {
    Variant v;
    v.type_ = varNull;
    return v;
  }
  Variant(bool b) : type_(varBoolean), value_(static_cast<std::int64_t>(b)) {}
  Variant(int i) : type_(varInteger), value_(static_cast<std::int64_t>(i)) {}
  Variant(std::int64_t i) : type_(varInteger), value_(i) {}
  Variant(double d) : type_(varDouble), value_(d) {}
  Variant(const char* s) : type_(varString), value_(std::string(s)) {}
  Variant(std::string s) : type_(varString), value_(std::move(s)) {}
  static Variant Currency(double d) {
    Variant v(d);
    v.type_ = varCurrency;
    return v;
  }
  static Variant Date(TDateTime d) {
    Variant v(d);
    v.type_ = varDate;
    return v;
  }
  static Variant Bytes(std::string data) {
    Variant v(std::move(data));
    v.type_ = varBytes;
    return v;
  }

  TVarType VarType() const { return type_; }
  bool IsNull() const { return type_ == varNull; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNumeric() const {
    return type_ == varBoolean || type_ == varInteger || type_ == varDouble ||
           type_ == varCurrency || type_ == varDate;
  }

  // Conversions under the process-wide format settings. Null and Empty give
  // 0, False or the empty text; a text converts as StrToFloat / StrToInt64 do
  // and raises EConvertError when it does not parse.
  std::string ToString() const;
  void AppendTo(std::string& out) const;
  double ToDouble() const;
  std::int64_t ToInt64() const;
  bool ToBoolean() const;
  TDateTime ToDateTime() const;
  // The raw bytes of a string or binary value.
  const std::string& Str() const;
  // Makes the value a text (varString) or binary data (varBytes) and hands its
  // storage to fill. A value that held a text keeps its storage, so a value
  // read into record after record allocates only for a longer text.
  std::string& TextStorage(TVarType type = varString) {
    if (!std::holds_alternative<std::string>(value_)) value_.emplace<std::string>();
    type_ = type;
    return std::get<std::string>(value_);
  }
  // Bytes of text storage the value holds (0 for a number).
  std::size_t StorageSize() const {
    const auto* s = std::get_if<std::string>(&value_);
    return s ? s->capacity() : 0;
  }

  friend bool operator==(const Variant& a, const Variant& b) {
    return a.type_ == b.type_ && a.value_ == b.value_;
  }

 private:
  TVarType type_ = varEmpty;
  std::variant<std::monostate, std::int64_t, double, std::string> value_;
};

// True when the value is blank for the cell-type rules: Null, Empty, or equal to
// the text "0" under variant comparison (numbers and dates compare as numbers,
// so 0 and the zero date are blank; texts compare as texts, so "0" is blank and
// "0.00" is not).
bool VarIsBlank(const Variant& value);

}  // namespace kvt
