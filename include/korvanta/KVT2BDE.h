// Table targets: the exported rows as a Paradox, dBase or ASCII table.
//
// TKorvantaToBDE does not format values: it creates (or opens) a real table,
// defines one field per exported column and appends one record per source
// row with the raw field values, converted only to the type of the target
// field. The field type of a constant column is CellTypeToFieldType of its
// DataType (KVTEngine.h).
//
// Paradox tables (.DB, with an .MB file for memos and binary data) are
// written through pxlib; dBase tables (.DBF, with a dBase IV .DBT memo file
// when there are memo fields) by the same encoding as the DBF writer, and
// existing dBase III, dBase IV and FoxPro tables are appended to; ASCII
// tables are a fixed-width text file (.TXT) beside its schema file (.SCH).
#pragma once

#include <cstdint>
#include <string>

#include "korvanta/ExportDS.h"

namespace kvt {

// The table types of the database engine; ttDefault lets the extension of
// the file name choose (".DBF" dBase, ".TXT" ASCII, anything else Paradox).
enum TTableType : std::uint8_t { ttDefault = 0, ttParadox = 1, ttDBase = 2, ttASCII = 3 };
const TTypeInfo* TypeInfoTableType();

// The table kind a file name gets with TableType (ttDefault resolved by the
// extension).
TTableType ResolveTableType(TTableType tableType, const std::string& fileName);

class TKorvantaToBDE : public TKorvantaBaseComponent {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToBDE(TComponent* owner);
  ~TKorvantaToBDE() override;

  // The engine's table type; not the inherited format type.
  TTableType TableType() const { return bdeTableType_; }
  void SetTableType(TTableType v) { bdeTableType_ = v; }
  using TKorvantaBaseComponent::SetTableType;

  // ".DB", ".DBF", ".TXT"; ttDefault gives ".DB", the Paradox table that a
  // name without a known extension becomes.
  void GetDefaultExt(std::string& ext) override;
  void DoExport() override;
  void Assign(const TPersistent& source) override;

 private:
  TTableType bdeTableType_ = ttDefault;
};

}  // namespace kvt
