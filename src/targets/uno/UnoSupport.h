// What every part of the office binding shares: text between the engine's
// ANSI code page and the office's UTF-16, file URLs, property helpers, and
// the translation of the office's exceptions into OfficeError.
#pragma once

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <rtl/ustring.hxx>

#include <functional>
#include <string>
#include <utility>

#include "office/OfficeModel.h"

namespace kvt::office::uno {

namespace css = ::com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

rtl::OUString ToOU(const std::string& ansi);
std::string FromOU(const rtl::OUString& s);
// The file URL of a file name (made absolute against the current folder).
rtl::OUString FileURL(const std::string& fileName);

Sequence<css::beans::PropertyValue> Props(
    std::initializer_list<std::pair<const char*, Any>> values);

Reference<css::beans::XPropertySet> PropSet(const Reference<css::uno::XInterface>& object);

// 1/100 mm of a length in points.
inline sal_Int32 PointsToHmm(double points) {
  return static_cast<sal_Int32>(points * 2540.0 / 72.0 + (points >= 0 ? 0.5 : -0.5));
}
inline double HmmToPoints(sal_Int32 hmm) { return hmm * 72.0 / 2540.0; }
// The office's 0x00RRGGBB from a 0x00BBGGRR colour, and back.
inline sal_Int32 ToOfficeColor(TColor c) {
  auto v = static_cast<std::uint32_t>(ColorToRGB(c));
  return static_cast<sal_Int32>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}
inline TColor FromOfficeColor(sal_Int32 c) {
  auto v = static_cast<std::uint32_t>(c);
  return static_cast<TColor>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

// Inside a handler of an exception of the office: raises OfficeError with
// What, then the office's own message (or the kind of failure when it gave none).
[[noreturn]] void RaiseOfficeError(const std::string& what);

// Runs Call; an exception of the office becomes OfficeError naming What.
template <class F>
auto Try(const std::string& what, F&& call) -> decltype(call()) {
  try {
    return call();
  } catch (const css::uno::Exception&) {
    RaiseOfficeError(what);
  }
}

// The picture in a file, for a graphic of the office.
std::string ReadWholeFile(const std::string& fileName);
// Natural size of a picture in points (pixels at 96 per inch); 0 when unknown.
void PictureSizePoints(const std::string& data, double& width, double& height);

}  // namespace kvt::office::uno
