// What a dataset over an SQL database reads: a table by name or the text of a
// query. The table, query and their setters are the same for every database;
// they live here once, so that the datasets cannot drift apart. Changing the
// source closes the dataset first: a dataset opened again never keeps the
// cursor of what it read before.
#pragma once

#include <string>

#include "korvanta/Classes.h"
#include "korvanta/DB.h"

namespace kvt {

class TSQLTableName {
 public:
  const std::string& Get() const { return name_; }
  // The name a dataset opens: raises EDatabaseError when none is given.
  const std::string& Given() const {
    if (name_.empty()) throw EDatabaseError("No table name given");
    return name_;
  }
  void Set(TDataSet& dataSet, const std::string& name) {
    if (name == name_) return;
    dataSet.Close();
    name_ = name;
  }

 private:
  std::string name_;
};

class TSQLQueryText {
 public:
  // The lines themselves (published "SQL").
  TStrings* Lines() const { return &lines_; }
  void Set(TDataSet& dataSet, const TStrings* lines) {
    dataSet.Close();
    if (lines)
      lines_.Assign(*lines);
    else
      lines_.Clear();
  }
  std::string Text() const { return lines_.Text(); }

 private:
  mutable TStringList lines_;
};

}  // namespace kvt
