// RTF writer: a document whose font and colour tables list only what the
// cells used, the header lines as paragraphs, one table of title and data
// rows (pictures as Windows metafiles) and the footer lines as paragraphs.
// The tables are only known at the end, so the body is collected in memory
// and copied into the file after them.
#pragma once

#include <string>
#include <vector>

#include "korvanta/KVT2Cell.h"
#include "korvanta/Pictures.h"
#include "korvanta/SpillBuffer.h"

namespace kvt {

class TKorvantaToRTF : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToRTF(TComponent* owner);
  ~TKorvantaToRTF() override;

  void GetDefaultExt(std::string& ext) override { ext = ".RTF"; }
  bool ShowsBinaryAsGridText() const override { return true; }
  // Appends to the body buffer while it is switched on, else to the file.
  void WriteString(std::string_view text) override;
  void WriteFileBegin() override;
  void WriteDimensions(int rowCount, int colCount) override;
  void WriteColumnWidth(int index, int width) override;
  void WriteDataBegin() override;
  void WriteRowBegin(bool isCaptionRow) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteRowEnd(bool isCaptionRow) override;
  void WriteDataEnd() override;
  void WriteFileEnd() override;

  // Text of CodePage (the ANSI code page when not given) as RTF text: "\",
  // "{" and "}" escaped, line breaks and tabs as control words, other control
  // characters and every character above 127 as \'hh; under UTF-8 every
  // character above 127 as \uN with the legacy code page's \'hh (or "?")
  // for readers that do not know \u.
  static std::string EscapeText(std::string_view text);
  static std::string EscapeText(std::string_view text, int codePage);

  // Bytes of the body held in memory before it moves to a temporary file
  // (a few megabytes by default); the file's bytes do not depend on it.
  void SetBodySpillLimit(std::size_t bytes) { body_.SetLimit(bytes); }

 private:
  int FontNumber(const std::string& name);
  int ColorNumber(TColor rgb);
  void WritePicture(TField* field);
  bool WriteMetafile(const std::string& data);
  void WriteTable(std::string line, const std::vector<std::string>& entries);

  TSpillBuffer body_;
  bool toBuffer_ = false;
  std::vector<std::string> fonts_;
  std::vector<TColor> colors_;  // RGB values, colour number = position + 1
  std::vector<int> columnWidths_;
  std::string cell_;  // reused for every cell
};

// A placeable Windows metafile that draws Image at its own size with one
// META_STRETCHDIB record carrying it as a 24-bit device-independent bitmap.
// Its 22-byte placeable header gives the bounds in pixels at 96 per inch.
std::string BuildPlaceableDIBMetafile(const TRGBImage& image);
// Plain (a metafile without placeable header) behind a placeable header
// whose bounds are Width x Height pixels at 96 per inch.
std::string PlaceableMetafile(std::string_view plain, int width, int height);

}  // namespace kvt
