// What the workbook and word-processor targets share: the page setup, the
// office settings and the installation checks.
#include "korvanta/KVT2OLE.h"

namespace kvt {

// Describes the page setup's properties and enumerations as type information, copies one page
// setup to another, and decides whether an office target can run. The descriptors and the settings
// object are function-local statics, built on first use and shared by later callers, so no set-up
// call has to come first. The installation checks pass through OfficeMissingReason, which, in a
// build with office support, looks for files under the ProgramDir of the shared settings.
#define KVT_ENUM_INFO(fn, name, ...)                                 \
  const TTypeInfo* fn() {                                            \
    static const TTypeInfo info{tkEnumeration, name, {__VA_ARGS__}}; \
    return &info;                                                    \
  }
KVT_ENUM_INFO(TypeInfoMeasure, "TKVTMeasure", "emPoint", "emInch", "emCentimeters", "emPicas")
KVT_ENUM_INFO(TypeInfoOrientation, "TKVTOrientation", "emDefault", "emPortrait", "emLandscape")
KVT_ENUM_INFO(TypeInfoExcelVersion, "TMSExcelVersion", "evExcelAuto", "evExcel2",
              "evExcel2FarEast", "evExcel3", "evExcel4", "evExcel5", "evExcel7", "evExcel9597")
#undef KVT_ENUM_INFO

namespace {

// A published single-precision property.
TPropInfo PropSingle(const char* name, float (TKVTPageSetup::*get)() const,
                     void (TKVTPageSetup::*set)(float)) {
  TPropInfo p;
  p.Name = name;
  p.Type = TypeInfoFloat();
  // The accessor pointer is captured by value because the lambda outlives this call. The
  // static_cast is unchecked, so the object passed in must really be a TKVTPageSetup.
  p.GetFloat = [get](const TObject* o) {
    return static_cast<double>((static_cast<const TKVTPageSetup*>(o)->*get)());
  };
  // Values narrow to float on the way in: 0.1 reads back as about 0.100000001.
  p.SetFloat = [set](TObject* o, double v) {
    (static_cast<TKVTPageSetup*>(o)->*set)(static_cast<float>(v));
  };
  return p;
}

}  // namespace

const TClassInfo* TKVTPageSetup::StaticClassInfo() {
  using T = TKVTPageSetup;
  static const TClassInfo info{
      "TKVTPageSetup",
      TPersistent::StaticClassInfo(),
      {PropOrd<T, TKVTMeasure>("Measure", TypeInfoMeasure(), &T::Measure, &T::SetMeasure),
       PropOrd<T, bool>("UseDefault", TypeInfoBoolean(), &T::UseDefault, &T::SetUseDefault),
       PropSingle("TopMargin", &T::TopMargin, &T::SetTopMargin),
       PropSingle("BottomMargin", &T::BottomMargin, &T::SetBottomMargin),
       PropSingle("LeftMargin", &T::LeftMargin, &T::SetLeftMargin),
       PropSingle("RightMargin", &T::RightMargin, &T::SetRightMargin),
       PropSingle("TableWidth", &T::TableWidth, &T::SetTableWidth),
       PropOrd<T, TKVTOrientation>("Orientation", TypeInfoOrientation(), &T::Orientation,
                                   &T::SetOrientation)}};
  return &info;
}

void TKVTPageSetup::Assign(const TPersistent& source) {
  // The pointer form of dynamic_cast gives null for another class, which then goes to the base
  // class below. Members are copied directly, without the setters, so a new one must be added here
  // too.
  if (auto* s = dynamic_cast<const TKVTPageSetup*>(&source)) {
    measure_ = s->measure_;
    useDefault_ = s->useDefault_;
    topMargin_ = s->topMargin_;
    bottomMargin_ = s->bottomMargin_;
    leftMargin_ = s->leftMargin_;
    rightMargin_ = s->rightMargin_;
    tableWidth_ = s->tableWidth_;
    orientation_ = s->orientation_;
    return;
  }
  TPersistent::Assign(source);
}

TKVTOfficeSettings& OfficeSettings() {
  static TKVTOfficeSettings settings{KVT_OFFICE_PROGRAM_DIR};
  return settings;
}

#ifdef KVT_HAVE_OFFICE
namespace {

// The component library of the spreadsheet or the word processor.
std::string MissingPart(bool wordProcessor) {
  std::string dir = IncludeTrailingPathDelimiter(OfficeSettings().ProgramDir);
  // Tested before the library, so that a wholly absent suite is reported as such and not as a
  // missing Writer or Calc.
  if (!FileExists(dir + "soffice")) return "the office suite (no soffice in " + dir + ")";
  const char* library = wordProcessor ? "libswlo.so" : "libsclo.so";
  if (!FileExists(dir + library))
    return wordProcessor ? "the word processor (LibreOffice Writer)"
                         : "the spreadsheet (LibreOffice Calc)";
  return "";
}

}  // namespace
#endif

// An empty result means the target can run; otherwise the text is a full sentence, which the
// word-processor target throws as its exception message. Nothing is cached, so each call looks at
// the disk again.
std::string OfficeMissingReason(bool wordProcessor) {
#ifdef KVT_HAVE_OFFICE
  std::string part = MissingPart(wordProcessor);
  return part.empty() ? "" : "The office target cannot run: " + part + " is not installed";
#else
  (void)wordProcessor;
  return "The office targets are not part of this build: the office suite's SDK "
         "(libreoffice-dev) was not found when it was built";
#endif
}

bool IsExcelInstalled() { return OfficeMissingReason(false).empty(); }
bool IsWordInstalled() { return OfficeMissingReason(true).empty(); }

}  // namespace kvt
