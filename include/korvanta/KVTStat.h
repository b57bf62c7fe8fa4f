// The export status window and the cancelled flag every record loop polls.
// One process-wide window at most; the window itself comes from the platform
// services (a console status line headless, a dialog under Qt).
#pragma once

#include <functional>
#include <string>

namespace kvt {

class TComponent;

// Prepares the status window without showing it. False (after the message
// "Can't create a process dialog") when it cannot be created.
bool ShowProgressDialog(const std::string& caption, const std::string& status,
                        const std::string& cancelCaption, int min, int max, int position);
// Shows the window and runs Body once it is up; returns the modal result.
// Without a prepared window the body simply runs.
int RunWithProgressDialog(const std::function<void()>& body, TComponent* component);
// Status text + " (position/max)" and the bar, then pending events run; False
// when there is no window. A record loop calls this before every record, but
// the window is brought up to date at most once per ProgressUpdateInterval
// (repainting a window and running its events costs far more than writing a
// record); the first call after ShowProgressDialog and a Final call (the
// outcome of the run) always reach it. Skipped calls still answer True.
bool UpdateProgress(const std::string& text, int position, bool final = false);
// Whether an UpdateProgress now would update the window: false without one
// and between two updates closer than the update interval. A loop that runs
// once per record asks this before it builds the status text.
bool ProgressUpdateDue();
// The least time between two updates of the status window, in milliseconds
// (50 by default; 0 brings every call to the window).
void SetProgressUpdateInterval(int milliseconds);
int ProgressUpdateInterval();
// Whether the status window shows status texts (False without a window): a
// record loop need not build the text for one that does not.
bool ProgressShowsStatus();
bool CloseProgressDialog();
// The window's cancelled flag while it exists, else the fallback flag. A
// Ctrl-C reported by the platform during a run sets it.
bool IsExportCancelled();
void SetExportCancelled(bool value);
// Whether a status window exists (for tests and the user-interface layer).
bool ProgressDialogExists();

}  // namespace kvt
