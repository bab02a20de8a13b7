#include "ZqRaveloApp.h"

#include "ZqRaveloDlg.h"
#include "icon/program_icon.h"
#include "program_info.h"

namespace zqravelo {

CZqRaveloApp::CZqRaveloApp(int& argc, char** argv) : application_(argc, argv) {
  QApplication::setApplicationName(QString::fromUtf8(kProgramName));
  QApplication::setApplicationVersion(QString::fromUtf8(kProgramVersion));
  // Lets the desktop match the window to ZqRavelo.desktop and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("ZqRavelo"));
}

int CZqRaveloApp::InitInstance() {
  CZqRaveloDlg dialog;
  QApplication::setWindowIcon(dialog.ProgramIcon());
  dialog.exec();
  return 0;
}

}  // namespace zqravelo
