/*
 * Carries range calls to their sheet, reads cell references and picks export filters. A range and
 * its font, interior and border views end in the sheet's SetProperty or GetProperty, passing the
 * range's reference and a value held as bool, double or string; cell texts go through SetValues
 * instead. When KVT_HAVE_OFFICE is not defined, the application functions at the end are defined
 * here, and creating an application raises OfficeError.
 */
#include "office/OfficeModel.h"

#include "korvanta/KVT2OLE.h"

namespace kvt::office {

// ------------------------------------------------------------------ ranges

void Range::Set(Prop p, PropValue v) const { sheet_->SetProperty(ref_, p, v); }
PropValue Range::Get(Prop p) const { return sheet_->GetProperty(ref_, p); }

// The sheet has to answer with the alternative asked for here, a string for the name and a double
// for the size and colours; std::get throws std::bad_variant_access on any other.
std::string Range::FontRef::Name() const { return std::get<std::string>(r_.Get(Prop::FontName)); }
double Range::FontRef::Size() const { return std::get<double>(r_.Get(Prop::FontSize)); }
TColor Range::FontRef::Color() const {
  return static_cast<TColor>(std::get<double>(r_.Get(Prop::FontColor)));
}
void Range::FontRef::SetName(const std::string& v) const { r_.Set(Prop::FontName, v); }
void Range::FontRef::SetSize(double v) const { r_.Set(Prop::FontSize, v); }
// PropValue has no integer alternative, so colours travel as doubles, which hold every 0x00BBGGRR
// value exactly.
void Range::FontRef::SetColor(TColor v) const { r_.Set(Prop::FontColor, static_cast<double>(v)); }
void Range::FontRef::SetBold(bool v) const { r_.Set(Prop::FontBold, v); }
void Range::FontRef::SetItalic(bool v) const { r_.Set(Prop::FontItalic, v); }
void Range::FontRef::SetUnderline(bool v) const { r_.Set(Prop::FontUnderline, v); }

TColor Range::InteriorRef::Color() const {
  return static_cast<TColor>(std::get<double>(r_.Get(Prop::InteriorColor)));
}
void Range::InteriorRef::SetColor(TColor v) const {
  r_.Set(Prop::InteriorColor, static_cast<double>(v));
}

void Range::BorderRef::SetLineStyle(int style) const {
  Prop p;
  switch (item_) {
    case xlEdgeLeft: p = Prop::BorderLeft; break;
    case xlEdgeTop: p = Prop::BorderTop; break;
    case xlEdgeBottom: p = Prop::BorderBottom; break;
    case xlEdgeRight: p = Prop::BorderRight; break;
    // An unknown item throws before anything is set, so p has a value whenever Set is reached.
    default: throw OfficeError("Borders.Item(" + IntToStr(item_) + "): no such border");
  }
  r_.Set(p, static_cast<double>(style));
}

void Range::SetNumberFormat(const std::string& format) const { Set(Prop::NumberFormat, format); }
void Range::SetColumnWidth(double characters) const { Set(Prop::ColumnWidth, characters); }
void Range::SetRowHeight(double points) const { Set(Prop::RowHeight, points); }
void Range::SetHorizontalAlignment(int code) const {
  Set(Prop::HorizontalAlignment, static_cast<double>(code));
}
void Range::SetHidden(bool hidden) const { Set(Prop::Hidden, hidden); }
void Range::SetValue(const std::string& text) const { sheet_->SetValues(ref_, {text}); }
void Range::SetValue(const std::vector<std::string>& row) const { sheet_->SetValues(ref_, row); }
void Range::Select() const { sheet_->Select(ref_); }

// Letters count in base 26 without a zero: "AB" is 1, then 1 * 26 + 2 = 28. An empty text or a
// non-letter gives 0, which is no column. The limit on n is tested before multiplying and keeps
// the int from overflowing.
int ColumnNumber(std::string_view letters) {
  int n = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z' || n > 1000000) return 0;
    n = n * 26 + (c - 'A' + 1);
  }
  return n;
}

// "AB5" splits at i = 2 into column 28 and row 5; letters alone or digits alone fail. On a false
// result col may already be overwritten, while row is not.
bool ParseCellRef(std::string_view ref, int& row, int& col) {
  std::size_t i = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z')))
    ++i;
  if (i == 0 || i == ref.size()) return false;
  col = ColumnNumber(ref.substr(0, i));
  std::int64_t r = 0;
  if (col <= 0 || !TryStrToInt64(ref.substr(i), r) || r < 1 || r > 100000000) return false;
  // Admits plain digits only, whatever else TryStrToInt64 may take, such as a sign.
  for (std::size_t k = i; k < ref.size(); ++k)
    if (ref[k] < '0' || ref[k] > '9') return false;
  row = static_cast<int>(r);
  return true;
}

// The corners are kept in the order given, not sorted. The range holds a pointer to this sheet and
// must not outlive it.
Range Worksheet::CellRange(const std::string& cell1, const std::string& cell2) {
  RangeRef ref;
  if (!ParseCellRef(cell1, ref.row1, ref.col1) || !ParseCellRef(cell2, ref.row2, ref.col2))
    throw OfficeError("Range(\"" + cell1 + "\", \"" + cell2 + "\"): not a cell reference");
  return Range(*this, ref);
}

// ------------------------------------------------------------ file formats

std::string WorkbookFilter(const std::string& fileName, int fileFormat, std::string& problem) {
  problem.clear();
  switch (fileFormat) {
    // Only code 0 goes on to the extension. A listed code decides alone: 43 gives "MS Excel 97"
    // even for a name ending in .ods.
    case 0: break;
    // The versions before the 97 file format are saved in the nearest one
    // the office writes: the 97-2003 workbook (BIFF8).
    case 16: case 27: case 29: case 33: case 39: case 43: return "MS Excel 97";
    default:
      problem = "unknown workbook file format " + IntToStr(fileFormat);
      return "";
  }
  std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".xls") return "MS Excel 97";
  if (ext == ".xlsx") return "Calc MS Excel 2007 XML";
  if (ext == ".ods") return "calc8";
  problem = "cannot tell the workbook format of '" + fileName +
            "' from its extension: use .xls, .xlsx or .ods";
  return "";
}

std::string DocumentFilter(const std::string& fileName, std::string& problem) {
  problem.clear();
  std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".doc") return "MS Word 97";
  if (ext == ".docx") return "MS Word 2007 XML";
  if (ext == ".odt") return "writer8";
  if (ext == ".rtf") return "Rich Text Format";
  problem = "cannot tell the document format of '" + fileName +
            "' from its extension: use .doc, .docx, .odt or .rtf";
  return "";
}

#ifndef KVT_HAVE_OFFICE
std::unique_ptr<Application> CreateApplication(bool, const TKVTOfficeSettings&) {
  throw OfficeError(OfficeMissingReason(false));
}
int LastStartedProcessGroup() { return 0; }
bool OfficeAccepts(const TKVTOfficeSettings&) { return false; }
void TellOfficeToQuit(const TKVTOfficeSettings&) {}
#endif

}  // namespace kvt::office
