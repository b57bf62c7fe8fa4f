#include "korvanta/KVT2OLE.h"
#include "office/OfficeModel.h"
namespace kvt {
const TClassInfo* TKorvantaToWord::StaticClassInfo() {
  static const TClassInfo info{"TKorvantaToWord", TKorvantaToCellFile::StaticClassInfo(), {}};
  return &info;
}
TKorvantaToWord::TKorvantaToWord(TComponent* owner) : TKorvantaToCellFile(owner), pageSetup_(std::make_unique<TKVTPageSetup>()) { SetTableType(teWord); }
TKorvantaToWord::~TKorvantaToWord() = default;
void TKorvantaToWord::CreateFileStream(const std::string&) {}
void TKorvantaToWord::WriteDimensions(int, int) {}
void TKorvantaToWord::WriteColumnWidth(int, int) {}
void TKorvantaToWord::WriteDataBegin() {}
void TKorvantaToWord::WriteCell(TField*, TCellType, int, int, const std::string&, TAlignment, const TFont*, TColor) {}
void TKorvantaToWord::CloseFilePart() {}
void TKorvantaToWord::Assign(const TPersistent& s) { TKorvantaToCellFile::Assign(s); }
}
