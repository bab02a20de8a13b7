#include "icon/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace zqravelo {

namespace {

constexpr std::array kSizes = {16, 24, 32, 48, 256};

// The picture is drawn on a 256 × 256 design grid and scaled to the size.
constexpr qreal kGrid = 256.0;

// The receipt standing out of the printer's slot, with a torn top edge and
// a few printed lines.
void PaintReceipt(QPainter& painter, int size) {
  QPainterPath slip;
  slip.moveTo(72, 132);
  slip.lineTo(72, 40);
  const int teeth = 6;
  const qreal toothWidth = (184.0 - 72.0) / teeth;
  for (int i = 0; i < teeth; ++i) {
    slip.lineTo(72 + toothWidth * (i + 0.5), 24);
    slip.lineTo(72 + toothWidth * (i + 1), 40);
  }
  slip.lineTo(184, 132);
  slip.closeSubpath();
  painter.setPen(QPen(QColor(0x70, 0x78, 0x80), 6));
  painter.setBrush(QColor(0xFF, 0xFF, 0xFF));
  painter.drawPath(slip);

  // Printed lines: fewer and bolder where the icon is tiny.
  const int lines = size < 32 ? 2 : 4;
  const qreal spacing = size < 32 ? 30.0 : 16.0;
  painter.setPen(QPen(QColor(0x33, 0x3A, 0x44), size < 32 ? 14 : 8, Qt::SolidLine, Qt::FlatCap));
  for (int i = 0; i < lines; ++i) {
    const qreal y = 62 + spacing * i;
    const qreal right = (i % 2 == 0) ? 164 : 140;
    painter.drawLine(QPointF(92, y), QPointF(right, y));
  }
}

void PaintBody(QPainter& painter) {
  QLinearGradient shade(0, 104, 0, 232);
  shade.setColorAt(0.0, QColor(0x4A, 0x6A, 0x8C));
  shade.setColorAt(1.0, QColor(0x22, 0x34, 0x48));
  painter.setPen(QPen(QColor(0x18, 0x24, 0x30), 6));
  painter.setBrush(shade);
  painter.drawRoundedRect(QRectF(20, 104, 216, 128), 28, 28);

  // The paper slot across the top of the body.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x10, 0x18, 0x20));
  painter.drawRoundedRect(QRectF(56, 118, 144, 14), 7, 7);

  // Front panel with the power light.
  painter.setBrush(QColor(0x7F, 0x9C, 0xB8));
  painter.drawRoundedRect(QRectF(44, 170, 120, 34), 10, 10);
  painter.setBrush(QColor(0x3C, 0xE0, 0x5A));
  painter.drawEllipse(QPointF(196, 187), 15, 15);
}

}  // namespace

std::span<const int> ProgramIconSizes() { return kSizes; }

QImage PaintProgramIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / kGrid, size / kGrid);
  PaintReceipt(painter, size);
  PaintBody(painter);
  painter.end();
  return image;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : kSizes) icon.addPixmap(QPixmap::fromImage(PaintProgramIcon(size)));
  return icon;
}

}  // namespace zqravelo
