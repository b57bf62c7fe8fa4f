#include "korvanta/Variant.h"

#include <cmath>

namespace kvt {

namespace {
// Str returns a reference, so kinds without text need a string that outlives the call.
const std::string kEmptyText;
}

void Variant::AppendTo(std::string& out) const {
  switch (type_) {
    case varEmpty:
    case varNull:
      return;
    case varBoolean:
      out += std::get<std::int64_t>(value_) ? "True" : "False";
      return;
    case varInteger:
      AppendInt(out, std::get<std::int64_t>(value_));
      return;
    case varDouble:
    case varCurrency:
      AppendFloat(out, std::get<double>(value_), FormatSettings());
      return;
    case varDate:
      out += DateTimeToStr(std::get<double>(value_));
      return;
    case varString:
    case varBytes:
      out += std::get<std::string>(value_);
      return;
  }
}

std::string Variant::ToString() const {
  if (type_ == varString || type_ == varBytes) return std::get<std::string>(value_);
  std::string out;
  AppendTo(out);
  return out;
}

double Variant::ToDouble() const {
  switch (type_) {
    case varEmpty:
    case varNull:
      return 0.0;
    case varBoolean:
    case varInteger:
      return static_cast<double>(std::get<std::int64_t>(value_));
    case varDouble:
    case varCurrency:
    case varDate:
      return std::get<double>(value_);
    case varString:
    case varBytes:
      return StrToFloat(std::get<std::string>(value_));
  }
  return 0.0;
}

std::int64_t Variant::ToInt64() const {
  switch (type_) {
    case varBoolean:
    case varInteger:
      return std::get<std::int64_t>(value_);
    case varString:
    case varBytes: {
      std::int64_t v;
      // Whole numbers in text skip the double, which is exact only up to 2^53: "9007199254740993"
      // would come back ending in 2.
      if (TryStrToInt64(std::get<std::string>(value_), v)) return v;
      break;
    }
    default:
      break;
  }
  // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
  double d = ToDouble();
  // Banker's rounding, as the platform's variant conversion does.
  double r = std::nearbyint(d);
  return static_cast<std::int64_t>(r);
}

bool Variant::ToBoolean() const {
  switch (type_) {
    case varString:
    case varBytes: {
      const std::string& s = std::get<std::string>(value_);
      if (SameText(s, "True")) return true;
      if (SameText(s, "False")) return false;
      // Other text counts as a number, so "2" is true.
      return StrToFloat(s) != 0.0;
    }
    default:
      return ToDouble() != 0.0;
  }
}

TDateTime Variant::ToDateTime() const {
  if (type_ == varString || type_ == varBytes) {
    const std::string& s = std::get<std::string>(value_);
    TDateTime d;
    if (TryISOToDateTime(s, d)) return d;
    return StrToDateTime(s);
  }
  return ToDouble();
}

const std::string& Variant::Str() const {
  if (type_ == varString || type_ == varBytes) return std::get<std::string>(value_);
  return kEmptyText;
}

bool VarIsBlank(const Variant& value) {
  switch (value.VarType()) {
    case varEmpty:
    case varNull:
      return true;
    case varString:
    case varBytes:
      return value.Str() == "0";
    default:
      // False and a date of 0.0 convert to zero, so they are blank too.
      return value.ToDouble() == 0.0;
  }
}

}  // namespace kvt
