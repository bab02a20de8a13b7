// Dornex: one window on the printer library, started by ZqRavelo from src/.
#include <QApplication>

#include "companions/dornex_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zqravelo::companions::DornexWindow window;
  window.show();
  return app.exec();
}
