// dBase / FoxPro table writer: a table file (.DBF) of fixed-length records
// and, for blob columns, a memo file (.dbt or .fpt) of 512-byte blocks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/KVT2Cell.h"

namespace kvt {

enum TDBFVersion : std::uint8_t {
  dBase3 = 0, dBase3Memo = 1, FoxPro = 2, FoxProMemo = 3, dBase4 = 4, dBase4Memo = 5, VFP3 = 6,
};
enum TDBFMemoType : std::uint8_t { dmDBT = 0, dmFPT = 1 };

const TTypeInfo* TypeInfoDBFVersion();
const TTypeInfo* TypeInfoDBFMemoType();

// The version byte a table of Version starts with (with or without memo fields).
std::uint8_t DBFVersionByte(TDBFVersion version, TDBFMemoType memoType, bool hasMemoFields);

// ------------------------------------------------ table and memo encoding
// Shared by this writer and the table target that appends to dBase tables.

// How memo blocks are laid out.
enum TDBFMemoLayout : std::uint8_t {
  mlDBase3,  // text, then 0x1A 0x1A
  mlDBase4,  // FF FF 08 00 and the length, then the text
  mlFoxPro,  // big-endian type and length, then the data; big-endian file header
};

// One field descriptor: name (at most ten characters), type character, the
// field's place in the record (1 for the first field), length and decimals.
struct TDBFFieldDescriptor {
  std::string name;
  char type = 'C';
  int offset = 1;
  int length = 10;
  int decimals = 0;
};

constexpr std::size_t kDBFMemoBlockSize = 512;

// The language-driver byte (offset 29) that names a code page for readers; 0
// for code pages without one.
std::uint8_t DBFLanguageDriver(int codePage);
// Appends the table header, the descriptors and the terminator (and the
// Visual FoxPro backlink area of Backlink bytes). Date is year, month, day.
void AppendDBFTableHeader(std::string& out, std::uint8_t versionByte, int year, int month,
                          int day, std::uint32_t records, int recordLength,
                          const std::vector<TDBFFieldDescriptor>& fields, std::uint8_t tableFlags,
                          std::uint8_t languageDriver, std::size_t backlink);
// Appends one memo in Layout, padded to whole blocks of BlockSize bytes, and
// returns the number of blocks it takes.
std::size_t AppendDBFMemo(std::string& out, TDBFMemoLayout layout, std::string_view data,
                          bool binary, std::size_t blockSize = kDBFMemoBlockSize);
// Appends the memo file header (one block of BlockSize bytes).
void AppendDBFMemoHeader(std::string& out, TDBFMemoLayout layout, std::uint32_t nextBlock,
                         std::uint8_t versionByte, std::size_t blockSize = kDBFMemoBlockSize);

class TKorvantaToDBF final : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToDBF(TComponent* owner);
  ~TKorvantaToDBF() override;

  TDBFVersion DBFVersion() const { return dbfVersion_; }
  void SetDBFVersion(TDBFVersion v) { dbfVersion_ = v; }
  TDBFMemoType DBFMemoType() const { return dbfMemoType_; }
  void SetDBFMemoType(TDBFMemoType v) { dbfMemoType_ = v; }

  // The memo file of an export into a caller's stream (ExportToStream): the
  // caller's too, neither created nor freed. Without it, a table with memo
  // fields cannot go into a caller's stream.
  TStream* MemoStream() const { return callerMemo_; }
  void SetMemoStream(TStream* v) { callerMemo_ = v; }
  // The memo file name of a table file name under the current settings.
  std::string MemoFileName(const std::string& tableFileName) const;

  void GetDefaultExt(std::string& ext) override { ext = ".DBF"; }
  bool CanMergeData() override { return false; }
  bool NeedsSeekableOutput() const override { return true; }
  void BeforeExecute() override;
  void CreateFileStream(const std::string& fileName) override;
  void WriteFileEnd() override;
  void WriteDimensions(int rowCount, int colCount) override;
  void WriteColumnWidth(int index, int width) override;
  void WriteDataBegin() override;
  void WriteRowBegin(bool isCaptionRow) override;
  void WriteRowEnd(bool isCaptionRow) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void CloseFilePart() override;

  TDBFMemoLayout MemoLayout() const;

 private:
  using Descriptor = TDBFFieldDescriptor;
  std::string UniqueFieldName(const std::string& fieldName, std::size_t upTo) const;
  // The text of a number field in its fixed form (which may not fit).
  std::string NumberText(const Descriptor& d, const std::string& text) const;
  void FieldText(const Descriptor& d, TField* field, TCellType cellType, const std::string& text,
                 std::string& out);
  void MemoReference(TField* field, const std::string& text, std::string& out);
  void AppendMemo(std::string_view data, bool binary);
  void WriteMemoHeader();
  void FinishMemo();
  bool HasMemoFields() const;
  bool IsVisualFoxPro() const { return dbfVersion_ == VFP3; }

  TDBFVersion dbfVersion_ = dBase3;
  TDBFMemoType dbfMemoType_ = dmDBT;
  TStream* callerMemo_ = nullptr;

  // Table state of the current file part.
  std::vector<Descriptor> descriptors_;
  int announcedRecords_ = 0;
  int recordsWritten_ = 0;
  int recordLength_ = 1;
  int codePage_ = 1252;  // of the table's text, named by its language-driver byte
  int dateYear_ = 0, dateMonth_ = 1, dateDay_ = 1;
  std::int64_t tableStart_ = 0;  // where the table header sits in the output stream
  std::string record_;           // the record being built
  // "0.00..." read once for each number of decimals a number field has.
  mutable std::vector<std::optional<TFloatFormatter>> decimalFormats_;

  // Memo state of the current file part.
  TStream* ownedMemo_ = nullptr;  // the run's memo file
  TStream* memo_ = nullptr;
  std::string memoFileName_;
  std::int64_t memoStart_ = 0;
  std::uint32_t nextMemoBlock_ = 1;
  bool memoWritten_ = false;
  std::string block_;
};

}  // namespace kvt
