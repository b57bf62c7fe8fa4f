// Helpers for writer tests: a small in-memory dataset and an export into a
// memory stream, so that tests compare bytes without touching the disk.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "RecordingServices.h"
#include "korvanta/KVT2Cell.h"
#include "korvanta/Streams.h"

namespace kvt::test {

// The lines of Text, without their CR LF (a last line needs no line break).
inline std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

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

// What a run left behind: the bytes it wrote, its result and the message it
// ended with ("" when it showed none).
struct ExportRun {
  std::string bytes;
  TKVTExportResult result = erCompleted;
  std::string message;
};

// Runs Writer into memory, over DataSet when one is given (otherwise over the
// source the writer is already set to), with the closing message on, and
// answers what came of it whatever the outcome. The message is taken from the
// recording services, which must be installed.
inline ExportRun RunInMemory(TKorvantaToCellFile& writer, TDataSet* dataSet = nullptr) {
  auto* services = dynamic_cast<RecordingServices*>(&Services());
  if (!services) throw Exception("RunInMemory needs the recording services installed");
  writer.SetAnimatedStatus(false);
  TKVOptions o = writer.Options();
  o.insert(soShowMessage);
  writer.SetOptions(o);
  if (dataSet) {
    writer.SetColumnSource(csDataSet);
    writer.SetDataSet(dataSet);
    if (!dataSet->Active()) dataSet->Open();
  }
  const std::size_t shown = services->boxes.size();
  TMemoryStream out;
  writer.ExportToStream(&out);
  ExportRun run{out.Data(), writer.ExportResult(), ""};
  if (run.result != erCompleted && services->boxes.size() > shown)
    run.message = services->boxes.back().text;
  return run;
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

// The names in Folder, hidden ones (a run's temporary files) included, sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kvt::test
