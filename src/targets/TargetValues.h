// Value conversions the database targets share: a field of a table takes a
// value of any kind (a text, a number, a date, bytes) and converts it to its
// own type the way a database engine does, under the process's format
// settings (the export's separators while a run lasts).
#pragma once

#include <cstdint>
#include <string>

#include "korvanta/Variant.h"

namespace kvt::targets {

// False when the value does not convert. Texts are parsed with the process's
// decimal separator, then with "."; Booleans accept the message table's
// True/False words, Yes/No, On/Off and numbers; dates accept the process's
// date-time form and ISO 8601.
bool ValueToDouble(const Variant& value, double& out);
// Only whole numbers convert (a text such as "12" or "12.0").
bool ValueToInt64(const Variant& value, std::int64_t& out);
bool ValueToBoolean(const Variant& value, bool& out);
bool ValueToDateTime(const Variant& value, TDateTime& out);
// The text or bytes of a value: texts and bytes as they are, anything else
// as its variant text.
std::string ValueToText(const Variant& value);

// "YYYY-MM-DD", "HH:MM:SS" and "YYYY-MM-DD HH:MM:SS", each with ".mmm" when
// the value has milliseconds; ISODateTime leaves out a midnight time.
std::string ISODate(TDateTime value);
std::string ISOTime(TDateTime value);
std::string ISOTimestamp(TDateTime value);
std::string ISODateTime(TDateTime value);
// The text a date-time gets in a text field: the date alone at midnight,
// the time alone on day 0 (30 December 1899, the day of a time value), else
// both.
std::string ISOText(TDateTime value);
// A double in the fewest digits that read back as the same double.
std::string ShortestDouble(double value);

}  // namespace kvt::targets
