#include "korvanta/KVT2HTML.h"

#include <sys/stat.h>

#include <cstdio>

#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Pictures.h"

namespace kvt {

namespace {

constexpr const char* kBodyEnd = "</BODY>";

// 1-based position of the body-end tag in Item, any letter case; 0 when absent.
int FindBodyEnd(const std::string& item) {
  // The offset is found in the upper-cased copy but used on the original string, so both must have
  // the same length. An item that begins with the tag gives 1, which leaves 0 free to mean absent.
  std::size_t p = UpperCase(item).find(kBodyEnd);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

const char* AlignmentText(TAlignment a) {
  switch (a) {
    case taRightJustify: return " align=\"right\"";
    case taCenter: return " align=\"center\"";
    case taLeftJustify: break;
  }
  return "";
}

// A file name inside a double-quoted attribute: only what would end the
// attribute or open markup is escaped; the name is otherwise written as built.
std::string AttributeText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

const TClassInfo* TKorvantaToHTML::StaticClassInfo() {
  using T = TKorvantaToHTML;
  using R = TKVTCustomBaseComponent;
  // ExportStyle is registered through R because its accessors are taken from the base component,
  // while the other entries use T.
  static const TClassInfo info{
      "TKorvantaToHTML",
      TKorvantaToCellFile::StaticClassInfo(),
      {PropObj<R, TKorvantaStyle>("ExportStyle", "TKorvantaStyle", &R::ExportStyle,
                                  &R::SetExportStyle),
       PropObj<T, TStrings>("HTMLPattern", "TStrings", &T::HTMLPattern, &T::SetHTMLPattern),
       PropOrd<T, bool>("HeaderFooterWithHTML", TypeInfoBoolean(), &T::HeaderFooterWithHTML,
                        &T::SetHeaderFooterWithHTML),
       PropEvent<T>("OnGetExtHTMLTableParamsEvent", "TKVTGetExtHTMLTableParamsEvent",
                    &T::OnGetExtHTMLTableParamsEvent),
       PropEvent<T>("OnGetExtHTMLCellParamsEvent", "TKVTGetExtHTMLCellParamsEvent",
                    &T::OnGetExtHTMLCellParamsEvent)}};
  return &info;
}

TKorvantaToHTML::TKorvantaToHTML(TComponent* owner)
    : TKorvantaToCellFile(owner), htmlPattern_(std::make_unique<TStrings>()) {
  // The whole page is added as a single string with line breaks inside. That works because the
  // split is a position within an item, so the tag need not start a line of its own.
  htmlPattern_->Add(DefaultPattern());
  SetAddTitle(true);
  SetTableType(teHTML);
}

TKorvantaToHTML::~TKorvantaToHTML() = default;

std::string TKorvantaToHTML::DefaultPattern() {
  // UTF-8 as the process code page has no "windows-" name.
  int cp = AnsiCodePage();
  std::string charset = cp == CP_UTF8 ? "UTF-8" : "windows-" + IntToStr(cp);
  return "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\"\r\ncontent=\"text/html; "
         "charset=" +
         charset + "\">\r\n" + "<meta name=\"GENERATOR\" content=\"" +
         kProductVersion + "\">\r\n" + "<title>" + GetLanguageString(msgGeneratorTitle) +
         "</title>\r\n" + "</head>\r\n\r\n" + "<body bgcolor=\"#FFFFFF\">\r\n" + "</body>\r\n" +
         "</html>";
}

// ------------------------------------------------------------ decoration

std::string TKorvantaToHTML::ColorToHTML(TColor color, bool background) {
  std::uint32_t rgb = static_cast<std::uint32_t>(ColorToRGB(color)) & 0xFFFFFF;
  // For black text FontToHTML gets an empty string and closes its font tag without a colour.
  if (rgb == 0) return "";
  char buf[8];
  // The lowest byte of a TColor is red, while HTML wants red first, so the bytes are printed in
  // reverse: 0xFF8000 gives 0080FF. Six digits and the zero byte fit in buf.
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF,
                (rgb >> 16) & 0xFF);
  return std::string(background ? "bg" : "") + "color=\"#" + buf + "\"";
}

// Maps points to the size steps of the HTML font element. 12 points, for example, falls in none of
// the ranges and gives -1, on which FontToHTML leaves the size out.
std::string TKorvantaToHTML::FontSizeToHTML(int points) {
  if (points == 6 || points == 7) return "1";
  if (points == 8 || points == 9) return "2";
  if (points >= 14 && points <= 17) return "4";
  if (points >= 18 && points <= 23) return "5";
  if (points >= 24 && points <= 35) return "6";
  return "-1";
}

// Expects text that is already escaped, since it is placed between the tags as it stands. Tags are
// wrapped from the inside out: underline, italic, bold, then the font element. Without a font or
// soColorsFonts the text comes back unchanged.
std::string TKorvantaToHTML::FontToHTML(const std::string& text, const TFont* font) const {
  if (!font || !Options().contains(soColorsFonts)) return text;
  std::string t = text;
  TFontStyles style = font->Style();
  if (style.contains(fsUnderline)) t = "<u>" + t + "</u>";
  if (style.contains(fsItalic)) t = "<i>" + t + "</i>";
  if (style.contains(fsBold)) t = "<b>" + t + "</b>";
  std::string out = "<font ";
  if (font->Name() != "MS Sans Serif") out += "face=\"" + font->Name() + "\" ";
  std::string size = FontSizeToHTML(font->Size());
  if (size != "-1") out += "size=" + size;
  std::string colour = ColorToHTML(font->Color(), false);
  out += colour.empty() ? ">" : " " + colour + ">";
  return out + t + "</font>";
}

// ------------------------------------------------------------------ hooks

void TKorvantaToHTML::WriteLine(std::string_view text) {
  WriteString(text);
  WriteString("\r\n");
}

void TKorvantaToHTML::WriteFileBegin() {
  TKorvantaToCellFile::WriteFileBegin();
  // Picture numbers run on through the parts of a split export, so that the
  // pictures of one part never replace those of another in the same folder.
  if (PartNumber() == 0) {
    pictureCounter_ = 1;
    linkedPictures_.clear();
  }
  if (!FileName().empty()) NoteLinkedPictures(CurrentFileName());
  lineIndex_ = 0;
  bodyPos_ = 0;
  while (bodyPos_ == 0 && lineIndex_ < htmlPattern_->Count()) {
    const std::string& item = (*htmlPattern_)[lineIndex_];
    bodyPos_ = FindBodyEnd(item);
    if (bodyPos_ == 0) {
      WriteLine(item);
      ++lineIndex_;
    } else {
      WriteLine(std::string_view(item).substr(0, static_cast<std::size_t>(bodyPos_ - 1)));
    }
  }
}

void TKorvantaToHTML::WriteFileEnd() {
  TKorvantaToCellFile::WriteFileEnd();
  while (lineIndex_ < htmlPattern_->Count()) {
    const std::string& item = (*htmlPattern_)[lineIndex_];
    int p = FindBodyEnd(item);
    // With four characters before the tag, FindBodyEnd gives 5: WriteFileBegin wrote those four,
    // and this resumes at offset 4 with the tag itself.
    WriteLine(p == 0 ? std::string_view(item)
                     : std::string_view(item).substr(static_cast<std::size_t>(p - 1)));
    ++lineIndex_;
  }
}

void TKorvantaToHTML::WriteDimensions(int rowCount, int colCount) {
  TKorvantaToCellFile::WriteDimensions(rowCount, colCount);
  // Zero stands for no known width, and WriteCell then writes no width attribute. Refilling the
  // list keeps widths of an earlier table from carrying over.
  columnWidths_.assign(static_cast<std::size_t>(std::max(colCount, 0)), 0);
}

void TKorvantaToHTML::WriteColumnWidth(int index, int width) {
  TKorvantaToCellFile::WriteColumnWidth(index, width);
  if (index >= 0 && index < static_cast<int>(columnWidths_.size()))
    columnWidths_[static_cast<std::size_t>(index)] = width;
}

void TKorvantaToHTML::WriteDataBegin() {
  TKorvantaToCellFile::WriteDataBegin();
  std::string attrs = Options().contains(soColLines) || Options().contains(soRowLines)
                          ? "border=\"1\""
                          : "border=\"0\"";
  // Runs before the tag is written; whatever attrs holds afterwards goes into it unescaped.
  if (OnGetExtHTMLTableParamsEvent) OnGetExtHTMLTableParamsEvent(this, attrs);
  WriteString("<table " + attrs + ">\r\n");
}

void TKorvantaToHTML::WriteDataEnd() {
  TKorvantaToCellFile::WriteDataEnd();
  WriteString("</table>\r\n\r\n");
}

void TKorvantaToHTML::WriteRowBegin(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowBegin(isCaptionRow);
  // Outside the data no table is open, and WriteCell writes lines instead of cells there, so a row
  // tag would have nothing to enclose.
  if (InData()) WriteString("<tr>\r\n");
}

void TKorvantaToHTML::WriteRowEnd(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowEnd(isCaptionRow);
  if (InData()) WriteString("</tr>\r\n");
}

// The column a table cell belongs to, as the part's geometry maps its
// position back. Header and footer lines belong to no column.
TKVTColumn* TKorvantaToHTML::CellColumn(int aRow, int aCol) const {
  return InData() ? VisibleColumn(Geometry().ColumnOf(aRow, aCol)) : nullptr;
}

// A picture file beside the page replaces only a picture of the page it
// replaces: the old page at the part's name links it by its bare name
// (src="img1.png"). What else lies in the folder is not ours to overwrite.
void TKorvantaToHTML::NoteLinkedPictures(const std::string& pageFileName) {
  struct stat st;
  constexpr off_t kLargestPage = 64 << 20;  // a larger page's pictures are left alone
  if (::stat(pageFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestPage)
    return;
  std::string page;
  try {
    page = ReadFileBytes(pageFileName);
  } catch (const EFileError&) {
    return;  // unreadable: its pictures count as somebody else's
  }
  static constexpr std::string_view kSrc = "src=\"";
  for (std::size_t p = page.find(kSrc); p != std::string::npos; p = page.find(kSrc, p)) {
    p += kSrc.size();
    const std::size_t end = page.find('"', p);
    if (end == std::string::npos) break;
    const std::string link = page.substr(p, end - p);
    if (link.find('/') == std::string::npos) linkedPictures_.insert(link);
  }
}

bool TKorvantaToHTML::PictureNameFree(const std::string& name) const {
  if (IsRunOutput(name)) return false;
  struct stat st;
  return ::lstat(name.c_str(), &st) != 0 || linkedPictures_.count(ExtractFileName(name)) > 0;
}

// Saves the field's picture in its own format and returns the image element.
// A picture takes the next number whose name is free (see PictureNameFree).
std::string TKorvantaToHTML::WritePicture(TField* field) {
  std::string data = field->AsString();
  std::string name = GetPictureFileName(FileName(), pictureCounter_, data);
  while (!FileName().empty() && !PictureNameFree(name))
    name = GetPictureFileName(FileName(), ++pictureCounter_, data);
  ++pictureCounter_;
  TStream* file = CreateOutputFile(name);
  file->Write(data.data(), data.size());
  CloseOutputFile(file);
  TPictureInfo info = IdentifyPicture(data);
  // The picture lies beside the page, so the page links it by its bare name:
  // a browser resolves a link against the page's own folder, whatever path
  // the page was written under. A page without a file name links the full
  // name of its temporary picture.
  const std::string link = FileName().empty() ? name : ExtractFileName(name);
  std::string img = "<img src=\"" + AttributeText(link) + "\"";
  // A picture whose header gives no size is shown at its natural size.
  if (info.Width > 0 && info.Height > 0)
    img += " width=\"" + IntToStr(info.Width) + "\" height=\"" + IntToStr(info.Height) + "\"";
  return img + ">";
}

void TKorvantaToHTML::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                                const std::string& text, TAlignment alignment, const TFont* font,
                                TColor color) {
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  if (BlankIfZero() && text.empty()) return;
  std::string attrs;
  std::string content;
  // With this flag the text is taken as finished markup: it is not escaped and gets no font or
  // background colour, in table cells as well as in lines.
  if (headerFooterWithHTML_) {
    content = text;
  } else {
    // Escaping comes first, as otherwise the tags added by FontToHTML would be escaped too.
    content = FontToHTML(text.empty() ? std::string("&nbsp") : EncodeHTMLEntities(text), font);
    if (color != -1 && color != clNone && Options().contains(soColorsFonts))
      attrs = ColorToHTML(color, true) + " ";
  }
  // A stored width of 10 becomes 160. The 16LL makes the product 64-bit, so a large width cannot
  // overflow int.
  if (InData() && aCol >= 0 && aCol < static_cast<int>(columnWidths_.size()) &&
      columnWidths_[static_cast<std::size_t>(aCol)] > 0)
    attrs += "width=\"" + IntToStr(16LL * columnWidths_[static_cast<std::size_t>(aCol)]) + "\"";
  // CellColumn gives null for header and footer lines, so a handler must be ready for a null
  // column.
  if (OnGetExtHTMLCellParamsEvent) OnGetExtHTMLCellParamsEvent(this, CellColumn(aRow, aCol), attrs);

  if (!InData()) {
    if (headerFooterWithHTML_) WriteLine(content);
    else WriteLine("<p " + attrs + AlignmentText(alignment) + ">" + content + "</p>");
    return;
  }
  cell_ = "  <td " + attrs + AlignmentText(alignment) + ">";
  // A picture replaces the formatted content; a null graphic field is written as text like other
  // cells.
  if (field && field->IsBlob() && !field->IsNull() && field->BlobType() == ftGraphic) {
    cell_ += WritePicture(field);
  } else {
    for (char c : content) {
      if (c == '\r' || c == '\n') cell_ += "<br>";
      else cell_ += c;
    }
  }
  cell_ += "</td>\r\n";
  // The cell is sent only once complete, so an exception from WritePicture leaves no half-written
  // cell in the output.
  WriteString(cell_);
}

}  // namespace kvt
