// The language button: every caption between Chinese and English.
#include "ZqRaveloDlg.h"
#include "handler_guard.h"
#include "template/dialog_template.h"
#include "texts/language_text.h"

namespace zqravelo {

void CZqRaveloDlg::OnSwitchLanguage() {
  RunGuarded("OnSwitchLanguage", [this] {
    m_english = !m_english;
    // The title, the lists, the command box and the captions without an
    // English column are not captions of either language: they stay.
    for (const ControlTemplate& spec : DialogControls()) {
      if (spec.caption.HasEnglish()) SetCaption(spec.id, spec.caption.In(m_english));
    }
    // The template's caption of the connect button is the disconnected one.
    if (m_connected) SetCaption(ctl::kConnectButton, kDisconnectText.In(m_english));
  });
}

}  // namespace zqravelo
