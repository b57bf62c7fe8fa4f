// What the cell-file driver promises every writer, checked on every file
// writer by comparing files made by two routes: a cancelled run is the
// complete export of the records it wrote, footer and count included; a run
// that fails, between records or because its file cannot be written, leaves
// the file that was there as it was; an empty source writes nothing or only
// the frame; each part of a split is the export of its records alone; a
// writer that does not go back over its output writes into a FIFO what it
// writes into a file, and one that does refuses the FIFO.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "RecordingServices.h"
#include "SheetRecords.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/KVT2DBF.h"
#include "korvanta/KVT2DIF.h"
#include "korvanta/KVT2HTML.h"
#include "korvanta/KVT2LDIF.h"
#include "korvanta/KVT2PDF.h"
#include "korvanta/KVT2RTF.h"
#include "korvanta/KVT2SPSS.h"
#include "korvanta/KVT2SQL.h"
#include "korvanta/KVT2SYLK.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVT2WKS.h"
#include "korvanta/KVT2WQ.h"
#include "korvanta/KVT2XLS.h"
#include "korvanta/KVT2XML.h"
#include "korvanta/KVTEngDB.h"

using namespace kvt;
using kvt::test::TempDir;

namespace {

struct Writer {
  const char* name;
  const char* ext;
  std::function<std::unique_ptr<TKorvantaToCellFile>()> make;
  // Where the format stores how many records it holds (nullptr: it does not).
  std::function<std::uint32_t(const std::string&)> storedCount;
};

template <class T>
std::unique_ptr<TKorvantaToCellFile> Make() {
  return std::make_unique<T>(nullptr);
}

const Writer kWriters[] = {
    {"Text", ".txt", Make<TKorvantaToText>, nullptr},
    {"HTML", ".htm", Make<TKorvantaToHTML>, nullptr},
    {"XML", ".xml", Make<TKorvantaToXML>, nullptr},
    {"SQL", ".sql",
     [] {
       auto w = std::make_unique<TKorvantaToSQL>(nullptr);
       w->SetTableName("orders");
       return std::unique_ptr<TKorvantaToCellFile>(std::move(w));
     },
     nullptr},
    {"RTF", ".rtf", Make<TKorvantaToRTF>, nullptr},
    {"LDIF", ".ldif", Make<TKorvantaToLDIF>, nullptr},
    {"SYLK", ".slk", Make<TKorvantaToSYLK>, nullptr},
    {"DIF", ".dif", Make<TKorvantaToDIF>, nullptr},
    {"XLS", ".xls", Make<TKorvantaToXLS>, nullptr},
    {"WK1", ".wk1", Make<TKorvantaToWKS>, nullptr},
    {"WQ1", ".wq1", Make<TKorvantaToQuattro>, nullptr},
    {"DBF", ".dbf", Make<TKorvantaToDBF>,
     [](const std::string& f) { return f.size() < 8 ? 0u : GetLE32(f.data() + 4); }},
    {"SPSS", ".sav", Make<TKorvantaToSPSS>,
     [](const std::string& f) { return f.size() < 84 ? 0u : GetLE32(f.data() + 80); }},
    {"PDF", ".pdf", Make<TKorvantaToPDF>, nullptr},
};

// Records 1..N of one small table with a text, a number and a date.
std::unique_ptr<TMemDataSet> Orders(int first, int last) {
  auto ds = std::make_unique<TMemDataSet>(nullptr);
  ds->AddFieldDef("NAME", ftString, 10);
  ds->AddFieldDef("QTY", ftInteger);
  ds->AddFieldDef("DAY", ftDate);
  for (int i = first; i <= last; ++i)
    ds->AppendRecord({Variant("order " + IntToStr(i)), Variant(i * 7),
                      Variant(EncodeDate(2024, 1, i))});
  ds->Open();
  return ds;
}

// A source read through a cursor: it cannot tell its record count ahead, and
// it may lose its connection before record FailAt.
class Cursor : public TKVTDatasetDataEngine {
 public:
  explicit Cursor(TDataSet* ds, int failAt = 0) : TKVTDatasetDataEngine(nullptr), failAt_(failAt) {
    SetDataset(ds);
  }
  int GetRecordCount() override { return 0; }
  void Next() override {
    if (failAt_ > 0 && ++moved_ + 1 == failAt_) throw EDatabaseError("connection lost");
    TKVTDatasetDataEngine::Next();
  }

 private:
  int failAt_;
  int moved_ = 0;
};

struct Promises : ::testing::TestWithParam<Writer> {
  kvt::test::FixedSheetSettings settings;
  kvt::test::RecordingServices services;
  TempDir dir;
  int runs = 0;
  void SetUp() override {
    SetFixedClock(EncodeDate(2024, 3, 5) + EncodeTime(13, 7, 9, 0));
  }
  void TearDown() override { SetFixedClock(std::nullopt); }

  // A fresh writer with a header, titles and a footer (a writer may drop
  // some of them: each run gets its own writer).
  std::unique_ptr<TKorvantaToCellFile> NewWriter() {
    auto w = GetParam().make();
    w->SetAnimatedStatus(false);
    TKVOptions o = w->Options();
    o.erase(soShowMessage);
    w->SetOptions(o);
    w->SetAddTitle(true);
    w->SetExportIfEmpty(true);
    w->Header()->Add("Orders");
    w->Footer()->Add("End of list");
    return w;
  }
  std::string NewFile() { return dir.File("run" + IntToStr(++runs) + GetParam().ext); }

  // Exports through W into a file of its own and answers its bytes.
  std::string Run(TKorvantaToCellFile& w, TDataSet* ds, TKVTCustomDataEngine* engine,
                  TKVTExportResult expected) {
    return RunInto(NewFile(), w, ds, engine, expected);
  }
  std::string RunInto(const std::string& file, TKorvantaToCellFile& w, TDataSet* ds,
                      TKVTCustomDataEngine* engine, TKVTExportResult expected) {
    Execute(file, w, ds, engine);
    EXPECT_EQ(w.ExportResult(), expected);
    EXPECT_EQ(w.OutputStream(), nullptr);  // the part was closed
    return FileExists(file) ? ReadFileBytes(file) : std::string();
  }
  static void Execute(const std::string& file, TKorvantaToCellFile& w, TDataSet* ds,
                      TKVTCustomDataEngine* engine = nullptr) {
    if (engine) {
      w.SetColumnSource(csDataEngine);
      w.SetDataEngine(engine);
    } else {
      w.SetColumnSource(csDataSet);
      w.SetDataSet(ds);
    }
    w.SetFileName(file);
    w.Execute();
  }
  // The complete export of records First..Last through a cursor.
  std::string Complete(int first, int last) {
    auto ds = Orders(first, last);
    Cursor cursor(ds.get());
    auto w = NewWriter();
    return Run(*w, nullptr, &cursor, erCompleted);
  }
};

}  // namespace

TEST_P(Promises, ACancelledRunIsTheCompleteExportOfWhatItWrote) {
  const std::string two = Complete(1, 2);
  ASSERT_FALSE(two.empty());
  auto ds = Orders(1, 3);
  Cursor cursor(ds.get());
  auto w = NewWriter();
  // Cancel pressed while record 2 is written is seen before record 3.
  w->OnProgress = [](TObject*, int done, int, bool& abort) { abort = done == 1; };
  const std::string cancelled = Run(*w, nullptr, &cursor, erCanceled);
  EXPECT_EQ(cancelled, two);
  if (GetParam().storedCount) {
    EXPECT_EQ(GetParam().storedCount(cancelled), 2u);
  }
}

TEST_P(Promises, AnErrorBetweenRecordsLeavesTheEarlierFileAsItWas) {
  const std::string two = Complete(1, 2);
  const std::string target = dir.File("run1" + std::string(GetParam().ext));
  const auto before = kvt::test::FolderEntries(dir.Path());
  auto ds = Orders(1, 3);
  Cursor cursor(ds.get(), 3);
  auto w = NewWriter();
  TKVOptions o = w->Options();
  o.insert(soShowMessage);
  w->SetOptions(o);
  EXPECT_EQ(RunInto(target, *w, nullptr, &cursor, erError), two);
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0].text, "Error of data export.: connection lost");
  EXPECT_EQ(ds->DisableCount(), 0);
  // Nothing of the failed run is left beside it (no temporary or side file).
  EXPECT_EQ(kvt::test::FolderEntries(dir.Path()), before);
}

// The file cannot grow past a few bytes (as on a full disk): the error
// reaches the run, and the good file from before is untouched.
TEST_P(Promises, AFileThatCannotBeWrittenFailsTheRunAndKeepsTheEarlierFile) {
  const std::string good = Complete(1, 2);
  const std::string target = dir.File("run1" + std::string(GetParam().ext));
  const auto before = kvt::test::FolderEntries(dir.Path());
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldSignal)(int) = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = old;
  tiny.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  auto ds = Orders(1, 3);
  auto w = NewWriter();
  const std::string after = RunInto(target, *w, ds.get(), nullptr, erError);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(after, good);
  EXPECT_EQ(kvt::test::FolderEntries(dir.Path()), before);
}

TEST_P(Promises, AFIFOGetsTheFileUnlessTheFormatGoesBackOverIt) {
  auto ds = Orders(1, 2);
  const std::string file = Run(*NewWriter(), ds.get(), nullptr, erCompleted);
  const std::string fifo = dir.File("fifo" + std::string(GetParam().ext));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto w = NewWriter();
  if (w->NeedsSeekableOutput()) {
    // Refused before the FIFO is opened: no reader is needed to see it.
    Execute(fifo, *w, ds.get());
    EXPECT_EQ(w->ExportResult(), erError);
    return;
  }
  std::string piped;
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    char buf[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) piped.append(buf, n);
    if (fd >= 0) ::close(fd);
  });
  Execute(fifo, *w, ds.get());
  reader.join();
  EXPECT_EQ(w->ExportResult(), erCompleted);
  EXPECT_EQ(piped, file);
}

TEST_P(Promises, AnEmptySourceWritesNoFileOrOnlyTheFrame) {
  auto empty = Orders(1, 0);
  auto w = NewWriter();
  w->SetExportIfEmpty(false);
  EXPECT_EQ(Run(*w, empty.get(), nullptr, erCompleted), "");
  EXPECT_FALSE(FileExists(dir.File("run1" + std::string(GetParam().ext))));
  EXPECT_TRUE(w->NothingWritten());

  // The frame alone is a whole file, the same whether or not the source
  // could count its records.
  const std::string frame = Run(*NewWriter(), empty.get(), nullptr, erCompleted);
  EXPECT_FALSE(frame.empty());
  if (GetParam().storedCount) {
    EXPECT_EQ(GetParam().storedCount(frame), 0u);
  }
  EXPECT_EQ(Complete(1, 0), frame);
}

// Emptiness is what a source holds: the rows of one that cannot count them
// ahead are written also when an empty source would write nothing.
TEST_P(Promises, RowsASourceDoesNotCountAreWrittenAllTheSame) {
  auto ds = Orders(1, 2);
  Cursor cursor(ds.get());
  auto w = NewWriter();
  w->SetExportIfEmpty(false);
  EXPECT_EQ(Run(*w, nullptr, &cursor, erCompleted), Complete(1, 2));
  EXPECT_FALSE(w->NothingWritten());
}

TEST_P(Promises, EveryPartOfASplitIsTheExportOfItsRecordsAlone) {
  auto ds = Orders(1, 3);
  auto w = NewWriter();
  w->SetRowsPerFile(2);
  const std::string first = Run(*w, ds.get(), nullptr, erCompleted);
  const std::string second = ReadFileBytes(
      TKorvantaToCellFile::PartFileName(dir.File("run1" + std::string(GetParam().ext)), 1));
  EXPECT_FALSE(FileExists(
      TKorvantaToCellFile::PartFileName(dir.File("run1" + std::string(GetParam().ext)), 2)));
  auto firstTwo = Orders(1, 2);
  auto third = Orders(3, 3);
  EXPECT_EQ(first, Run(*NewWriter(), firstTwo.get(), nullptr, erCompleted));
  EXPECT_EQ(second, Run(*NewWriter(), third.get(), nullptr, erCompleted));
}

// A NUL inside a text fails the run before that record, naming it; like any
// failed run it leaves the earlier file as it was.
TEST_P(Promises, ANulInATextStopsTheRunBeforeItsRecord) {
  const std::string two = Complete(1, 2);
  const std::string target = dir.File("run1" + std::string(GetParam().ext));
  auto ds = Orders(1, 3);
  ds->Last();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString(std::string("ab\0cd", 5));
  ds->Post();
  auto w = NewWriter();
  TKVOptions o = w->Options();
  o.insert(soShowMessage);
  w->SetOptions(o);
  Cursor cursor(ds.get());
  EXPECT_EQ(RunInto(target, *w, nullptr, &cursor, erError), two);
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0].text,
            "Error of data export.: Record 3, column NAME: the text holds a NUL character (code "
            "0), which an export file cannot carry");
}

INSTANTIATE_TEST_SUITE_P(Writers, Promises, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });
