// LDIF writer: a comment and the version line, then one directory entry per
// record whose attributes are the record's non-empty values.
#pragma once

#include "korvanta/KVT2Cell.h"

namespace kvt {

class TKorvantaToLDIF : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToLDIF(TComponent* owner);

  std::string ObjectClass() const { return objectClass_; }
  void SetObjectClass(const std::string& v) { objectClass_ = v; }
  // The entry's name: RDNAttribute names the exported column whose value
  // makes the relative name (empty: the first visible column); BaseDN, when
  // set, follows it ("cn=Ann Lee,ou=people,dc=example,dc=org").
  std::string RDNAttribute() const { return rdnAttribute_; }
  void SetRDNAttribute(const std::string& v) { rdnAttribute_ = v; }
  std::string BaseDN() const { return baseDN_; }
  void SetBaseDN(const std::string& v) { baseDN_ = v; }

  void GetDefaultExt(std::string& ext) override { ext = ".LDIF"; }
  void GetFieldText(TField* field, std::string& text) override;
  void WriteFileBegin() override;
  void WriteRowBegin(bool isCaptionRow) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteRowEnd(bool isCaptionRow) override;

  // The LDIF form of an ANSI text: unchanged when every character is safe,
  // otherwise ":" + Base64 of its UTF-8 form.
  static std::string ValueForm(std::string_view text);
  // Whether Text may stand in an attribute line as it is.
  static bool IsSafeValue(std::string_view text);
  // An attribute value (UTF-8) as a distinguished name writes it, with the
  // characters RFC 4514 reserves escaped by a backslash.
  static std::string EscapeDNValue(std::string_view utf8);
  // "#04..." : the hex form of Bytes as an octet string, for a binary value.
  static std::string HexDNValue(std::string_view bytes);
  // The line "dn: NAME", or "dn:: Base64" for a name LDIF cannot hold as it is.
  static std::string DNLine(std::string_view utf8);

 private:
  std::string objectClass_ = "organization";
  std::string rdnAttribute_, baseDN_;

  int rdnColumn_ = 0;         // the visible column of the relative name
  bool captionRow_ = false;   // a title, blank, header or footer row
  int cellInRow_ = 0;         // the visible column of the next record cell
  std::string plain_;         // the current field's text before its LDIF form
  std::string rdnValue_;      // the relative name's value in the current entry
  bool rdnBinary_ = false;    // ... and it is a binary field's bytes
  std::string entry_;         // the current entry's attribute lines
  std::string line_;          // reused for every attribute line
};

}  // namespace kvt
