// The dataset layer: datasets with fields, data sources and a headless data
// grid model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
  void SetDisplayFormat(const std::string& v) { displayFormat_ = v; }

  // The value in the current record (in the edit buffer while the dataset is
  // being edited).
  Variant Value() const;
  // Assigning a value needs the dataset in edit or insert state; the value is
  // converted to the field's type (EConvertError when it does not convert, an
  // EDatabaseError for a text longer than a string field's Size or a
  // read-only field).
  void SetValue(const Variant& v);
  void SetAsString(const std::string& v);
  void SetAsInteger(std::int64_t v) { SetValue(Variant(v)); }
  void SetAsFloat(double v) { SetValue(Variant(v)); }
  void SetAsBoolean(bool v) { SetValue(Variant(v)); }
  void SetAsDateTime(TDateTime v) { SetValue(Variant::Date(v)); }
  void Clear() { SetValue(Variant::Null()); }
  bool IsNull() const;
  // Text of the value as the framework gives it: integers in decimal, floats
  // by FloatToStr, Booleans "True"/"False", dates by the short date pattern,
  // times by the long time pattern, date-times by both, strings and memos as
  // they are, binary blobs as their raw bytes; Null gives "".
  std::string AsString() const;
  // AsString into Text, reusing its storage (the export path asks once per cell).
  void AsStringTo(std::string& text) const;
  // The value in the current record without a copy.
  const Variant& ValueRef() const;
  bool AsBoolean() const;
  double AsFloat() const;
  std::int64_t AsInteger() const;
  TDateTime AsDateTime() const;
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
};

// The description of a field a dataset is created with.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftString;
  int Size = 0;       // string length; BCD scale
  int Precision = 0;  // BCD total digits; 0 = default
  bool Required = false;
};

enum TDataSetState : std::uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

// A dataset: a cursor over records with fields. Subclasses supply the records;
// navigation, bookmarks and control disabling follow the framework's rules.
//
// Editing: Edit (or Append) copies the current record into an edit buffer that
// the fields' setters change; Post hands the buffer to the subclass, which
// writes it, and moves to the posted record; Cancel drops it. Moving to
// another record posts pending changes first, as the framework does; Close
// drops them. A dataset that cannot write answers CanModify with false and
// refuses Edit, Append and Delete.
class TDataSet : public TComponent {
  KVT_CLASS_INFO
 public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;

  void Open();
  void Close();
  bool Active() const { return active_; }
  void SetActive(bool v) { v ? Open() : Close(); }

  void First();
  void Next();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  // Number of records (the whole result, independent of the position).
  virtual int RecordCount() = 0;
  // 1-based number of the current record, 0 when there is none.
  int RecNo() const { return eof_ && recIndex_ < 0 ? 0 : static_cast<int>(recIndex_ + 1); }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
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

  // Detach data-aware controls; calls nest and are counted.
  void DisableControls() { ++disableCount_; }
  void EnableControls() {
    if (disableCount_ > 0) --disableCount_;
  }
  bool ControlsDisabled() const { return disableCount_ > 0; }
  int DisableCount() const { return disableCount_; }

  // Value of field FieldNo in the current record (Null when there is none).
  const Variant& FieldValue(int fieldNo);

  TDataSetState State() const;
  virtual bool CanModify() { return false; }
  void Edit();
  void Append();
  void Insert() { Append(); }  // new records take their place by the dataset's order
  void Post();
  void Cancel();
  void Delete();
  // Whether a field was assigned since Edit or Append.
  bool Modified() const;
  // Sets field FieldNo in the edit buffer (the value already of the field's kind).
  void SetFieldValue(int fieldNo, const Variant& value);

 protected:
  // Subclass interface. OpenCursor fills the field list (AddField) and prepares
  // the records; MoveTo positions on record Index (0-based) and answers whether
  // it exists; ReadField loads one value of the current record.
  virtual void OpenCursor() = 0;
  virtual void CloseCursor() = 0;
  virtual bool MoveTo(std::int64_t index) = 0;
  virtual Variant ReadField(int fieldNo) = 0;

  // Editing interface. PostRecord writes Values (Changed marks the fields the
  // user assigned) as record Index, or as a new record when Inserting, and
  // answers the index the record has afterwards; DeleteRecord removes record
  // Index. Both raise EDatabaseError when the database refuses.
  virtual std::int64_t PostRecord(bool inserting, std::int64_t index,
                                  const std::vector<Variant>& values,
                                  const std::vector<bool>& changed);
  virtual void DeleteRecord(std::int64_t index);

  TField* AddField(const TFieldDef& def);
  void ClearFields();
  void CheckActive() const;
  void InvalidateRecord();
  // Lets a dataset that serves another's records (a table by database and
  // table name) drive that dataset's cursor.
  static bool MoveCursor(TDataSet& ds, std::int64_t index) { return ds.MoveTo(index); }
  static Variant ReadCursorField(TDataSet& ds, int fieldNo) { return ds.ReadField(fieldNo); }
  static std::int64_t PostCursorRecord(TDataSet& ds, bool inserting, std::int64_t index,
                                       const std::vector<Variant>& values,
                                       const std::vector<bool>& changed) {
    return ds.PostRecord(inserting, index, values, changed);
  }
  static void DeleteCursorRecord(TDataSet& ds, std::int64_t index) { ds.DeleteRecord(index); }

 private:
  void CheckBrowseMode();
  void CheckCanModify();
  void Reposition(std::int64_t index);

  bool active_ = false;
  bool eof_ = true;
  bool bof_ = true;
  std::int64_t recIndex_ = -1;
  int disableCount_ = 0;
  // The subclass cursor is not on record recIndex_ (it ran past the end or
  // failed to reach a bookmark); it is brought back before the next read.
  bool cursorOff_ = false;
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<Variant> row_;
  std::vector<bool> loaded_;
  TDataSetState editState_ = dsBrowse;
  std::vector<Variant> editRow_;
  std::vector<bool> changed_;
};

// A data source joins a dataset to data-aware controls.
class TDataSource : public TComponent {
  KVT_CLASS_INFO
 public:
  using TComponent::TComponent;
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* v);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDataSet* dataSet_ = nullptr;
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
  bool CanModify() override { return true; }

 protected:
  void OpenCursor() override;
  void CloseCursor() override {}
  bool MoveTo(std::int64_t index) override;
  Variant ReadField(int fieldNo) override;
  std::int64_t PostRecord(bool inserting, std::int64_t index, const std::vector<Variant>& values,
                          const std::vector<bool>& changed) override;
  void DeleteRecord(std::int64_t index) override;

 private:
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
  TDBGrid* Grid() const;
  void Assign(const TPersistent& source) override;

 private:
  std::string fieldName_;
  TAlignment alignment_ = taLeftJustify;
  bool alignmentSet_ = false;
  TColor color_ = clWindow;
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
class TBookmarkList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const TBookmark& Items(int index) const { return items_.at(index); }
  void Add(const TBookmark& b) { items_.push_back(b); }
  void Clear() { items_.clear(); }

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
  void SetDataSource(TDataSource* v);
  TDBGridColumns* Columns() const { return columns_.get(); }
  TBookmarkList& SelectedRows() { return selected_; }
  // The dataset of the data source, or nullptr.
  TDataSet* DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDataSource* dataSource_ = nullptr;
  std::unique_ptr<TDBGridColumns> columns_;
  TBookmarkList selected_;
};

}  // namespace kvt
