// The files an export writes. A file on disk is written as a temporary file
// in its target's folder and put in the target's place (renamed over it) by
// Commit, once it is complete: a run that fails, a machine that stops, or two
// runs into one file never leave a torn or mixed file, and what was there
// before stays until the new file is whole. Pipes, FIFOs and devices are
// written directly, write-only.
#pragma once

#include <string>

#include "korvanta/Streams.h"

namespace kvt {

class TOutputFileStream final : public TFileStream {
  KVT_CLASS_INFO
 public:
  // Raises EFileError with the system's reason when the file cannot be made.
  // Append: the file begins as a copy of the existing target (a merge).
  TOutputFileStream(const std::string& target, bool append = false);
  // Without Commit the temporary file is removed and the target kept.
  ~TOutputFileStream() override;

  // Whether Target would be written directly (it exists and is no regular
  // file: a pipe, FIFO, terminal or other device).
  static bool WritesDirectly(const std::string& target);

  // Writes what is buffered, forces the file to disk and closes it; raises
  // EFileError when any of its data could not be written.
  void Close() override;
  // Closes the file and puts it in the target's place; raises EFileError.
  void Commit();
  // Drops the file: the target stays as it was.
  void Discard() noexcept;

  bool Direct() const { return tempName_.empty(); }
  const std::string& Target() const { return target_; }
  // The file being written: the temporary file, or the target when written
  // directly. For a writer that opens files by name (a library, another
  // program); Commit then also forces what it wrote to disk, and gives a file
  // it put there in its own place the permissions this stream chose.
  const std::string& WorkingName() const { return Direct() ? target_ : tempName_; }

 private:
  struct Opened {
    int handle;
    std::string target, temp;
    bool replaces;  // a file is there to be replaced
    unsigned mode;
  };
  static Opened Open(const std::string& target, bool append);
  explicit TOutputFileStream(Opened opened);

  // A file another writer put at the temporary name in place of the one
  // made here: forced to disk, with the mode chosen here.
  void SettleReplacedTemporary();

  std::string target_;    // the file in whose place this one goes
  std::string tempName_;  // "" when written directly
  bool replaces_ = false;
  bool finished_ = false;  // committed or discarded
  unsigned mode_ = 0;      // the permissions given to the temporary file (0: the umask's)
  unsigned long long device_ = 0, inode_ = 0;  // the temporary file made here
};

}  // namespace kvt
