// The application object over a connection to the office: attaching to an
// office on the documented pipe, or starting a private one and waiting (for a
// bounded time) until it accepts the connection; documents loaded hidden;
// saves bounded in time; quitting only an office started here.
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "OfficeProcess.h"
#include "UnoSession.h"

namespace kvt::office {

namespace {
// Holds the group id of the most recently started office and 0 before the first start. It is not
// reset when that office ends, so a reader must expect a number whose group is gone. It is atomic,
// so another thread may read it while Start writes it.
std::atomic<int> lastProcessGroup{0};
}

int LastStartedProcessGroup() { return lastProcessGroup.load(); }

namespace uno {

namespace {

// The process's own UNO environment, made once from the office this program
// was built against (its libraries are the ones loaded): it only needs to
// reach an office through a pipe, with the office's type libraries at hand.
Reference<css::uno::XComponentContext> LocalContext() {
  const std::string programDir = KVT_OFFICE_PROGRAM_DIR;
  // The lock covers the check and the bootstrap together, so two threads cannot both set up the
  // runtime. When the bootstrap throws, context stays empty and the next call tries again.
  static std::mutex mutex;
  static Reference<css::uno::XComponentContext> context;
  std::lock_guard<std::mutex> lock(mutex);
  if (!context.is()) {
    // This must come before the bootstrap call, which reads the variable to find the runtime's
    // configuration.
    rtl::Bootstrap::set("URE_BOOTSTRAP",
                        ToOU("vnd.sun.star.pathname:" + IncludeTrailingPathDelimiter(programDir) +
                             "fundamentalrc"));
    try {
      context = cppu::defaultBootstrap_InitialComponentContext();
    } catch (const css::uno::Exception&) {
      RaiseOfficeError("Cannot load the office's runtime from " + programDir);
    }
  }
  return context;
}

struct Connection {
  Reference<css::uno::XComponentContext> context;
  Reference<css::lang::XComponent> bridge;
};

// The bridge writes to the office's pipe without asking the system to spare
// it the signal: an office that closes the pipe (one starting up that drops
// a first connection, one that crashes or is ended) would kill this process
// with SIGPIPE. While any application object talks to an office the signal
// is ignored, so that a closed pipe is an error the bridge reports.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (users_++ == 0) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGPIPE, &ignore, &previous_);
    }
  }
  ~PipeSignalIgnored() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--users_ == 0) ::sigaction(SIGPIPE, &previous_, nullptr);
  }
  PipeSignalIgnored(const PipeSignalIgnored&) = delete;
  PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

 private:
  static inline std::mutex mutex_;
  static inline int users_ = 0;
  static inline struct sigaction previous_ {};
};

// Connects to the office listening on Pipe; False when none listens there
// (or it is not ready yet to hand out its context).
bool Connect(const Reference<css::uno::XComponentContext>& local, const std::string& pipe,
             Connection& out) {
  try {
    Reference<css::connection::XConnection> connection =
        css::connection::Connector::create(local)->connect(ToOU("pipe,name=" + pipe));
    Reference<css::bridge::XBridge> bridge =
        css::bridge::BridgeFactory::create(local)->createBridge("", "urp", connection, nullptr);
    // The bridge is stored in out before the context is asked for: when that next step throws, the
    // handler below finds the bridge there and can dispose it.
    out.bridge.set(bridge, UNO_QUERY_THROW);
    // The name is the one the office was given at the end of its --accept argument.
    // UNO_QUERY_THROW turns an empty answer into an exception, so an office that is not ready
    // counts as a failed attempt.
    out.context.set(bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
    return true;
  } catch (const css::uno::Exception&) {
    // Start calls this function over and over while an office comes up, so a half-made bridge is
    // disposed here instead of piling up with every failed attempt.
    if (out.bridge.is()) {
      try {
        out.bridge->dispose();
      } catch (...) {
      }
    }
    // The caller gets back an empty Connection after a failure, not a bridge without a context.
    out = Connection();
    return false;
  }
}

std::string PrivatePipeName() {
  // The process id keeps programs apart and the counter keeps offices of one program apart:
  // process 4711 gets kvt-office-4711-1, then kvt-office-4711-2.
  static std::atomic<int> counter{0};
  return "kvt-office-" + IntToStr(::getpid()) + "-" + IntToStr(++counter);
}

class UnoApplication final : public Application {
 public:
  explicit UnoApplication(const TKVTOfficeSettings& settings);
  ~UnoApplication() override;

  bool StartedHere() const override { return process_ != nullptr; }
  Workbook& OpenWorkbook(const std::string& fileName) override;
  Workbook& AddWorkbook(const std::string& templateFile) override;
  void SetDisplayAlerts(bool v) override { displayAlerts_ = v; }
  void SetScreenUpdating(bool v) override;
  void SetCheckSpellingAsYouType(bool v) override { spelling_ = v; }
  void SetCheckGrammarAsYouType(bool v) override { grammar_ = v; }
  Document& OpenDocument(const std::string& fileName) override;
  Document& AddDocument() override;
  Document& ActiveDocument() override;
  void Quit() override;

  void Start(bool useCurrent);

 private:
  void Abandon();
  Document& Keep(Reference<css::lang::XComponent> doc);

  PipeSignalIgnored pipeSignal_;  // first: it outlives the connection
  TKVTOfficeSettings settings_;
  std::unique_ptr<OfficeProcess> process_;
  Connection connection_;
  Session session_;
  // Held by pointer, so a reference returned earlier stays valid when the vector grows.
  std::vector<std::unique_ptr<Workbook>> workbooks_;
  std::vector<std::unique_ptr<Document>> documents_;
  bool displayAlerts_ = true;
  bool screenUpdating_ = true;
  bool spelling_ = true;
  bool grammar_ = true;
  bool quit_ = false;
};

UnoApplication::UnoApplication(const TKVTOfficeSettings& settings) : settings_(settings) {
  session_.saveTimeout = settings.SaveTimeout;
  // The callback captures this, so the object must stay at its address for as long as the session
  // is used.
  session_.abandon = [this] { Abandon(); };
}

UnoApplication::~UnoApplication() {
  try {
    Quit();
  } catch (...) {
  }
}

void UnoApplication::Start(bool useCurrent) {
  const std::string& dir = settings_.ProgramDir;
  if (!FileExists(IncludeTrailingPathDelimiter(dir) + "soffice"))
    throw OfficeError("The office suite is not installed: there is no soffice in " + dir);
  Reference<css::uno::XComponentContext> local = LocalContext();
  // Attaching: an office that does not listen there is no error.
  if (!useCurrent || !Connect(local, settings_.PipeName, connection_)) {
    std::string pipe = PrivatePipeName();
    process_ = std::make_unique<OfficeProcess>();
    process_->Start(dir, pipe);
    // Recorded before the wait below, so the group is known even when the office later fails to
    // accept the connection.
    lastProcessGroup = process_->ProcessGroup();
    // The loop tries to connect before it looks at the clock, so even a StartTimeout of 0 gives
    // one attempt. With the pause of 50 ms there are at most about 20 attempts a second.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings_.StartTimeout);
    for (;;) {
      if (Connect(local, pipe, connection_)) break;
      std::string how;
      if (process_->HasEnded(how)) {
        // The output must be read before Stop, which removes the folder that holds the log.
        std::string output = process_->OutputTail();
        process_->Stop(0);
        throw OfficeError("The office did not start: " + how + (output.empty() ? "" : ": " + output));
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        std::string output = process_->OutputTail();
        process_->Stop(0);
        throw OfficeError("The office did not accept a connection within " +
                          IntToStr(settings_.StartTimeout) + " seconds" +
                          (output.empty() ? "" : ": " + output));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  session_.context = connection_.context;
  session_.desktop = Try("Cannot reach the office's desktop",
                         [&] { return css::frame::Desktop::create(connection_.context); });
}

// Called from Bounded while a worker thread is still inside a call to the office. Ending the
// process, or just dropping the bridge of an attached office, makes that call fail, so the worker
// can be joined. With process_ gone, Quit later skips terminate and Stop.
void UnoApplication::Abandon() {
  if (process_) {
    process_->Stop(0);
    process_.reset();
  }
  if (connection_.bridge.is()) {
    try {
      connection_.bridge->dispose();
    } catch (...) {
    }
  }
}

Workbook& UnoApplication::OpenWorkbook(const std::string& fileName) {
  auto doc = LoadDocument(session_, "Cannot open the workbook " + fileName, FileURL(fileName), false);
  workbooks_.push_back(MakeWorkbook(session_, doc));
  return *workbooks_.back();
}

Workbook& UnoApplication::AddWorkbook(const std::string& templateFile) {
  // An empty name gives a new blank workbook. Otherwise the file is loaded as a template, so the
  // result is a new document and the template file is not what gets edited.
  Reference<css::lang::XComponent> doc =
      templateFile.empty()
          ? LoadDocument(session_, "Cannot create a workbook", "private:factory/scalc", false)
          : LoadDocument(session_, "Cannot open the template " + templateFile,
                         FileURL(templateFile), true);
  workbooks_.push_back(MakeWorkbook(session_, doc));
  return *workbooks_.back();
}

Document& UnoApplication::Keep(Reference<css::lang::XComponent> doc) {
  // Spelling and grammar share one flag here: with grammar off and spelling on it is still true.
  // The flags are read at this moment, so changing them later does not reach this document,
  // whereas SetScreenUpdating does go through the open ones.
  documents_.push_back(MakeDocument(session_, doc, !screenUpdating_, spelling_ || grammar_));
  return *documents_.back();
}

Document& UnoApplication::OpenDocument(const std::string& fileName) {
  return Keep(LoadDocument(session_, "Cannot open the document " + fileName, FileURL(fileName),
                           false));
}

Document& UnoApplication::AddDocument() {
  return Keep(LoadDocument(session_, "Cannot create a document", "private:factory/swriter", false));
}

Document& UnoApplication::ActiveDocument() {
  if (documents_.empty()) throw OfficeError("ActiveDocument: no document is open");
  // The active document is the one opened or added last, whatever has the focus in the office.
  return *documents_.back();
}

void UnoApplication::SetScreenUpdating(bool v) {
  if (v == screenUpdating_) return;
  screenUpdating_ = v;
  for (auto& d : documents_) SetDocumentScreenUpdating(*d, v);
}

void UnoApplication::Quit() {
  if (quit_) return;
  // Set before the work starts, so the destructor's call after an explicit Quit returns at once,
  // also when the first one was cut short.
  quit_ = true;
  // Whatever is still open was not finished: it goes without being saved,
  // so that nothing stays behind, hidden, in an office that keeps running.
  for (auto& w : workbooks_) {
    try {
      w->Close();
    } catch (...) {
    }
  }
  for (auto& d : documents_) {
    try {
      d->Close();
    } catch (...) {
    }
  }
  // The wrappers hold references into the office, so they are released while the bridge still
  // stands.
  workbooks_.clear();
  documents_.clear();
  // An attached office belongs to someone else and is not told to terminate. The desktop is empty
  // when Start failed before reaching it.
  if (process_ && session_.desktop.is()) {
    try {
      session_.desktop->terminate();
    } catch (...) {
      // The office may close the connection before it answers.
    }
  }
  session_.desktop.clear();
  session_.context.clear();
  if (connection_.bridge.is()) {
    try {
      connection_.bridge->dispose();
    } catch (...) {
    }
    connection_.bridge.clear();
  }
  connection_.context.clear();
  if (process_) {
    // The office gets 20 seconds to end after terminate, then SIGTERM and 3 more seconds, then its
    // group is killed: about 23 seconds at worst before the kill.
    process_->Stop(20);
    process_.reset();
  }
}

}  // namespace

// ------------------------------------------------------------ the session

void Bounded(Session& session, const std::string& what, int seconds,
             const std::function<void()>& call) {
  // The task catches what the call throws and keeps it for the future. Thrown straight out of a
  // thread, it would end the program.
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    // The worker must be joined before leaving, because the call refers to locals of the caller,
    // such as doc in LoadDocument. A blocked call may not return by itself, so abandon comes first
    // to make it fail. What the call then throws is dropped, and the timeout is reported instead.
    if (session.abandon) session.abandon();
    worker.join();
    throw OfficeError(what + ": the office did not finish within " + IntToStr(seconds) +
                      " seconds and was given up");
  }
  worker.join();
  try {
    // Rethrows the worker's exception on the calling thread. UNO exceptions are turned into office
    // errors with what in front; others pass through unchanged.
    done.get();
  } catch (const css::uno::Exception&) {
    RaiseOfficeError(what);
  }
}

Reference<css::lang::XComponent> LoadDocument(Session& session, const std::string& what,
                                              const rtl::OUString& url, bool asTemplate) {
  Reference<css::lang::XComponent> doc;
  auto args = asTemplate ? Props({{"Hidden", Any(true)}, {"AsTemplate", Any(true)}})
                         : Props({{"Hidden", Any(true)}});
  // Loading has no limit of its own and uses the save timeout.
  Bounded(session, what, session.saveTimeout, [&] {
    doc = session.desktop->loadComponentFromURL(url, "_blank", 0, args);
  });
  // The office can answer a failed load with an empty reference instead of an exception.
  if (!doc.is()) throw OfficeError(what + ": the office could not load it");
  return doc;
}

void StoreDocument(Session& session, const Reference<css::lang::XComponent>& document,
                   const std::string& fileName, const std::string& into,
                   const std::string& filter) {
  rtl::OUString url = FileURL(into);
  Reference<css::frame::XStorable> storable(document, UNO_QUERY_THROW);
  auto args = Props({{"FilterName", Any(ToOU(filter))}, {"Overwrite", Any(true)}});
  Bounded(session, "Cannot save " + fileName, session.saveTimeout,
          [&] { storable->storeToURL(url, args); });
}

void CloseDocument(const Reference<css::lang::XComponent>& document) {
  if (!document.is()) return;
  try {
    Reference<css::util::XCloseable> closeable(document, UNO_QUERY);
    // With true, a party that objects to the closing takes over the duty to close the document
    // later. Components without XCloseable are disposed directly.
    if (closeable.is()) closeable->close(true);
    else document->dispose();
  } catch (const css::uno::Exception&) {
    // Closed already, or the office is gone.
  }
}

}  // namespace uno

bool OfficeAccepts(const TKVTOfficeSettings& settings) {
  if (!FileExists(IncludeTrailingPathDelimiter(settings.ProgramDir) + "soffice")) return false;
  uno::Connection connection;
  if (!uno::Connect(uno::LocalContext(), settings.PipeName, connection))
    return false;
  try {
    // This was a probe, so the connection is given up again; trouble in doing so does not change
    // the answer.
    connection.bridge->dispose();
  } catch (...) {
  }
  return true;
}

void TellOfficeToQuit(const TKVTOfficeSettings& settings) {
  uno::Connection connection;
  if (!uno::Connect(uno::LocalContext(), settings.PipeName, connection)) return;
  try {
    css::frame::Desktop::create(connection.context)->terminate();
  } catch (const css::uno::Exception&) {
    // It may close the connection before it answers.
  }
  try {
    connection.bridge->dispose();
  } catch (...) {
  }
}

std::unique_ptr<Application> CreateApplication(bool useCurrent, const TKVTOfficeSettings& settings) {
  auto app = std::make_unique<uno::UnoApplication>(settings);
  // When Start throws, app is destroyed on the way out, and its destructor runs Quit, which ends
  // an office that was already started.
  app->Start(useCurrent);
  return app;
}

}  // namespace kvt::office
