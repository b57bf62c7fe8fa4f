// dBase / FoxPro tables. The table file is a 32-byte header, one 32-byte
// descriptor per column, 0x0D and then fixed-length records, each a deletion
// flag and every field's text cut or padded to the field's length. Blob
// columns are "M" fields holding the number of the first 512-byte block of
// their value in the memo file beside the table.
//
// Three memo layouts exist and readers pick theirs by the table's version
// byte and the memo file's extension: dBase III ends a memo with 0x1A 0x1A;
// dBase IV starts it with FF FF 08 00 and its length, so binary data survive;
// FoxPro writes its header numbers and a type-and-length prefix big-endian.
// The version byte says "memo file" only when the table has memo fields, and
// a memo file goes with every table that has them (even when every memo is
// null), since readers refuse a table whose memo file is missing.
#include "korvanta/KVT2DBF.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>

#include "UniqueName.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVTUtils.h"

namespace kvt {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr char kHeaderTerminator = 0x0D;
constexpr char kRecordNotDeleted = ' ';
constexpr std::size_t kNameSize = 11;   // ten characters and a zero byte
constexpr int kMaxNameLength = 10;
constexpr int kMaxFieldLength = 255;
constexpr int kMaxRecordLength = 65535;
// Float, currency and BCD fields: the widest N field dBase readers take.
constexpr int kNumberLength = 20;
constexpr int kMemoReferenceLength = 10;
constexpr int kVfpMemoReferenceLength = 4;  // a binary block number
constexpr std::size_t kVfpBacklinkSize = 263;
constexpr std::uint8_t kVfpHasMemo = 0x02;  // table flags at offset 28
constexpr std::size_t kMemoBlockSize = kDBFMemoBlockSize;
constexpr std::uint32_t kFoxMemoPicture = 0;
constexpr std::uint32_t kFoxMemoText = 1;

}  // namespace

std::uint8_t DBFLanguageDriver(int codePage) {
  switch (codePage) {
    case 437: return 0x01;
    case 850: return 0x02;
    case 1252: return 0x03;
    case 865: return 0x66;
    case 852: return 0x64;
    case 866: return 0x65;
    case 861: return 0x67;
    case 737: return 0x6A;
    case 857: return 0x6B;
    case 874: return 0x7C;
    case 950: return 0x78;
    case 949: return 0x79;
    case 936: return 0x7A;
    case 932: return 0x7B;
    case 1255: return 0x7D;
    case 1256: return 0x7E;
    case 1250: return 0xC8;
    case 1251: return 0xC9;
    case 1254: return 0xCA;
    case 1253: return 0xCB;
    default: return 0;  // UTF-8 and the rest have no driver id: readers are told nothing
  }
}

namespace {

bool IsMemoFieldType(TFieldType t) {
  switch (t) {
    case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftCursor: case ftOraBlob:
    case ftOraClob:
      return true;
    default:
      return false;
  }
}

bool IsTextBlob(TFieldType t) { return t == ftMemo || t == ftFmtMemo || t == ftOraClob; }


// The shortest text in exponent form that reads back as Value ("1E+15",
// "1.5E-07"), with "." as the decimal point.
std::string ExponentForm(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string t(buf, res.ptr);
  std::size_t e = t.find('e');
  if (e != std::string::npos) t[e] = 'E';
  return t;
}

void PadLeft(std::string& out, std::string_view text, std::size_t length) {
  out.append(length - text.size(), ' ');
  out += text;
}

}  // namespace

// ------------------------------------------------------------ type info

const TTypeInfo* TypeInfoDBFVersion() {
  static const TTypeInfo info{tkEnumeration, "TDBFVersion",
                              {"dBase3", "dBase3Memo", "FoxPro", "FoxProMemo", "dBase4",
                               "dBase4Memo", "VFP3"}};
  return &info;
}

const TTypeInfo* TypeInfoDBFMemoType() {
  static const TTypeInfo info{tkEnumeration, "TDBFMemoType", {"dmDBT", "dmFPT"}};
  return &info;
}

const TClassInfo* TKorvantaToDBF::StaticClassInfo() {
  using T = TKorvantaToDBF;
  static const TClassInfo info{
      "TKorvantaToDBF",
      TKorvantaToCellFile::StaticClassInfo(),
      {PropOrd<T, TDBFVersion>("DBFVersion", TypeInfoDBFVersion(), &T::DBFVersion,
                               &T::SetDBFVersion),
       PropOrd<T, TDBFMemoType>("DBFMemoType", TypeInfoDBFMemoType(), &T::DBFMemoType,
                                &T::SetDBFMemoType)}};
  return &info;
}

std::uint8_t DBFVersionByte(TDBFVersion version, TDBFMemoType memoType, bool hasMemoFields) {
  if (version == VFP3) return 0x30;
  if (!hasMemoFields) return 0x03;
  // An .fpt memo file is a FoxPro memo file, whatever the table was asked to be.
  if (version == FoxPro || version == FoxProMemo || memoType == dmFPT) return 0xF5;
  if (version == dBase4 || version == dBase4Memo) return 0x8B;
  return 0x83;
}

// ------------------------------------------------------------- encoding

void AppendDBFTableHeader(std::string& out, std::uint8_t versionByte, int year, int month,
                          int day, std::uint32_t records, int recordLength,
                          const std::vector<TDBFFieldDescriptor>& fields, std::uint8_t tableFlags,
                          std::uint8_t languageDriver, std::size_t backlink) {
  const std::size_t headerLength = kHeaderSize * (fields.size() + 1) + 1 + backlink;
  out += static_cast<char>(versionByte);
  out += static_cast<char>((year - 1900) & 0xFF);
  out += static_cast<char>(month);
  out += static_cast<char>(day);
  PutLE32(out, records);
  PutLE16(out, static_cast<std::uint16_t>(headerLength));
  PutLE16(out, static_cast<std::uint16_t>(recordLength));
  out.append(16, '\0');
  out += static_cast<char>(tableFlags);
  out += static_cast<char>(languageDriver);
  out.append(2, '\0');
  for (const TDBFFieldDescriptor& d : fields) {
    std::size_t start = out.size();
    out += d.name;
    out.append(kNameSize - d.name.size(), '\0');
    out += d.type;
    PutLE32(out, static_cast<std::uint32_t>(d.offset));
    out += static_cast<char>(d.length);
    out += static_cast<char>(d.decimals);
    out.append(kDescriptorSize - (out.size() - start), '\0');
  }
  out += kHeaderTerminator;
  out.append(backlink, '\0');
}

std::size_t AppendDBFMemo(std::string& out, TDBFMemoLayout layout, std::string_view data,
                          bool binary, std::size_t blockSize) {
  const std::size_t start = out.size();
  std::size_t blocks = 0;
  switch (layout) {
    case mlDBase3:
      out.append(data);
      out += "\x1A\x1A";
      blocks = (data.size() + 2) / blockSize + 2;
      break;
    case mlDBase4:
      out += "\xFF\xFF\x08";
      out += '\0';
      PutLE32(out, static_cast<std::uint32_t>(data.size() + 8));
      out.append(data);
      blocks = (data.size() + 8) / blockSize + 2;
      break;
    case mlFoxPro: {
      std::uint32_t type = binary ? kFoxMemoPicture : kFoxMemoText;
      for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((type >> shift) & 0xFF);
      auto length = static_cast<std::uint32_t>(data.size());
      for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((length >> shift) & 0xFF);
      out.append(data);
      blocks = (out.size() - start + blockSize - 1) / blockSize;
      break;
    }
  }
  // The blocks after the data: a zero byte, then spaces (zeros for FoxPro).
  const std::size_t total = blocks * blockSize;
  const std::size_t used = out.size() - start;
  if (used < total) {
    const bool fox = layout == mlFoxPro;
    out += '\0';
    for (std::size_t i = used + 1; i < total; ++i) {
      // Every block that the data do not fill starts with a zero byte.
      if (!fox && (i % blockSize) == 0) {
        out += '\0';
        continue;
      }
      out += fox ? '\0' : ' ';
    }
  }
  return blocks;
}

void AppendDBFMemoHeader(std::string& out, TDBFMemoLayout layout, std::uint32_t nextBlock,
                         std::uint8_t versionByte, std::size_t blockSize) {
  const std::size_t start = out.size();
  if (layout == mlFoxPro) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out += static_cast<char>((nextBlock >> shift) & 0xFF);
    out.append(2, '\0');
    out += static_cast<char>((blockSize >> 8) & 0xFF);
    out += static_cast<char>(blockSize & 0xFF);
  } else {
    PutLE32(out, nextBlock);
    out.append(12, '\0');
    out += static_cast<char>(versionByte);
    out.append(3, '\0');
    PutLE16(out, static_cast<std::uint16_t>(blockSize));
  }
  out.append(blockSize - (out.size() - start), '\0');
}

// ------------------------------------------------------------ component

TKorvantaToDBF::TKorvantaToDBF(TComponent* owner) : TKorvantaToCellFile(owner) {
  SetTableType(teDBase);
}

TKorvantaToDBF::~TKorvantaToDBF() = default;

TDBFMemoLayout TKorvantaToDBF::MemoLayout() const {
  if (dbfVersion_ == FoxPro || dbfVersion_ == FoxProMemo || dbfVersion_ == VFP3 ||
      dbfMemoType_ == dmFPT)
    return mlFoxPro;
  if (dbfVersion_ == dBase4 || dbfVersion_ == dBase4Memo) return mlDBase4;
  return mlDBase3;
}

std::string TKorvantaToDBF::MemoFileName(const std::string& tableFileName) const {
  return ChangeFileExt(tableFileName, MemoLayout() == mlFoxPro ? ".fpt" : ".dbt");
}

void TKorvantaToDBF::BeforeExecute() {
  TKorvantaToCellFile::BeforeExecute();
  // A table holds records only: no header or footer lines, no title row, one
  // record per row.
  ShapeRun(elColumnar, true);
}

void TKorvantaToDBF::CreateFileStream(const std::string& fileName) {
  TKorvantaToCellFile::CreateFileStream(fileName);
  if (!OwnsStream()) return;
  memoFileName_ = MemoFileName(fileName);
  ownedMemo_ = CreateOutputFile(memoFileName_);
  memo_ = ownedMemo_;
  memoStart_ = 0;
  nextMemoBlock_ = 1;
  memoWritten_ = false;
  WriteMemoHeader();
}

// ----------------------------------------------------------- structure

void TKorvantaToDBF::WriteDimensions(int rowCount, int colCount) {
  TKorvantaToCellFile::WriteDimensions(rowCount, colCount);
  announcedRecords_ = std::max(rowCount, 0);
  recordsWritten_ = 0;
  descriptors_.assign(static_cast<std::size_t>(std::max(colCount - 1, 0)), Descriptor{});
  recordLength_ = 1;
  DecodeDate(Date(), dateYear_, dateMonth_, dateDay_);
}

std::string TKorvantaToDBF::UniqueFieldName(const std::string& fieldName,
                                            std::size_t upTo) const {
  // Readers take letters, digits and "_" and want a letter first.
  std::string name;
  for (char ch : fieldName.substr(0, kMaxNameLength)) {
    bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                (ch >= '0' && ch <= '9') || ch == '_';
    name += keep ? ch : '_';
  }
  if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    name = ("F" + name).substr(0, kMaxNameLength);
  // Readers compare field names without regard to case.
  return UniqueName(std::move(name), kMaxNameLength, [&](const std::string& candidate) {
    for (std::size_t i = 0; i < upTo; ++i)
      if (SameText(descriptors_[i].name, candidate)) return true;
    return false;
  });
}

void TKorvantaToDBF::WriteColumnWidth(int index, int width) {
  TKorvantaToCellFile::WriteColumnWidth(index, width);
  if (index < 0 || index >= static_cast<int>(descriptors_.size())) return;
  TKVTColumn* column = VisibleColumn(index);
  Descriptor& d = descriptors_[static_cast<std::size_t>(index)];
  d.name = UniqueFieldName(column ? column->FieldName() : std::string(),
                           static_cast<std::size_t>(index));
  d.length = width <= 0 ? 10 : std::min(width, kMaxFieldLength);
  d.decimals = 0;
  d.type = 'C';
  // A constant column has no field to ask about: it is character data.
  TFieldType fieldType = column && Engine() && column->ColumnKind() != ckConstant
                             ? Engine()->GetFieldType(column)
                             : ftUnknown;
  if (IsMemoFieldType(fieldType)) {
    // Blob columns stay memo fields also with soFieldMask: their values go
    // into the memo file, never into a character field of another width.
    d.type = 'M';
    d.length = IsVisualFoxPro() ? kVfpMemoReferenceLength : kMemoReferenceLength;
  } else if (!Options().contains(soFieldMask)) {
    switch (fieldType) {
      case ftSmallint:
        // "-32768" takes six characters.
        d.type = 'N';
        d.length = 6;
        break;
      case ftWord:
        d.type = 'N';
        d.length = 5;
        break;
      case ftInteger: case ftAutoInc:
        d.type = 'N';
        d.length = 11;
        break;
      case ftBoolean:
        d.type = 'L';
        d.length = 1;
        break;
      case ftFloat: case ftCurrency: case ftBCD: {
        d.type = 'N';
        d.length = kNumberLength;
        int decimals = column->Precision();
        if (decimals <= 0 && fieldType == ftBCD) {
          // A fixed-point column keeps the scale of its field.
          if (TField* f = Engine()->GetField(column)) decimals = f->Size();
        }
        // The integer part needs room: at most length - 2 decimals.
        d.decimals = std::clamp(decimals, 0, kNumberLength - 2);
        break;
      }
      case ftDate: case ftDateTime:
        d.type = 'D';
        d.length = 8;
        break;
      case ftTime:
        d.length = 11;
        break;
      default:
        break;
    }
  }
  d.offset = index == 0 ? 1 : descriptors_[static_cast<std::size_t>(index - 1)].offset +
                                  descriptors_[static_cast<std::size_t>(index - 1)].length;
  recordLength_ = d.offset + d.length;
}

bool TKorvantaToDBF::HasMemoFields() const {
  return std::any_of(descriptors_.begin(), descriptors_.end(),
                     [](const Descriptor& d) { return d.type == 'M'; });
}

void TKorvantaToDBF::WriteDataBegin() {
  TKorvantaToCellFile::WriteDataBegin();
  memoWritten_ = false;
  // A table holds text in one code page, which the language-driver byte
  // names: the text's own, or the legacy code page when it is UTF-8.
  codePage_ = LegacyCodePageFor(TextCodePage());
  const bool memoFields = HasMemoFields();
  if (memoFields && !OwnsStream() && OutputStream()) {
    if (!callerMemo_)
      throw Exception("The table has memo fields: an export into a stream needs a memo stream");
    memo_ = callerMemo_;
    memoStart_ = memo_->Position();
    nextMemoBlock_ = 1;
    WriteMemoHeader();
  }
  if (recordLength_ > kMaxRecordLength)
    throw Exception("A dBase record holds at most " + IntToStr(kMaxRecordLength) +
                    " bytes; these columns need " + IntToStr(recordLength_));
  const std::size_t fields = descriptors_.size();
  const std::size_t backlink = IsVisualFoxPro() ? kVfpBacklinkSize : 0;
  const std::size_t headerLength = kHeaderSize * (fields + 1) + 1 + backlink;
  if (headerLength > 0xFFFF)
    throw Exception("A dBase table holds at most " +
                    IntToStr(static_cast<std::int64_t>((0xFFFF - 1 - backlink) / 32 - 1)) +
                    " fields");

  std::string h;
  h.reserve(headerLength);
  AppendDBFTableHeader(
      h, DBFVersionByte(dbfVersion_, dbfMemoType_, memoFields), dateYear_, dateMonth_, dateDay_,
      static_cast<std::uint32_t>(announcedRecords_), recordLength_, descriptors_,
      IsVisualFoxPro() && memoFields ? kVfpHasMemo : 0,
      DBFLanguageDriver(codePage_),
      backlink);
  tableStart_ = OutputStream() ? OutputStream()->Position() : 0;
  WriteString(h);
}

// ------------------------------------------------------------- records

void TKorvantaToDBF::WriteRowBegin(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowBegin(isCaptionRow);
  record_.clear();
  if (!isCaptionRow) record_ += kRecordNotDeleted;
}

void TKorvantaToDBF::WriteRowEnd(bool isCaptionRow) {
  if (!isCaptionRow && !record_.empty()) {
    // A record always has every field, even if a cell did not come.
    if (static_cast<int>(record_.size()) < recordLength_)
      record_.append(static_cast<std::size_t>(recordLength_) - record_.size(), ' ');
    WriteString(record_);
    ++recordsWritten_;
  }
  record_.clear();
  TKorvantaToCellFile::WriteRowEnd(isCaptionRow);
}

void TKorvantaToDBF::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                               const std::string& text, TAlignment alignment, const TFont* font,
                               TColor color) {
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  if (!InData() || record_.empty()) return;
  if (aCol < 0 || aCol >= static_cast<int>(descriptors_.size())) return;
  const Descriptor& d = descriptors_[static_cast<std::size_t>(aCol)];
  // Cells come in column order; the field starts at its offset.
  if (static_cast<int>(record_.size()) != d.offset) return;
  FieldText(d, field, cellType, text, record_);
}

std::string TKorvantaToDBF::NumberText(const Descriptor& d, const std::string& text) const {
  std::string t = Trim(text);
  if (t.empty()) t = "0";
  // A field without decimals takes the text as it is given: an integer, or a
  // text an OnGetCellParams handler chose, parsed by no one here.
  if (d.decimals > 0) {
    // A text that is no number stops the export with the platform's message.
    const auto k = static_cast<std::size_t>(d.decimals);
    if (decimalFormats_.size() <= k) decimalFormats_.resize(k + 1);
    if (!decimalFormats_[k]) decimalFormats_[k].emplace("0." + std::string(k, '0'));
    const double value = StrToFloat(t);
    t.clear();
    decimalFormats_[k]->Append(t, value, FormatSettings());
  }
  const char sep = FormatSettings().DecimalSeparator;
  if (sep != '.') {
    std::size_t p = t.find(sep);
    if (p != std::string::npos) t[p] = '.';
  }
  return t;
}

void TKorvantaToDBF::FieldText(const Descriptor& d, TField* field, TCellType cellType,
                               const std::string& text, std::string& out) {
  const std::size_t length = static_cast<std::size_t>(d.length);
  switch (d.type) {
    case 'M':
      MemoReference(field, text, out);
      return;
    case 'D': {
      if (text.empty()) {
        out.append(8, ' ');
        return;
      }
      // The platform's conversion under the settings in force; a text that
      // is not a date stops the export with its message.
      TDateTime value = Variant(text).ToDateTime();
      int y, m, day;
      DecodeDate(value, y, m, day);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", y % 10000, m, day);
      out += buf;
      return;
    }
    case 'L':
      out += text == STrue ? 'T' : text == SFalse ? 'F' : ' ';
      return;
    case 'N': {
      // No value (a null, or a zero under BlankIfZero): a blank field, which
      // readers take for null, where "0" would invent a value.
      if (Trim(text).empty()) {
        out.append(length, ' ');
        return;
      }
      std::string t = NumberText(d, text);
      if (t.size() > length) {
        // Too wide for its fixed form: the value in exponent form, when it is
        // a number and that fits; decimals are never dropped to make room.
        double value;
        if (!TryStrToFloat(Trim(text), value) || !std::isfinite(value) ||
            (t = ExponentForm(value)).size() > length)
          throw EConvertError("'" + Trim(text) + "' does not fit in the " +
                              IntToStr(d.length) + " characters of field " + d.name);
      }
      PadLeft(out, t, length);
      return;
    }
    default: {
      if (cellType == ctBlank) {
        out.append(length, ' ');
        return;
      }
      // The field is padded with spaces anyway: only a cut into what comes
      // before trailing spaces loses anything.
      std::string_view value = text;
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      bool cut = false;
      const std::string fitted = ConvertFitted(value, TextCodePage(), codePage_, length, &cut);
      if (cut) NoteLoss(wkValuesCut, d.length);
      out += fitted;
      out.append(length - fitted.size(), ' ');
      return;
    }
  }
}

// --------------------------------------------------------------- memos

void TKorvantaToDBF::MemoReference(TField* field, const std::string& text, std::string& out) {
  std::string value;
  bool binary = false;
  bool null;
  if (field) {
    null = field->IsNull();
    if (!null) {
      value = field->AsString();
      binary = !IsTextBlob(field->DataType()) && field->IsBlob();
      if (!binary) {
        if (CharacterSet() == csASCII_MSDOS) value = ConvertToOEM(value);
        value = ConvertCodePage(value, TextCodePage(), codePage_);
      }
    }
  } else {
    // A value without a field (a constant or an engine's value) is memo text.
    null = text.empty();
    value = ConvertCodePage(text, TextCodePage(), codePage_);
  }
  if (null || !memo_) {
    if (IsVisualFoxPro())
      out.append(kVfpMemoReferenceLength, '\0');
    else
      out.append(kMemoReferenceLength, ' ');
    return;
  }
  const std::uint32_t block = nextMemoBlock_;
  if (IsVisualFoxPro()) {
    PutLE32(out, block);
  } else {
    PadLeft(out, IntToStr(block), kMemoReferenceLength);
  }
  AppendMemo(value, binary);
}

void TKorvantaToDBF::AppendMemo(std::string_view data, bool binary) {
  memoWritten_ = true;
  block_.clear();
  std::size_t blocks = AppendDBFMemo(block_, MemoLayout(), data, binary);
  memo_->Write(block_.data(), block_.size());
  nextMemoBlock_ += static_cast<std::uint32_t>(blocks);
}

void TKorvantaToDBF::WriteMemoHeader() {
  std::string h;
  AppendDBFMemoHeader(h, MemoLayout(), nextMemoBlock_,
                      DBFVersionByte(dbfVersion_, dbfMemoType_, true));
  std::int64_t end = memo_->Position();
  memo_->Seek(memoStart_, soBeginning);
  memo_->Write(h.data(), h.size());
  if (end > memoStart_) memo_->Seek(end, soBeginning);
}

void TKorvantaToDBF::WriteFileEnd() {
  // A run that stopped early (cancelled, or a source that announced more
  // rows than it had) must not leave a header that promises more records.
  if (OutputStream() && recordsWritten_ != announcedRecords_) {
    TStream* out = OutputStream();
    std::int64_t end = out->Position();
    std::string count;
    PutLE32(count, static_cast<std::uint32_t>(recordsWritten_));
    out->Seek(tableStart_ + 4, soBeginning);
    out->Write(count.data(), count.size());
    out->Seek(end, soBeginning);
  }
  TKorvantaToCellFile::WriteFileEnd();
}

void TKorvantaToDBF::FinishMemo() {
  if (!memo_) return;
  TStream* memo = memo_;
  memo_ = nullptr;
  const bool keep = memoWritten_ || HasMemoFields();
  if (memo == ownedMemo_) {
    ownedMemo_ = nullptr;
    if (!keep) {
      DropOutputFile(memoFileName_);
      return;
    }
    memo_ = memo;
    WriteMemoHeader();
    memo_ = nullptr;
    CloseOutputFile(memo);
  } else {
    memo_ = memo;
    WriteMemoHeader();
    memo_ = nullptr;
  }
}

void TKorvantaToDBF::CloseFilePart() {
  try {
    TKorvantaToCellFile::CloseFilePart();
  } catch (...) {
    try {
      FinishMemo();
    } catch (...) {
    }
    throw;
  }
  FinishMemo();
}

}  // namespace kvt
