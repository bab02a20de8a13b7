/*
 * Upper-cases text on its way into the editor, with one override per input path: keys, input
 * methods, and paste or drop. The changed text then goes to QPlainTextEdit, which does the
 * inserting.
 */
#include "widgets/upper_case_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace zqravelo {

UpperCaseEdit::UpperCaseEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setTabChangesFocus(true);
}

void UpperCaseEdit::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const QString upper = typed.toUpper();
  if (upper == typed) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  QKeyEvent shifted(event->type(), event->key(), event->modifiers(), upper,
                    event->isAutoRepeat(), static_cast<quint16>(event->count()));
  QPlainTextEdit::keyPressEvent(&shifted);
  // The sender sees only the original event, so the copy's accepted flag is carried back;
  // otherwise a key the editor ignored would look handled.
  event->setAccepted(shifted.isAccepted());
}

void UpperCaseEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString committed = event->commitString();
  if (committed.toUpper() == committed) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  // Only the committed text is upper-cased; the preedit text, still being composed, passes through
  // as it is.
  QInputMethodEvent shifted(event->preeditString(), event->attributes());
  shifted.setCommitString(committed.toUpper(), event->replacementStart(),
                          event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&shifted);
  event->setAccepted(shifted.isAccepted());
}

void UpperCaseEdit::insertFromMimeData(const QMimeData* source) {
  if (source != nullptr && source->hasText()) {
    insertPlainText(source->text().toUpper());
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace zqravelo
