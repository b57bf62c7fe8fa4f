// An office started by this process: headless and invisible, with a private
// user profile in a fresh temporary folder, accepting connections on a pipe,
// in a process group of its own so that it can be ended as a whole (and so
// that a Ctrl-C at the terminal does not reach it in the middle of a save).
#pragma once

#include <sys/types.h>

#include <string>

namespace kvt::office {

class OfficeProcess {
 public:
  OfficeProcess() = default;
  OfficeProcess(const OfficeProcess&) = delete;
  OfficeProcess& operator=(const OfficeProcess&) = delete;
  // Ends the process group when it still runs.
  ~OfficeProcess();

  // Starts ProgramDir/soffice accepting on Pipe. Raises OfficeError when the
  // profile folder or the process cannot be made.
  void Start(const std::string& programDir, const std::string& pipe);
  bool Running() const { return pid_ > 0; }
  pid_t ProcessGroup() const { return pid_; }
  // True (with a description of how) once the office has ended by itself;
  // the process is then reaped and the rest of its group ended.
  bool HasEnded(std::string& how);
  // What the office wrote to its output, the last lines of it.
  std::string OutputTail() const;
  // Waits up to Seconds for the office to end after it was told to quit;
  // then ends what is left of its process group. Removes the profile.
  void Stop(double seconds);

 private:
  void EndGroup();
  void Reap();

  pid_t pid_ = -1;
  std::string pipe_;
  bool killed_ = false;
  std::string folder_;  // the private profile and the output log
};

}  // namespace kvt::office
