#include "korvanta/KVT2WQ.h"

#include <algorithm>

#include "korvanta/Encoding.h"

namespace kvt {

namespace {

constexpr std::uint16_t kOpColumnWidth = 0x0008;
constexpr int kMaxWidth = 255;  // one byte

// The readers of this format take a label's length from a byte after the
// alignment prefix; without it they lose the first character. LibreOffice
// takes WQ1 labels in code page 437. Its readers show a number through the
// cell's format byte: the fixed-0-decimals byte on every number showed
// 1150.46 as 1150.
constexpr TWorksheetDialect kWQ1{"WQ1", TKorvantaToQuattro::kMaxRows, 0x5120, 0x00, 0x00, 0x00,
                                 0x00, true, 437, true};

}  // namespace

const TClassInfo* TKorvantaToQuattro::StaticClassInfo() {
  static const TClassInfo info{"TKorvantaToQuattro", TKorvantaToWKS::StaticClassInfo(), {}};
  return &info;
}

TKorvantaToQuattro::TKorvantaToQuattro(TComponent* owner) : TKorvantaToWKS(owner, kWQ1) {
  SetTableType(teQuattro);
}

void TKorvantaToQuattro::WriteColumnWidth(int index, int width) {
  TKorvantaToWKS::WriteColumnWidth(index, width);
  if (width <= 0 || index < 0 || index > kMaxColumn) return;
  // 10 characters is the default width; it is widened so that such a column
  // does not look unset.
  if (width == 10) width = 12;
  body_.clear();
  PutLE16(body_, static_cast<std::uint16_t>(index));
  body_ += static_cast<char>(std::min(width, kMaxWidth));
  WriteRecord(kOpColumnWidth, body_);
}

}  // namespace kvt
