/*
 * Holds the texts the export engine shows, in English until a caller replaces them. MessageText
 * hands out a reference into one table that lives as long as the program, so a text written
 * through it is what later lookups get. Texts without a number in that table are plain global
 * strings, changed by assignment. Nothing here locks, so texts have to be replaced while no other
 * thread reads them. Placeholders such as %s are filled in by the callers.
 */
#include "korvanta/ExCnst.h"

#include <array>

namespace kvt {

namespace {
// The default English texts, by message id.
std::array<std::string, kMessageCount>& Texts() {
  // The position in the list is the message id; the numbers in the comments are for the reader and
  // nothing checks them. A text put in the middle would move the ids of those after it, so a new
  // one goes at the end, together with a higher kMessageCount. One text too many does not compile,
  // while too few leave empty strings at the end. Slot 49 is empty but still counts: without it 50
  // and up would shift by one.
  static std::array<std::string, kMessageCount> texts = {
      "Property %s is not specified.",  // 0
      "Assigned DBGrid (%s) is not a supported type",  // 1
      "The %s file was successfully generated with exported data.",  // 2
      "Error of data export.",  // 3
      "Data export was successfully completed.",  // 4
      "Could not create the %s file.",  // 5
      "Data exported by Korvanta generator",  // 6
      "File %s already exists. Do you want to replace it?",  // 7
      "Exporting...",  // 8
      "Can't create a process dialog",  // 9
      "Data Export Setup",  // 10
      "&OK",  // 11
      "&Cancel",  // 12
      "< &Back",  // 13
      "&Next >",  // 14
      "&Execute",  // 15
      "Data export was canceled by user.",  // 16
      "Export Wizard",  // 17
      "Step %d of %d",  // 18
      "Wizard is incomplete. If you quit the Wizard now, the new export will not be created. Abort wizard?",  // 19
      "This wizard allows you to specify details of how to export your data. Which export format would you like?",  // 20
      "Specify custom options for data exporting",  // 21
      "Select the appropriate delimiter to separate your fields.",  // 22
      "You can define custom properties for the exported columns.",  // 23
      "You can add a custom header and/or footer.",  // 24
      "That's all of the information the wizard needs to export your data.",  // 25
      "Header",  // 26
      "Footer",  // 27
      " Table type ",  // 28
      "Paradox file (*.db)",  // 29
      "DBase file (*.dbf)",  // 30
      "Text file (*.txt)",  // 31
      "HTML file (*.htm)",  // 32
      "Excel spreadsheet (*.xls)",  // 33
      "Excel file (*.xls)",  // 34
      "Word file (*.doc)",  // 35
      "SYLK (Symbolic Link) (*.slk)",  // 36
      "DIF (Data Interchange Format) (*.dif)",  // 37
      "Lotus 1-2-3 file (*.wk1)",  // 38
      "QuattroPro file (*.wq1)",  // 39
      "SQL script file (*.sql)",  // 40
      "XML file (*.xml)",  // 41
      "MS Access database (*.mdb)",  // 42
      "MS Windows clipboard",  // 43
      "Rich Text format (*.rtf)",  // 44
      "SPSS format (*.sav)",  // 45
      "Adobe Acrobat Document (*.pdf)",  // 46
      "LDAP DataInterchangeFormat (*.ldif)",  // 47
      "Excel workbook (*.xlsx)",  // 48
      "",  // 49 (no text)
      "File Origin:",  // 50
      "Selected records only",  // 51
      "Include column titles",  // 52
      "Put field titles on the first row",  // 53
      "Blank if zero",  // 54
      "Action after exporting",  // 55
      "None",  // 56
      "open for file view",  // 57
      "e-mail with file attachment",  // 58
      " Field delimiter ",  // 59
      "Tab",  // 60
      "Semicolon",  // 61
      "Comma",  // 62
      "Space",  // 63
      "Other symbol:",  // 64
      "Fixed column length",  // 65
      "&Delimited - Characters such as commas or tabs separate each field",  // 66
      "Fixed &Width - Fields are aligned in columns with spaces between each field",  // 67
      "Export to a File:",  // 68
      "Export to",  // 69
      "All files (*.*)|*.*",  // 70
      "Table name:",  // 71
      " Title ",  // 72
      " Data ",  // 73
      "Caption:",  // 74
      "Alignment:",  // 75
      "Background:",  // 76
      "Font:",  // 77
      "Width:",  // 78
      "characters",  // 79
      "left",  // 80
      "right",  // 81
      "center",  // 82
      "Specifications...",  // 83
      "Record separator:",  // 84
      "Text qualifier:",  // 85
      "none",  // 86
      "Records per each file",  // 87
      "You can select desired layout of exported data",  // 88
      " Layout ",  // 89
      "columnar",  // 90
      "reversed columnar",  // 91
      "tabular form",  // 92
      "Color Style:",  // 93
      "Select &All",  // 94
      "&Unselect All",  // 95
      "&Revert selection",  // 96
      "add a blank row after field names",  // 97
      "Preview",  // 98
      " Dates, Times and Numbers ",  // 99
      "Date &Order:",  // 100
      "MDY",  // 101
      "DMY",  // 102
      "YMD",  // 103
      "YDM",  // 104
      "DYM",  // 105
      "MYD",  // 106
      "Date De&limiter:",  // 107
      "Time Deli&miter:",  // 108
      "Four Digit &Years",  // 109
      "Leading &Zeros in Dates",  // 110
      "Decimal Sym&bol:",  // 111
      "&Thousand Separator:",  // 112
      "&Currency Symbol:",  // 113
      "Logical values:",  // 114
      "You can define any custom data formats.",  // 115
      "Merge existing file",  // 116
      "File Format",  // 117
      "Data Origin",  // 118
      "Text Settings",  // 119
      "Data Formats",  // 120
      "Columns",  // 121
      "Header and Footer",  // 122
      "Layout",  // 123
      "File Name",  // 124
      "export data and colors/fonts",  // 125
      "export data only",  // 126
      "There were no rows to export: nothing was written, and %s was left as it was.",  // 127
      "Columns left out: %s (the %s format holds %s).",  // 128
      "Texts cut to the %s characters a cell of the %s format holds: %s.",  // 129
      "Values cut to the width of their field: %s (the first to %s characters).",  // 130
      "Characters written as '?' (code page %s of the %s output cannot hold them): %s.",  // 131
      "Values with the separator or a line break that split their record (no text qualifier): %s.",  // 132
      "Files from an earlier run with more parts are still there: %s.",  // 133
      " The first: column %s, record %s.",  // 134
      " The first: column %s.",  // 135
      "Record %s, column %s, value '%s': %s",  // 136
      "Invalid UTF-8 sequences of the source written as U+FFFD: %s.",  // 137
      " Workbook ",  // 138
      "&Sheet name:",  // 139
      "&Freeze the title rows",  // 140
      "&Filter buttons on the title row",  // 141
  };
  // A reference, not a copy, so that MessageText can pass an entry on for writing. As a local
  // static the table is built at the first call, and so is ready even for code that runs while
  // other globals are still being set up.
  return texts;
}
}  // namespace

// A replacement text has to keep the placeholders in number and order, since the arguments are
// passed by position: for "Columns left out: %s (the %s format holds %s)." ComposeWarnings gives
// the count, the format and the limit.
std::string& MessageText(int id) {
  static std::string none;
  // Valid ids run from 0 to kMessageCount - 1; -1 and kMessageCount itself end here instead of
  // reading outside the array.
  if (id < 0 || id >= kMessageCount) {
    // The fallback string is shared and writable too, so it is emptied each time: what a caller
    // stored through an earlier bad id does not come back.
    none.clear();
    return none;
  }
  return Texts()[static_cast<std::size_t>(id)];
}

std::string SExportSpecification = "Export specification";
std::string SListOfSpecifications = "List of available specifications:";
std::string SLoad = "Load";
std::string SSave = "Save";
std::string SDelete = "Delete";
std::string SClose = "Close";
std::string SDeleteSpecification = "Delete import specification %s?";
// TKVTDataFormats copies these two words as it is constructed, so a change reaches only the
// objects made afterwards.
std::string STrue = "True";
std::string SFalse = "False";
std::string SField = "Field";
std::string SText = "Text";
// Takes the format name and then the limit twice, the second time as the highest RowsPerFile that
// still fits.
std::string SRowLimit =
    "The %s format holds at most %d rows in one file, and this export needs more. Set "
    "RowsPerFile to %d or less to split the export into several files.";
// For rows that a split cannot reduce, because they are not records. It takes the limit once, as
// there is no RowsPerFile to suggest.
std::string SRowLimitNoRecords =
    "The %s format holds at most %d rows in one file, and the header, titles and footer alone "
    "need more; no RowsPerFile setting can split them.";
// Takes the format name and the limit; the way out it offers is another file format, not a split.
std::string SSheetRowLimit =
    "The %s format holds at most %d rows in a sheet, and this export needs more: save the "
    "workbook as .xlsx or .ods.";

}  // namespace kvt
