// Reading Paradox tables (.db) with their blob files (.mb).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "korvanta/TableDataSet.h"

namespace kvt {

// Whether Header (the first bytes of a file, at least 0x58 of them; FileSize
// the file's length) is the start of a Paradox data file (.db): a record and
// header size that fit, the file type of a table, a known block size and
// file version.
bool LooksLikeParadoxHeader(const unsigned char* header, std::size_t length, std::uint64_t fileSize);

// A Paradox table, read through pxlib; blobs come from the .mb file beside
// it. Fields map as the SQLite dataset's do: alpha -> ftString of its
// length, short -> ftSmallint, long -> ftInteger, autoincrement -> ftAutoInc,
// number -> ftFloat, money -> ftCurrency, BCD -> ftBCD (precision 32, Size
// the decimals), logical -> ftBoolean, date -> ftDate, time -> ftTime,
// timestamp -> ftDateTime, memo -> ftMemo, formatted memo -> ftFmtMemo,
// binary blob -> ftBlob, OLE -> ftParadoxOle, graphic -> ftGraphic, bytes ->
// ftBytes. Text is converted from the table's code page (or CodePage when
// set) to the ANSI code page. The table is read-only.
//
// Without CodePage set, text is in the code page the table names, or in the
// OEM code page when it names none.
class TParadoxTable : public TTableDataSet {
  KVT_CLASS_INFO
 public:
  explicit TParadoxTable(TComponent* owner);
  ~TParadoxTable() override;

  int TableCodePage() const { return tableCodePage_; }
  std::string FileName() const { return TableFileName(); }
  int RecordCount() override;

 protected:
  void OpenCursor() override;
  void CloseCursor() override;
  bool MoveTo(std::int64_t index) override;
  Variant ReadField(int fieldNo) override;

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  Variant Decode(int type, char* data, int length, int decimals, int fieldNo);
  bool ReadBlob(const unsigned char* data, int length, bool graphic, std::string& out, int fieldNo);

  int tableCodePage_ = 0;
  struct Doc;
  Doc* doc_ = nullptr;
  std::FILE* mb_ = nullptr;  // the blob file
  std::uint64_t mbSize_ = 0;
  int records_ = 0;
  std::int64_t current_ = -1;
  std::vector<Variant> row_;
};

}  // namespace kvt
