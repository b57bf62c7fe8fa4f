// One connection to an office, shared by the documents opened through it.
#pragma once

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <functional>
#include <memory>

#include "UnoSupport.h"

namespace kvt::office::uno {

struct Session {
  Reference<css::uno::XComponentContext> context;  // the office's
  Reference<css::frame::XDesktop2> desktop;
  int saveTimeout = 300;  // seconds
  // Gives up on an office that does not answer: ends it when it was started
  // here, else drops the connection. Calls made afterwards fail.
  std::function<void()> abandon;
};

// Runs Call on a thread of its own and waits at most Seconds for it. When it
// does not return in time the session is abandoned (which makes the call
// return) and OfficeError says so; an office exception becomes OfficeError.
void Bounded(Session& session, const std::string& what, int seconds,
             const std::function<void()>& call);

// A document of the office from a URL ("private:factory/scalc" for a new one),
// loaded hidden; AsTemplate makes an untitled copy of a template.
Reference<css::lang::XComponent> LoadDocument(Session& session, const std::string& what,
                                              const rtl::OUString& url, bool asTemplate);
// Stores Document with the export filter into Into, the file that is to take
// FileName's place (FileName names it in errors), replacing what is there.
void StoreDocument(Session& session, const Reference<css::lang::XComponent>& document,
                   const std::string& fileName, const std::string& into,
                   const std::string& filter);
// Closes Document without saving; quietly when the office has gone.
void CloseDocument(const Reference<css::lang::XComponent>& document);

std::unique_ptr<Workbook> MakeWorkbook(Session& session, Reference<css::lang::XComponent> doc);
std::unique_ptr<Document> MakeDocument(Session& session, Reference<css::lang::XComponent> doc,
                                       bool lockControllers, bool spellCheck);
// ScreenUpdating of a document made by MakeDocument.
void SetDocumentScreenUpdating(Document& document, bool on);

}  // namespace kvt::office::uno
