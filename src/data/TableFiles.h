// Finding table files in a folder, shared by the file-based datasets.
#pragma once

#include <string>

namespace kvt {

// The path of table Name in Folder ("" = the current folder): the exact name,
// else the one name in the folder that differs from it only in case (tables
// from other systems are often named in capitals). With no such file, or two
// candidates, the exact path, which the caller's open then reports as missing.
std::string FindTableFile(const std::string& folder, const std::string& name);

}  // namespace kvt
