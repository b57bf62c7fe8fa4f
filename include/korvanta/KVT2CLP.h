// Clipboard writer: the text writer's output, put on the clipboard as plain
// text. It writes through the text path into a work file and, alongside, into
// a buffer that becomes the clipboard text; the work file is deleted.
#pragma once

#include "korvanta/KVT2TXT.h"

namespace kvt {

class TKorvantaToClipboard : public TKorvantaToText {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToClipboard(TComponent* owner);

  const std::string& ClipboardText() const { return clipboardText_; }

  void BeforeExecute() override;
  void WriteFileBegin() override;
  void WriteString(std::string_view text) override;
  void CloseFilePart() override;
  // Open: there is no clipboard viewer here, so the clipboard text is written
  // to a temporary file that the desktop opens in its text viewer. Mail: the
  // clipboard text goes in the body of the message. Both only when this run
  // put text on the clipboard.
  void DoActionAfterExport() override;

 private:
  std::string clipboardText_;
  bool partOpen_ = false;  // a part was begun and not yet handed to the clipboard
  bool handed_ = false;    // this run put text on the clipboard
};

}  // namespace kvt
