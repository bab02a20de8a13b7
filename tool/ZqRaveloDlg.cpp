// The main dialog: its controls, the state it opens in, the enabling of the
// link-dependent buttons, keyboard handling and the printer-type list.
#include "ZqRaveloDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstdint>

#include "actions/printer_link.h"
#include "handler_guard.h"
#include "icon/program_icon.h"
#include "program_info.h"
#include "template/dialog_font.h"
#include "template/dialog_template.h"
#include "template/dialog_units.h"
#include "widgets/multi_line_button.h"
#include "widgets/upper_case_edit.h"

namespace zqravelo {

namespace {

QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

// The caption a control is created with: the Chinese column.
QString InitialCaption(const ControlTemplate& spec) { return FromUtf8(spec.caption.chinese); }

QPushButton* MakeButton(const ControlTemplate& spec, QWidget* parent) {
  QPushButton* button = spec.kind == ControlKind::MultiLineButton
                            ? new MultiLineButton(InitialCaption(spec), parent)
                            : new QPushButton(InitialCaption(spec), parent);
  // No default button: Enter presses only the button that has the focus.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLabel* MakeLabel(const ControlTemplate& spec, QWidget* parent) {
  auto* label = new QLabel(InitialCaption(spec), parent);
  label->setTextFormat(Qt::PlainText);  // line feeds break lines, nothing is markup
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QGroupBox* MakeGroupBox(const ControlTemplate& spec, QWidget* parent) {
  auto* group = new QGroupBox(InitialCaption(spec), parent);
  // The controls inside are its siblings, not its children: clicks must
  // reach them, not the frame drawn around them.
  group->setAttribute(Qt::WA_TransparentForMouseEvents);
  return group;
}

QWidget* MakeControl(const ControlTemplate& spec, QWidget* parent) {
  switch (spec.kind) {
    case ControlKind::GroupBox:
      return MakeGroupBox(spec, parent);
    case ControlKind::Label:
      return MakeLabel(spec, parent);
    case ControlKind::DropDownList:
      return new QComboBox(parent);
    case ControlKind::Button:
    case ControlKind::MultiLineButton:
      return MakeButton(spec, parent);
    case ControlKind::EditBox:
      return new UpperCaseEdit(parent);
  }
  return nullptr;
}

// A drop-down list's template height is its height when open; closed, it is
// as tall as the font needs, and the open list shows what fits below it.
QRect PlaceDropDownList(QComboBox* list, QRect openArea) {
  const int closedHeight = std::min(list->sizeHint().height(), openArea.height());
  const int rowHeight = std::max(1, list->fontMetrics().height());
  list->setMaxVisibleItems(std::max(1, (openArea.height() - closedHeight) / rowHeight));
  return QRect(openArea.topLeft(), QSize(openArea.width(), closedHeight));
}

// The speed list's entries: the speeds as the printer actions list them.
QStringList SpeedTexts() {
  QStringList texts;
  for (const std::int32_t speed : actions::LineSpeeds()) texts << QString::number(speed);
  return texts;
}

bool IsEnterKey(const QKeyEvent* event) {
  const auto key = event->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  return modifiers == Qt::NoModifier;
}

}  // namespace

CZqRaveloDlg::CZqRaveloDlg(QWidget* parent)
    : QDialog(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint),
      m_icon(zqravelo::ProgramIcon()) {  // the free function, not the getter
  setWindowTitle(FromUtf8(kDialogTitle));
  setFont(DialogFont());
  CreateControls();
  OnInitDialog();
  WireHandlers();
}

// Nothing to undo: the link stays as it is (the library closes it when it
// is unloaded), and the controls go with the window.
CZqRaveloDlg::~CZqRaveloDlg() = default;

void CZqRaveloDlg::CreateControls() {
  const DialogBaseUnits base = MeasureBaseUnits(font());
  resize(DialogUnitsToPixels(kDialogWidthUnits, kDialogHeightUnits, base));
  // Created in template order, which gives Qt's tab order as well.
  for (const ControlTemplate& spec : DialogControls()) {
    QWidget* control = MakeControl(spec, this);
    control->setObjectName(QStringLiteral("ctl%1").arg(spec.id));
    QRect area = DialogUnitsToPixels(spec.area, base);
    if (auto* list = qobject_cast<QComboBox*>(control)) area = PlaceDropDownList(list, area);
    control->setGeometry(area);
    controls_.insert(spec.id, control);
  }
  // Frames go beneath everything, whatever their place in the template.
  for (QGroupBox* group : findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) group->lower();
}

void CZqRaveloDlg::OnInitDialog() {
  setWindowIcon(m_icon);
  FillList(ctl::kPortList, actions::PortNames(), actions::kDefaultPortPosition);
  FillList(ctl::kBaudList, SpeedTexts(), actions::kDefaultSpeedPosition);
  SetCaption(ctl::kConnectButton, kConnectText.In(false));
  m_connected = false;
  EnableLinkControls(false);
  FillList(ctl::kDensityList, DensityListEntries(), kDefaultDensity);
  FillList(ctl::kPrinterTypeList, PrinterTypeEntries(), kDefaultPrinterType);
  m_dipMode = true;
  m_english = false;
  OnPrinterTypeChanged();
  FillList(ctl::kCodePageList, CodePageEntries(), kDefaultCodePage);
  // The first control in tab order that takes the focus.
  if (QWidget* first = Control(ctl::kPortList)) first->setFocus(Qt::OtherFocusReason);
}

void CZqRaveloDlg::WireHandlers() {
  for (const ControlTemplate& spec : DialogControls()) {
    if (spec.onClick == nullptr) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(Control(spec.id))) {
      connect(button, &QAbstractButton::clicked, this, spec.onClick);
    }
  }
  // A choice made by the user, not a selection set by the program.
  connect(List(ctl::kPrinterTypeList), &QComboBox::activated, this,
          &CZqRaveloDlg::OnPrinterTypeChanged);
}

QWidget* CZqRaveloDlg::Control(int id) const { return controls_.value(id, nullptr); }

QComboBox* CZqRaveloDlg::List(int id) const { return qobject_cast<QComboBox*>(Control(id)); }

int CZqRaveloDlg::SelectedIndex(int listId) const {
  const QComboBox* list = List(listId);
  return list != nullptr ? list->currentIndex() : -1;
}

void CZqRaveloDlg::SetCaption(int id, const QString& text) {
  QWidget* control = Control(id);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  }
}

QString CZqRaveloDlg::CommandText() const {
  const auto* edit = qobject_cast<const QPlainTextEdit*>(Control(ctl::kCommandEdit));
  return edit != nullptr ? edit->toPlainText() : QString();
}

void CZqRaveloDlg::ShowWarning(const LanguageText& message) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kProgramName),
                  message.In(m_english), QMessageBox::Ok, this);
  box.exec();
}

void CZqRaveloDlg::FillList(int id, std::span<const char* const> entries, int selected) {
  QStringList texts;
  for (const char* entry : entries) texts << FromUtf8(entry);
  FillList(id, texts, selected);
}

void CZqRaveloDlg::FillList(int id, const QStringList& entries, int selected) {
  QComboBox* list = List(id);
  if (list == nullptr) return;
  // Each entry goes to an explicit position, so the list keeps the order of
  // insertion ("COM10" after "COM9").
  for (int position = 0; const QString& entry : entries) list->insertItem(position++, entry);
  list->setCurrentIndex(selected);
}

void CZqRaveloDlg::EnableLinkControls(bool enable) {
  for (const int id : LinkDependentControls()) {
    if (QWidget* control = Control(id)) control->setEnabled(enable);
  }
}

void CZqRaveloDlg::OnPrinterTypeChanged() {
  RunGuarded("OnPrinterTypeChanged", [this] {
    const bool dip = SelectedIndex(ctl::kPrinterTypeList) == 0;
    if (QComboBox* bauds = List(ctl::kSettingsBaudList)) bauds->clear();
    m_dipMode = dip;
    if (dip) {
      FillList(ctl::kSettingsBaudList, DipBaudEntries(), kDipBaudSelection);
    } else {
      // A COMMAND printer is offered every speed of the connect list.
      FillList(ctl::kSettingsBaudList, SpeedTexts(), actions::kDefaultSpeedPosition);
    }
  });
}

void CZqRaveloDlg::keyPressEvent(QKeyEvent* event) {
  if (IsEnterKey(event)) {
    // Enter reaches the dialog only when the focused control does not take
    // it: a focused button is pressed, anywhere else the dialog ends, as a
    // dialog's OK would.
    if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        button != nullptr && button->isEnabled()) {
      button->click();
    } else {
      accept();
    }
    return;
  }
  QDialog::keyPressEvent(event);  // Escape ends the dialog
}

}  // namespace zqravelo
