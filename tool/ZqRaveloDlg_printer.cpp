// ---------------------------------------------------------------------------
// Handlers still to be written: printer commands, settings, the command box,
// the version query, pictures, labels and the companion tools.
//
// Each one is already wired to its control (CZqRaveloDlg::ButtonHandlers) and
// does nothing yet. When you fill one in:
//   - test m_connected first where the handler needs a link;
//   - wrap the body in zqravelo::RunGuarded("<name>", [this] { ... });
//   - read lists with SelectedIndex(id), the command box with CommandText(),
//     set labels with SetCaption(id, text); OnConnect() drops the link.
// ---------------------------------------------------------------------------
#include "ZqRaveloDlg.h"

// Sample page and code-page test.
void CZqRaveloDlg::OnPrintSample() {}
void CZqRaveloDlg::OnTestCodePage() {}

// Printer actions and settings.
void CZqRaveloDlg::OnOpenCashDrawer() {}
void CZqRaveloDlg::OnPrintSelfTest() {}
void CZqRaveloDlg::OnOpenDoor() {}
void CZqRaveloDlg::OnCutPaper() {}
void CZqRaveloDlg::OnRestoreFactory() {}
void CZqRaveloDlg::OnRestartPrinter() {}
void CZqRaveloDlg::OnFeedPaper() {}
void CZqRaveloDlg::OnBlackMarkOn() {}
void CZqRaveloDlg::OnBlackMarkOff() {}
void CZqRaveloDlg::OnSetFullCut() {}
void CZqRaveloDlg::OnSetHalfCut() {}
void CZqRaveloDlg::OnSetPaper80() {}
void CZqRaveloDlg::OnSetPaper58() {}
void CZqRaveloDlg::OnSetBaud() {}
void CZqRaveloDlg::OnSetDensity() {}
void CZqRaveloDlg::OnLowSpeedOn() {}
void CZqRaveloDlg::OnLowSpeedOff() {}
void CZqRaveloDlg::OnSetCodePage() {}
void CZqRaveloDlg::OnExitChineseMode() {}
void CZqRaveloDlg::OnEnterChineseMode() {}
void CZqRaveloDlg::OnEnterBig5Mode() {}
void CZqRaveloDlg::OnExitBig5Mode() {}
void CZqRaveloDlg::OnCutAfterReloadOn() {}
void CZqRaveloDlg::OnCutAfterReloadOff() {}

// Command box and version query.
void CZqRaveloDlg::OnSendCommand() {}
void CZqRaveloDlg::OnGetVersion() {}

// Pictures, labels and companion tools.
void CZqRaveloDlg::OnPrintPicture() {}
void CZqRaveloDlg::OnPrintLabel6040() {}
void CZqRaveloDlg::OnPrintLabel4030() {}
void CZqRaveloDlg::OnOpenHalvertTool() {}
void CZqRaveloDlg::OnOpenDornexTool() {}
