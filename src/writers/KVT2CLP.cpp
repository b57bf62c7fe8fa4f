/*
 * Collects the text an export writes and puts it on the clipboard as each part closes.
 * WriteFileBegin starts an empty buffer, WriteString copies output into it, and CloseFilePart
 * hands it over. The action after export runs only if a handover succeeded.
 */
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

void TKorvantaToClipboard::BeforeExecute() {
  handed_ = false;
  TKorvantaToText::BeforeExecute();
}

void TKorvantaToClipboard::WriteFileBegin() {
  TKorvantaToText::WriteFileBegin();
  clipboardText_.clear();
  partOpen_ = true;
}

void TKorvantaToClipboard::WriteString(std::string_view text) {
  TKorvantaToText::WriteString(text);
  clipboardText_.append(text);
}

// Only a part this run opened reaches the clipboard: a run that opened none
// (an empty source) leaves the clipboard as it was.
void TKorvantaToClipboard::CloseFilePart() {
  TKorvantaToText::CloseFilePart();
  if (!partOpen_) return;
  // Cleared before the handover, so a second close after an exception cannot hand the part over
  // again.
  partOpen_ = false;
  std::string text;
  // Merging puts the present clipboard text first: "a" there and "b" in the buffer give "ab".
  if (Options().contains(soMergeData)) Services().GetClipboardText(text);
  text += clipboardText_;
  const bool taken = Services().SetClipboardText(text);
  // Dropped before the throw below, so the text file goes even if the clipboard refuses; a
  // successful commit also deletes an older file of that name.
  if (!FileName().empty()) DropOutputFile(FileName());
  if (!taken)
    throw Exception(
        "The exported text cannot be put on the clipboard: there is no display with a "
        "clipboard tool (wl-copy, xclip or xsel) to receive it");
  handed_ = true;
}

void TKorvantaToClipboard::DoActionAfterExport() {
  if (!handed_) return;  // nothing of this run is on the clipboard
  switch (ActionAfterExport()) {
    case aeOpenView: {
      std::string text;
      Services().GetClipboardText(text);
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvanta-clipboard-XXXXXX.txt";
      // The 4 is the length of ".txt", kept after the X's that mkstemps replaces in place.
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
