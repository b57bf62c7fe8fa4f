// Shared utilities: file-type extensions, cell types of values, OEM
// conversion, the file dialog and the About box.
#pragma once

#include <string>

#include "korvanta/KVTEngine.h"

namespace kvt {

class TComponent;

// ".TXT", ".XLS" ... for a table type; "" outside 0..18 and for the clipboard.
std::string GetTableTypeExt(int tableType);
// "Text", "XLS" ...: the name of a table type without its "te" prefix.
std::string GetTableTypeName(int tableType);

TCellType ClassifyCellType(TFieldType fieldType, const Variant& value, bool checkBlank);

// Each character from the ANSI to the OEM code page.
std::string ConvertToOEM(const std::string& text);

// The open (ForOpen) or save dialog of the platform; True with the chosen name
// in FileName when the user confirms. A name typed without extension gets
// DefaultExt.
bool PromptForFileName(TComponent* owner, const std::string& defaultExt, const std::string& filter,
                       bool forOpen, std::string& fileName, const std::string& title = "",
                       const std::string& initialDir = "");

// The version text and the About box.
constexpr const char* kProductVersion = "Korvanta 4.50";
std::string AboutText();
void ShowAbout();

}  // namespace kvt
