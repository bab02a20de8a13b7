// Halvert: one window on the printer library, started by ZqRavelo from src/.
#include <QApplication>

#include "companions/halvert_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zqravelo::companions::HalvertWindow window;
  window.show();
  return app.exec();
}
