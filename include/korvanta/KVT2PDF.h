// PDF writer: the table as a PDF 1.2 document, a grid of text cells drawn
// line by line on pages 792 points high, with optional cell backgrounds, font
// colours, row and column rules, and pictures from graphic fields.
//
// Every byte is written here, as CR LF-terminated lines of text. A page's
// drawing operators collect in a page buffer and go into the file in one
// piece when the page closes, so that the objects around the content stream
// can be written with their offsets; fonts and pictures are written at the
// end of the document, pictures as RGB images in hexadecimal.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvanta/KVT2Cell.h"
#include "korvanta/KVTPDFFonts.h"
#include "korvanta/Pictures.h"
#include "korvanta/Streams.h"

namespace kvt {

class TKorvantaToPDF : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToPDF(TComponent* owner);
  ~TKorvantaToPDF() override;

  void GetDefaultExt(std::string& ext) override { ext = ".PDF"; }
  bool ShowsBinaryAsGridText() const override { return true; }
  bool CanMergeData() override { return false; }
  void WriteString(std::string_view text) override;
  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteDimensions(int rowCount, int colCount) override;
  void WriteColumnWidth(int index, int width) override;
  void WriteHeader() override;
  void WriteRowBegin(bool isCaptionRow) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteRowEnd(bool isCaptionRow) override;

  // Opens a new page: page object, start of its resources object, page buffer on.
  virtual void BeginPage();
  // Closes the current page: resources, content stream, length and
  // procedure-set objects.
  virtual void EndPage();

  // Object numbers 1..3 are fixed; every other one comes from here.
  int NextObjectNumber() { return objectCounter_++; }
  // Records the offset of an object that is about to be written.
  void AddXrefEntry(int objectNumber);

  // Layout state, for callers that place things beside the table.
  int PageCount() const { return pageCount_; }
  int PageWidth() const { return pageWidth_; }
  int PageHeight() const { return pageHeight_; }
  int LineCounter() const { return lineCounter_; }
  // Where column I starts and where it ends (points from the left edge).
  int ColumnX(int index) const;
  int ColumnRightEdge(int index) const;
  const TPDFFonts& Fonts() const { return fonts_; }

  // The text of the /Creator and /Producer entries of the document information.
  static const char* CreatorText();
  static const char* ProducerText();

 private:
  struct Picture {
    int ObjectNumber;
    TRGBImage Image;  // freed once written
  };
  // Ten pages under one intermediate page-tree node.
  struct PageGroup {
    int Number;
    std::vector<int> Pages;
  };

  void ComputeColumnPositions();
  // Line N's offset from the top of the page.
  static int LineOffset(int n) { return 20 * n + 10; }
  void DrawBox(int x, int y, int width, int height, TColor fill, TColor stroke);
  void SelectFont(const TFont& font);
  void DrawPicture(TField* field, int col, int v);
  void WriteText(const std::string& text, int col, int v, const TFont* font);
  void WritePicture(Picture& picture);
  void WriteInfo();
  void WritePageTree();
  void WriteXrefAndTrailer();

  int objectCounter_ = 4;
  std::int64_t fileBytes_ = 0;  // bytes written to the file (not the page buffer)
  std::vector<std::pair<int, std::int64_t>> xref_;  // object number, offset
  TPDFFonts fonts_;
  std::vector<Picture> pictures_;
  std::vector<PageGroup> pageGroups_;

  int pageCount_ = 0;
  int lineCounter_ = 0;
  int pageWidth_ = 612;
  int pageHeight_ = 792;
  int colCount_ = 0;
  std::vector<int> columns_;  // widths in points until positions are computed
  bool positionsComputed_ = false;
  int lastWidth_ = 0;  // width of the last column, for columns beyond the array

  int contentObject_ = 0, lengthObject_ = 0, procSetObject_ = 0, resourcesObject_ = 0;
  bool pageOpen_ = false;
  bool toPageBuffer_ = false;
  std::string pageBuffer_;
  // Font last selected on the open page (-1: none yet) and its size.
  int pageFont_ = -1;
  int pageFontSize_ = 0;
  // Whether the stroke colour of the open page is known to be white.
  bool strokeWhite_ = false;
  std::string line_;  // reused for every line
};

}  // namespace kvt
