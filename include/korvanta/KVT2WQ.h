// WQ1 worksheet writer: the WK1 records with the WQ1 version word, format
// bytes of 0, a column-width record per column and labels that carry their
// length in a byte after the alignment prefix.
#pragma once

#include "korvanta/KVT2WKS.h"

namespace kvt {

class TKorvantaToQuattro : public TKorvantaToWKS {
  KVT_CLASS_INFO
 public:
  // Rows one WQ1 file holds: its readers take row numbers as signed 16-bit.
  static constexpr int kMaxRows = 32768;

  explicit TKorvantaToQuattro(TComponent* owner);

  void GetDefaultExt(std::string& ext) override { ext = ".WQ1"; }
  void WriteColumnWidth(int index, int width) override;
};

}  // namespace kvt
