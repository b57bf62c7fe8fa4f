// Message texts. Every text the components show comes from here: by id
// through a component's GetLanguageString (which its OnGetLanguageString may
// replace per component), or directly as one of the variables without id.
// All are process-wide and may be replaced by the program, for example to
// translate everything at start-up.
#pragma once

#include <string>

namespace kvt {

constexpr int kMessageCount = 142;  // ids 0..141; 49 has no text

// The process-wide text of a message id (assignable); an id without text, or
// outside the table, gives an empty text.
std::string& MessageText(int id);

// Message ids the run cycle and the writers use.
enum : int {
  msgPropertyNotSpecified = 0,
  msgUnsupportedGrid = 1,
  msgFileGenerated = 2,
  msgExportError = 3,
  msgExportCompleted = 4,
  msgCannotCreateFile = 5,
  msgGeneratorTitle = 6,
  msgFileExists = 7,
  msgExporting = 8,
  msgCannotCreateDialog = 9,
  msgCancelCaption = 12,
  msgExportCanceled = 16,
  msgFirstTableTypeCaption = 29,
  // What a run reports beyond its outcome.
  msgNothingWritten = 127,
  msgColumnsDropped = 128,
  msgTextsCut = 129,
  msgValuesCut = 130,
  msgCharactersReplaced = 131,
  msgRecordsSplit = 132,
  msgOldParts = 133,
  msgFirstAtRecord = 134,
  msgFirstInColumn = 135,
  msgValueRejected = 136,
  msgInvalidUtf8Replaced = 137,
  // The workbook settings of the wizard's data origin page.
  msgWorkbookGroup = 138,
  msgSheetName = 139,
  msgFreezeTitles = 140,
  msgAutoFilter = 141,
};

// Texts without an id.
extern std::string SExportSpecification;
extern std::string SListOfSpecifications;
extern std::string SLoad;
extern std::string SSave;
extern std::string SDelete;
extern std::string SClose;
extern std::string SDeleteSpecification;
extern std::string STrue;
extern std::string SFalse;
extern std::string SField;
extern std::string SText;
// A worksheet file cannot take the rows of the export (format, limit, the
// largest RowsPerFile that fits); the second when no count of records fits.
extern std::string SRowLimit;
extern std::string SRowLimitNoRecords;
extern std::string SSheetRowLimit;

}  // namespace kvt
