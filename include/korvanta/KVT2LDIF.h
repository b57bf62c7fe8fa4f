// LDIF writer: a comment and the version line, then one directory entry per
// record whose attributes are the record's non-empty values.
#pragma once

#include "korvanta/KVT2Cell.h"

namespace kvt {

class TKorvantaToLDIF : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToLDIF(TComponent* owner);

  std::string ObjectClass() const { return objectClass_; }
  void SetObjectClass(const std::string& v) { objectClass_ = v; }

  void GetDefaultExt(std::string& ext) override { ext = ".LDIF"; }
  void GetFieldText(TField* field, std::string& text) override;
  void WriteFileBegin() override;
  void WriteRowBegin(bool isCaptionRow) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteRowEnd(bool isCaptionRow) override;

  // The LDIF form of an ANSI text: unchanged when every character is safe,
  // otherwise ":" + Base64 of its UTF-8 form.
  static std::string ValueForm(std::string_view text);
  // Whether Text may stand in an attribute line as it is.
  static bool IsSafeValue(std::string_view text);

 private:
  std::string objectClass_ = "organization";
  std::string line_;  // reused for every attribute line
};

}  // namespace kvt
