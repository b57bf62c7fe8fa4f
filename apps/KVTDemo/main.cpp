// KVTDemo: the demo program of the export components. It opens a table by
// database alias or folder, shows it in a grid and exports it with the
// component chosen in its main window. It takes no arguments.
#include <QApplication>

#include "frmKorvantaDemo.h"
#include "korvanta/SysUtils.h"
#include "korvanta/ui/QtServices.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kvt::InstallQtServices();
  kvt::SetApplicationTitle("Korvanta 4.40: Demo application");
  kvt::TfrmKorvantaDemo window;
  window.show();
  return app.exec();
}
