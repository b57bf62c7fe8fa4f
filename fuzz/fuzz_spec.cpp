// Reads any bytes as a specification file into a text writer. The reader must
// never crash, hang or leave a setting outside its type; what it read must
// save again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvanta/CodePages.h"
#include "korvanta/KVT2TXT.h"

using namespace kvt;

namespace {
void Require(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool init = [] {
    SetAnsiCodePage(1252);
    return true;
  }();
  (void)init;
  TKorvantaToText w(nullptr);
  try {
    w.ReadSpecificationText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EConvertError&) {
    return 0;  // a character setting that is not hex: the load fails as a whole
  }
  Require(w.TableType() < kTableTypeCount);
  Require(w.CharacterSet() <= csASCII_MSDOS);
  Require(w.ActionAfterExport() <= aeEMail);
  Require(w.Layout() <= elTabularForm);
  Require(w.ExportStyle()->Style() <= esWheat);
  Require(w.DataFormats()->DateOrder() <= doMYD);
  Require(w.Options().ToMask() < (1u << (soExportBlankValues + 1)));
  for (int i = 0; i < w.Columns()->Count(); ++i) {
    const TKVTColumn* c = w.Columns()->Items(i);
    Require(c->Width() >= 0);
    Require(c->Alignment() <= taCenter && c->Title()->Alignment() <= taCenter);
    Require(c->Font()->StyleMask() < 16 && c->Title()->Font()->StyleMask() < 16);
  }
  // Values read from lines hold no line break, so saving cannot refuse them.
  std::string saved = w.SpecificationText("fuzz");
  TKorvantaToText again(nullptr);
  again.ReadSpecificationText(saved);
  Require(again.Header()->Count() == w.Header()->Count());
  return 0;
}
