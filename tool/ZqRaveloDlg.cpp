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
#include <array>

#include "handler_guard.h"
#include "icon/program_icon.h"
#include "program_info.h"
#include "template/dialog_template.h"
#include "template/dialog_units.h"
#include "widgets/multi_line_button.h"
#include "widgets/upper_case_edit.h"

using zqravelo::ControlKind;
using zqravelo::ControlTemplate;
namespace ctl = zqravelo::ctl;

namespace {

QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

QPushButton* MakeButton(const ControlTemplate& spec, QWidget* parent) {
  QPushButton* button = spec.kind == ControlKind::MultiLineButton
                            ? new zqravelo::MultiLineButton(FromUtf8(spec.caption), parent)
                            : new QPushButton(FromUtf8(spec.caption), parent);
  // No default button: Enter presses only the button that has the focus.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLabel* MakeLabel(const ControlTemplate& spec, QWidget* parent) {
  auto* label = new QLabel(FromUtf8(spec.caption), parent);
  label->setTextFormat(Qt::PlainText);  // line feeds break lines, nothing is markup
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QGroupBox* MakeGroupBox(const ControlTemplate& spec, QWidget* parent) {
  auto* group = new QGroupBox(FromUtf8(spec.caption), parent);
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
      return new zqravelo::UpperCaseEdit(parent);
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
      m_icon(zqravelo::ProgramIcon()) {
  setWindowTitle(FromUtf8(zqravelo::kDialogTitle));
  setFont(zqravelo::DialogFont());
  CreateControls();
  OnInitDialog();
  WireHandlers();
}

// Nothing to undo: the link stays as it is (the library closes it when it
// is unloaded), and the controls go with the window.
CZqRaveloDlg::~CZqRaveloDlg() = default;

void CZqRaveloDlg::CreateControls() {
  const zqravelo::DialogBaseUnits base = zqravelo::MeasureBaseUnits(font());
  resize(zqravelo::DialogUnitsToPixels(zqravelo::kDialogWidthUnits,
                                       zqravelo::kDialogHeightUnits, base));
  // Created in template order, which gives Qt's tab order as well.
  for (const ControlTemplate& spec : zqravelo::DialogControls()) {
    QWidget* control = MakeControl(spec, this);
    control->setObjectName(QStringLiteral("ctl%1").arg(spec.id));
    QRect area = zqravelo::DialogUnitsToPixels(spec.x, spec.y, spec.width, spec.height, base);
    if (auto* list = qobject_cast<QComboBox*>(control)) area = PlaceDropDownList(list, area);
    control->setGeometry(area);
    controls_.insert(spec.id, control);
  }
  // Frames go beneath everything, whatever their place in the template.
  for (QGroupBox* group : findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) group->lower();
}

void CZqRaveloDlg::OnInitDialog() {
  setWindowIcon(m_icon);
  FillList(ctl::kPortList, zqravelo::PortListEntries(), zqravelo::kDefaultPort);
  FillList(ctl::kBaudList, zqravelo::BaudListEntries(), zqravelo::kDefaultBaud);
  SetCaption(ctl::kConnectButton, zqravelo::kConnectText.In(false));
  m_connected = false;
  EnableLinkControls(false);
  FillList(ctl::kDensityList, zqravelo::DensityListEntries(), zqravelo::kDefaultDensity);
  FillList(ctl::kPrinterTypeList, zqravelo::PrinterTypeEntries(), zqravelo::kDefaultPrinterType);
  m_dipMode = true;
  m_english = false;
  OnPrinterTypeChanged();
  FillList(ctl::kCodePageList, zqravelo::CodePageEntries(), zqravelo::kDefaultCodePage);
  // The first control in tab order that takes the focus.
  if (QWidget* first = Control(ctl::kPortList)) first->setFocus(Qt::OtherFocusReason);
}

std::span<const CZqRaveloDlg::ButtonHandler> CZqRaveloDlg::ButtonHandlers() {
  using D = CZqRaveloDlg;
  static constexpr auto kHandlers = std::to_array<ButtonHandler>({
      {1006, &D::OnConnect},
      {1033, &D::OnCheckStatus},
      {1032, &D::OnSwitchLanguage},
      {1007, &D::OnPrintSample},
      {1040, &D::OnTestCodePage},
      {1010, &D::OnOpenCashDrawer},
      {1011, &D::OnPrintSelfTest},
      {1012, &D::OnOpenDoor},
      {1015, &D::OnCutPaper},
      {1016, &D::OnRestoreFactory},
      {1017, &D::OnRestartPrinter},
      {1018, &D::OnFeedPaper},
      {1019, &D::OnBlackMarkOn},
      {1020, &D::OnBlackMarkOff},
      {1021, &D::OnSetFullCut},
      {1022, &D::OnSetHalfCut},
      {1023, &D::OnSetPaper80},
      {1024, &D::OnSetPaper58},
      {1025, &D::OnSetBaud},
      {1027, &D::OnSetDensity},
      {1035, &D::OnLowSpeedOn},
      {1045, &D::OnLowSpeedOff},
      {1039, &D::OnSetCodePage},
      {1041, &D::OnExitChineseMode},
      {1042, &D::OnEnterChineseMode},
      {1043, &D::OnEnterBig5Mode},
      {1044, &D::OnExitBig5Mode},
      {1046, &D::OnCutAfterReloadOn},
      {1047, &D::OnCutAfterReloadOff},
      {1052, &D::OnSendCommand},
      {1054, &D::OnGetVersion},
      {1014, &D::OnPrintPicture},
      {1009, &D::OnPrintLabel6040},
      {1049, &D::OnPrintLabel4030},
      {1030, &D::OnOpenHalvertTool},
      {1031, &D::OnOpenDornexTool},
  });
  return kHandlers;
}

void CZqRaveloDlg::WireHandlers() {
  for (const ButtonHandler& entry : ButtonHandlers()) {
    if (auto* button = qobject_cast<QAbstractButton*>(Control(entry.id))) {
      connect(button, &QAbstractButton::clicked, this, entry.handler);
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

QString CZqRaveloDlg::Caption(int id) const {
  QWidget* control = Control(id);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
  return {};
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

void CZqRaveloDlg::ShowWarning(const zqravelo::LanguageText& message) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(zqravelo::kProgramName),
                  message.In(m_english), QMessageBox::Ok, this);
  box.exec();
}

void CZqRaveloDlg::FillList(int id, std::span<const char* const> entries, int selected) {
  QComboBox* list = List(id);
  if (list == nullptr) return;
  // Each entry goes to an explicit position, so the list keeps the order of
  // insertion ("COM10" after "COM9").
  for (int position = 0; const char* entry : entries) list->insertItem(position++, FromUtf8(entry));
  list->setCurrentIndex(selected);
}

void CZqRaveloDlg::EnableLinkControls(bool enable) {
  for (const int id : zqravelo::LinkDependentControls()) {
    if (QWidget* control = Control(id)) control->setEnabled(enable);
  }
}

void CZqRaveloDlg::OnPrinterTypeChanged() {
  zqravelo::RunGuarded("OnPrinterTypeChanged", [this] {
    const bool dip = SelectedIndex(ctl::kPrinterTypeList) == 0;
    if (QComboBox* bauds = List(ctl::kSettingsBaudList)) bauds->clear();
    m_dipMode = dip;
    if (dip) {
      FillList(ctl::kSettingsBaudList, zqravelo::DipBaudEntries(), zqravelo::kDipBaudSelection);
    } else {
      FillList(ctl::kSettingsBaudList, zqravelo::CommandBaudEntries(),
               zqravelo::kCommandBaudSelection);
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
