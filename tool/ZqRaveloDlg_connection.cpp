// The connect button (open and close the printer link) and the status
// button (the printer's real-time status in the status label).
#include "ZqRaveloDlg.h"
#include "actions/printer_link.h"
#include "handler_guard.h"
#include "pelcor.h"
#include "template/dialog_template.h"
#include "texts/status_text.h"

namespace zqravelo {

void CZqRaveloDlg::OnConnect() {
  RunGuarded("OnConnect", [this] {
    if (m_connected) {
      Disconnect();
    } else {
      Connect();
    }
  });
}

void CZqRaveloDlg::Disconnect() {
  // The tool is disconnected afterwards whatever the library answers.
  ZqCloseDevice();
  SetCaption(ctl::kConnectButton, kConnectText.In(m_english));
  m_connected = false;
  EnableLinkControls(false);
}

void CZqRaveloDlg::Connect() {
  // The port list's position is the port number: 0 USB, 1..10 COM, 11..12 LPT.
  const std::int32_t result =
      actions::OpenPrinterLink(SelectedIndex(ctl::kPortList), SelectedIndex(ctl::kBaudList));
  if (result != ZQ_STATUS_OK) {
    ShowWarning(kConnectFailedText);
    return;
  }
  SetCaption(ctl::kConnectButton, kDisconnectText.In(m_english));
  m_connected = true;
  EnableLinkControls(true);
}

void CZqRaveloDlg::OnCheckStatus() {
  RunGuarded("OnCheckStatus", [this] {
    if (!m_connected) return;
    // All three questions are asked every time, in this order.
    const std::int32_t printerStatus = ZqGetstatus(1);
    const std::int32_t offlineCause = ZqGetstatus(2);
    const std::int32_t paperSensor = ZqGetstatus(4);
    const auto condition = JudgeStatus(printerStatus, offlineCause, paperSensor);
    // Off-line for another reason: the label keeps what it showed.
    if (!condition) return;
    SetCaption(ctl::kStatusLabel, ConditionText(*condition).In(m_english));
  });
}

}  // namespace zqravelo
