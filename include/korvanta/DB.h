// The dataset layer: datasets with fields, data sources and a headless data
// grid model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/Classes.h"
#include "korvanta/FieldTypes.h"
#include "korvanta/Graphics.h"
#include "korvanta/Variant.h"

namespace kvt {

class TDataSet;
class TDataSource;

// Errors raised by datasets: a field that does not exist, a database that
// cannot be opened, a bad query (with the database's own message).
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A bookmark in its string form; the empty string is no bookmark.
using TBookmark = std::string;

// What a dataset is doing: closed, browsing, editing its current record or
// holding a new record that is not posted yet.
enum TDataSetState : std::uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a dataset tells the controls linked to it through data sources.
enum TDataEvent : std::uint8_t {
  deFieldChange,    // a field of the edited record took a new value
  deDataSetChange,  // records were changed, added or removed
  deDataSetScroll,  // another record became the current one
  deLayoutChange,   // opened or closed: the fields may be others
  deUpdateRecord,   // about to post: controls hand over what they are editing
  deUpdateState,    // the state (browse, edit, insert) changed
};

// The date patterns of TField::AsString read once, under the settings in force
// when made, for a run that formats many values.
struct TFieldTextPatterns {
  explicit TFieldTextPatterns(const TFormatSettings& fs)
      : Date("ddddd", fs), Time("tt", fs), DateTime("c", fs) {}
  TDateTimeFormatter Date, Time, DateTime;
};

// A field of a dataset: the description of one column and access to its value
// in the current record. One class serves every data type; the class tests
// (IsFloatField, IsNumericField, IsBlob) answer as the framework's field
// classes would.
class TField : public TComponent {
  KVT_CLASS_INFO
 public:
  TField(TDataSet* dataSet, int fieldNo, const std::string& fieldName, TFieldType dataType,
         int size = 0);

  TDataSet* DataSet() const { return dataSet_; }
  int FieldNo() const { return fieldNo_; }  // 0-based index in the dataset
  const std::string& FieldName() const { return fieldName_; }
  std::string GetFieldName() const { return fieldName_; }
  TFieldType DataType() const { return dataType_; }
  // String fields: the maximum length; BCD fields: the scale; others 0.
  int Size() const { return size_; }
  void SetSize(int v) { size_ = v; }
  // Bytes the field's value takes in a record buffer (string: Size + 1, integer 4,
  // large integer 8, float 8, Boolean 2, date 4, time 4, date-time 8, BCD 34,
  // blobs 0 ...).
  int DataSize() const;
  // Float fields: significant digits (default 15); BCD fields: total digits.
  int Precision() const { return precision_; }
  void SetPrecision(int v) { precision_ = v; }
  bool Currency() const { return currency_; }  // float field shown as money
  void SetCurrency(bool v) { currency_ = v; }

  std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const std::string& v) { displayLabel_ = v; }
  // Width in characters (defaults by type: string Size, small integer 6,
  // integer 11, word 5, large integer 15, float/currency 10, BCD precision + 2,
  // Boolean 5, date 10, time 10, date-time 18, blobs 10).
  int DisplayWidth() const;
  void SetDisplayWidth(int v) { displayWidth_ = v; }
  TAlignment Alignment() const;  // numeric fields right, others left unless set
  void SetAlignment(TAlignment v) {
    alignment_ = v;
    alignmentSet_ = true;
  }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  bool Required() const { return required_; }
  void SetRequired(bool v) { required_ = v; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  // Display format of numeric (FormatFloat pattern) and date-time fields
  // (FormatDateTime pattern); Boolean fields: "True;False" display values.
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& v) {
    displayFormat_ = v;
    numberFormat_.reset();
  }

  // The value in the current record (in the edit buffer while the dataset is
  // being edited).
  Variant Value() const;
  bool IsNull() const;
  // Text of the value as the framework gives it: integers in decimal, floats
  // by FloatToStr, Booleans "True"/"False", dates by the short date pattern,
  // times by the long time pattern, date-times by both, strings and memos as
  // they are, binary blobs as their raw bytes; Null gives "".
  std::string AsString() const;
  // AsString into Text, reusing its storage (the export path asks once per
  // cell). Patterns, when given, are the date patterns read once for a run.
  void AsStringTo(std::string& text, const TFieldTextPatterns* patterns = nullptr) const;
  // The value in the current record without a copy.
  const Variant& ValueRef() const;
  bool AsBoolean() const;
  double AsFloat() const;
  std::int64_t AsInteger() const;
  TDateTime AsDateTime() const;
  // Writing values: only while the dataset edits or inserts (EDatabaseError
  // otherwise, and for a read-only field). SetValue converts the value to the
  // field's type (EConvertError when it does not convert). SetAsString parses
  // the text as the field's type does under the process-wide format settings
  // (EConvertError when it does not parse); an empty text makes a non-text
  // field Null. A text longer than a string field's Size is refused, not cut.
  void SetValue(const Variant& value);
  void SetAsString(const std::string& text);
  void SetAsInteger(std::int64_t v) { SetValue(Variant(v)); }
  void SetAsFloat(double v) { SetValue(Variant(v)); }
  void SetAsBoolean(bool v) { SetValue(Variant(v)); }
  void SetAsDateTime(TDateTime v) { SetValue(Variant::Date(v)); }
  void Clear() { SetValue(Variant::Null()); }
  // The text an editor starts from: the value without display format.
  std::string EditText() const { return AsString(); }
  // The text a grid shows: the display format when set, currency fields in
  // currency format, Booleans by their display values, memos as their text,
  // binary blobs as "(BLOB)" / "(GRAPHIC)" (lower case when empty); then the
  // OnGetText handler, when assigned, has the last word.
  std::string DisplayText() const;
  std::function<void(TField* sender, std::string& text, bool displayText)> OnGetText;

  bool IsFloatField() const { return IsFloatFieldType(dataType_); }
  bool IsNumericField() const { return IsNumericFieldType(dataType_); }
  bool IsBlob() const { return IsBlobFieldType(dataType_); }
  bool IsStringField() const { return IsStringFieldType(dataType_); }
  // The blob type of a blob field (ftGraphic for pictures), ftUnknown otherwise.
  TFieldType BlobType() const { return IsBlob() ? dataType_ : ftUnknown; }

 private:
  TDataSet* dataSet_;
  int fieldNo_;
  std::string fieldName_;
  TFieldType dataType_;
  int size_;
  int precision_;
  bool currency_;
  std::string displayLabel_;
  int displayWidth_ = -1;
  TAlignment alignment_ = taLeftJustify;
  bool alignmentSet_ = false;
  bool visible_ = true;
  bool required_ = false;
  bool readOnly_ = false;
  std::string displayFormat_;
  // The display format read once as a number pattern (made when first needed).
  mutable std::optional<TFloatFormatter> numberFormat_;
};

// The description of a field a dataset is created with.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftString;
  int Size = 0;       // string length; BCD scale
  int Precision = 0;  // BCD total digits; 0 = default
  bool Required = false;
};

// A dataset: a cursor over records with fields. Subclasses supply the records;
// navigation, bookmarks and control disabling follow the framework's rules.
class TDataSet : public TComponent {
  KVT_CLASS_INFO
 public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;

  void Open();
  void Close();
  bool Active() const { return active_; }
  void SetActive(bool v) { v ? Open() : Close(); }

  TDataSetState State() const { return state_; }

  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() { return !active_ || (RecordCount() == 0 && state_ != dsInsert); }
  // Number of records (the whole result, independent of the position).
  virtual int RecordCount() = 0;
  // The files the records come from (a database file, a table file), or
  // none: an export must not write over them.
  virtual std::vector<std::string> StorageFiles() const { return {}; }
  // 1-based number of the current record, 0 when there is none.
  int RecNo() const { return eof_ && recIndex_ < 0 ? 0 : static_cast<int>(recIndex_ + 1); }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // Changes whenever the field list changes (NewChangeStamp): a field found
  // while it had this value is still one of the dataset's.
  std::uint64_t FieldsStamp() const { return fieldsStamp_; }
  TField* Fields(int index) const { return fields_.at(index).get(); }
  // Raises EDatabaseError "Field '%s' not found" (case-insensitive lookup).
  TField* FieldByName(std::string_view name) const;
  TField* FindField(std::string_view name) const;

  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(const TBookmark&) {}
  bool BookmarkValid(const TBookmark& bookmark);
  // The bookmark of the current record in its string form; assigning one moves
  // to its record.
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }

  // The bookmark of the record at Index (0-based) without moving to it.
  TBookmark RecordBookmark(std::int64_t index) const;

  // Editing, where the dataset can (CanModify). Edit copies the current record
  // into an edit buffer (on an empty dataset it inserts); Insert starts a new
  // record before the current one, Append one after the last; the fields then
  // read and write the buffer. Post checks required fields and writes the
  // buffer; Cancel drops it. Moving to another record posts first, closing
  // cancels. Delete removes the current record; the next one (or the new last
  // one) becomes current. Refresh reads the records again.
  virtual bool CanModify() const { return false; }
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void Refresh();
  // Posts a pending edit or insert.
  void CheckBrowseMode();
  // Whether a field of the edit buffer was written since Edit/Insert.
  bool Modified() const { return modified_; }
  // Where the record being inserted goes (0-based), -1 when not inserting.
  std::int64_t InsertIndex() const { return state_ == dsInsert ? insertIndex_ : -1; }

  // Detach data-aware controls; calls nest and are counted. While detached the
  // data sources hear nothing; when the count returns to 0 they hear one event
  // for what happened meanwhile: a layout or data change, or else a scroll
  // when the current record is not the one it was (a loop that brings the
  // cursor back, as the export engines do, leaves the controls alone).
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }
  int DisableCount() const { return disableCount_; }

  // Value of field FieldNo in the current record (Null when there is none);
  // while editing or inserting, the value in the edit buffer.
  const Variant& FieldValue(int fieldNo);
  // Writes field FieldNo of the edit buffer (TField::SetValue checks first).
  void SetFieldValue(int fieldNo, Variant value);

 protected:
  // Subclass interface. OpenCursor fills the field list (AddField) and prepares
  // the records; MoveTo positions on record Index (0-based) and answers whether
  // it exists; ReadField loads one value of the current record.
  virtual void OpenCursor() = 0;
  virtual void CloseCursor() = 0;
  virtual bool MoveTo(std::int64_t index) = 0;
  virtual Variant ReadField(int fieldNo) = 0;
  // Loads one value of the current record into Value, which holds what this
  // field held before (the storage of a text may be reused). By default
  // Value := ReadField.
  virtual void ReadFieldInto(int fieldNo, Variant& value) { value = ReadField(fieldNo); }

  // Editing, for a dataset that can modify: InternalPost writes Values as the
  // record at Index (Inserting: a new record placed at Index, the rest moving
  // up; a dataset kept in its own order may place it elsewhere) and returns
  // the index the record has afterwards; Changed marks the fields written
  // since Edit or Insert. InternalDelete removes record Index; InternalRefresh
  // drops what the cursor has read. They raise EDatabaseError when the
  // database refuses.
  virtual std::int64_t InternalPost(std::int64_t index, bool inserting,
                                    const std::vector<Variant>& values,
                                    const std::vector<bool>& changed);
  virtual void InternalDelete(std::int64_t index);
  virtual void InternalRefresh() {}

  TField* AddField(const TFieldDef& def);
  void ClearFields();
  void CheckActive() const;
  void InvalidateRecord();
  // Lets a dataset that serves another's records (a table by database and
  // table name) drive that dataset's cursor.
  static bool MoveCursor(TDataSet& ds, std::int64_t index) { return ds.MoveTo(index); }
  static Variant ReadCursorField(TDataSet& ds, int fieldNo) { return ds.ReadField(fieldNo); }
  static void ReadCursorFieldInto(TDataSet& ds, int fieldNo, Variant& value) {
    ds.ReadFieldInto(fieldNo, value);
  }
  static std::int64_t PostCursorRecord(TDataSet& ds, std::int64_t index, bool inserting,
                                       const std::vector<Variant>& values,
                                       const std::vector<bool>& changed) {
    return ds.InternalPost(index, inserting, values, changed);
  }
  static void DeleteCursorRecord(TDataSet& ds, std::int64_t index) { ds.InternalDelete(index); }
  static void RefreshCursor(TDataSet& ds) { ds.InternalRefresh(); }

 private:
  friend class TDataSource;
  struct Position {
    std::int64_t index;
    bool eof, bof;
    bool operator==(const Position&) const = default;
  };
  void DataEvent(TDataEvent event, TField* field = nullptr);
  void SetState(TDataSetState state);
  void GoFirst();
  // Makes record Index the current one; EDatabaseError when it does not exist.
  void MoveToRecord(std::int64_t index);
  void CheckCanModify() const;

  TDataSetState state_ = dsInactive;
  std::vector<Variant> buffer_;    // the edit buffer while editing or inserting
  std::vector<bool> changed_;      // the fields written since Edit or Insert
  std::int64_t insertIndex_ = -1;  // where an inserted record goes
  bool modified_ = false;
  std::vector<TDataSource*> sources_;
  // While controls are detached: what the sources have not heard, and where
  // the cursor was when they were detached.
  bool missedLayout_ = false, missedData_ = false;
  Position detached_{-1, true, true};
  bool active_ = false;
  bool eof_ = true;
  bool bof_ = true;
  std::int64_t recIndex_ = -1;
  int disableCount_ = 0;
  // The subclass cursor is not on record recIndex_ (it ran past the end or
  // failed to reach a bookmark); it is brought back before the next read.
  bool cursorOff_ = false;
  std::vector<std::unique_ptr<TField>> fields_;
  std::uint64_t fieldsStamp_ = NewChangeStamp();
  // The values read of the current record: row_[i] is loaded when
  // loadedIn_[i] is the record's generation. Leaving a record only counts
  // the generation on, so the values keep their storage for the next.
  std::vector<Variant> row_;
  std::vector<std::uint64_t> loadedIn_;
  std::uint64_t generation_ = 1;
  bool holdsLarge_ = false;  // a value of row_ holds storage beyond kKeptStorage
  static constexpr std::size_t kKeptStorage = 64 * 1024;
};

// A control's link to a data source: the control hears through it what
// happens to the source's dataset. The link follows the source's dataset when
// it changes and forgets a source that is destroyed.
class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();
  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  // The dataset of the source, or nullptr.
  TDataSet* DataSet() const;

 protected:
  friend class TDataSource;
  // Deliveries come from inside the dataset's operation: a handler may read
  // the dataset but should not move it.
  virtual void DataEvent(TDataEvent event) = 0;

 private:
  TDataSource* source_ = nullptr;
};

// A data source joins a dataset to data-aware controls: it passes the
// dataset's events to its links and fires OnStateChange (state changes,
// opening and closing) and OnDataChange (moves and changes of records; Field
// is the field that changed, or nullptr).
class TDataSource : public TComponent {
  KVT_CLASS_INFO
 public:
  using TComponent::TComponent;
  ~TDataSource() override;
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* v);
  // The source's dataset is open and in State.
  TDataSetState State() const { return dataSet_ ? dataSet_->State() : dsInactive; }

  std::function<void(TObject* sender)> OnStateChange;
  std::function<void(TObject* sender, TField* field)> OnDataChange;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, TField* field);
  void Detach();  // leaves the dataset

  TDataSet* dataSet_ = nullptr;
  std::vector<TDataLink*> links_;
};

// An in-memory dataset: fields defined in code, rows appended.
class TMemDataSet : public TDataSet {
  KVT_CLASS_INFO
 public:
  explicit TMemDataSet(TComponent* owner = nullptr);
  std::vector<TFieldDef>& FieldDefs() { return defs_; }
  void AddFieldDef(const std::string& name, TFieldType type, int size = 0, int precision = 0);
  // Appends a record (values in field order; missing values are Null).
  void AppendRecord(std::vector<Variant> values);
  void ClearRecords() { rows_.clear(); }
  int RecordCount() override { return static_cast<int>(rows_.size()); }
  // Open for editing unless ReadOnly is set.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  bool CanModify() const override { return !readOnly_; }

 protected:
  void OpenCursor() override;
  void CloseCursor() override {}
  bool MoveTo(std::int64_t index) override;
  Variant ReadField(int fieldNo) override;
  std::int64_t InternalPost(std::int64_t index, bool inserting, const std::vector<Variant>& values,
                            const std::vector<bool>& changed) override;
  void InternalDelete(std::int64_t index) override;

 private:
  bool readOnly_ = false;
  std::vector<TFieldDef> defs_;
  std::vector<std::vector<Variant>> rows_;
  std::int64_t cur_ = -1;
};

// ------------------------------------------------------------------- grid

class TDBGrid;

class TColumnTitle : public TPersistent {
  KVT_CLASS_INFO
 public:
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& v) { caption_ = v; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v) { alignment_ = v; }
  TFont* Font() const { return &font_; }
  void SetFont(TFont* v) { font_.Assign(*v); }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { color_ = v; }
  void Assign(const TPersistent& source) override;

 private:
  std::string caption_;
  TAlignment alignment_ = taLeftJustify;
  mutable TFont font_;
  TColor color_ = clBtnFace;
};

// A grid column: the field it shows and how it shows it.
class TColumn : public TCollectionItem {
  KVT_CLASS_INFO
 public:
  explicit TColumn(TCollection* collection);
  std::string FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& v) { fieldName_ = v; }
  // The field of the grid's dataset named FieldName, or nullptr.
  TField* Field() const;
  TAlignment Alignment() const;
  void SetAlignment(TAlignment v) {
    alignment_ = v;
    alignmentSet_ = true;
  }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { color_ = v; }
  TFont* Font() const { return &font_; }
  void SetFont(TFont* v) { font_.Assign(*v); }
  TColumnTitle* Title() const { return &title_; }
  void SetTitle(TColumnTitle* v) { title_.Assign(*v); }
  // The width a view gives the column, in pixels; 0 until set: the view then
  // sizes it by the field's display width.
  int Width() const { return width_; }
  void SetWidth(int v) { width_ = v < 0 ? 0 : v; }
  TDBGrid* Grid() const;
  void Assign(const TPersistent& source) override;

 private:
  std::string fieldName_;
  TAlignment alignment_ = taLeftJustify;
  bool alignmentSet_ = false;
  TColor color_ = clWindow;
  int width_ = 0;
  mutable TFont font_;
  mutable TColumnTitle title_;
};

class TDBGridColumns : public TCollection {
  KVT_CLASS_INFO
 public:
  explicit TDBGridColumns(TDBGrid* grid);
  TDBGrid* Grid() const { return grid_; }
  TColumn* Add();
  TColumn* Items(int index) const { return static_cast<TColumn*>(GetItem(index)); }

 private:
  TDBGrid* grid_;
};

// The list of bookmarks of the rows selected in a grid, in selection order.
class TBookmarkList : public TObject {
  KVT_CLASS_INFO
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const TBookmark& Items(int index) const { return items_.at(index); }
  void Add(const TBookmark& b) { items_.push_back(b); }
  void Clear() { items_.clear(); }
  // The position of B in the list, or -1.
  int IndexOf(const TBookmark& b) const;
  void Delete(int index) { items_.erase(items_.begin() + index); }

 private:
  std::vector<TBookmark> items_;
};

// A headless data grid model: columns, data source, selected rows. A view in
// the user-interface layer shows it.
class TDBGrid : public TControl {
  KVT_CLASS_INFO
 public:
  explicit TDBGrid(TComponent* owner);
  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* v) { dataSource_ = v; }
  TDBGridColumns* Columns() const { return columns_.get(); }
  TBookmarkList& SelectedRows() { return selected_; }
  TBookmarkList* SelectedRowList() const { return &selected_; }
  // The dataset of the data source, or nullptr.
  TDataSet* DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

 private:
  TComponentRef<TDataSource> dataSource_{this};
  std::unique_ptr<TDBGridColumns> columns_;
  mutable TBookmarkList selected_;
};

}  // namespace kvt
