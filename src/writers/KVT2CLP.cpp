#include "korvanta/KVT2CLP.h"

#include <unistd.h>

#include <cstdlib>

#include "korvanta/Services.h"
#include "korvanta/Streams.h"

namespace kvt {

const TClassInfo* TKorvantaToClipboard::StaticClassInfo() {
  static const TClassInfo info{"TKorvantaToClipboard", TKorvantaToText::StaticClassInfo(), {}};
  return &info;
}

TKorvantaToClipboard::TKorvantaToClipboard(TComponent* owner) : TKorvantaToText(owner) {
  SetSeparator('\t');
  SetTableType(teClipboard);
}

void TKorvantaToClipboard::WriteFileBegin() {
  TKorvantaToText::WriteFileBegin();
  clipboardText_.clear();
}

void TKorvantaToClipboard::WriteString(std::string_view text) {
  TKorvantaToText::WriteString(text);
  clipboardText_.append(text);
}

void TKorvantaToClipboard::CloseFilePart() {
  TKorvantaToText::CloseFilePart();
  std::string text;
  if (Options().contains(soMergeData)) Services().GetClipboardText(text);
  text += clipboardText_;
  Services().SetClipboardText(text);
  if (!FileName().empty()) DeleteFile(FileName());
}

void TKorvantaToClipboard::DoActionAfterExport() {
  switch (ActionAfterExport()) {
    case aeOpenView: {
      std::string text;
      Services().GetClipboardText(text);
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvanta-clipboard-XXXXXX.txt";
      int fd = ::mkstemps(pattern.data(), 4);
      if (fd < 0) return;
      ::close(fd);
      WriteFileBytes(pattern, text);
      Services().ShellOpen(pattern);
      break;
    }
    case aeEMail: {
      std::string text;
      Services().GetClipboardText(text);
      SendMail(FileName(), &text);
      break;
    }
    case aeNone:
      break;
  }
}

}  // namespace kvt
