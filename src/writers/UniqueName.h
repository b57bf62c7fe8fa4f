// Names that must differ from the ones before them (DBF field names, SPSS
// variable names): a taken name gets a number at its end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kvt {

// Name when Taken answers false for it; otherwise the name with a number at
// its end, counting on from a number already there ("NAME" gives "NAME1",
// "NAME1" gives "NAME2"), cut in front of the number so that it stays within
// MaxLength characters, until Taken answers false.
std::string UniqueName(std::string name, std::size_t maxLength,
                       const std::function<bool(const std::string&)>& taken);

}  // namespace kvt
