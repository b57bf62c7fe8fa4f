// Exports the orders table of a SQLite database into a worksheet file, with
// the title row, and colours the cells of large payments through the
// component's cell event.
//
//   export-orders DATABASE.sqlite OUTPUT.xls
//
// The event sees every cell before it is written and may change its text,
// font, alignment, background and type; writers whose format keeps cell
// colours (HTML, RTF, PDF) show the background, the worksheet keeps the
// values. The program prints how many cells it coloured.
#include <korvanta/KVT2XLS.h>
#include <korvanta/SQLiteDataSet.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: export-orders DATABASE.sqlite OUTPUT.xls\n");
    return 2;
  }
  kvt::TSQLiteTable orders(nullptr);  // nullptr: no owner, this program owns it
  orders.SetDatabaseName(argv[1]);
  orders.SetTableName("orders");
  try {
    orders.Open();
  } catch (const kvt::Exception& e) {
    std::fprintf(stderr, "export-orders: %s\n", e.what());
    return 1;
  }

  int coloured = 0;
  kvt::TKorvantaToXLS xls(nullptr);
  xls.SetColumnSource(kvt::csDataSet);
  xls.SetDataSet(&orders);
  xls.SetFileName(argv[2]);
  xls.SetAddTitle(true);
  xls.OnGetCellParams = [&coloured](kvt::TObject*, kvt::TField* field, std::string&, kvt::TFont&,
                                    kvt::TAlignment&, kvt::TColor& background, kvt::TCellType&) {
    if (field && field->FieldName() == "AmountPaid" && field->AsFloat() > 5000) {
      background = kvt::TColor(0x0000FF);  // red: colours are 0x00BBGGRR
      ++coloured;
    }
  };
  xls.Execute();  // never throws: the outcome is in ExportResult
  if (xls.ExportResult() != kvt::erCompleted) return 1;  // the message went to standard error
  std::printf("%d cells coloured\n", coloured);
  return 0;
}
