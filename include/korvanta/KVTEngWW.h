// Engines for grid controls of other vendors, recognised and read only
// through their published properties (looked up by name at run time).
#pragma once

#include "korvanta/KVTEngDB.h"

namespace kvt {

// The dataset behind a control with a "DataSource" property holding a data
// source whose dataset is set; nullptr otherwise.
TDataSet* GetGridDataset(TObject* grid);
// Decides whether Grid is a supported grid and of which kind: a plain data
// grid ("DataSource" and "Columns" whose items publish "FieldName"), a grid
// with a "Selected" string list of shown fields (IsWWGrid), or a grid with a
// "Fields" collection (IsAdvGrid). Both flags are always set together.
bool DetectGridKind(TObject* grid, bool& isWWGrid, bool& isAdvGrid);
// The "Selected" string list of a grid of the second kind, or nullptr.
TStrings* GetGridSelectedList(TObject* grid);
// The "Columns" collection of a grid, or its "Fields" collection, or nullptr.
TCollection* GetGridColumnCollection(TObject* grid);

class TKVTwwDBGridDataEngine : public TKVTCustomDBDataEngine {
  KVT_CLASS_INFO
 public:
  using TKVTCustomDBDataEngine::TKVTCustomDBDataEngine;
  bool IsGridEngine() override { return true; }
  void FillColumns(TKVTColumns& columns, bool rightToLeft) override;
  bool RowHasFields(int rowIndex) override;
  bool Eof() override;
  void First() override;
  void Next() override;
  TDataSet* GetDataset() override { return GetGridDataset(grid_); }

  TControl* DBGrid() const { return grid_; }
  void SetDBGrid(TControl* v);
  bool ExportFooters() const { return exportFooters_; }
  void SetExportFooters(bool v) { exportFooters_ = v; }

 private:
  TComponentRef<TControl> grid_{this};
  bool exportFooters_ = false;
  int rowCounter_ = 0;
};

class TKVTDBAdvStringGridDataEngine : public TKVTCustomDBDataEngine {
  KVT_CLASS_INFO
 public:
  using TKVTCustomDBDataEngine::TKVTCustomDBDataEngine;
  void FillColumns(TKVTColumns& columns, bool rightToLeft) override;
  TDataSet* GetDataset() override { return GetGridDataset(grid_); }

  TControl* DBGrid() const { return grid_; }
  void SetDBGrid(TControl* v);

 private:
  TComponentRef<TControl> grid_{this};
};

}  // namespace kvt
