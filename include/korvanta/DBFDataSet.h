// Reading dBase and FoxPro tables (.dbf) with their memo files (.dbt, .fpt).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "korvanta/TableDataSet.h"

namespace kvt {

// The code page a dBase language-driver byte names; 0 when the byte names none.
int DBFLanguageDriverCodePage(std::uint8_t driver);

// Whether Header (the first Length bytes of a file, at least 32 of them;
// FileSize the file's length) is the start of a dBase or FoxPro table this
// dataset reads: a known version byte, a plausible date, a header length that
// holds whole field descriptors and fits in the file, a record length, and a
// known type for the first field when Length reaches it.
bool LooksLikeDBFHeader(const unsigned char* header, std::size_t length, std::uint64_t fileSize);

// A dBase table: dBase III and IV, FoxBASE, FoxPro and Visual FoxPro, with
// memos in .dbt files (dBase III: text ended by 0x1A; dBase IV: blocks with a
// length) or .fpt files (FoxPro: typed, length-prefixed blocks).
//
// Records marked deleted are skipped. Fields map as the SQLite
// dataset's do: C -> ftString of its length, N without decimals -> ftSmallint
// (up to 4 digits), ftInteger (up to 9) or ftLargeint, N with decimals ->
// ftBCD (precision the field length, Size the decimals), F and VFP's B ->
// ftFloat, Y -> ftCurrency, I -> ftInteger (ftAutoInc when it counts), L ->
// ftBoolean, D -> ftDate, T -> ftDateTime, M -> ftMemo (when its first stored
// memo is binary data, a FoxPro picture or object block or a dBase IV memo
// with zero bytes, ftGraphic for a picture and ftBlob otherwise), G ->
// ftDBaseOle, P -> ftGraphic, dBase's B and VFP's W -> ftBlob, V -> ftString,
// Q -> ftVarBytes. Blank character, number, date and logical fields and
// memo references to no block or to an empty text memo are Null, as are
// fields VFP's null flags mark.
// Text (character fields and text memos) is converted from the code page of
// the language-driver byte, or CodePage when set, to the ANSI code page;
// binary fields and memos are handed out as they are.
//
// The table is read-only.
//
// Without CodePage set, text is in the code page the language-driver byte
// names, or in the ANSI code page when it names none.
class TDBFTable : public TTableDataSet {
  KVT_CLASS_INFO
 public:
  explicit TDBFTable(TComponent* owner);
  ~TDBFTable() override;

  // The code page the open table's text is read in.
  int TableCodePage() const { return tableCodePage_; }
  // The path of the table file.
  std::string FileName() const { return TableFileName(); }
  int RecordCount() override;

 protected:
  void OpenCursor() override;
  void CloseCursor() override;
  bool MoveTo(std::int64_t index) override;
  Variant ReadField(int fieldNo) override;

 private:
  struct Column {
    char type = 'C';
    std::size_t offset = 0;  // in the record, after the deletion flag
    std::size_t length = 0;
    int decimals = 0;
    int nullBit = -1;     // VFP: bit in _NullFlags that marks Null
    int varLengthBit = -1;  // VFP V and Q: bit that marks a shorter value
    bool binary = false;  // no code-page conversion
    TFieldType fieldType = ftUnknown;
  };
  enum MemoKind : std::uint8_t { mkNone, mkDBase3, mkDBase4, mkFoxPro };

  void ReadHeader();
  void OpenMemo(bool required);
  TFieldType MemoFieldType(const Column& c);
  bool Deleted(std::uint64_t physical);
  const unsigned char* Record(std::uint64_t physical);
  Variant DecodeField(const Column& c, const unsigned char* record) const;
  bool IsNullFlagged(const Column& c, int bit, const unsigned char* record) const;
  std::uint32_t MemoBlock(const Column& c, const unsigned char* field) const;
  bool ReadMemo(std::uint32_t block, std::string& data, bool& binary) const;
  std::string Text(const unsigned char* p, std::size_t n) const;
  [[noreturn]] void Fail(const std::string& what) const;

  int tableCodePage_ = 0;

  std::FILE* file_ = nullptr;
  std::FILE* memo_ = nullptr;
  std::uint8_t version_ = 0;
  std::uint64_t physicalCount_ = 0;  // records the file holds, deleted ones too
  std::size_t headerLength_ = 0;
  std::size_t recordLength_ = 0;
  std::vector<Column> columns_;
  std::vector<int> fieldColumns_;  // the column of each field (hidden ones have none)
  int nullFlagsColumn_ = -1;
  MemoKind memoKind_ = mkNone;
  std::uint32_t memoBlockSize_ = 512;
  std::uint64_t memoSize_ = 0;

  // Records are read a chunk at a time.
  std::vector<unsigned char> chunk_;
  std::uint64_t chunkFirst_ = 0, chunkCount_ = 0;
  // The current record: its index among the undeleted ones and in the file.
  std::int64_t current_ = -1;
  std::uint64_t currentPhysical_ = 0;
  // The file position of every 1024th undeleted record, found while walking.
  std::vector<std::uint64_t> checkpoints_;
  int recordCount_ = -1;
};

}  // namespace kvt
