/*
 * Gives the dialog tests their shared helpers: reading what widgets show, finding and clicking
 * controls by number, and closing message boxes that would otherwise block a test. Each test gets
 * a new dialog in SetUp, and Widget and Click work on that one until TearDown destroys it.
 */
#include "dialog_test_support.h"

#include <QApplication>
#include <QTest>
#include <cstdlib>

#include "pelcor.h"

namespace zqravelo::test {

QString CaptionOf(const QWidget* control) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  return {};
}

QStringList EntriesOf(const QComboBox* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
  return entries;
}

MessageBoxCatcher::MessageBoxCatcher() {
  timer_.setInterval(10);
  // A modal box runs its own event loop inside the handler that opened it, so the timer still
  // fires there and Poll can close the box while the test waits in its click.
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

void MessageBoxCatcher::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // Other modal windows, such as a file dialog, give a null cast here and stay open.
  if (box == nullptr || !box->isVisible()) return;
  SeenMessageBox seen;
  seen.title = box->windowTitle();
  seen.text = box->text();
  seen.icon = box->icon();
  for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
  seen_.push_back(seen);
  if (!box->buttons().isEmpty()) {
    box->buttons().front()->click();
  } else {
    box->reject();
  }
}

void DialogTest::SetUp() {
  dialog_ = std::make_unique<CZqRaveloDlg>();
  dialog_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
}

void DialogTest::TearDown() {
  dialog_.reset();
  // The dialog never closes the link itself; the next test starts afresh.
  ZqCloseDevice();
}

QWidget* DialogTest::Widget(int id) const {
  auto* control = dialog_->findChild<QWidget*>(QStringLiteral("ctl%1").arg(id));
  EXPECT_NE(control, nullptr) << "no control ctl" << id;
  return control;
}

void DialogTest::Click(int id) {
  QWidget* control = Widget(id);
  ASSERT_NE(control, nullptr);
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
}

}  // namespace zqravelo::test
