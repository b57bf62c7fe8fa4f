/*
 * Carries text, file names, property lists and exceptions across the border to the office. Text
 * goes through UTF-8 in both directions, since the office's strings are UTF-16 and the engine's
 * follow the ANSI code page. Nothing here keeps state, so calls need no order, but
 * RaiseOfficeError must run inside an exception handler. FileURL and ReadWholeFile report failure
 * as OfficeError, while PropSet lets the office's own exception through for Try to translate.
 */
#include "UnoSupport.h"

#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <osl/file.hxx>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "korvanta/CodePages.h"
#include "korvanta/Pictures.h"

namespace kvt::office::uno {

rtl::OUString ToOU(const std::string& ansi) {
  std::string utf8 = AnsiCodePage() == CP_UTF8 ? ansi : AnsiToUtf8(ansi);
  return rtl::OUString(utf8.data(), static_cast<sal_Int32>(utf8.size()), RTL_TEXTENCODING_UTF8);
}

std::string FromOU(const rtl::OUString& s) {
  rtl::OString utf8 = rtl::OUStringToOString(s, RTL_TEXTENCODING_UTF8);
  std::string text(utf8.getStr(), static_cast<std::size_t>(utf8.getLength()));
  return AnsiCodePage() == CP_UTF8 ? text : Utf8ToAnsi(text);
}

rtl::OUString FileURL(const std::string& fileName) {
  std::error_code ec;
  std::string path = std::filesystem::absolute(fileName, ec).lexically_normal().string();
  // A name that cannot be made absolute is tried as it was given; the conversion below decides
  // whether it is usable.
  if (ec) path = fileName;
  rtl::OUString sys(path.data(), static_cast<sal_Int32>(path.size()), RTL_TEXTENCODING_UTF8);
  rtl::OUString url;
  if (osl::FileBase::getFileURLFromSystemPath(sys, url) != osl::FileBase::E_None)
    throw OfficeError("Not a usable file name: " + fileName);
  return url;
}

Sequence<css::beans::PropertyValue> Props(
    std::initializer_list<std::pair<const char*, Any>> values) {
  Sequence<css::beans::PropertyValue> seq(static_cast<sal_Int32>(values.size()));
  auto* p = seq.getArray();
  for (const auto& [name, value] : values) {
    p->Name = rtl::OUString::createFromAscii(name);
    p->Value = value;
    ++p;
  }
  return seq;
}

Reference<css::beans::XPropertySet> PropSet(const Reference<css::uno::XInterface>& object) {
  // A null object, or one without properties, raises a RuntimeException here instead of giving a
  // null reference.
  return Reference<css::beans::XPropertySet>(object, UNO_QUERY_THROW);
}

// Throws the current exception again to sort it by type. The handlers for RuntimeException and
// Exception must stay last: they are base classes and would catch the more specific ones.
void RaiseOfficeError(const std::string& what) {
  std::string message, kind;
  try {
    throw;
  } catch (const css::lang::DisposedException&) {
    throw OfficeError(what + ": the connection to the office was lost");
  } catch (const css::lang::IllegalArgumentException& e) {
    message = FromOU(e.Message), kind = "a value the office refused";
  } catch (const css::lang::IndexOutOfBoundsException& e) {
    message = FromOU(e.Message), kind = "no such item";
  } catch (const css::io::IOException& e) {
    message = FromOU(e.Message), kind = "the office could not read or write the file";
  } catch (const css::uno::RuntimeException& e) {
    message = FromOU(e.Message), kind = "the office failed";
  } catch (const css::uno::Exception& e) {
    message = FromOU(e.Message), kind = "the office refused the call";
  }
  message = Trim(message);
  // The office appends the source positions of the throw (" at ./sfx2/...").
  for (const char* marker : {" at ./", " at /"}) {
    // "File is locked at ./sfx2/x.cxx:10" is cut to "File is locked"; a message with nothing
    // before the marker becomes empty, and the kind is used.
    std::size_t at = message.find(marker);
    if (at != std::string::npos) message = Trim(message.substr(0, at));
  }
  throw OfficeError(what + ": " + (message.empty() ? kind : message));
}

std::string ReadWholeFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw OfficeError("Cannot read the picture file " + fileName);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

void PictureSizePoints(const std::string& data, double& width, double& height) {
  TPictureInfo info = IdentifyPicture(data);
  width = info.Width * 0.75;
  height = info.Height * 0.75;
}

}  // namespace kvt::office::uno
