/*
 * Converts variants to the numbers, Booleans, dates and texts that the targets store, and writes
 * dates and doubles as text. The conversions that can fail refuse null and empty values first,
 * trim and parse texts, and leave other kinds to the variant's own conversion. The ISO writers
 * build on one another, from single digits up to ISOText, with fixed separators.
 */
#include "TargetValues.h"

#include <charconv>
#include <cmath>

#include "korvanta/ExCnst.h"

namespace kvt::targets {

namespace {

bool IsText(const Variant& v) { return v.VarType() == varString || v.VarType() == varBytes; }

bool TextToDouble(std::string_view text, double& value) {
  static const TFormatSettings plain{};
  return TryStrToFloat(text, value) || TryStrToFloat(text, value, plain);
}

// Digits of N, zero-padded to Width: the per-value path of a million-row
// export calls this several times per record.
void AppendDigits(std::string& out, int n, int width) {
  // Digits are collected last first and then written backwards: 7 with width 3 fills buf with 7,
  // 0, 0 and appends "007". N must not be negative, and Width must not exceed the 12 places of
  // buf.
  char buf[12];
  int i = 0;
  for (; n > 0 || i < width; n /= 10) buf[i++] = static_cast<char>('0' + n % 10);
  while (i > 0) out += buf[--i];
}

void AppendMilliseconds(std::string& out, int ms) {
  if (ms == 0) return;
  out += '.';
  AppendDigits(out, ms, 3);
}

}  // namespace

bool ValueToDouble(const Variant& value, double& out) {
  if (value.IsNull() || value.IsEmpty()) return false;
  if (IsText(value)) return TextToDouble(Trim(value.Str()), out);
  out = value.ToDouble();
  return true;
}

bool ValueToInt64(const Variant& value, std::int64_t& out) {
  if (value.IsNull() || value.IsEmpty()) return false;
  if (value.VarType() == varInteger || value.VarType() == varBoolean) {
    out = value.ToInt64();
    return true;
  }
  // Texts are tried as integers first, so that digits beyond a double's 53-bit precision survive;
  // "12.0" falls through to the double below.
  if (IsText(value) && TryStrToInt64(Trim(value.Str()), out)) return true;
  double d;
  // The floor test also rejects NaN; the bound, just under 2^63 (about 9.22e18), rejects infinity
  // and keeps the cast in range.
  if (!ValueToDouble(value, d) || d != std::floor(d) || std::fabs(d) >= 9.2e18) return false;
  out = static_cast<std::int64_t>(d);
  return true;
}

bool ValueToBoolean(const Variant& value, bool& out) {
  if (value.IsNull() || value.IsEmpty()) return false;
  if (!IsText(value)) {
    out = value.ToDouble() != 0;
    return true;
  }
  std::string t = Trim(value.Str());
  for (const std::string& word : {STrue, std::string("Yes"), std::string("On")})
    if (SameText(t, word)) return out = true, true;
  for (const std::string& word : {SFalse, std::string("No"), std::string("Off")})
    if (SameText(t, word)) return out = false, true;
  double d;
  if (TextToDouble(t, d)) return out = d != 0, true;
  return false;
}

bool ValueToDateTime(const Variant& value, TDateTime& out) {
  if (value.IsNull() || value.IsEmpty()) return false;
  if (!IsText(value)) {
    out = value.ToDateTime();
    return true;
  }
  std::string t = Trim(value.Str());
  return TryStrToDateTime(t, out, FormatSettings()) || TryISOToDateTime(t, out);
}

std::string ValueToText(const Variant& value) {
  return IsText(value) ? value.Str() : value.ToString();
}

std::string ISODate(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  std::string out;
  AppendDigits(out, y, 4);
  out += '-';
  AppendDigits(out, m, 2);
  out += '-';
  AppendDigits(out, d, 2);
  return out;
}

std::string ISOTime(TDateTime value) {
  int h, mi, s, ms;
  DecodeTime(value, h, mi, s, ms);
  std::string out;
  AppendDigits(out, h, 2);
  out += ':';
  AppendDigits(out, mi, 2);
  out += ':';
  AppendDigits(out, s, 2);
  AppendMilliseconds(out, ms);
  return out;
}

std::string ISOTimestamp(TDateTime value) { return ISODate(value) + " " + ISOTime(value); }

std::string ISODateTime(TDateTime value) {
  int h, mi, s, ms;
  DecodeTime(value, h, mi, s, ms);
  return h == 0 && mi == 0 && s == 0 && ms == 0 ? ISODate(value) : ISOTimestamp(value);
}

std::string ISOText(TDateTime value) {
  // 0.25 gives "06:00:00"; exactly 0 is left to ISODateTime and gives the date "1899-12-30".
  if (std::floor(value) == 0 && value != 0) return ISOTime(value);
  return ISODateTime(value);
}

std::string ShortestDouble(double value) {
  char buf[32];
  // to_chars ignores the locale and writes no terminating null, so r.ptr marks the end.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

}  // namespace kvt::targets
