// Shared by the markup writers and the automation targets: HTML entity
// encoding and the names of picture files written beside an export.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "korvanta/CodePages.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Pictures.h"

namespace kvt {

namespace {

const char* EntityOf(unsigned char ch, bool cp1252) {
  switch (ch) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: break;
  }
  // These bytes are the named characters only in code page 1252; elsewhere
  // (other code pages, UTF-8 sequences) they are other characters or parts
  // of one and pass unchanged, which the page's declared charset shows right.
  if (!cp1252) return nullptr;
  switch (ch) {
    case 0x99: return "&trade;";
    case 0xA9: return "&copy;";
    case 0xB0: return "&deg;";
    case 0xB1: return "&plusmn;";
    case 0xB6: return "&para;";
    default: return nullptr;
  }
}

}  // namespace

std::string EncodeHTMLEntities(std::string_view s) {
  const bool cp1252 = AnsiCodePage() == 1252;
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    const char* e = EntityOf(static_cast<unsigned char>(c), cp1252);
    if (e) out += e;
    else out += c;
  }
  return out;
}

std::string EncodeXMLEntities(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    auto ch = static_cast<unsigned char>(c);
    switch (ch) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      case '\t': out += "&#9;"; break;
      default: out += ch < 0x20 ? '?' : c;
    }
  }
  return out;
}

std::string GetPictureFileName(const std::string& baseFileName, int number,
                               std::string_view picture) {
  std::string name;
  if (!baseFileName.empty()) {
    name = ExtractFilePath(baseFileName) + "img" + IntToStr(number);
  } else {
    std::error_code ec;
    std::string dir = std::filesystem::temp_directory_path(ec).string();
    if (ec || dir.empty()) dir = "/tmp";
    std::string tmpl = IncludeTrailingPathDelimiter(dir) + "KVTXXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw EFileError("Cannot create a temporary file in " + dir);
    ::close(fd);
    ::unlink(tmpl.c_str());
    name = tmpl;
  }
  TPictureFormat format = IdentifyPicture(picture).Format;
  return name + PictureExtension(format);
}

}  // namespace kvt
