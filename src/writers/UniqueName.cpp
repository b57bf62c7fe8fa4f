/*
 * Counts the number at the end of a name up until the callback answers false.
 */
#include "UniqueName.h"

#include <algorithm>

#include "korvanta/SysUtils.h"

namespace kvt {

std::string UniqueName(std::string name, std::size_t maxLength,
                       const std::function<bool(const std::string&)>& taken) {
  while (taken(name)) {
    std::size_t digits = name.size();
    while (digits > 1 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    std::int64_t number = 0;
    if (digits < name.size()) TryStrToInt64(name.substr(digits), number);
    std::string suffix = IntToStr(number + 1);
    // With maxLength 10, a taken "FIELDNAME9" becomes "FIELDNAM10": the longer number pushes out a
    // letter.
    name = name.substr(0, std::min(digits, maxLength - suffix.size())) + suffix;
  }
  return name;
}

}  // namespace kvt
