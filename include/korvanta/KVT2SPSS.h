// SPSS system file writer (.SAV): file header, one variable per exported
// column, machine information, and bytecode-compressed cases (bias 100).
#pragma once

#include <string>
#include <vector>

#include "korvanta/KVT2Cell.h"

namespace kvt {

class TKorvantaToSPSS final : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToSPSS(TComponent* owner);

  void GetDefaultExt(std::string& ext) override { ext = ".SAV"; }
  bool NeedsSeekableOutput() const override { return true; }
  // Titles would be cases of strings in every variable: a system file has none.
  bool CanAddTitle() override { return false; }
  // A binary blob has no text a system file could hold in its code page: it
  // is shown as a grid shows it, "(BLOB)" or "(GRAPHIC)".
  void GetFieldText(TField* field, std::string& text) override;
  void BeforeExecute() override;
  void WriteDimensions(int rowCount, int colCount) override;
  void WriteDataBegin() override;
  void WriteRowBegin(bool isCaptionRow) override;
  void WriteRowEnd(bool isCaptionRow) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteFileEnd() override;

  // A valid variable name from a field name: upper case, at most 8
  // characters, starting with a letter, no reserved word.
  static std::string VariableName(const std::string& fieldName);
  // The long name readers show in its place: the field name in its own
  // letter case, at most 64 characters, with the same character rules.
  static std::string LongVariableName(const std::string& fieldName);

  struct Variable {
    std::string name;               // the 8-character name of the dictionary
    std::string longName;           // the name readers show
    std::string label;              // the column's title, in the export's code page
    bool boolean = false;           // 0/1 with the Boolean words as value labels
    int width = 0;                  // 0 numeric, else the string width (1..255)
    TCellType cellType = ctDouble;  // what the print format was chosen by
    std::uint32_t format = 0;       // print and write format
    int Segments() const { return width == 0 ? 1 : (width + 7) / 8; }
  };
  const std::vector<Variable>& Variables() const { return variables_; }

 private:
  void BuildVariables();
  void EmitHeader();
  void EmitVariable(const Variable& v);
  void EmitBooleanLabels();
  void EmitMachineInfo();
  void EmitLongNames();
  void EmitTerminator();
  void StartBlock();
  void Command(std::uint8_t code);
  void CommandWithData(const char* data);
  void CommandWithDouble(double value);
  void FlushBlock();
  void EncodeString(const Variable& v, const std::string& text);
  void EncodeNumber(TCellType cellType, const std::string& text);
  void EncodeInteger(std::int64_t v);
  bool DirectNumber(TField* field);

  std::vector<Variable> variables_;
  int announcedCases_ = 0;
  int casesWritten_ = 0;
  bool inRecord_ = false;
  std::int64_t fileStart_ = 0;  // where the file header sits in the output stream
  // The fields of numeric variables whose cells may skip their text, and the
  // one whose value the current cell takes directly.
  std::vector<const TField*> directFields_;
  const TField* direct_ = nullptr;
  std::int64_t directInt_ = 0;
  double directDouble_ = 0;

  // The compression block: 8 command bytes and up to 8 data elements.
  char block_[72];
  int commands_ = 0;
  int dataPos_ = 8;
};

}  // namespace kvt
