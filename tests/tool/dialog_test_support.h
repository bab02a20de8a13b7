#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "ZqRaveloDlg.h"
#include "support/scoped_env.h"

namespace zqravelo::test {

// The caption a control shows: a button's text, a label's text, a group
// box's title; empty for other kinds.
QString CaptionOf(const QWidget* control);

// The entries of a drop-down list, in list order.
QStringList EntriesOf(const QComboBox* list);

// What a modal message box showed before the catcher closed it.
struct SeenMessageBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// Watches for modal message boxes while it lives, records each one and
// closes it with its first button, so that a handler that shows one returns.
class MessageBoxCatcher {
 public:
  MessageBoxCatcher();
  const std::vector<SeenMessageBox>& Seen() const { return seen_; }

 private:
  void Poll();
  QTimer timer_;
  std::vector<SeenMessageBox> seen_;
};

using pelcor::test::ScopedEnv;

// A fresh dialog, shown on the (offscreen) screen, for every test. The
// printer link is closed afterwards, so tests cannot leak it to each other.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Controls are found the way a tester would: by object name.
  QWidget* Widget(int id) const;
  template <class T>
  T* Find(int id) const {
    return qobject_cast<T*>(Widget(id));
  }
  QComboBox* List(int id) const { return Find<QComboBox>(id); }
  QString CaptionOfControl(int id) const { return CaptionOf(Widget(id)); }

  // A left mouse click in the middle of the control.
  void Click(int id);

  std::unique_ptr<CZqRaveloDlg> dialog_;
};

}  // namespace zqravelo::test
