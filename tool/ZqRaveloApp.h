#pragma once

#include <QApplication>

namespace zqravelo {

// The program: sets up the application and runs the main dialog modally.
class CZqRaveloApp {
 public:
  // argc must outlive the object, as QApplication requires.
  CZqRaveloApp(int& argc, char** argv);

  // Shows the dialog until it ends; returns the program's exit code. The
  // dialog's result is not looked at, and an open printer link is left to
  // the library, which closes it when it is unloaded.
  int InitInstance();

 private:
  QApplication application_;
};

}  // namespace zqravelo
