#include "korvanta/KVT2PDF.h"

#include <algorithm>
#include <utility>

#include "korvanta/CodePages.h"
#include "korvanta/DB.h"
#include "korvanta/SysUtils.h"

namespace kvt {

namespace {

// Fixed object numbers.
constexpr int kCatalogObject = 1;
constexpr int kInfoObject = 2;
constexpr int kPagesObject = 3;
constexpr int kFirstFreeObject = 4;

constexpr int kPagesPerGroup = 10;
constexpr int kPageWidthStep = 612;
constexpr int kPageHeight = 792;
constexpr int kPointsPerChar = 8;
constexpr int kLeftMargin = 10;
constexpr int kLineHeight = 20;
// A hexadecimal pixel line is written once it holds more than this many digits.
constexpr std::size_t kHexLineLimit = 77;

constexpr TColor kRGBBlack = 0x000000;
constexpr TColor kRGBWhite = 0xFFFFFF;
constexpr TColor kRGBSilver = 0xC0C0C0;

std::string PadLeft(std::int64_t value, std::size_t width) {
  std::string s = IntToStr(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Red, green and blue of a colour (system colours resolved) as "r g b" with
// three decimals each.
std::string ColorComponents(TColor color) {
  TColor rgb = ColorToRGB(color) & 0xFFFFFF;
  std::string out;
  for (int shift = 0; shift <= 16; shift += 8) {
    int v = (rgb >> shift) & 0xFF;
    // v / 255 rounded to three decimals; no component lands on a tie.
    int thousandths = (v * 2000 + 255) / 510;
    if (!out.empty()) out += ' ';
    out += IntToStr(thousandths / 1000);
    out += '.';
    out += PadLeft(thousandths % 1000, 3);
  }
  return out;
}

std::string FillColorLine(TColor color) { return ColorComponents(color) + " rg"; }
std::string StrokeColorLine(TColor color) { return ColorComponents(color) + " RG"; }

TColor RGBOf(TColor color) { return ColorToRGB(color) & 0xFFFFFF; }

// A literal string's body: backslash and both parentheses escaped.
std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}

bool IsGraphicField(TField* field) { return field && field->BlobType() == ftGraphic; }

}  // namespace

const TClassInfo* TKorvantaToPDF::StaticClassInfo() {
  static const TClassInfo info{"TKorvantaToPDF", TKorvantaToCellFile::StaticClassInfo(), {}};
  return &info;
}

TKorvantaToPDF::TKorvantaToPDF(TComponent* owner) : TKorvantaToCellFile(owner) {
  SetTableType(tePDF);
}

TKorvantaToPDF::~TKorvantaToPDF() = default;

const char* TKorvantaToPDF::CreatorText() { return "Korvanta 4.50 TKorvantaToPDF"; }

const char* TKorvantaToPDF::ProducerText() { return "Korvanta 4.50 data-export components"; }

// ------------------------------------------------------------------ output

void TKorvantaToPDF::WriteString(std::string_view text) {
  line_.assign(text);
  line_ += "\r\n";
  if (toPageBuffer_) {
    pageBuffer_ += line_;
    return;
  }
  TKorvantaToCellFile::WriteString(line_);
  fileBytes_ += static_cast<std::int64_t>(line_.size());
}

void TKorvantaToPDF::AddXrefEntry(int objectNumber) {
  xref_.emplace_back(objectNumber, fileBytes_);
}

// --------------------------------------------------------- document start

void TKorvantaToPDF::WriteFileBegin() {
  TKorvantaToCellFile::WriteFileBegin();
  objectCounter_ = kFirstFreeObject;
  fileBytes_ = 0;
  pageCount_ = 0;
  lineCounter_ = 0;
  xref_.clear();
  fonts_.ClearFonts();
  pictures_.clear();
  pageGroups_.clear();
  pageBuffer_.clear();
  pageOpen_ = false;
  toPageBuffer_ = false;
  columns_.clear();
  colCount_ = 0;
  positionsComputed_ = false;
  pageWidth_ = kPageWidthStep;
  pageHeight_ = kPageHeight;

  WriteString("%PDF-1.2");
  AddXrefEntry(kCatalogObject);
  WriteString("1 0 obj");
  WriteString("<< /Type /Catalog ");
  WriteString("/Pages 3 0 R >> ");
  WriteString("endobj");
}

// ---------------------------------------------------------------- geometry

void TKorvantaToPDF::WriteDimensions(int rowCount, int colCount) {
  TKorvantaToCellFile::WriteDimensions(rowCount, colCount);
  colCount_ = std::max(colCount, 0);
  columns_.assign(static_cast<std::size_t>(colCount_), 0);
  positionsComputed_ = false;
  lastWidth_ = 0;
  pageWidth_ = kPageWidthStep;
  pageHeight_ = kPageHeight;
}

void TKorvantaToPDF::WriteColumnWidth(int index, int width) {
  TKorvantaToCellFile::WriteColumnWidth(index, width);
  // Once the widths have become positions the array holds the table's right
  // edge in its last entry; a later width (the reversed layout announces one
  // more) must not overwrite it.
  if (positionsComputed_) return;
  if (index >= 0 && index < colCount_) columns_[static_cast<std::size_t>(index)] = kPointsPerChar * width;
  if (index == colCount_ - 2) ComputeColumnPositions();
}

void TKorvantaToPDF::ComputeColumnPositions() {
  int running = kLeftMargin;
  lastWidth_ = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    int width = columns_[i];
    columns_[i] = running;
    running += width;
    if (i + 2 == columns_.size()) lastWidth_ = width;
  }
  pageWidth_ = kPageWidthStep;
  while (pageWidth_ < running) pageWidth_ += kPageWidthStep;
  positionsComputed_ = true;
}

int TKorvantaToPDF::ColumnX(int index) const {
  if (columns_.empty() || index < 0) return kLeftMargin;
  if (index < static_cast<int>(columns_.size())) return columns_[static_cast<std::size_t>(index)];
  // Beyond the array (the reversed layout's columns after header lines): the
  // grid goes on in steps of the last column's width.
  return columns_.back() + (index - static_cast<int>(columns_.size()) + 1) * lastWidth_;
}

int TKorvantaToPDF::ColumnRightEdge(int index) const {
  if (index < colCount_ - 2) return ColumnX(index + 1);
  return pageWidth_ - kLeftMargin;
}

// ------------------------------------------------------------------- pages

void TKorvantaToPDF::WriteHeader() {
  if (!positionsComputed_) ComputeColumnPositions();
  BeginPage();
  TKorvantaToCellFile::WriteHeader();
}

void TKorvantaToPDF::BeginPage() {
  lineCounter_ = 0;
  pageBuffer_.clear();
  if (pageCount_ % kPagesPerGroup == 0) pageGroups_.push_back({NextObjectNumber(), {}});
  ++pageCount_;
  const int page = NextObjectNumber();
  pageGroups_.back().Pages.push_back(page);
  contentObject_ = NextObjectNumber();
  lengthObject_ = NextObjectNumber();
  procSetObject_ = NextObjectNumber();
  resourcesObject_ = NextObjectNumber();

  AddXrefEntry(page);
  WriteString(IntToStr(page) + " 0 obj");
  WriteString("<< /Type /Page ");
  WriteString("/Parent " + IntToStr(pageGroups_.back().Number) + " 0 R ");
  WriteString("/MediaBox [0 0 " + IntToStr(pageWidth_) + " " + IntToStr(pageHeight_) + "] ");
  WriteString("/Resources " + IntToStr(resourcesObject_) + " 0 R");
  WriteString("/Contents " + IntToStr(contentObject_) + " 0 R >> ");
  WriteString("endobj");
  AddXrefEntry(resourcesObject_);
  WriteString(IntToStr(resourcesObject_) + " 0 obj");

  pageOpen_ = true;
  toPageBuffer_ = true;
  pageFont_ = -1;
  pageFontSize_ = 0;
  strokeWhite_ = false;
}

void TKorvantaToPDF::EndPage() {
  toPageBuffer_ = false;
  pageOpen_ = false;

  // The rest of the resources object opened by BeginPage.
  WriteString("<<");
  if (fonts_.Count() > 0) {
    std::string s = "/Font << ";
    for (int k = 0; k < fonts_.Count(); ++k)
      s += "/F" + IntToStr(k) + " " + fonts_.GetFont(k)->ObjectNumber + " 0 R ";
    WriteString(s + ">>");
  }
  if (!pictures_.empty()) {
    std::string s = "/XObject << ";
    for (const Picture& p : pictures_) {
      std::string m = IntToStr(p.ObjectNumber);
      s += "/Im" + m + " " + m + " 0 R ";
    }
    WriteString(s + ">>");
  }
  WriteString("/ProcSet " + IntToStr(procSetObject_) + " 0 R");
  WriteString(">>");
  WriteString("endobj");

  // The content stream. Its last byte is the line feed that ends the data, so
  // the length counts up to the carriage return before it.
  AddXrefEntry(contentObject_);
  WriteString(IntToStr(contentObject_) + " 0 obj");
  WriteString("<< /Length " + IntToStr(lengthObject_) + " 0 R >> ");
  WriteString("stream");
  TKorvantaToCellFile::WriteString(pageBuffer_);
  fileBytes_ += static_cast<std::int64_t>(pageBuffer_.size());
  // An empty page has no data at all, and a length cannot be negative.
  const std::int64_t length =
      pageBuffer_.empty() ? 0 : static_cast<std::int64_t>(pageBuffer_.size()) - 1;
  pageBuffer_.clear();
  WriteString("endstream");
  WriteString("endobj");

  AddXrefEntry(lengthObject_);
  WriteString(IntToStr(lengthObject_) + " 0 obj");
  WriteString(IntToStr(length));
  WriteString("endobj");

  AddXrefEntry(procSetObject_);
  WriteString(IntToStr(procSetObject_) + " 0 obj");
  WriteString(pictures_.empty() ? "[ /PDF /Text ] " : "[ /PDF /Text /ImageC ] ");
  WriteString("endobj");
}

// ------------------------------------------------------------------- cells

void TKorvantaToPDF::WriteRowBegin(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowBegin(isCaptionRow);
}

void TKorvantaToPDF::DrawBox(int x, int y, int width, int height, TColor fill, TColor stroke) {
  // Boxes stay on the page: the first line's background and column rule
  // would reach above its top edge, the last line's below its bottom.
  const int top = std::min(y + height, pageHeight_);
  y = std::max(y, 0);
  height = std::max(top - y, 0);
  const bool fillSet = RGBOf(fill) != kRGBBlack;
  const bool strokeSet = RGBOf(stroke) != kRGBWhite;
  if (fillSet) WriteString(FillColorLine(fill));
  if (strokeSet) {
    WriteString(StrokeColorLine(stroke));
  } else if (!strokeWhite_) {
    // A page starts with a black stroke colour; a box meant to be framed in
    // white must not get a black frame.
    WriteString(StrokeColorLine(kRGBWhite));
    strokeWhite_ = true;
  }
  WriteString(IntToStr(x) + " " + IntToStr(y) + " " + IntToStr(width) + " " + IntToStr(height) +
              " re");
  WriteString("B");
  if (strokeSet) {
    WriteString("1.000 1.000 1.000 RG");
    strokeWhite_ = true;
  }
  if (fillSet) WriteString("0.000 0.000 0.000 rg");
}

void TKorvantaToPDF::SelectFont(const TFont& font) {
  pageFont_ = fonts_.AddFont(*this, font);
  pageFontSize_ = font.Size();
  WriteString("/F" + IntToStr(pageFont_) + " " + IntToStr(pageFontSize_) + " Tf");
  WriteString(IntToStr(pageFontSize_ + 2) + " TL");
}

void TKorvantaToPDF::WriteText(const std::string& text, int col, int v, const TFont* font) {
  WriteString("BT");
  bool colored = false;
  if (font) {
    if (Options().contains(soColorsFonts) && RGBOf(font->Color()) != kRGBBlack) {
      WriteString(FillColorLine(font->Color()));
      colored = true;
    }
    SelectFont(*font);
  } else if (pageFont_ >= 0) {
    // A cell without a font of its own (the blank row after the titles)
    // keeps the page's font; it is named again so that every text object
    // has one.
    WriteString("/F" + IntToStr(pageFont_) + " " + IntToStr(pageFontSize_) + " Tf");
    WriteString(IntToStr(pageFontSize_ + 2) + " TL");
  } else {
    SelectFont(TFont());
  }
  std::string shown = text;
  // With UTF-8 as the process code page the text is re-encoded for the
  // code page of the font's character set, which the font's encoding shows.
  // A character the font's code page lacks becomes "?" and is counted.
  if (TextCodePage() == CP_UTF8)
    shown = ConvertCodePage(text, CP_UTF8, CodePageOfCharset(fonts_.GetFont(pageFont_)->Charset));
  WriteString(IntToStr(ColumnX(col) + 1) + " " + IntToStr(pageHeight_ - v) + " Td (" +
              EscapeText(shown) + ") Tj ");
  if (colored) WriteString("0.000 0.000 0.000 rg");
  WriteString("ET");
}

void TKorvantaToPDF::DrawPicture(TField* field, int col, int v) {
  // Decoded before anything is written. A picture that has no pixels here
  // (a metafile, unknown or damaged data) leaves its cell empty: one picture
  // the document cannot show does not end the export.
  TRGBImage image;
  try {
    image = DecodePicture(field->AsString());
  } catch (const EConvertError&) {
    return;
  }
  if (image.Width <= 0 || image.Height <= 0) return;
  const int m = NextObjectNumber();
  const int width = image.Width;
  pictures_.push_back({m, std::move(image)});
  WriteString("q");
  WriteString(IntToStr(width) + " 0 0 20 " + IntToStr(ColumnX(col) + 1) + " " +
              IntToStr(pageHeight_ - v - 5) + " cm");
  WriteString("/Im" + IntToStr(m) + " Do");
  WriteString("Q");
}

void TKorvantaToPDF::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                               const std::string& text, TAlignment alignment, const TFont* font,
                               TColor color) {
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  if (!pageOpen_) BeginPage();
  const int x = ColumnX(aCol);
  const int right = ColumnRightEdge(aCol);
  const int top = pageHeight_ - LineOffset(lineCounter_);
  const int v = Layout() == elReversedColumnar ? LineOffset(aRow) : LineOffset(lineCounter_);
  if (Options().contains(soColorsFonts)) DrawBox(x, top - 5, right - x, 19, color, color);
  // A graphic field without data has no picture: its text stands in for it.
  if (IsGraphicField(field) && !field->IsNull() && !field->AsString().empty())
    DrawPicture(field, aCol, v);
  else
    WriteText(text, aCol, v, font);
  if (Options().contains(soColLines)) DrawBox(x, top - 4, 0, 20, kRGBSilver, kRGBSilver);
}

void TKorvantaToPDF::WriteRowEnd(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowEnd(isCaptionRow);
  if (!pageOpen_) BeginPage();
  if (Options().contains(soRowLines))
    DrawBox(kLeftMargin, pageHeight_ - LineOffset(lineCounter_) - 5, pageWidth_ - 21, 0,
            kRGBBlack, kRGBSilver);
  ++lineCounter_;
  if (LineOffset(lineCounter_) >= pageHeight_) {
    EndPage();
    BeginPage();
  }
}

// ------------------------------------------------------------ document end

void TKorvantaToPDF::WritePicture(Picture& picture) {
  const int length = NextObjectNumber();
  const std::string m = IntToStr(picture.ObjectNumber);
  const TRGBImage& image = picture.Image;
  AddXrefEntry(picture.ObjectNumber);
  WriteString(m + " 0 obj");
  WriteString("<< ");
  WriteString("/Type /XObject");
  WriteString("/Subtype /Image");
  WriteString("/Name /Im" + m);
  WriteString("/Width " + IntToStr(image.Width));
  WriteString("/Height " + IntToStr(image.Height));
  WriteString("/BitsPerComponent 8");
  WriteString("/ColorSpace /DeviceRGB");
  WriteString("/Filter /ASCIIHexDecode ");
  WriteString("/Length " + IntToStr(length) + " 0 R >> ");
  WriteString("stream");
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  std::int64_t dataLength = 0;
  const std::size_t bytes = static_cast<std::size_t>(image.Width) *
                            static_cast<std::size_t>(image.Height) * 3;
  for (std::size_t i = 0; i < bytes && i < image.Pixels.size(); ++i) {
    hex += kHex[image.Pixels[i] >> 4];
    hex += kHex[image.Pixels[i] & 0x0F];
    // Pixels are whole when a line is cut: the limit is reached on a blue byte.
    if (i % 3 == 2 && hex.size() > kHexLineLimit) {
      WriteString(hex);
      dataLength += static_cast<std::int64_t>(hex.size()) + 2;
      hex.clear();
    }
  }
  WriteString(hex + ">");
  dataLength += static_cast<std::int64_t>(hex.size()) + 3;
  WriteString("endstream");
  WriteString("endobj");
  AddXrefEntry(length);
  WriteString(IntToStr(length) + " 0 obj");
  WriteString(IntToStr(dataLength));
  WriteString("endobj");
  picture.Image = TRGBImage();
}

void TKorvantaToPDF::WriteInfo() {
  AddXrefEntry(kInfoObject);
  WriteString("2 0 obj");
  WriteString(std::string("<< /Creator (") + CreatorText() + ")");
  WriteString("/CreationDate (D:" + FormatDateTime("yyyymmddhhnnss", Now()) + ")");
  WriteString("/Title (" + EscapeText(KeyGenerator()) + ")");
  WriteString("/Author ()");
  WriteString(std::string("/Producer (") + ProducerText() + ")");
  WriteString("/Keywords ()");
  WriteString("/Subject () >>");
  WriteString("endobj");
}

void TKorvantaToPDF::WritePageTree() {
  AddXrefEntry(kPagesObject);
  WriteString("3 0 obj");
  WriteString("<< /Type /Pages ");
  std::string kids = "/Kids [ ";
  for (const PageGroup& g : pageGroups_) kids += IntToStr(g.Number) + " 0 R ";
  WriteString(kids + " ] ");
  WriteString("/Count " + IntToStr(pageCount_) + " >> ");
  WriteString("endobj");
  for (const PageGroup& g : pageGroups_) {
    AddXrefEntry(g.Number);
    WriteString(IntToStr(g.Number) + " 0 obj");
    WriteString("<< /Type /Pages ");
    std::string refs = "/Kids [ ";
    for (std::size_t i = 0; i < g.Pages.size(); ++i) {
      if (i > 0) refs += ' ';
      refs += IntToStr(g.Pages[i]) + " 0 R";
    }
    WriteString(refs + " ] ");
    WriteString("/Count " + IntToStr(static_cast<std::int64_t>(g.Pages.size())) + " ");
    WriteString("/Parent 3 0 R >> ");
    WriteString("endobj");
  }
}

void TKorvantaToPDF::WriteXrefAndTrailer() {
  const std::int64_t start = fileBytes_;
  std::sort(xref_.begin(), xref_.end());
  const std::string size = IntToStr(static_cast<std::int64_t>(xref_.size()) + 1);
  WriteString("xref");
  WriteString("0 " + size);
  WriteString("0000000000 65535 f");
  for (const auto& [number, offset] : xref_) WriteString(PadLeft(offset, 10) + " 00000 n");
  WriteString("trailer");
  WriteString("<< /Root 1 0 R ");
  WriteString("/Info 2 0 R ");
  WriteString("/Size " + size + " >> ");
  WriteString("startxref");
  WriteString(IntToStr(start));
  WriteString("%%EOF");
}

void TKorvantaToPDF::WriteFileEnd() {
  TKorvantaToCellFile::WriteFileEnd();
  // A document has at least one page, even when the run ended before the first.
  if (!pageOpen_ && pageCount_ == 0) BeginPage();
  if (pageOpen_) EndPage();
  fonts_.WriteFonts(*this);
  for (Picture& p : pictures_) WritePicture(p);
  WriteInfo();
  WritePageTree();
  WriteXrefAndTrailer();
  fonts_.ClearFonts();
  pictures_.clear();
  pageGroups_.clear();
  xref_.clear();
}

}  // namespace kvt
