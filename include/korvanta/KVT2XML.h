// XML writer: the rows as an XML document in one of five dialects (values as
// attributes of a row element, or as child elements), optionally with a
// description of the fields (field list or inline schema) and a style sheet
// that shows the data as an HTML table. Values are converted by the writer's
// own rules: compact dates, Base64 for blob contents, XML entities elsewhere.
#pragma once

#include <memory>
#include <string>

#include "korvanta/KVT2Cell.h"

namespace kvt {

enum TKVTXMLFormat : std::uint8_t {
  xmlIE = 0,
  xmlIECompact = 1,
  xmlClientDataset = 2,
  xmlElement = 3,
  xmlMSSQL = 4,
};
const TTypeInfo* TypeInfoXMLFormat();

// Element names of the document.
class TKVTXMLTags : public TPersistent {
  KVT_CLASS_INFO
 public:
  std::string RecordsTag() const { return recordsTag_; }
  void SetRecordsTag(const std::string& v) { recordsTag_ = v; }
  std::string RecordTag() const { return recordTag_; }
  void SetRecordTag(const std::string& v) { recordTag_ = v; }
  std::string RowTag() const { return rowTag_; }
  void SetRowTag(const std::string& v) { rowTag_ = v; }
  void Assign(const TPersistent& source) override;

 private:
  std::string recordsTag_ = "RECORDS";
  std::string recordTag_ = "RECORD";
  std::string rowTag_ = "ROW";
};

// A field or column name as an XML name: spaces and every other character
// an XML name cannot hold become "_" (a colon too: it would name a
// namespace), and a leading "_" is added when the name would start with a
// digit, "-" or "."; an empty name becomes "_".
std::string XMLName(const std::string& name);

class TKorvantaToXML : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToXML(TComponent* owner);
  ~TKorvantaToXML() override;

  TKVTXMLFormat Format() const { return format_; }
  void SetFormat(TKVTXMLFormat v) { format_ = v; }
  bool GenerateXSL() const { return generateXSL_; }
  void SetGenerateXSL(bool v) { generateXSL_ = v; }
  TKVTXMLTags* XMLTags() const { return xmlTags_.get(); }
  void SetXMLTags(TKVTXMLTags* v) { xmlTags_->Assign(*v); }
  char QuoteTerm() const { return quoteTerm_; }
  void SetQuoteTerm(char v) { quoteTerm_ = v; }

  // The style sheet text of the current format and tags.
  std::string StyleSheetText() const;
  // The type text of a field type in the field list or, for xmlMSSQL, the
  // schema (Width: the column's width).
  std::string FieldTypeText(TFieldType type, int width, bool required, bool readOnly) const;

  void GetDefaultExt(std::string& ext) override { ext = ".XML"; }
  bool CanAddTitle() override { return false; }
  void GetFieldText(TField* field, std::string& text) override;
  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteRowBegin(bool isCaptionRow) override;
  void WriteRowEnd(bool isCaptionRow) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;

 private:
  std::string EncodingName() const;
  std::string WriteStyleSheet();
  void WriteFieldDescription();
  TKVTColumn* CellColumn(int aRow, int aCol) const;

  TKVTXMLFormat format_ = xmlIE;
  bool generateXSL_ = false;
  std::unique_ptr<TKVTXMLTags> xmlTags_;
  char quoteTerm_ = '"';
  std::string cell_;  // reused for every cell
};

}  // namespace kvt
