// The shared vocabulary of every export component (enumerations, option set,
// event types), the column model and the abstract data engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvanta/Classes.h"
#include "korvanta/DB.h"
#include "korvanta/Graphics.h"
#include "korvanta/Variant.h"

namespace kvt {

// ------------------------------------------------------------ enumerations
// Stored in one byte; the numbers reach specification files and must not change.

enum TTableTypeExport : std::uint8_t {
  teParadox = 0, teDBase = 1, teText = 2, teHTML = 3, teXLS = 4, teExcel = 5, teWord = 6,
  teSYLK = 7, teDIF = 8, teWKS = 9, teQuattro = 10, teSQL = 11, teXML = 12, teAccess = 13,
  teClipboard = 14, teRTF = 15, teSPSS = 16, tePDF = 17, teLDIF = 18, teXLSX = 19,
};
constexpr int kTableTypeCount = 20;

enum TCharacterSet : std::uint8_t { csANSI_WINDOWS = 0, csASCII_MSDOS = 1 };
enum TColumnSource : std::uint8_t { csDBGrid = 0, csDataSet = 1, csDataEngine = 2 };
enum TKVTLayout : std::uint8_t { elColumnar = 0, elReversedColumnar = 1, elTabularForm = 2 };
enum TActionAfterExport : std::uint8_t { aeNone = 0, aeOpenView = 1, aeEMail = 2 };

enum TKVOption : std::uint8_t {
  soFieldMask = 0, soShowMessage = 1, soBlankRowAfterCaptions = 2, soMergeData = 3,
  soWaitCursor = 4, soDisableControls = 5, soUseFieldNameAsCaption = 6, soColLines = 7,
  soRowLines = 8, soColorsFonts = 9, soExportBlankValues = 10,
};

enum TCellType : std::uint8_t {
  ctBlank = 0, ctInteger = 1, ctDouble = 2, ctString = 3, ctDateTime = 4, ctDate = 5,
  ctCurrency = 6, ctTime = 7,
};

enum TKVTColumnKind : std::uint8_t { ckField = 0, ckConstant = 1 };
enum TKVTDateOrder : std::uint8_t { doMDY = 0, doDMY = 1, doYMD = 2, doYDM = 3, doDYM = 4, doMYD = 5 };
enum TKVTStyle : std::uint8_t {
  esNormal = 0, esPriceList = 1, esMSMoney = 2, esBrick = 3, esDesert = 4, esEggplant = 5,
  esLilac = 6, esMaple = 7, esMarine = 8, esRose = 9, esSpruce = 10, esWheat = 11,
};
enum TKVTExportResult : std::uint8_t { erNone = 0, erCompleted = 1, erCanceled = 2, erError = 3 };

// A small set over an enumeration, as a bit mask (bit n = value n).
template <class E, class Mask>
class TSmallSet {
 public:
  constexpr TSmallSet() = default;
  constexpr TSmallSet(std::initializer_list<E> items) {
    for (E e : items) insert(e);
  }
  static constexpr TSmallSet FromMask(Mask m) {
    TSmallSet s;
    s.mask_ = m;
    return s;
  }
  constexpr bool contains(E e) const { return (mask_ >> e) & 1u; }
  constexpr void insert(E e) { mask_ = static_cast<Mask>(mask_ | (Mask{1} << e)); }
  constexpr void erase(E e) { mask_ = static_cast<Mask>(mask_ & ~(Mask{1} << e)); }
  constexpr Mask ToMask() const { return mask_; }
  constexpr bool empty() const { return mask_ == 0; }
  friend constexpr bool operator==(TSmallSet a, TSmallSet b) { return a.mask_ == b.mask_; }

 private:
  Mask mask_ = 0;
};

using TKVOptions = TSmallSet<TKVOption, std::uint16_t>;
using TExportFormatTypes = TSmallSet<TTableTypeExport, std::uint32_t>;

// [soShowMessage, soWaitCursor, soDisableControls, soColLines, soRowLines]
constexpr std::uint16_t kDefaultOptions = 434;

// The field type of a value of a cell type: the type the abstract engine
// reports for a column and the type the database targets give a constant
// column (ctInteger ftInteger, ctDouble ftFloat, ctDateTime ftDateTime, ctDate
// ftDate, ctCurrency ftCurrency, ctTime ftTime, any other ftString).
TFieldType CellTypeToFieldType(TCellType cellType);

// Type descriptions of the enumerations, for the published-property lookup.
const TTypeInfo* TypeInfoTableTypeExport();
const TTypeInfo* TypeInfoCharacterSet();
const TTypeInfo* TypeInfoColumnSource();
const TTypeInfo* TypeInfoLayout();
const TTypeInfo* TypeInfoActionAfterExport();
const TTypeInfo* TypeInfoKVOptions();
const TTypeInfo* TypeInfoCellType();
const TTypeInfo* TypeInfoColumnKind();
const TTypeInfo* TypeInfoDateOrder();
const TTypeInfo* TypeInfoKVTStyle();
const TTypeInfo* TypeInfoExportFormatTypes();

// ------------------------------------------------------------- event types

class TKVTColumn;
class TKVTColumns;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TGetCellParamsEvent =
    std::function<void(TObject* Sender, TField* Field, std::string& Text, TFont& AFont,
                       TAlignment& Alignment, TColor& Background, TCellType& CellType)>;
using TKVTGetLanguageStringEvent = std::function<void(TObject* Sender, int Id, std::string& Text)>;
using TKVTGetFileName =
    std::function<void(TObject* Sender, int CurFileNumber, std::string& AFileName)>;
using TKVTProgress =
    std::function<void(TObject* Sender, int CurValue, int MaxValue, bool& Abort)>;
using TKVTSpecificationEvent = std::function<void(TObject* Sender, std::string& AFileName)>;
using TKVTGetNextSelected = std::function<void(TObject* Sender, int Index, void*& Selected)>;
using TKVTGetSelectedCount = std::function<void(TObject* Sender, int& Count)>;
using TKVTGetNext = std::function<void(TObject* Sender, bool& Abort)>;
using TKVTGetCount = std::function<void(TObject* Sender, int& Count)>;
using TKVTGetValue = std::function<void(TObject* Sender, TKVTColumn* Column, Variant& Value)>;

// ------------------------------------------------------------ column model

class TKVTColumnTitle : public TPersistent {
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
  TColor color_ = clSilver;
};

class TKVTColumn : public TCollectionItem {
  KVT_CLASS_INFO
 public:
  explicit TKVTColumn(TCollection* collection) : TCollectionItem(collection) {}

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v) { alignment_ = v; }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { color_ = v; }
  const std::string& FieldName() const { return fieldName_; }
  std::string GetFieldName() const { return fieldName_; }
  void SetFieldName(const std::string& v) {
    fieldName_ = v;
    nameStamp_ = NewChangeStamp();
  }
  // Changes whenever FieldName is set (NewChangeStamp).
  std::uint64_t NameStamp() const { return nameStamp_; }
  TFont* Font() const { return &font_; }
  void SetFont(TFont* v) { font_.Assign(*v); }
  int Width() const { return width_; }
  void SetWidth(int v) { width_ = v; }
  int Precision() const { return precision_; }
  void SetPrecision(int v) { precision_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  TKVTColumnTitle* Title() const { return &title_; }
  void SetTitle(TKVTColumnTitle* v) { title_.Assign(*v); }
  TCellType DataType() const { return dataType_; }
  void SetDataType(TCellType v) { dataType_ = v; }
  TKVTColumnKind ColumnKind() const { return columnKind_; }
  void SetColumnKind(TKVTColumnKind v) { columnKind_ = v; }

  void Assign(const TPersistent& source) override;

 private:
  TAlignment alignment_ = taLeftJustify;
  TColor color_ = clWhite;
  std::string fieldName_;
  std::uint64_t nameStamp_ = NewChangeStamp();
  mutable TFont font_;
  int width_ = 0;
  int precision_ = 0;
  bool visible_ = true;
  mutable TKVTColumnTitle title_;
  TCellType dataType_ = ctString;
  TKVTColumnKind columnKind_ = ckField;
};

// The ordered, owned collection of columns of a component.
class TKVTColumns : public TCollection {
  KVT_CLASS_INFO
 public:
  explicit TKVTColumns(TComponent* owner = nullptr);
  TComponent* Owner() const { return owner_; }
  TKVTColumn* Add();
  TKVTColumn* Items(int index) const { return static_cast<TKVTColumn*>(GetItem(index)); }
  // The first column whose FieldName equals Name exactly (case-sensitive), or -1.
  int IndexOfField(const std::string& name) const;
  void Assign(const TPersistent& source) override;

 private:
  TComponent* owner_;
};

// The visible columns of a column model, in their order: what an export
// writes. A run builds the list once; everything that needs "the k-th visible
// column" reads it here.
class TKVTVisibleColumns {
 public:
  TKVTVisibleColumns() = default;
  explicit TKVTVisibleColumns(const TKVTColumns& columns);

  int Count() const { return static_cast<int>(columns_.size()); }
  // The k-th visible column, or nullptr when there is none.
  TKVTColumn* operator[](int k) const {
    return k >= 0 && k < Count() ? columns_[static_cast<std::size_t>(k)] : nullptr;
  }
  // The position among the visible columns of item Index of the model, or -1
  // when that column is hidden.
  int PositionOf(int index) const {
    return index >= 0 && index < static_cast<int>(positions_.size())
               ? positions_[static_cast<std::size_t>(index)]
               : -1;
  }
  // The largest Width among the visible columns (0 when there are none).
  int WidestWidth() const;

  auto begin() const { return columns_.begin(); }
  auto end() const { return columns_.end(); }

 private:
  std::vector<TKVTColumn*> columns_;
  std::vector<int> positions_;  // by model item
};

// -------------------------------------------------------- abstract engine

// A data engine adapts a source to the exporter: it fills the column model,
// walks the records and hands out each cell's field or value.
//
// The abstract engine can be driven by its events alone: First fires OnFirst,
// Next fires OnNext whose Abort argument (EndOfData) ends the records, OnCount
// gives the record count, OnFillColumns fills the columns and OnGetValue gives
// each value. Without an OnNext handler there is no way to walk records, so
// Eof answers True from the start, as before. An OnFirst handler of an empty
// source ends the walk at once with SetEndOfData(true).
class TKVTCustomDataEngine : public TComponent {
  KVT_CLASS_INFO
 public:
  using TComponent::TComponent;

  virtual bool IsGridEngine() { return false; }
  virtual void EnableControls() {}
  virtual void DisableControls() {}
  virtual void BeforeExecute();
  virtual void AfterExecute();
  virtual void FillColumns(TKVTColumns& columns, bool rightToLeft);
  virtual bool RowHasFields(int rowIndex);
  virtual bool Eof();
  virtual void First();
  virtual void Next();
  virtual void GetValue(TKVTColumn* column, Variant& value);
  virtual int GetRecordCount();
  virtual TFieldType GetFieldType(TKVTColumn* column);
  virtual bool IsRequired(TKVTColumn* column);
  virtual bool IsReadOnly(TKVTColumn* column);
  virtual TField* GetField(TKVTColumn* column);

  bool SelectedOnly() const { return selectedOnly_; }
  void SetSelectedOnly(bool v) { selectedOnly_ = v; }
  bool EndOfData() const { return endOfData_; }
  void SetEndOfData(bool v) { endOfData_ = v; }

  TNotifyEvent OnFirst;
  TKVTGetNext OnNext;
  TKVTGetCount OnCount;
  TNotifyEvent OnBeforeExecute;
  TNotifyEvent OnAfterExecute;
  TNotifyEvent OnFillColumns;
  TKVTGetValue OnGetValue;

 private:
  bool selectedOnly_ = false;
  bool endOfData_ = false;
};

}  // namespace kvt
