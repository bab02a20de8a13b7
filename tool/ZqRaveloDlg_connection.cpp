// The connect button (open and close the printer link) and the status
// button (the printer's real-time status in the status label).
#include <array>

#include "ZqRaveloDlg.h"
#include "handler_guard.h"
#include "pelcor.h"
#include "template/dialog_template.h"
#include "texts/status_text.h"

namespace ctl = zqravelo::ctl;

namespace {

// Flow control for every link the tool opens: DSR/DTR on COM lines, and
// ignored by the other port kinds.
constexpr int32_t kFlowControlDsrDtr = 1;

}  // namespace

void CZqRaveloDlg::OnConnect() {
  zqravelo::RunGuarded("OnConnect", [this] {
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
  SetCaption(ctl::kConnectButton, zqravelo::kConnectText.In(m_english));
  m_connected = false;
  EnableLinkControls(false);
}

void CZqRaveloDlg::Connect() {
  // The list position is the port number: 0 USB, 1..10 COM, 11..12 LPT.
  const int32_t port = SelectedIndex(ctl::kPortList);
  const int baudIndex = SelectedIndex(ctl::kBaudList);
  const std::span<const int> speeds = zqravelo::BaudTable();
  const bool haveSpeed = baudIndex >= 0 && static_cast<size_t>(baudIndex) < speeds.size();

  int32_t result = ZQ_STATUS_INVALID_ARGUMENT;
  if (port >= 0 && haveSpeed) {
    try {
      result = ZqOpenDevice(port, speeds[static_cast<size_t>(baudIndex)], kFlowControlDsrDtr);
    } catch (...) {
      // The system refused the line its resources: a failed connect like
      // any other, told the same way.
      result = ZQ_STATUS_LINK_FAILED;
    }
  }
  if (result != ZQ_STATUS_OK) {
    ShowWarning(zqravelo::kConnectFailedText);
    return;
  }
  SetCaption(ctl::kConnectButton, zqravelo::kDisconnectText.In(m_english));
  m_connected = true;
  EnableLinkControls(true);
}

void CZqRaveloDlg::OnCheckStatus() {
  zqravelo::RunGuarded("OnCheckStatus", [this] {
    if (!m_connected) return;
    // All three questions are asked every time, in this order.
    const int32_t printerStatus = ZqGetstatus(1);
    const int32_t offlineCause = ZqGetstatus(2);
    const int32_t paperSensor = ZqGetstatus(4);
    const auto condition = zqravelo::JudgeStatus(printerStatus, offlineCause, paperSensor);
    // Off-line for another reason: the label keeps what it showed.
    if (!condition) return;
    SetCaption(ctl::kStatusLabel, zqravelo::ConditionText(*condition).In(m_english));
  });
}
