// Helpers for writer tests: a small in-memory dataset and an export into a
// memory stream, so that tests compare bytes without touching the disk.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "korvanta/KVT2Cell.h"
#include "korvanta/Streams.h"

namespace kvt::test {

// Exports DataSet through Writer into memory and returns the bytes. The run is
// quiet (no status window, no message box) and must complete.
inline std::string ExportToString(TKorvantaToCellFile& writer, TDataSet& dataSet) {
  writer.SetAnimatedStatus(false);
  TKVOptions o = writer.Options();
  o.erase(soShowMessage);
  writer.SetOptions(o);
  writer.SetColumnSource(csDataSet);
  writer.SetDataSet(&dataSet);
  if (!dataSet.Active()) dataSet.Open();
  TMemoryStream out;
  writer.ExportToStream(&out);
  if (writer.ExportResult() != erCompleted)
    throw Exception("export did not complete: result " + IntToStr(writer.ExportResult()));
  return out.Data();
}

// Same, through the file named FileName (the driver's own file handling).
inline void ExportToFile(TKorvantaToCellFile& writer, TDataSet& dataSet,
                         const std::string& fileName) {
  writer.SetAnimatedStatus(false);
  TKVOptions o = writer.Options();
  o.erase(soShowMessage);
  writer.SetOptions(o);
  writer.SetColumnSource(csDataSet);
  writer.SetDataSet(&dataSet);
  writer.SetFileName(fileName);
  if (!dataSet.Active()) dataSet.Open();
  writer.Execute();
}

// Runs Component over DataSet into FileName without the status window; the
// options are the component's own, so a message box reports the outcome.
inline void RunExport(TKorvantaBaseComponent& component, TDataSet& dataSet,
                      const std::string& fileName) {
  component.SetAnimatedStatus(false);
  component.SetColumnSource(csDataSet);
  component.SetDataSet(&dataSet);
  component.SetFileName(fileName);
  if (!dataSet.Active()) dataSet.Open();
  component.Execute();
}

// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline TempDir::TempDir() {
  char tmpl[] = "/tmp/kvt-test-XXXXXX";
  char* p = ::mkdtemp(tmpl);
  if (!p) throw Exception("cannot make a temporary folder");
  path_ = p;
}

inline TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace kvt::test
