// Data engines over datasets and data grids.
#pragma once

#include "korvanta/DB.h"
#include "korvanta/KVTEngine.h"

namespace kvt {

// Every operation works on GetDataset.
class TKVTCustomDBDataEngine : public TKVTCustomDataEngine {
  KVT_CLASS_INFO
 public:
  using TKVTCustomDataEngine::TKVTCustomDataEngine;

  void EnableControls() override;
  void DisableControls() override;
  void BeforeExecute() override;
  void AfterExecute() override;
  void FillColumns(TKVTColumns& columns, bool rightToLeft) override;
  bool Eof() override;
  void First() override;
  void Next() override;
  void GetValue(TKVTColumn* column, Variant& value) override;
  int GetRecordCount() override;
  TFieldType GetFieldType(TKVTColumn* column) override;
  bool IsRequired(TKVTColumn* column) override;
  bool IsReadOnly(TKVTColumn* column) override;
  TField* GetField(TKVTColumn* column) override;
  virtual TDataSet* GetDataset() { return nullptr; }

  const TBookmark& Bookmark() const { return bookmark_; }

 protected:
  // The dataset, or an error when the source has none.
  TDataSet& Dataset();

 private:
  // GetField runs for every cell: the field found for a column is kept for the
  // run and taken again while the column's name was not set and the dataset's
  // field list did not change since (their change stamps tell, without
  // comparing names).
  struct FieldSlot {
    const TKVTColumn* column;
    std::uint64_t nameStamp;
    std::uint64_t fieldsStamp;
    TField* field;
  };
  std::vector<FieldSlot> fieldSlots_;
  std::size_t nextSlot_ = 0;  // columns are asked for in order: start there
  TBookmark bookmark_;
};

class TKVTDatasetDataEngine : public TKVTCustomDBDataEngine {
  KVT_CLASS_INFO
 public:
  using TKVTCustomDBDataEngine::TKVTCustomDBDataEngine;
  TDataSet* GetDataset() override { return dataset_; }
  TDataSet* DataSetProp() const { return dataset_; }
  void SetDataset(TDataSet* v) { dataset_ = v; }

 private:
  TComponentRef<TDataSet> dataset_{this};
};

class TKVTDBGridDataEngine : public TKVTCustomDBDataEngine {
  KVT_CLASS_INFO
 public:
  using TKVTCustomDBDataEngine::TKVTCustomDBDataEngine;
  bool IsGridEngine() override { return true; }
  TDataSet* GetDataset() override;
  void FillColumns(TKVTColumns& columns, bool rightToLeft) override;
  bool Eof() override;
  void First() override;
  void Next() override;
  int GetRecordCount() override;

  // Any grid of the plain kind, read through what it publishes: the built-in
  // TDBGrid or another class with "DataSource", "Columns" (items with
  // "FieldName") and, for a selected-rows run, "SelectedRows".
  TControl* DBGrid() const { return grid_; }
  void SetDBGrid(TControl* v);
  int SelectedIndex() const { return selectedIndex_; }

 private:
  // The grid's selected-rows list; raises when the grid publishes none.
  TBookmarkList& SelectedRows() const;

  TComponentRef<TControl> grid_{this};
  int selectedIndex_ = 0;
};

}  // namespace kvt
