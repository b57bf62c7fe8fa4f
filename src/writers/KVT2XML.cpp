/*
 * Exports rows as XML in five layouts chosen by format_: attributes on a row element (spaced or
 * compact), the data packet form, one element per value, or elements after an inline schema.
 * WriteFileBegin writes the prolog, the optional style sheet and the field description;
 * WriteRowBegin, WriteCell and WriteRowEnd then write each row, and WriteFileEnd closes the root.
 * GetFieldText turns a field into plain text, and WriteCell escapes the text it is given. Tags
 * opened in one method are closed in another, so their cases on format_ must change together.
 */
#include "korvanta/KVT2XML.h"

#include <cstdio>

#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/KVTUtils.h"

namespace kvt {

namespace {

// XSLT 1.0, which browsers and xsltproc apply (the working draft's namespace
// of the first XSL processors is applied by no current program).
constexpr const char* kXslNamespace = "http://www.w3.org/1999/XSL/Transform";
constexpr const char* kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kParams =
    "</FIELDS><PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" LCID=\"1033\"/></METADATA>";

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  // An empty search text would match at every position and the loop would never end.
  if (from.empty() || from == to) return;
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Continues after the inserted text, so a replacement that contains the search text, such as
    // ROWS for ROW, is not replaced again.
    pos += to.size();
  }
}

// The characters XML allows at the start of a name, but without the colon: XMLName turns "a:b"
// into "a_b", which no parser takes for a namespace prefix. The ranges end at or below 0xEFFFF, so
// the 0xFFFFFFFF of an invalid byte falls outside them.
bool IsNameStart(std::uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(std::uint32_t c) {
  return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Decodes one UTF-8 sequence at Pos; invalid bytes decode as 0xFFFFFFFF.
std::uint32_t NextCodePoint(const std::string& s, std::size_t& pos) {
  // pos moves past the lead byte before any test, so a caller's loop advances on invalid input
  // too.
  auto b = static_cast<unsigned char>(s[pos++]);
  if (b < 0x80) return b;
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (more < 0) return 0xFFFFFFFF;
  // The mask keeps the payload bits of the lead byte: for C3 A9 one byte follows, 0xC3 & 0x1F is
  // 3, and 3 << 6 | 0x29 gives 0xE9.
  std::uint32_t c = b & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    // pos stays on the byte that broke the sequence, so it is decoded again as the start of the
    // next character.
    if (pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80) return 0xFFFFFFFF;
    c = (c << 6) | (static_cast<unsigned char>(s[pos++]) & 0x3F);
  }
  return c;
}

// "--" may not appear inside a comment, nor "-" at its end.
std::string CommentText(std::string s) {
  // Searching again from the start splits longer runs: "---" becomes "- --" and then "- - -".
  std::size_t p;
  while ((p = s.find("--")) != std::string::npos) s.replace(p, 2, "- -");
  if (!s.empty() && s.back() == '-') s += ' ';
  return s;
}

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

// Makes an element or attribute name from any text: "2nd item" gives "_2nd_item", since a leading
// digit gets a "_" before it and the blank is replaced by one. The tests run on code points, so
// the name is taken through UTF-8 and back to the ANSI code page.
std::string XMLName(const std::string& name) {
  std::string utf8 = AnsiToUtf8(name), out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t start = pos;
    std::uint32_t c = NextCodePoint(utf8, pos);
    bool ok = out.empty() ? IsNameStart(c) : IsNameChar(c);
    if (!ok && out.empty() && IsNameChar(c)) {  // a digit, "-" or "." first
      out += '_';
      ok = true;
    }
    if (ok) out.append(utf8, start, pos - start);
    else out += '_';
  }
  if (out.empty()) out = "_";
  return Utf8ToAnsi(out);
}

const TTypeInfo* TypeInfoXMLFormat() {
  static const TTypeInfo info{tkEnumeration, "TKVTXMLFormat",
                              {"xmlIE", "xmlIECompact", "xmlClientDataset", "xmlElement",
                               "xmlMSSQL"}};
  return &info;
}

const TClassInfo* TKVTXMLTags::StaticClassInfo() {
  using T = TKVTXMLTags;
  // Built on the first call, with the parent's table before it, so no order of static
  // initialisation matters.
  static const TClassInfo info{"TKVTXMLTags",
                               TPersistent::StaticClassInfo(),
                               {PropStr<T>("RecordsTag", &T::RecordsTag, &T::SetRecordsTag),
                                PropStr<T>("RecordTag", &T::RecordTag, &T::SetRecordTag),
                                PropStr<T>("RowTag", &T::RowTag, &T::SetRowTag)}};
  return &info;
}

void TKVTXMLTags::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TKVTXMLTags*>(&source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  recordsTag_ = s->recordsTag_;
  recordTag_ = s->recordTag_;
  rowTag_ = s->rowTag_;
}

const TClassInfo* TKorvantaToXML::StaticClassInfo() {
  using T = TKorvantaToXML;
  static const TClassInfo info{
      "TKorvantaToXML",
      TKorvantaToCellFile::StaticClassInfo(),
      {PropOrd<T, TKVTXMLFormat>("Format", TypeInfoXMLFormat(), &T::Format, &T::SetFormat),
       PropOrd<T, bool>("GenerateXSL", TypeInfoBoolean(), &T::GenerateXSL, &T::SetGenerateXSL),
       PropObj<T, TKVTXMLTags>("XMLTags", "TKVTXMLTags", &T::XMLTags, &T::SetXMLTags),
       PropOrd<T, char>("QuoteTerm", TypeInfoChar(), &T::QuoteTerm, &T::SetQuoteTerm)}};
  return &info;
}

// The tags object exists from construction on, so the writing methods use xmlTags_ without a null
// test.
TKorvantaToXML::TKorvantaToXML(TComponent* owner)
    : TKorvantaToCellFile(owner), xmlTags_(std::make_unique<TKVTXMLTags>()) {
  SetTableType(teXML);
  TKVTDataFormats* f = DataFormats();
  f->SetDateOrder(doYMD);
  f->SetFourDigitYear(true);
  f->SetLeadingZerosInDate(true);
  f->SetCustomDateTimeFormat("yyyymmddThhnnsszzz");
}

TKorvantaToXML::~TKorvantaToXML() = default;

// ------------------------------------------------------------ values

void TKorvantaToXML::GetFieldText(TField* field, std::string& text) {
  // The base text stands for the types that the switch leaves to its default; the other cases
  // replace it.
  TKorvantaToCellFile::GetFieldText(field, text);
  // A null field with BlankIfZero is an empty value, whatever QuoteTerm is:
  // it is left out, or written as an empty quoted value with
  // soExportBlankValues.
  if (!field || (BlankIfZero() && field->IsNull())) {
    text.clear();
    return;
  }
  switch (field->DataType()) {
    case ftBoolean:
      text = field->AsBoolean() ? DataFormats()->BooleanTrue() : DataFormats()->BooleanFalse();
      break;
    case ftDate:
      text = field->IsNull() ? "" : FormatDateTime("yyyymmdd", field->AsDateTime());
      break;
    case ftTime:
      text = field->IsNull() ? "" : FormatDateTime("hhnnss", field->AsDateTime());
      break;
    case ftDateTime: {
      if (field->IsNull()) {
        text.clear();
        break;
      }
      TDateTime v = field->AsDateTime();
      text = FormatDateTime("yyyymmdd", v);
      int h, n, s, ms;
      DecodeTime(v, h, n, s, ms);
      // Midnight is written as a date alone. Otherwise the time follows, with the milliseconds
      // straight after the seconds: 5 March 2024, 14:07:09.025 gives "20240305T14:07:09025".
      if (h || n || s || ms) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%03d", ms);
        text += "T" + TwoDigits(h) + ":" + TwoDigits(n) + ":" + TwoDigits(s) + buf;
      }
      break;
    }
    default:
      break;
  }
  if (field->IsBlob()) {
    // The content itself, not a display text such as "(GRAPHIC)".
    std::string data = field->IsNull() ? std::string() : field->AsString();
    // An empty or null blob gives an empty text, not an empty pair of markers, so WriteCell can
    // leave it out when soExportBlankValues is not set.
    if (data.empty()) {
      text.clear();
    } else if (format_ == xmlClientDataset) {
      text = Base64Encode(data);
    } else {
      text = "[CDATA[" + Base64Encode(data) + "]]";
    }
    return;
  }
}

// ------------------------------------------------------ document start

std::string TKorvantaToXML::EncodingName() const {
  // The name tells a parser how to read the bytes of the file: code page 1252 gives
  // "windows-1252", and 437 under csASCII_MSDOS gives "IBM437".
  int cp = TextCodePage();
  if (cp == CP_UTF8) return "UTF-8";
  if (CharacterSet() == csASCII_MSDOS) return "IBM" + IntToStr(cp);
  return "windows-" + IntToStr(cp);
}

// Builds a style sheet that shows the export as an HTML table: a heading row from the field list,
// then one row per record. The defaults of the four variable lines fit xmlIE and xmlIECompact,
// where values are attributes of the row element; the branches adapt the paths to the data packet
// and to xmlElement. The tag names in the template are then replaced by those in xmlTags_, which
// the writing methods use too.
std::string TKorvantaToXML::StyleSheetText() const {
  const char* line7 = "  <xsl:template match=\"RECORDS\">";
  const char* line10 = "    <xsl:apply-templates select=\"RECORD/ROW\"/>";
  const char* line26 = "  <xsl:template match=\"ROW\">";
  const char* line28 = "    <xsl:for-each select=\"@*\">";
  if (format_ == xmlClientDataset) {
    line7 = "  <xsl:template match=\"DATAPACKET\">";
    line10 = "    <xsl:apply-templates select=\"ROWDATA/ROW\"/>";
    line26 = "  <xsl:template match=\"ROWDATA/ROW\">";
  } else if (format_ == xmlElement) {
    // Here a record has no row element inside it, and its values are child elements instead of
    // attributes.
    line10 = "    <xsl:apply-templates select=\"RECORD\"/>";
    line26 = "  <xsl:template match=\"RECORD\">";
    line28 = "    <xsl:for-each select=\"*\">";
  }
  const std::string lines[] = {
      "<?xml version=\"1.0\"?>",
      std::string("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"") + kXslNamespace + "\">",
      "  <xsl:output method=\"html\" encoding=\"UTF-8\"/>",
      "  <xsl:template match=\"/\">",
      "    <html><body>",
      "    <xsl:apply-templates/>",
      "    </body></html>",
      "  </xsl:template>",
      "",
      line7,
      "    <table border=\"1\">",
      "    <xsl:apply-templates select=\"METADATA/FIELDS\"/>",
      line10,
      "    </table>",
      "  </xsl:template>",
      "",
      "  <xsl:template match=\"FIELDS\">",
      "    <tr>",
      "    <xsl:apply-templates/>",
      "    </tr>",
      "  </xsl:template>",
      "",
      "  <xsl:template match=\"FIELD\">",
      "    <th>",
      "    <xsl:value-of select=\"@attrname\"/>",
      "    </th>",
      "  </xsl:template>",
      "",
      line26,
      "    <tr>",
      line28,
      "      <td>",
      "      <xsl:value-of select=\".\"/>",
      "      </td>",
      "    </xsl:for-each>",
      "    </tr>",
      "  </xsl:template>",
      "",
      "</xsl:stylesheet>",
  };
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  // The data always has a ROWDATA element: a row tag other than "ROW" must
  // not rename it in the style sheet.
  const std::string keep = "\x01";
  // ROWDATA is set aside as a character that the template does not contain. With the row tag "R",
  // "ROWDATA/ROW" turns into "\x01/ROW", then "\x01/R", then "ROWDATA/R".
  ReplaceAll(text, "ROWDATA", keep);
  // RECORDS goes before RECORD, its own prefix; the other order would leave an "S" behind the
  // record tag.
  ReplaceAll(text, "RECORDS", xmlTags_->RecordsTag());
  ReplaceAll(text, "RECORD", xmlTags_->RecordTag());
  ReplaceAll(text, "ROW", xmlTags_->RowTag());
  ReplaceAll(text, keep, "ROWDATA");
  return text;
}

// Writes the style sheet beside the output file; returns its name without
// folder, or "" when none is written (the xmlMSSQL format, or an export
// into a stream, which has no file to stand beside).
std::string TKorvantaToXML::WriteStyleSheet() {
  if (!generateXSL_ || format_ == xmlMSSQL || FileName().empty()) return "";
  std::string path = ChangeFileExt(FileName(), ".xsl");
  std::string text = StyleSheetText();
  TStream* file = CreateOutputFile(path);
  file->Write(text.data(), text.size());
  CloseOutputFile(file);
  return ExtractFileName(path);
}

// Returns a different piece for each family of formats. For xmlMSSQL it is the rest of an
// xsd:element after its name, closing included, and required and readOnly have no effect. For the
// others it is the quoted value of fieldtype with the attributes after it, and the caller closes
// the element. The width counts for the string types only.
std::string TKorvantaToXML::FieldTypeText(TFieldType type, int width, bool required,
                                          bool readOnly) const {
  const std::string w = IntToStr(width);
  if (format_ == xmlMSSQL) {
    auto simple = [](const char* t) { return std::string("type=\"") + t + "\" minOccurs=\"0\"/>"; };
    auto text = [](const std::string& length) {
      return "minOccurs=\"0\">\r\n\t\t\t\t\t\t\t\t\t<xsd:simpleType>\r\n\t\t\t\t\t\t\t\t\t\t"
             "<xsd:restriction base=\"xsd:string\">\r\n\t\t\t\t\t\t\t\t\t\t\t<xsd:maxLength "
             "value=\"" +
             length + "\"/>\r\n" + "\t\t\t\t\t\t\t\t\t\t</xsd:restriction>\r\n" +
             "\t\t\t\t\t\t\t\t\t</xsd:simpleType>\r\n" + "\t\t\t\t\t\t\t\t</xsd:element>";
    };
    switch (type) {
      case ftString: case ftFixedChar: case ftWideString: return text(w);
      case ftMemo: case ftFmtMemo: return text("2147483647");
      case ftSmallint: case ftInteger: case ftWord: return simple("xsd:int");
      case ftLargeint: return simple("xsd:long");
      case ftBoolean: return simple("xsd:boolean");
      case ftFloat: case ftBCD: return simple("xsd:r8");
      case ftCurrency: return simple("xsd:money");
      case ftDate: return simple("xsd:date");
      case ftTime: return simple("xsd:time");
      case ftDateTime: return simple("xsd:datetime");
      case ftAutoInc: return simple("xsd:autoinc");
      default:
        // Blob contents are written in Base64; anything else as text.
        return simple(IsBlobFieldType(type) || type == ftBytes || type == ftVarBytes
                          ? "xsd:base64Binary"
                          : "xsd:string");
    }
  }
  std::string t;
  switch (type) {
    case ftString: case ftFixedChar: case ftWideString:
      t = "\"string\" WIDTH=\"" + w + "\"";
      break;
    case ftSmallint: t = "\"i2\""; break;
    case ftInteger: t = "\"i4\""; break;
    case ftWord: t = "\"ui2\""; break;
    case ftLargeint: t = "\"i8\""; break;
    case ftBoolean: t = "\"boolean\""; break;
    case ftFloat: case ftBCD: t = "\"r8\""; break;
    case ftCurrency: t = "\"r8\" SUBTYPE=\"Money\""; break;
    case ftDate: t = "\"date\""; break;
    case ftTime: t = "\"time\""; break;
    case ftDateTime: t = "\"datetime\""; break;
    case ftAutoInc: t = "\"i4\" SUBTYPE=\"Autoinc\""; break;
    case ftMemo: case ftFmtMemo: t = "\"blob\" SUBTYPE=\"Text\""; break;
    case ftGraphic: t = "\"bin.hex\" SUBTYPE=\"Graphics\""; break;
    // Memo and graphic types are caught above, so this separates the remaining blob types and raw
    // bytes from everything else.
    default:
      t = IsBlobFieldType(type) || type == ftBytes || type == ftVarBytes
              ? "\"bin.hex\" SUBTYPE=\"Binary\""
              : "\"string\"";
  }
  if (required) t += " required=\"true\"";
  if (readOnly) t += " readonly=\"true\"";
  return t;
}

void TKorvantaToXML::WriteFieldDescription() {
  TKVTCustomDataEngine* engine = Engine();
  std::string out;
  if (format_ == xmlMSSQL) {
    out = std::string("\t<xsd:schema id=\"VFPData\" xmlns:xsd=\"") + kSchemaNamespace +
          "\" xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">\r\n\t\t<xsd:element "
          "name=\"VFPData\" msdata:IsDataSet=\"true\">\r\n\t\t\t<xsd:complexType>\r\n\t\t\t\t"
          "<xsd:choice maxOccurs=\"unbounded\">\r\n\t\t\t\t\t<xsd:element name=\"" +
          xmlTags_->RecordTag() + "\">\r\n" + "\t\t\t\t\t\t<xsd:complexType>\r\n" +
          "\t\t\t\t\t\t\t<xsd:sequence>\r\n";
    for (TKVTColumn* c : VisibleColumns()) {
      out += "\t\t\t\t\t\t\t\t<xsd:element name=\"" + XMLName(c->FieldName()) + "\" " +
             FieldTypeText(engine->GetFieldType(c), c->Width(), false, false) + "\r\n";
    }
    out +=
        "\t\t\t\t\t\t\t</xsd:sequence>\r\n\t\t\t\t\t\t</xsd:complexType>\r\n\t\t\t\t\t"
        "</xsd:element>\r\n\t\t\t\t</xsd:choice>\r\n\t\t\t</xsd:complexType>\r\n\t\t"
        "</xsd:element>\r\n\t</xsd:schema>\r\n";
  } else {
    out = "<METADATA><FIELDS>";
    for (TKVTColumn* c : VisibleColumns()) {
      std::string n = XMLName(c->FieldName());
      out += "<FIELD ";
      // The original field name is added only where XMLName had to change it: "Unit Price" gets
      // attrname "Unit_Price" and fieldname "Unit Price".
      if (n != c->FieldName()) out += "fieldname=\"" + EncodeXMLEntities(c->FieldName()) + "\" ";
      out += "attrname=\"" + n + "\" fieldtype=" +
             FieldTypeText(engine->GetFieldType(c), c->Width(), engine->IsRequired(c),
                           engine->IsReadOnly(c)) +
             "/>";
    }
    out += kParams;
    // xmlIECompact and xmlClientDataset stay on one line.
    if (format_ == xmlIE || format_ == xmlElement) out += "\r\n";
  }
  WriteString(out);
}

// The order matters: the XML declaration has to open the document and the style sheet reference
// has to stand before the root element. The style sheet file is written before both, because the
// reference needs its name.
void TKorvantaToXML::WriteFileBegin() {
  TKorvantaToCellFile::WriteFileBegin();
  std::string sheet = WriteStyleSheet();
  const std::string& s = xmlTags_->RecordsTag();
  std::string out = "<?xml version=\"1.0\" encoding=\"" + EncodingName() + "\" standalone=\"yes\"?>";
  if (!sheet.empty())
    out += "\r\n<?xml-stylesheet type=\"text/xsl\" href=\"" + EncodeXMLEntities(sheet) + "\"?>";
  if (format_ != xmlClientDataset)
    out += "<!-- Generated by " + CommentText(KeyGenerator()) + "-->";
  switch (format_) {
    case xmlIE: case xmlElement: out += "  \r\n<" + s + ">\r\n"; break;
    case xmlIECompact: out += "  <" + s + ">"; break;
    case xmlClientDataset: out += "  <DATAPACKET Version=\"2.0\">"; break;
    case xmlMSSQL: out += "<VFPData>\r\n"; break;
  }
  WriteString(out);
  // The field description depends on AddTitle, but ROWDATA does not: WriteFileEnd closes it in
  // either case.
  if (AddTitle()) WriteFieldDescription();
  if (format_ == xmlClientDataset) WriteString("<ROWDATA>");
}

// ------------------------------------------------------------ rows

void TKorvantaToXML::WriteRowBegin(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowBegin(isCaptionRow);
  const std::string& r = xmlTags_->RecordTag();
  const std::string& w = xmlTags_->RowTag();
  // In the three attribute formats the row's start tag stays open, so that WriteCell can add
  // attributes to it, and WriteRowEnd closes it. In xmlElement and xmlMSSQL the tag is complete
  // and the cells become child elements.
  switch (format_) {
    case xmlIE: WriteString("  <" + r + ">\r\n    <" + w); break;
    case xmlIECompact: WriteString("<" + r + "><" + w); break;
    case xmlClientDataset: WriteString("<" + w); break;
    case xmlElement: WriteString("<" + r + ">"); break;
    case xmlMSSQL: WriteString("\t<" + r + ">"); break;
  }
}

void TKorvantaToXML::WriteRowEnd(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowEnd(isCaptionRow);
  const std::string& r = xmlTags_->RecordTag();
  // The attribute formats end the open row tag with "/>", as the row has no content of its own.
  switch (format_) {
    case xmlIE: WriteString("\r\n    />\r\n  </" + r + ">\r\n"); break;
    case xmlIECompact: WriteString("/></" + r + ">"); break;
    case xmlClientDataset: WriteString("/>"); break;
    case xmlElement: WriteString("\r\n</" + r + ">\r\n"); break;
    case xmlMSSQL: WriteString("\r\n\t</" + r + ">\r\n"); break;
  }
}

void TKorvantaToXML::WriteFileEnd() {
  TKorvantaToCellFile::WriteFileEnd();
  switch (format_) {
    case xmlClientDataset: WriteString("</ROWDATA></DATAPACKET>"); break;
    case xmlMSSQL: WriteString("</VFPData>"); break;
    // Covers xmlIE, xmlIECompact and xmlElement, which open RecordsTag in WriteFileBegin.
    default: WriteString("</" + xmlTags_->RecordsTag() + ">"); break;
  }
}

// The column of a data cell without a field (constant columns, values of
// engines without fields): counted among the visible columns.
TKVTColumn* TKorvantaToXML::CellColumn(int aRow, int aCol) const {
  // WriteCell tests the result for null before it takes a name from it.
  return VisibleColumn(Geometry().ColumnOf(aRow, aCol));
}

void TKorvantaToXML::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                               const std::string& text, TAlignment alignment, const TFont* font,
                               TColor color) {
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  // An empty value then gives neither an attribute nor an element in its row.
  if (text.empty() && !Options().contains(soExportBlankValues)) return;
  std::string name;
  if (field) {
    name = field->DisplayLabel();
  } else if (!InData()) {
    // Outside the data the row number makes the name: row 3 gives "LINE3".
    name = "LINE" + IntToStr(aRow);
  } else if (Layout() == elTabularForm && aCol == 0) {
    // The title cell before each value of the tabular form: named after the
    // column, it would repeat the value's name in the same row.
    name = "TITLE";
  } else if (TKVTColumn* c = CellColumn(aRow, aCol)) {
    name = Options().contains(soUseFieldNameAsCaption) ? c->Title()->Caption() : c->FieldName();
  }
  // A cell that matched no case above has an empty name here and gets "_".
  name = XMLName(name);
  cell_.clear();
  switch (format_) {
    case xmlIE: cell_ = "\r\n      " + name + "="; break;
    case xmlIECompact: case xmlClientDataset: cell_ = " " + name + "="; break;
    case xmlElement: cell_ = "\r\n      <" + name + ">"; break;
    case xmlMSSQL: cell_ = "\r\n\t\t<" + name + ">"; break;
  }
  // A QuoteTerm of '\0' means no quotes; any other goes around the text in the element formats as
  // well.
  if (quoteTerm_ != '\0') cell_ += quoteTerm_;
  // Every text is encoded here, after OnGetCellParams had its say: a handler
  // sees the plain value and what it sets is encoded like any other value.
  cell_ += EncodeXMLEntities(text);
  if (quoteTerm_ != '\0') cell_ += quoteTerm_;
  // An attribute is complete with its closing quote, as in Qty="5"; an element still needs its end
  // tag.
  if (format_ == xmlElement || format_ == xmlMSSQL) cell_ += "</" + name + ">";
  WriteString(cell_);
}

}  // namespace kvt
