#include "korvanta/KVT2TXT.h"

#include <cstdint>
#include <cstring>

#include "korvanta/CodePages.h"
#include "korvanta/KVTUtils.h"

namespace kvt {

const TTypeInfo* TypeInfoTextQualifying() {
  static const TTypeInfo info{tkEnumeration, "TKVTTextQualifying",
                              {"tqAny", "tqStringOnly", "tqNoNumber"}};
  return &info;
}

const TClassInfo* TKorvantaToText::StaticClassInfo() {
  using T = TKorvantaToText;
  using R = TKVTCustomBaseComponent;
  static const TClassInfo info{
      "TKorvantaToText",
      TKorvantaToCellFile::StaticClassInfo(),
      {PropOrd<T, TKVTTextQualifying>("TextQualifying", TypeInfoTextQualifying(),
                                      &T::TextQualifying, &T::SetTextQualifying),
       PropOrd<R, char>("TextQualifier", TypeInfoChar(), &R::TextQualifier, &R::SetTextQualifier),
       PropOrd<R, char>("Separator", TypeInfoChar(), &R::Separator, &R::SetSeparator),
       PropStr<R>("RecordSeparator", &R::RecordSeparator, &R::SetRecordSeparator),
       PropOrd<R, bool>("Fixed", TypeInfoBoolean(), &R::Fixed, &R::SetFixed),
       PropOrd<R, bool>("EscapeFormulas", TypeInfoBoolean(), &R::EscapeFormulas,
                        &R::SetEscapeFormulas)}};
  return &info;
}

TKorvantaToText::TKorvantaToText(TComponent* owner) : TKorvantaToCellFile(owner) {
  TKVOptions o = Options();
  o.erase(soBlankRowAfterCaptions);
  SetOptions(o);
  SetTableType(teText);
}

void TKorvantaToText::GetFieldText(TField* field, std::string& text) {
  TKorvantaToCellFile::GetFieldText(field, text);
  // A field whose inherited text is empty keeps it, so no date is formatted for it.
  if (!field || !Options().contains(soFieldMask) || text.empty()) return;
  switch (field->DataType()) {
    case ftDate:
      text = FormatDateTime(DataFormats()->GetDateFormat(), field->AsDateTime());
      break;
    case ftTime:
      text = FormatDateTime(DataFormats()->GetTimeFormat(), field->AsDateTime());
      break;
    case ftDateTime: {
      TDateTime v = field->AsDateTime();
      // The fraction of the value is the time of day: 45000.25 gets the date and time format,
      // 45000.0 the date format alone, so a midnight value shows no time.
      bool hasTime = v != static_cast<double>(static_cast<long long>(v));
      text = FormatDateTime(hasTime ? DataFormats()->GetDateTimeFormat()
                                    : DataFormats()->GetDateFormat(),
                            v);
      break;
    }
    default:
      break;
  }
}

void TKorvantaToText::WriteDimensions(int rowCount, int colCount) {
  TKorvantaToCellFile::WriteDimensions(rowCount, colCount);
  // Resets widths left from an earlier table. A negative count becomes 0, as the cast would
  // otherwise turn it into a huge size.
  columnWidths_.assign(static_cast<std::size_t>(std::max(colCount, 0)), 0);
}

void TKorvantaToText::WriteColumnWidth(int index, int width) {
  TKorvantaToCellFile::WriteColumnWidth(index, width);
  // A column that is never given a width stays at 0 and gets no padding.
  if (index >= 0 && index < static_cast<int>(columnWidths_.size()))
    columnWidths_[static_cast<std::size_t>(index)] = width;
}

void TKorvantaToText::WriteRowEnd(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowEnd(isCaptionRow);
  WriteString(RecordSeparator());
}

// A cell that holds the separator, the qualifier or a line break would split
// its row for every reader: it is enclosed in the qualifier (when there is
// one) even where the qualifying rule alone would leave it bare, as a
// currency "$5,000.00" in a comma-separated file.
namespace {

constexpr std::uint64_t kEveryByteOne = 0x0101010101010101ULL;
constexpr std::uint64_t kEveryByteHigh = 0x8080808080808080ULL;

// Non-zero when one of the eight bytes of Word is C.
inline std::uint64_t HasByte(std::uint64_t word, char c) {
  const std::uint64_t x = word ^ (kEveryByteOne * static_cast<unsigned char>(c));
  return (x - kEveryByteOne) & ~x & kEveryByteHigh;
}

}  // namespace

bool TKorvantaToText::BreaksOut(const std::string& cell) const {
  return HoldsBreak(cell, TextQualifier());
}

// Whether a cell written bare breaks its record: it holds the separator or a
// line break.
bool TKorvantaToText::SplitsRecord(const std::string& cell) const { return HoldsBreak(cell, '\0'); }

// Whether Cell holds the separator, a line break or Qualifier (none: '\0').
bool TKorvantaToText::HoldsBreak(const std::string& cell, char q) const {
  const char sep = Separator() != '\0' ? Separator() : '\n';
  if (!breaksReady_ || sep != breaksSeparator_ || q != breaksQualifier_) {
    breaks_.fill(false);
    for (char c : {sep, '\r', '\n'}) breaks_[static_cast<unsigned char>(c)] = true;
    if (q != '\0') breaks_[static_cast<unsigned char>(q)] = true;
    breaksSeparator_ = sep;
    breaksQualifier_ = q;
    breaksReady_ = true;
  }
  // Eight characters at a time, the rest through the table: every cell of a
  // row of numbers and dates is looked through.
  const char* p = cell.data();
  const std::size_t n = cell.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    if (HasByte(w, sep) | (q != '\0' ? HasByte(w, q) : 0) | HasByte(w, '\r') | HasByte(w, '\n'))
      return true;
  }
  bool hit = false;
  for (; i < n; ++i) hit |= breaks_[static_cast<unsigned char>(p[i])];
  return hit;
}

// A text cell whose first character makes a spreadsheet read it as a formula
// (or, for a tab or a carriage return, lets a reader trim its way to one).
// Numbers keep their sign: only cells of text are escaped.
bool TKorvantaToText::NeedsFormulaEscape(TField* field, TCellType cellType,
                                         const std::string& text) const {
  if (!EscapeFormulas() || text.empty()) return false;
  switch (text[0]) {
    case '=': case '+': case '-': case '@': case '\t': case '\r':
      break;
    default:
      return false;
  }
  return field ? !field->IsNumericField() : cellType == ctString;
}

bool TKorvantaToText::Qualifies(TField* field, TCellType cellType) const {
  switch (textQualifying_) {
    case tqAny:
      return true;
    case tqStringOnly:
      // A cell without a field is judged by its cell type, here and under tqNoNumber.
      if (!field) return cellType == ctString;
      return field->DataType() == ftString || field->DataType() == ftMemo ||
             field->DataType() == ftFmtMemo || field->IsBlob();
    case tqNoNumber:
      if (!field) return cellType == ctString;
      return !field->IsNumericField();
  }
  return false;
}

void TKorvantaToText::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                                const std::string& text, TAlignment alignment, const TFont* font,
                                TColor color) {
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  // The cell is built in one buffer that keeps its storage from cell to cell.
  const std::string* body = &text;
  if (NeedsFormulaEscape(field, cellType, text)) {
    escaped_.assign(1, '\'');
    escaped_ += text;
    body = &escaped_;
  }
  if (Fixed()) {
    std::size_t w = aCol >= 0 && aCol < static_cast<int>(columnWidths_.size())
                        ? static_cast<std::size_t>(std::max(columnWidths_[aCol], 0))
                        : 0;
    std::size_t len = AnsiLength(*body);
    std::size_t pad = len < w ? w - len : 0;
    const bool right = field && IsBlankIfZeroNumber(field->DataType());
    padded_.clear();
    if (right) padded_.append(pad, ' ');
    padded_ += *body;
    if (!right) padded_.append(pad, ' ');
    body = &padded_;
  }
  cell_.clear();
  char q = TextQualifier();
  if (q != '\0' && (Qualifies(field, cellType) || BreaksOut(*body))) {
    cell_ += q;
    if (body->find(q) == std::string::npos) {
      cell_ += *body;  // fast path: nothing to double
    } else {
      for (char ch : *body) {
        if (ch == q) cell_ += q;
        cell_ += ch;
      }
    }
    cell_ += q;
  } else {
    // Nothing to enclose it in: a separator or a line break inside a value
    // splits its record for every reader.
    if (q == '\0' && CellRecord() > 0 && SplitsRecord(*body)) NoteLoss(wkRecordsSplit, 0);
    cell_ += *body;
  }
  const bool blankRow = aRow == Geometry().BlankRow();
  if (aCol < VisibleColumnCount() - 1 && Separator() != '\0' && InData() && !blankRow)
    cell_ += Separator();
  WriteString(cell_);
}

}  // namespace kvt
