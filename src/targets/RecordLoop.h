// What the record loops of the database targets share with every body that
// walks a data engine: the engine prepared on the way in and restored on the
// way out (also after an error), and the progress report before each record.
#pragma once

#include "korvanta/ExCnst.h"
#include "korvanta/ExportDS.h"
#include "korvanta/KVTStat.h"

namespace kvt::targets {

class TEngineWalk {
 public:
  // DisableControls, BeforeExecute (the engine remembers its position), First.
  explicit TEngineWalk(TKVTCustomDataEngine* engine) : engine_(engine) {
    engine_->DisableControls();
    try {
      engine_->BeforeExecute();
      prepared_ = true;
      engine_->First();
    } catch (...) {
      Restore();
      throw;
    }
  }
  ~TEngineWalk() { Restore(); }
  TEngineWalk(const TEngineWalk&) = delete;
  TEngineWalk& operator=(const TEngineWalk&) = delete;

  // AfterExecute (back to the remembered position) and EnableControls.
  void Finish() {
    if (done_) return;
    done_ = true;
    prepared_ = false;
    engine_->AfterExecute();
    engine_->EnableControls();
  }

 private:
  void Restore() noexcept {
    if (done_) return;
    done_ = true;
    try {
      if (prepared_) engine_->AfterExecute();
    } catch (...) {
      // The error that ended the walk is the one reported.
    }
    engine_->EnableControls();
  }

  TKVTCustomDataEngine* engine_;
  bool prepared_ = false;
  bool done_ = false;
};

// Before each record: the status window and OnProgress, whose Abort cancels
// the run after the current record.
inline void ReportProgress(TKorvantaBaseComponent& component, int written) {
  if (component.AnimatedStatus())
    UpdateProgress(
        ProgressShowsStatus() ? component.GetLanguageString(msgExporting) : std::string(),
        written);
  if (component.OnProgress) {
    bool abort = false;
    component.OnProgress(&component, written, component.Engine()->GetRecordCount(), abort);
    if (abort) SetExportCancelled(true);
  }
}

}  // namespace kvt::targets
