#include "korvanta/KVTStat.h"

#include <algorithm>

#include <time.h>

#include <cstdint>
#include <memory>

#include "korvanta/ExCnst.h"
#include "korvanta/Services.h"
#include "korvanta/SysUtils.h"

namespace kvt {

namespace {
struct Dialog {
  std::unique_ptr<TProgressWindow> window;
  bool cancelled = false;
  bool running = false;  // the body runs: a close by the user is a cancel
  std::string status;    // the last status text
  bool updated = false;  // the window has had an update since it was shown
  std::int64_t lastUpdate = 0;  // Milliseconds() at the end of the last update
};

std::unique_ptr<Dialog> gDialog;
bool gFallbackCancelled = false;
std::int64_t gUpdateInterval = 50;

// A monotonic clock in milliseconds, read once per record: the coarse clock
// (a few milliseconds fine) costs a fraction of the precise one.
std::int64_t Milliseconds() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
}  // namespace

void SetProgressUpdateInterval(int milliseconds) { gUpdateInterval = std::max(0, milliseconds); }

int ProgressUpdateInterval() { return static_cast<int>(gUpdateInterval); }

bool ProgressDialogExists() { return gDialog != nullptr; }

bool ShowProgressDialog(const std::string& caption, const std::string& status,
                        const std::string& cancelCaption, int min, int max, int position) {
  gFallbackCancelled = false;
  CloseProgressDialog();
  try {
    auto d = std::make_unique<Dialog>();
    d->window = Services().CreateProgressWindow();
    if (!d->window) throw Exception("no progress window");
    Dialog* raw = d.get();
    d->window->OnCancel = [raw] { raw->cancelled = true; };
    Services().ProcessMessages();
    d->window->Setup(caption, status, cancelCaption, min, max, position);
    gDialog = std::move(d);
    Services().ProcessMessages();
    return true;
  } catch (const std::exception&) {
    gDialog.reset();
    Services().MessageBox(MessageText(msgCannotCreateDialog), "", mtError, {mbOK});
    return false;
  }
}

int RunWithProgressDialog(const std::function<void()>& body, TComponent*) {
  // Without a window (it could not be created) the body runs on its own.
  if (!gDialog) {
    body();
    return mrNone;
  }
  gDialog->running = true;
  struct Done {
    ~Done() {
      if (gDialog) gDialog->running = false;
    }
  } done;
  return gDialog->window->RunModal(body);
}

bool ProgressUpdateDue() {
  if (!gDialog) return false;
  return !(gDialog->updated && gUpdateInterval > 0 &&
           Milliseconds() - gDialog->lastUpdate < gUpdateInterval);
}

bool UpdateProgress(const std::string& text, int position, bool final) {
  if (!gDialog) return false;
  // The cancelled flag does not depend on this: the loops read it before every
  // record, and a click on Cancel is seen at the next update that runs events.
  // The interval counts from the end of the last update, so that a slow
  // repaint cannot take more than its share of the run.
  if (!final && gDialog->updated && gUpdateInterval > 0 &&
      Milliseconds() - gDialog->lastUpdate < gUpdateInterval)
    return true;
  if (gDialog->window->ShowsStatus()) {
    // "Exporting... (41/250)": the counter is shown even when the maximum is 0,
    // at the end of the first line (lines below it are the run's warnings).
    // Built in a buffer that keeps its storage: this runs once per record.
    std::string& status = gDialog->status;
    const std::size_t lineEnd = std::min(text.find('\n'), text.size());
    status.assign(text, 0, lineEnd);
    status += " (";
    AppendInt(status, position);
    status += '/';
    AppendInt(status, gDialog->window->Max());
    status += ')';
    status.append(text, lineEnd, std::string::npos);
    gDialog->window->SetStatus(status, position);
  }
  Services().ProcessMessages();
  if (gDialog) {  // events may have ended the window
    gDialog->updated = true;
    gDialog->lastUpdate = Milliseconds();
  }
  return true;
}

bool ProgressShowsStatus() { return gDialog && gDialog->window->ShowsStatus(); }

bool CloseProgressDialog() {
  if (!gDialog) return false;
  bool ok = true;
  try {
    gDialog->window->Close();
  } catch (const std::exception&) {
    ok = false;
  }
  gDialog.reset();
  try {
    Services().ProcessMessages();
  } catch (const std::exception&) {
    ok = false;
  }
  return ok;
}

bool IsExportCancelled() {
  if (Services().TakeInterrupt()) SetExportCancelled(true);
  return gDialog ? gDialog->cancelled : gFallbackCancelled;
}

void SetExportCancelled(bool value) {
  if (gDialog)
    gDialog->cancelled = value;
  else
    gFallbackCancelled = value;
}

}  // namespace kvt
