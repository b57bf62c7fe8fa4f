#include "UnoSession.h"

namespace kvt::office::uno {

std::unique_ptr<Document> MakeDocument(Session&, Reference<css::lang::XComponent> doc, bool, bool) {
  CloseDocument(doc);
  throw OfficeError("not yet");
}
void SetDocumentScreenUpdating(Document&, bool) {}

}  // namespace kvt::office::uno
