// bench-progress-dialog DB OUT [--dialog] [--interval MS]
//
// Exports the table "orders" of DB to the CSV file OUT in a Qt program, with
// the status window (--dialog) or without it, and prints the seconds the
// export took. --interval sets the least time between two updates of the
// window (50 ms by default; 0 updates it for every record). Prints the wall
// seconds of the export and the processor seconds of the process so far.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "korvanta/KVT2TXT.h"
#include "korvanta/KVTStat.h"
#include "korvanta/SQLiteDataSet.h"
#include "korvanta/ui/QtServices.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench-progress-dialog DB OUT [--dialog] [--interval MS]\n");
    return 2;
  }
  bool dialog = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dialog") == 0) dialog = true;
    else if (std::strcmp(argv[i], "--interval") == 0 && i + 1 < argc)
      kvt::SetProgressUpdateInterval(std::stoi(argv[++i]));
  }
  kvt::InstallQtServices();
  kvt::TSQLiteTable orders(nullptr);
  orders.SetDatabaseName(argv[1]);
  orders.SetTableName("orders");
  orders.Open();
  kvt::TKorvantaToText csv(nullptr);
  csv.SetColumnSource(kvt::csDataSet);
  csv.SetDataSet(&orders);
  csv.SetSeparator(',');
  csv.SetTextQualifier('"');
  csv.SetFileName(argv[2]);
  csv.SetAnimatedStatus(dialog);
  kvt::TKVOptions options = csv.Options();
  options.erase(kvt::soShowMessage);
  csv.SetOptions(options);
  QElapsedTimer clock;
  clock.start();
  csv.Execute();
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  if (csv.ExportResult() != kvt::erCompleted) {
    std::fprintf(stderr, "bench-progress-dialog: the export did not complete\n");
    return 1;
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%.4f\t%.4f\n", seconds, cpu);
  return 0;
}
