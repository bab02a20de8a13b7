// The language button: every caption between Chinese and English.
#include "ZqRaveloDlg.h"
#include "handler_guard.h"
#include "template/dialog_template.h"
#include "texts/language_text.h"

namespace ctl = zqravelo::ctl;

void CZqRaveloDlg::OnSwitchLanguage() {
  zqravelo::RunGuarded("OnSwitchLanguage", [this] {
    m_english = !m_english;
    SetCaption(ctl::kLanguageButton, zqravelo::kLanguageButtonText.In(m_english));
    const zqravelo::LanguageText& connectText =
        m_connected ? zqravelo::kDisconnectText : zqravelo::kConnectText;
    SetCaption(ctl::kConnectButton, connectText.In(m_english));
    // The title, "CodePage:", the status and version labels, the lists and
    // the command box are not captions of either language: they stay.
    for (const zqravelo::SwitchedCaption& caption : zqravelo::SwitchedCaptions()) {
      SetCaption(caption.id, caption.text.In(m_english));
    }
  });
}
