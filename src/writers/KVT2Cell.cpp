#include "korvanta/KVT2Cell.h"

#include <algorithm>

#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVTStat.h"
#include "korvanta/KVTUtils.h"

namespace kvt {

void TKorvantaToCellFile::GetFieldText(TField* field, std::string& text) {
  if (ShowsBinaryAsGridText() && BinaryCellText(field, text)) return;
  TKorvantaBaseComponent::GetFieldText(field, text);
}

const TClassInfo* TKorvantaToCellFile::StaticClassInfo() {
  using B = TKorvantaBaseComponent;
  using R = TKVTCustomBaseComponent;
  static const TClassInfo info{
      "TKorvantaToCellFile",
      TKorvantaBaseComponent::StaticClassInfo(),
      {PropOrd<B, TActionAfterExport>("ActionAfterExport", TypeInfoActionAfterExport(),
                                      &B::ActionAfterExport, &B::SetActionAfterExport),
       PropStr<B>("FileName", &B::FileName, &B::SetFileName),
       PropOrd<R, bool>("AddTitle", TypeInfoBoolean(), &R::AddTitle, &R::SetAddTitle),
       PropOrd<R, TCharacterSet>("CharacterSet", TypeInfoCharacterSet(), &R::CharacterSet,
                                 &R::SetCharacterSet),
       PropObj<R, TStrings>("Header", "TStrings", &R::Header, &R::SetHeader),
       PropObj<R, TStrings>("Footer", "TStrings", &R::Footer, &R::SetFooter),
       PropOrd<R, int>("RowsPerFile", TypeInfoInteger(), &R::RowsPerFile, &R::SetRowsPerFile),
       PropOrd<B, TKVTLayout>("Layout", TypeInfoLayout(), &B::Layout, &B::SetLayout),
       PropEvent<R>("OnGetCellParams", "TGetCellParamsEvent", &R::OnGetCellParams)}};
  return &info;
}

TKorvantaToCellFile::TKorvantaToCellFile(TComponent* owner) : TKorvantaBaseComponent(owner) {}

TKorvantaToCellFile::~TKorvantaToCellFile() = default;

// Part 0 keeps the plain name. Later parts get at least three digits before the extension:
// "sales.xls" with 12 gives "sales012.xls", and 1234 is used in full.
std::string TKorvantaToCellFile::PartFileName(const std::string& fileName, int number) {
  if (number <= 0) return fileName;
  std::string digits = IntToStr(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return ChangeFileExt(fileName, "") + digits + ExtractFileExt(fileName);
}

// ------------------------------------------------------------ entry points

void TKorvantaToCellFile::DoExport() { RunDriver(nullptr); }

void TKorvantaToCellFile::ExportToStream(TStream* stream) {
  // Without a stream this is an ordinary export to FileName. A given stream stays the property of
  // the caller; the driver writes to it but does not close it.
  if (!stream) {
    Execute();
    return;
  }
  RunCycle([this, stream] { RunDriver(stream); }, false);
}

// ------------------------------------------------------------------ driver

void TKorvantaToCellFile::RunDriver(TStream* stream) {
  outputStream_ = stream;
  ownsStream_ = stream == nullptr;
  DiscardOutputFiles();
  if (stream && NeedsSeekableOutput() && !stream->CanSeek()) RefuseUnseekable("the stream");
  partNumber_ = 0;
  rowsDone_ = 0;
  cellColumn_ = nullptr;
  cellRecord_ = 0;
  sourceDataSet_ = GetSourceDataSet();
  replacementPlaced_ = false;
  // The run's counter (it outlives the driver's loop), asked after every cell.
  replacementCounter_ = CurrentReplacementCounter();
  cellFont_ = TFont();
  cellFontRef_ = &cellFont_;
  TKVTCustomDataEngine* engine = Engine();
  bool controlsDisabled = false, enginePrepared = false;
  // A record has begun its row and the row is not counted yet.
  bool rowBegun = false;
  try {
    engine->DisableControls();
    controlsDisabled = true;
    engine->BeforeExecute();
    enginePrepared = true;
    engine->First();
    recordCount_ = engine->GetRecordCount();
    // Emptiness is what the source holds, not what it counts: a cursor that
    // cannot count its rows ahead answers 0 and still has them.
    const bool noRows = engine->Eof();
    if (noRows && !ExportIfEmpty()) SetNothingWritten();
    if (!noRows || ExportIfEmpty()) {
      geometry_ = LayoutGeometry(CanAddTitle(), RecordsInPart());
      SetTotalRows(Header()->Count() + geometry_.TitleRows() + recordCount_ + Footer()->Count());
      OpenFilePart(FileName(), 0);
      while (!IsExportCancelled() && !engine->Eof()) {
        if (AnimatedStatus() && ProgressUpdateDue()) {
          static const std::string noText;
          UpdateProgress(ProgressShowsStatus() ? GetLanguageString(msgExporting) : noText,
                         rowsDone_);
        }
        if (OnProgress) {
          bool abort = false;
          OnProgress(this, rowsDone_, engine->GetRecordCount(), abort);
          if (abort) SetExportCancelled(true);
        }
        if (RowsPerFile() > 0 && rowsDone_ > 0 && rowsDone_ % RowsPerFile() == 0) {
          ++partNumber_;
          if (SplitsFiles()) {
            geometry_ = LayoutGeometry(CanAddTitle(), RecordsInPart());
            OpenFilePart(FileName(), partNumber_);
          }
        }
        CheckRecordTexts(rowsDone_ + 1);
        ++rowsDone_;
        rowBegun = true;
        WriteRecord();
        ++currentRow_;
        rowBegun = false;
        engine->Next();
      }
    }
    enginePrepared = false;
    engine->AfterExecute();
    controlsDisabled = false;
    engine->EnableControls();
    CloseFilePart();
    CommitOutputFiles();
    NoteOldParts();
  } catch (...) {
    // The engine goes back to its row, and the part written so far is closed
    // with its footer, below every row a record began (a footer cell must not
    // cover a record's cell); then the error goes on to the run cycle.
    if (rowBegun) ++currentRow_;
    cellColumn_ = nullptr;  // the footer's cells are no record's
    cellRecord_ = 0;
    try {
      if (enginePrepared) engine->AfterExecute();
    } catch (...) {
    }
    if (controlsDisabled) engine->EnableControls();
    try {
      CloseFilePart();
    } catch (...) {
    }
    DiscardOutputFiles();
    outputStream_ = nullptr;
    ownsStream_ = false;
    throw;
  }
  outputStream_ = nullptr;
  ownsStream_ = false;
}

int TKorvantaToCellFile::RecordsInPart() const {
  // With 250 records and 100 per file, the parts get 100, 100 and 50. The lower limit of 0 covers
  // a source that delivers more records than it had announced.
  int remaining = std::max(recordCount_ - rowsDone_, 0);
  return SplitsFiles() ? std::min(RowsPerFile(), remaining) : remaining;
}

void TKorvantaToCellFile::FireCellParams() {
  if (OnGetCellParams)
    OnGetCellParams(this, cellField_, cellText_, cellFont_, cellAlignment_, cellColor_, cellType_);
  // Converted after the event, so the handler sees the original text and its own changes are
  // converted too.
  if (CharacterSet() == csASCII_MSDOS) cellText_ = ConvertToOEM(cellText_);
}

void TKorvantaToCellFile::ResolveRecordCell(TKVTColumn* column, int index) {
  TKVTCustomDataEngine* engine = Engine();
  cellColor_ = column->Color();
  if (OnGetCellParams) {
    cellFont_ = *column->Font();
    cellFontRef_ = &cellFont_;
  } else {
    cellFontRef_ = column->Font();
  }
  cellAlignment_ = column->Alignment();
  bool constant = column->ColumnKind() == ckConstant;
  if (static_cast<std::size_t>(index) < recordFields_.size())
    cellField_ = recordFields_[static_cast<std::size_t>(index)];  // found by CheckRecordTexts
  else
    cellField_ =
        constant || !engine->RowHasFields(rowsDone_ - 1) ? nullptr : engine->GetField(column);
  if (cellField_) {
    GetFieldText(cellField_, cellText_);
    cellType_ = GetFieldCellType(cellField_, BlankIfZero());
  } else if (constant) {
    cellText_ = column->FieldName();
    cellType_ = column->DataType();
  } else {
    Variant value;
    engine->GetValue(column, value);
    cellText_ = value.ToString();
    cellType_ = ClassifyCellType(engine->GetFieldType(column), Variant(cellText_), BlankIfZero());
  }
  ApplyStyleColor(geometry_.HeaderLines() + geometry_.TitleRows() + rowsDone_, cellColor_);
  FireCellParams();
}

// A NUL in a text ends it for most readers (C strings; XML and PostgreSQL
// refuse it outright): the export stops before the record rather than cut or
// change the value. Binary values are bytes, and each writer has its form
// for them.
void TKorvantaToCellFile::CheckRecordTexts(int record) {
  TKVTCustomDataEngine* engine = Engine();
  recordFields_.clear();
  if (!engine->RowHasFields(record - 1)) return;
  // The fields found here are the record's cells' (WriteRecord takes them).
  for (TKVTColumn* c : VisibleColumns()) {
    TField* f = c->ColumnKind() == ckConstant ? nullptr : engine->GetField(c);
    recordFields_.push_back(f);
    if (!f) continue;
    const Variant& v = f->ValueRef();
    if (v.VarType() == varString && v.Str().find('\0') != std::string::npos)
      throw Exception(Format("Record %d, column %s: the text holds a NUL character (code 0), "
                             "which an export file cannot carry",
                             {IntToStr(record), c->FieldName()}));
    // The value was read (and converted) here, not at its cell: this is
    // where a replaced character of it is placed.
    cellColumn_ = c;
    cellRecord_ = record;
    NoteReplacementPlace();
  }
  cellColumn_ = nullptr;
  cellRecord_ = 0;
}

void TKorvantaToCellFile::WriteRecord() {
  const bool tabular = geometry_.Layout() == elTabularForm;
  const int r = currentRow_;
  const bool fieldNames = Options().contains(soUseFieldNameAsCaption);
  const int recNo = sourceDataSet_ ? sourceDataSet_->RecNo() : 0;
  if (!tabular) WriteRowBegin(false);
  const TKVTVisibleColumns& visible = VisibleColumns();
  for (int k = 0; k < visible.Count(); ++k) {
    TKVTColumn* c = visible[k];
    cellColumn_ = c;
    cellRecord_ = recNo > 0 ? recNo : rowsDone_;
    if (tabular) {
      WriteRowBegin(false);
      TKVTColumnTitle* t = c->Title();
      const TCellPos caption = geometry_.CaptionCell(r, k);
      WriteCell(nullptr, ctString, caption.Row, caption.Col,
                fieldNames ? c->FieldName() : t->Caption(), t->Alignment(), t->Font(), t->Color());
    }
    try {
      ResolveRecordCell(c, k);
      const TCellPos at = geometry_.RecordCell(r, k);
      WriteCell(cellField_, cellType_, at.Row, at.Col, cellText_, cellAlignment_, cellFontRef_,
                cellColor_);
    } catch (const EConvertError& e) {
      // A value the format cannot take: the user needs to find it in the source.
      RaiseRejectedValue(c, e.what());
    }
    NoteReplacementPlace();
    if (tabular) WriteRowEnd(false);
  }
  cellColumn_ = nullptr;
  cellRecord_ = 0;
  if (!tabular) WriteRowEnd(false);
}

void TKorvantaToCellFile::RaiseRejectedValue(const TKVTColumn* column, const std::string& reason) {
  // The value as the source holds it, not as this run formatted it.
  std::string value = cellText_;
  if (cellField_) {
    try {
      value = cellField_->AsString();
    } catch (const std::exception&) {
    }
  }
  throw EConvertError(Format(GetLanguageString(msgValueRejected),
                             {IntToStr(cellRecord_), ColumnName(column), value, reason}));
}

std::string TKorvantaToCellFile::ColumnName(const TKVTColumn* column) {
  if (!column) return "";
  return column->FieldName().empty() ? column->Title()->Caption() : column->FieldName();
}

void TKorvantaToCellFile::NoteLoss(TKVTWarningKind kind, int limit, std::int64_t count) {
  AddWarning(kind, count, ColumnName(cellColumn_), cellRecord_, limit);
}

void TKorvantaToCellFile::PlaceFirstReplacement() {
  replacementPlaced_ = true;
  AddWarning(wkCharactersReplaced, 0, ColumnName(cellColumn_), cellRecord_);
}

void TKorvantaToCellFile::NoteOldParts() {
  if (!SplitsFiles() || FileName().empty() || NothingWritten()) return;
  std::string names;
  int count = 0;
  for (int n = partNumber_ + 1;; ++n) {
    // By the numbering alone: OnGetFileName is asked only for parts written.
    const std::string name = PartFileName(FileName(), n);
    if (!FileExists(name)) break;
    names += (count++ == 0 ? "" : ", ") + name;
  }
  if (count > 0) AddWarning(wkOldParts, count, "", 0, 0, names);
}

// ----------------------------------------------------------------- parts

void TKorvantaToCellFile::OpenFilePart(const std::string& fileName, int number) {
  // Part 0 has no part before it to close.
  if (number > 0) CloseFilePart();
  if (!fileName.empty()) {
    std::string name = PartFileName(fileName, number);
    if (OnGetFileName) OnGetFileName(this, number, name);
    currentFileName_ = name;
    CreateFileStream(name);
  }
  WriteFileBegin();

  // Dimensions and widths come before the first cell, so a format can put them at the start of its
  // file. They rely on geometry_ being computed before this call.
  const TCellPos dimensions = geometry_.Dimensions();
  WriteDimensions(dimensions.Row, dimensions.Col);
  const TKVTVisibleColumns& visible = VisibleColumns();
  const int widest = visible.WidestWidth();
  for (int k = 0; k < geometry_.ColumnWidthCount(); ++k)
    WriteColumnWidth(k, geometry_.WidestWidthEverywhere() ? widest : visible[k]->Width());
  WriteHeader();
  WriteDataBegin();
  if (geometry_.WritesTitleRow()) {
    WriteTitleRow();
    if (geometry_.WritesBlankRow()) WriteBlankRow();
  }
}

void TKorvantaToCellFile::WriteTitleRow() {
  const bool fieldNames = Options().contains(soUseFieldNameAsCaption);
  WriteRowBegin(true);
  const TKVTVisibleColumns& visible = VisibleColumns();
  for (int k = 0; k < visible.Count(); ++k) {
    TKVTColumnTitle* t = visible[k]->Title();
    cellFont_ = *t->Font();
    cellFontRef_ = &cellFont_;
    cellColumn_ = visible[k];
    WriteTextCell(geometry_.TitleCell(k), fieldNames ? visible[k]->FieldName() : t->Caption(),
                  t->Color(), t->Alignment(), geometry_.HeaderLines() + 1);
  }
  cellColumn_ = nullptr;
  WriteRowEnd(true);
}

// A title, header or footer cell: a string without a field, in the current
// cell font, with the style colour of row StyleRow when given; the cell event
// and the OEM conversion apply.
void TKorvantaToCellFile::WriteTextCell(TCellPos at, const std::string& text, TColor color,
                                        TAlignment alignment, std::optional<int> styleRow) {
  cellColor_ = color;
  cellAlignment_ = alignment;
  cellText_ = text;
  if (styleRow) ApplyStyleColor(*styleRow, cellColor_);
  cellType_ = ctString;
  cellField_ = nullptr;
  FireCellParams();
  WriteCell(nullptr, cellType_, at.Row, at.Col, cellText_, cellAlignment_, &cellFont_,
            cellColor_);
  NoteReplacementPlace();
}

void TKorvantaToCellFile::WriteBlankRow() {
  WriteRowBegin(true);
  // Starts from the colour the last title cell left behind, which the style may replace. Blank
  // cells do not fire the cell event.
  ApplyStyleColor(geometry_.HeaderLines() + 2, cellColor_);
  static const std::string empty;
  for (int k = 0; k < geometry_.VisibleColumns(); ++k) {
    const TCellPos at = geometry_.BlankCell(k);
    WriteCell(nullptr, ctBlank, at.Row, at.Col, empty, taCenter, nullptr, cellColor_);
  }
  WriteRowEnd(true);
}

void TKorvantaToCellFile::CloseFilePart() {
  if (!outputStream_) return;
  try {
    // closing_ keeps the footer from being written again if this method is entered while the
    // footer is in progress.
    if (!closing_) {
      closing_ = true;
      WriteFooter();
    }
  } catch (...) {
    // The stream is let go even if the footer fails, so the file does not stay open.
    ReleaseStream();
    throw;
  }
  ReleaseStream();
}

void TKorvantaToCellFile::ReleaseStream() {
  closing_ = false;
  if (!ownsStream_) return;
  TStream* stream = outputStream_;
  outputStream_ = nullptr;
  CloseOutputFile(stream);
}

void TKorvantaToCellFile::CreateFileStream(const std::string& fileName) {
  if (!ownsStream_) return;
  if (NeedsSeekableOutput() && TOutputFileStream::WritesDirectly(fileName))
    RefuseUnseekable(fileName);
  bool append = Options().contains(soMergeData) && FileExists(fileName) && CanMergeData();
  outputStream_ = CreateOutputFile(fileName, append);
}

// ---------------------------------------------------------- run's files

void TKorvantaToCellFile::RefuseUnseekable(const std::string& output) {
  std::string ext;
  GetDefaultExt(ext);
  throw Exception("A " + ext + " file is completed by going back over its header, and " + output +
                  " is a pipe or a device, which cannot go back: write it to a file");
}

// A run must not write over the data it reads.
void TKorvantaToCellFile::RefuseSourceFile(const std::string& fileName) {
  TDataSet* source = GetSourceDataSet();
  if (!source) return;
  for (const std::string& file : source->StorageFiles())
    if (SameFile(fileName, file))
      throw Exception("Cannot write " + fileName + ": it is the file the data comes from");
}

TOutputFileStream* TKorvantaToCellFile::CreateOutputFile(const std::string& fileName,
                                                         bool append) {
  RefuseSourceFile(fileName);
  auto file = std::make_unique<TOutputFileStream>(fileName, append);
  TOutputFileStream* out = file.get();
  outputs_.push_back({fileName, std::move(file)});
  outputNames_.insert(fileName);
  return out;
}

void TKorvantaToCellFile::CloseOutputFile(TStream* file) {
  if (auto* f = dynamic_cast<TFileStream*>(file)) f->Close();
}

void TKorvantaToCellFile::DropOutputFile(const std::string& fileName) {
  bool known = false;
  for (TRunOutput& o : outputs_)
    if (o.target == fileName) {
      o.file.reset();
      known = true;
    }
  if (!known) {
    outputs_.push_back({fileName, nullptr});
    outputNames_.insert(fileName);
  }
}

bool TKorvantaToCellFile::IsRunOutput(const std::string& fileName) const {
  return outputNames_.count(fileName) > 0;
}

// Every file of a failed run goes; the targets stay as they were.
void TKorvantaToCellFile::DiscardOutputFiles() {
  outputs_.clear();
  outputNames_.clear();
}

// The files go in place in the order they were made; a dropped one removes
// the file an earlier run left under its name (a memo file no longer needed).
void TKorvantaToCellFile::CommitOutputFiles() {
  std::vector<TRunOutput> outputs = std::move(outputs_);
  outputs_.clear();
  outputNames_.clear();
  for (TRunOutput& o : outputs) {
    if (o.file)
      o.file->Commit();
    else if (!TOutputFileStream::WritesDirectly(o.target))
      DeleteFile(o.target);
  }
}

// --------------------------------------------------------- header, footer

// Header and footer cells take the font of the cell before them: the column's
// font a record cell passed by reference becomes the current font here.
void TKorvantaToCellFile::SettleCellFont() {
  if (cellFontRef_ != &cellFont_) cellFont_ = *cellFontRef_;
  cellFontRef_ = &cellFont_;
}

void TKorvantaToCellFile::WriteHeader() {
  SettleCellFont();
  // Restarts the record position for each part. Footer cells are later placed from the value it
  // has reached by then.
  currentRow_ = geometry_.FirstRecordRow();
  for (int i = 0; i < Header()->Count(); ++i) {
    WriteRowBegin(true);
    WriteTextCell(geometry_.HeaderCell(i), (*Header())[i], clWhite, taLeftJustify, i);
    WriteRowEnd(true);
  }
}

void TKorvantaToCellFile::WriteFooter() {
  SettleCellFont();
  // The data section ends before the footer lines, which are rows outside it.
  WriteDataEnd();
  for (int i = 0; i < Footer()->Count(); ++i) {
    WriteRowBegin(true);
    // Footer lines take no style colour.
    WriteTextCell(geometry_.FooterCell(currentRow_, i), (*Footer())[i], clWhite, taLeftJustify,
                  std::nullopt);
    WriteRowEnd(true);
  }
  WriteFileEnd();
}

// -------------------------------------------------------------- base hooks

void TKorvantaToCellFile::WriteString(std::string_view text) {
  // Output without an open stream is dropped.
  if (outputStream_) outputStream_->Write(text.data(), text.size());
}

void TKorvantaToCellFile::WriteFileBegin() { rowsSinceFlush_ = 0; }

void TKorvantaToCellFile::WriteDimensions(int, int) {}

void TKorvantaToCellFile::WriteColumnWidth(int, int) {}

void TKorvantaToCellFile::WriteRowBegin(bool) {}

void TKorvantaToCellFile::WriteRowEnd(bool) {
  ++rowsSinceFlush_;
  // Flushes a file after the 1025th row and counts again from 0; other kinds of stream are left
  // alone. In the tabular form each column counts as a row.
  if (outputStream_ && outputStream_->IsFileStream() && rowsSinceFlush_ > 1024) {
    outputStream_->FlushToDisk();
    rowsSinceFlush_ = 0;
  }
}

void TKorvantaToCellFile::WriteCell(TField*, TCellType, int, int, const std::string&, TAlignment,
                                    const TFont*, TColor) {}

}  // namespace kvt
