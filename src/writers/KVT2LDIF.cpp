// LDIF writer. A value stands in its attribute line as it is only when all
// its characters are safe; any other value is written as "name::" and the
// Base64 of its UTF-8 form, since LDIF text is UTF-8 whatever the code page
// of the export. Binary blobs are encoded as their raw bytes.
//
// Every entry is named: the attribute of an exported column (the first one
// unless RDNAttribute says otherwise) with the record's value, then BaseDN.
// The entry is kept until its row ends, since that value may come last.
#include "korvanta/KVT2LDIF.h"

#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"

namespace kvt {

const TClassInfo* TKorvantaToLDIF::StaticClassInfo() {
  using T = TKorvantaToLDIF;
  static const TClassInfo info{
      "TKorvantaToLDIF",
      TKorvantaToCellFile::StaticClassInfo(),
      {PropStr<T>("ObjectClass", &T::ObjectClass, &T::SetObjectClass),
       PropStr<T>("RDNAttribute", &T::RDNAttribute, &T::SetRDNAttribute),
       PropStr<T>("BaseDN", &T::BaseDN, &T::SetBaseDN)}};
  return &info;
}

TKorvantaToLDIF::TKorvantaToLDIF(TComponent* owner) : TKorvantaToCellFile(owner) {
  SetTableType(teLDIF);
}

namespace {

bool IsSafeChar(unsigned char c) {
  return c >= 32 && c <= 122 && c != ';' && c != '=' && c != '[' && c != ']' && c != '_' &&
         c != '`';
}

// Text blobs hold text in the code page; every other blob holds bytes.
bool IsTextBlob(TFieldType type) {
  return type == ftMemo || type == ftFmtMemo || type == ftOraClob;
}

}  // namespace

bool TKorvantaToLDIF::IsSafeValue(std::string_view text) {
  if (text.empty()) return true;
  // A leading space or ":" would be read as part of the separator, a leading
  // "<" as a reference to a file; a trailing space may be dropped by readers.
  if (text.front() == ' ' || text.front() == ':' || text.front() == '<' || text.back() == ' ')
    return false;
  for (unsigned char c : text)
    if (!IsSafeChar(c)) return false;
  return true;
}

std::string TKorvantaToLDIF::ValueForm(std::string_view text) {
  if (IsSafeValue(text)) return std::string(text);
  std::string out(1, ':');
  AppendBase64(out, AnsiToUtf8(text));
  return out;
}

std::string TKorvantaToLDIF::EscapeDNValue(std::string_view utf8) {
  // An empty value has no string form readers accept: the hex form of its
  // encoding (an empty octet string) stands for it.
  if (utf8.empty()) return "#0400";
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const bool edge = (i == 0 && (c == ' ' || c == '#')) || (i + 1 == utf8.size() && c == ' ');
    if (c == '\0') {
      out += "\\00";
      continue;
    }
    if (edge || c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' ||
        c == '\\' || c == '=')
      out += '\\';
    out += c;
  }
  return out;
}

std::string TKorvantaToLDIF::HexDNValue(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string length;  // BER: short form below 128, else the count of length bytes first
  if (bytes.size() < 0x80) {
    length += static_cast<char>(bytes.size());
  } else {
    for (std::size_t n = bytes.size(); n; n >>= 8) length.insert(length.begin(), static_cast<char>(n & 0xFF));
    length.insert(length.begin(), static_cast<char>(0x80 | length.size()));
  }
  std::string out = "#04";
  for (std::string_view part : {std::string_view(length), bytes})
    for (unsigned char c : part) {
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  return out;
}

std::string TKorvantaToLDIF::DNLine(std::string_view utf8) {
  // LDIF's safe string: ASCII without NUL, CR and LF, not starting with a
  // space, ":" or "<", and no trailing space for readers that trim.
  bool safe = utf8.empty() || (utf8.front() != ' ' && utf8.front() != ':' &&
                               utf8.front() != '<' && utf8.back() != ' ');
  for (unsigned char c : utf8)
    if (c == 0 || c == '\r' || c == '\n' || c >= 0x80) safe = false;
  if (safe) return "dn: " + std::string(utf8) + "\r\n";
  std::string line = "dn:: ";
  AppendBase64(line, utf8);
  return line + "\r\n";
}

void TKorvantaToLDIF::GetFieldText(TField* field, std::string& text) {
  TKorvantaToCellFile::GetFieldText(field, text);
  plain_ = text;
  if (!field) return;
  if (field->IsBlob()) {
    // The content itself, also under soFieldMask, whose display text of a
    // blob is a placeholder such as "(GRAPHIC)".
    if (!field->IsNull()) text = field->AsString();
    std::string encoded(1, ':');
    AppendBase64(encoded, IsTextBlob(field->DataType()) ? AnsiToUtf8(text) : text);
    text.swap(encoded);
    return;
  }
  if (!text.empty()) text = ValueForm(text);
}

void TKorvantaToLDIF::WriteFileBegin() {
  // The column of the relative name, checked before anything is written.
  rdnColumn_ = 0;
  if (!rdnAttribute_.empty()) {
    rdnColumn_ = -1;
    const TKVTVisibleColumns& visible = VisibleColumns();
    for (int k = 0; k < visible.Count() && rdnColumn_ < 0; ++k)
      if (SameText(visible[k]->FieldName(), rdnAttribute_)) rdnColumn_ = k;
    if (rdnColumn_ < 0)
      throw Exception("RDNAttribute '" + rdnAttribute_ + "' names no exported column");
  }
  TKorvantaToCellFile::WriteFileBegin();
  WriteString("#This LDIF file was generated by " + KeyGenerator() +
              " and the LDIF destination handler.\r\n" + "version: 1\r\n\r\n");
}

void TKorvantaToLDIF::WriteRowBegin(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowBegin(isCaptionRow);
  captionRow_ = isCaptionRow;
  cellInRow_ = 0;
  entry_.clear();
  rdnValue_.clear();
  rdnBinary_ = false;
}

void TKorvantaToLDIF::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                                const std::string& text, TAlignment alignment, const TFont* font,
                                TColor color) {
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  const bool record = InData() && !captionRow_;
  if (record && cellInRow_++ == rdnColumn_) {
    // The plain text of a field whose LDIF form this is; any other text as it stands.
    rdnValue_ = field && !text.empty() && text.front() == ':' ? plain_ : text;
    rdnBinary_ = field && field->IsBlob() && !IsTextBlob(field->DataType());
  }
  if (text.empty()) return;
  line_.clear();
  if (InData() && captionRow_) {
    // The title row: comments, since attribute lines outside an entry are
    // no LDIF; a line break would end the comment early.
    line_ = "# ";
    if (const TKVTColumn* c = VisibleColumn(aCol)) line_ += c->FieldName() + ": ";
    for (char ch : AnsiToUtf8(text)) line_ += ch == '\r' || ch == '\n' ? ' ' : ch;
    line_ += "\r\n";
    WriteString(line_);
    return;
  }
  if (field) {
    line_ = field->FieldName();
  } else if (InData()) {
    // ACol counts visible columns: the name is that of the ACol-th visible one.
    if (const TKVTColumn* c = VisibleColumn(aCol)) line_ = c->FieldName();
  } else {
    line_ = "LINE";
    AppendInt(line_, aRow);
  }
  line_ += ':';
  // A field value arrives in its LDIF form already (an encoded one starts
  // with ":"); any other text (titles, header and footer lines, constants,
  // texts an OnGetCellParams handler set) is put into that form here.
  if (field && text.front() == ':')
    line_ += text;
  else
    line_ += ValueForm(text);
  line_ += "\r\n";
  if (record)
    entry_ += line_;
  else
    WriteString(line_);
}

void TKorvantaToLDIF::WriteRowEnd(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowEnd(isCaptionRow);
  if (isCaptionRow) return;
  const TKVTColumn* c = VisibleColumn(rdnColumn_);
  // Bytes name an entry by the hex form of their encoding (an octet string):
  // escaped as text they would not be the UTF-8 a distinguished name is.
  std::string dn = (c ? c->FieldName() : std::string()) + "=" +
                   (rdnBinary_ ? HexDNValue(rdnValue_) : EscapeDNValue(AnsiToUtf8(rdnValue_)));
  if (!baseDN_.empty()) dn += "," + AnsiToUtf8(baseDN_);
  // "name: value" for a safe class name, "name:: Base64" for any other.
  std::string cls = ValueForm(objectClass_);
  WriteString(DNLine(dn) + "objectclass: top\r\nobjectclass:" +
              (cls.empty() || cls.front() != ':' ? " " + cls : ": " + cls.substr(1)) + "\r\n" +
              entry_ + "\r\n\r\n");
  entry_.clear();
}

}  // namespace kvt
