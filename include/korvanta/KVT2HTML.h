// HTML writer: one page per output file, built from a user-editable page
// pattern with the header lines as paragraphs, one table of titles and data
// rows, and the footer lines as paragraphs. Pictures of graphic fields are
// saved as picture files beside the page and referenced from their cells.
// The shared EncodeHTMLEntities and GetPictureFileName live in KVTUtils.h.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvanta/KVT2Cell.h"

namespace kvt {

using TKVTGetExtHTMLTableParamsEvent =
    std::function<void(TObject* sender, std::string& extTableText)>;
// Column is the column of the cell, or nullptr for header and footer lines.
using TKVTGetExtHTMLCellParamsEvent =
    std::function<void(TObject* sender, TKVTColumn* column, std::string& extTDText)>;

class TKorvantaToHTML : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToHTML(TComponent* owner);
  ~TKorvantaToHTML() override;

  TStrings* HTMLPattern() const { return htmlPattern_.get(); }
  void SetHTMLPattern(TStrings* v) { htmlPattern_->Assign(*v); }
  bool HeaderFooterWithHTML() const { return headerFooterWithHTML_; }
  void SetHeaderFooterWithHTML(bool v) { headerFooterWithHTML_ = v; }
  TKVTGetExtHTMLTableParamsEvent OnGetExtHTMLTableParamsEvent;
  TKVTGetExtHTMLCellParamsEvent OnGetExtHTMLCellParamsEvent;

  // The default page pattern (one item), for the current ANSI code page.
  std::string DefaultPattern();
  // 'color="#RRGGBB"' (with "bg" before it for a background), empty for black.
  static std::string ColorToHTML(TColor color, bool background);
  // The HTML font size for a size in points, "-1" when none applies.
  static std::string FontSizeToHTML(int points);
  // Text decorated with Font's style, face, size and colour when
  // soColorsFonts is set.
  std::string FontToHTML(const std::string& text, const TFont* font) const;

  void GetDefaultExt(std::string& ext) override { ext = ".HTM"; }
  bool ShowsBinaryAsGridText() const override { return true; }
  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteDimensions(int rowCount, int colCount) override;
  void WriteColumnWidth(int index, int width) override;
  void WriteDataBegin() override;
  void WriteDataEnd() override;
  void WriteRowBegin(bool isCaptionRow) override;
  void WriteRowEnd(bool isCaptionRow) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;

 private:
  TKVTColumn* CellColumn(int aRow, int aCol) const;
  std::string WritePicture(TField* field);
  void NoteLinkedPictures(const std::string& pageFileName);
  bool PictureNameFree(const std::string& name) const;
  void WriteLine(std::string_view text);

  std::unique_ptr<TStrings> htmlPattern_;
  bool headerFooterWithHTML_ = false;
  int lineIndex_ = 0;
  int bodyPos_ = 0;
  std::vector<int> columnWidths_;
  int pictureCounter_ = 1;
  // The pictures the pages this run replaces link: theirs to replace.
  std::set<std::string> linkedPictures_;
  std::string cell_;  // reused for every cell
};

}  // namespace kvt
