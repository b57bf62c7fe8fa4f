// Shared utilities: file-type extensions, cell types of values, OEM
// conversion, the file dialog and the About box.
#pragma once

#include <string>
#include <string_view>

#include "korvanta/KVTEngine.h"

namespace kvt {

class TComponent;

// ".TXT", ".XLS" ... for a table type; "" outside 0..18 and for the clipboard.
std::string GetTableTypeExt(int tableType);
// "Text", "XLS" ...: the name of a table type without its "te" prefix.
std::string GetTableTypeName(int tableType);

TCellType ClassifyCellType(TFieldType fieldType, const Variant& value, bool checkBlank);

// The number types of the value formatting: BlankIfZero blanks their zeros,
// and fixed-width text right-aligns them. Large integers and FMT BCD are not
// among them.
constexpr bool IsBlankIfZeroNumber(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency ||
         t == ftBCD || t == ftAutoInc;
}

// The table name a dataset reads from: its published "TableName" without
// any extension ("customer.db" gives "customer"), else, for a query (a
// published "SQL" list), the table QueryTableName finds. Empty when there is none.
std::string GetDatasetTableName(const TDataSet* dataSet);

// Whether the dataset is a query: it publishes an "SQL" list.
bool IsQueryDataSet(const TDataSet* dataSet);

// The one table a SELECT reads: the plain name after its only FROM, with at
// most an alias and then a WHERE, GROUP, ORDER, LIMIT ... clause or the end
// ("SELECT * FROM orders o WHERE ..." gives "orders"). Empty for anything
// else: no FROM, a join, a list of tables, a sub-query, a qualified or
// quoted name, a compound query.
std::string QueryTableName(std::string_view sql);

// Whether Word is a reserved word of SQL (any letter case): as a name in a
// script it must be quoted.
bool IsSQLKeyword(std::string_view word);

// Each character from the ANSI to the OEM code page.
std::string ConvertToOEM(const std::string& text);

// The open (ForOpen) or save dialog of the platform; True with the chosen name
// in FileName when the user confirms. A name typed without extension gets
// DefaultExt. A name longer than kMaxFileNameLength characters is refused
// (False, FileName unchanged).
bool PromptForFileName(TComponent* owner, const std::string& defaultExt, const std::string& filter,
                       bool forOpen, std::string& fileName, const std::string& title = "",
                       const std::string& initialDir = "");

// For formats whose cells hold only text and numbers (the worksheets): a
// binary value (a picture, a blob; not a memo) as a grid shows it, "(GRAPHIC)"
// or "(BLOB)", since its bytes in a text cell read as garbage; empty for a
// null. Answers false, leaving Text alone, for every other field.
bool BinaryCellText(TField* field, std::string& text);

// S with the characters that have a named HTML entity replaced by it
// (&quot; &amp; &apos; &lt; &gt; and, where the ANSI code page is 1252,
// &trade; &copy; &deg; &plusmn; &para;); everything else unchanged. The
// vertical bar stays as it is: &brvbar; is the broken bar, another character.
std::string EncodeHTMLEntities(std::string_view s);
// The same for XML text and attribute values: the five entities XML defines
// (&quot; &amp; &apos; &lt; &gt;), carriage return, line feed and tab as
// character references (so that parsers keep them), and the other control
// characters, which XML cannot hold at all, as "?". Everything else unchanged.
std::string EncodeXMLEntities(std::string_view s);

// The file name for picture Number of an export to BaseFileName: "img" +
// Number in BaseFileName's folder, or a fresh unique name in the temporary
// folder when BaseFileName is empty; the extension is that of Picture's
// format (".bmp", ".png", ".jpg" ...; ".bin" for data of no known format).
std::string GetPictureFileName(const std::string& baseFileName, int number,
                               std::string_view picture);

// The version text and the About box.
constexpr const char* kProductVersion = "Korvanta 4.50";
std::string AboutText();
void ShowAbout();

}  // namespace kvt
