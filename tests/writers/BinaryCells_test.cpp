// A picture or blob in the writers of what a person reads (pages, documents,
// worksheets) shows as a grid shows it, never as its bytes; the writers that
// carry bytes (text, XML, SQL) keep them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "WriterFixture.h"
#include "korvanta/KVT2DIF.h"
#include "korvanta/KVT2HTML.h"
#include "korvanta/KVT2PDF.h"
#include "korvanta/KVT2RTF.h"
#include "korvanta/KVT2SYLK.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVT2XLSX.h"

using namespace kvt;
using kvt::test::ExportToString;

namespace {

// Bytes no text holds: a reader that shows them shows garbage.
const std::string kBytes("\x01\x02\xFE\xFF\x7F", 5);

struct Case {
  const char* name;
  std::function<std::unique_ptr<TKorvantaToCellFile>()> make;
  bool showsName;  // "(BLOB)" in place of the bytes
};

template <class W>
std::unique_ptr<TKorvantaToCellFile> Make() {
  return std::make_unique<W>(nullptr);
}

const Case kCases[] = {
    {"HTML", Make<TKorvantaToHTML>, true},  {"RTF", Make<TKorvantaToRTF>, true},
    {"PDF", Make<TKorvantaToPDF>, true},    {"SYLK", Make<TKorvantaToSYLK>, true},
    {"DIF", Make<TKorvantaToDIF>, true},    {"Text", Make<TKorvantaToText>, false},
};

}  // namespace

TEST(BinaryCells, ReadersSeeTheGridsNameWritersOfBytesKeepThem) {
  kvt::test::RecordingServices services;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TMemDataSet ds;
    ds.AddFieldDef("B", ftBlob);
    ds.AppendRecord({Variant::Bytes(kBytes)});
    auto w = c.make();
    const std::string out = ExportToString(*w, ds);
    EXPECT_EQ(out.find(kBytes) == std::string::npos, c.showsName);
    EXPECT_EQ(out.find("BLOB") != std::string::npos, c.showsName);
  }
}
