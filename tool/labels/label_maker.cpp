// Draws the two label pictures that the dialog prints: a 60 x 40 mm and a
// 40 x 30 mm product label at 8 dots per mm, in pure black on white (the
// printer makes a dot black when any colour component is below 200, so
// there is no grey in them), saved as JPEG.
//
// Usage: zq_label_maker <output folder>    (run with QT_QPA_PLATFORM=offscreen)
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int kJpegQuality = 90;
const QString kFontFamily = QStringLiteral("WenQuanYi Micro Hei");

// ---- EAN-13: a real symbol, so the block under the text scans -------------

// Left-hand odd (L) patterns; even (G) patterns are L reversed and inverted,
// right-hand (R) patterns are L inverted.
constexpr std::array<const char*, 10> kEanL = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                               "0110001", "0101111", "0111011", "0110111", "0001011"};
// Which of the six left digits use G, chosen by the first digit.
constexpr std::array<const char*, 10> kEanParity = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

QString Invert(QString bits) {
  for (QChar& c : bits) c = (c == QLatin1Char('1')) ? QLatin1Char('0') : QLatin1Char('1');
  return bits;
}

// The 95 modules of an EAN-13 symbol for twelve digits plus their check digit.
QString Ean13Modules(const QString& twelveDigits, QString* fullNumber) {
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += twelveDigits[i].digitValue() * (i % 2 == 0 ? 1 : 3);
  const QString digits = twelveDigits + QString::number((10 - sum % 10) % 10);
  *fullNumber = digits;

  QString modules = QStringLiteral("101");
  const char* parity = kEanParity[static_cast<std::size_t>(digits[0].digitValue())];
  for (int i = 1; i <= 6; ++i) {
    const QString l = QString::fromLatin1(kEanL[static_cast<std::size_t>(digits[i].digitValue())]);
    if (parity[i - 1] == 'L') {
      modules += l;
    } else {
      QString g = Invert(l);
      std::reverse(g.begin(), g.end());
      modules += g;
    }
  }
  modules += QStringLiteral("01010");
  for (int i = 7; i <= 12; ++i) {
    modules += Invert(QString::fromLatin1(kEanL[static_cast<std::size_t>(digits[i].digitValue())]));
  }
  modules += QStringLiteral("101");
  return modules;
}

QFont LabelFont(int pixelSize, bool bold = false) {
  QFont font(kFontFamily);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  // Whole dots only: smoothed edges would print as a ragged grey fringe.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// A bar code block: bars of `module` dots each, `height` dots high, with the
// number printed under it.
void DrawEan13(QPainter& p, int x, int y, int module, int height, const QString& twelveDigits) {
  QString number;
  const QString modules = Ean13Modules(twelveDigits, &number);
  for (int i = 0; i < modules.size(); ++i) {
    if (modules[i] == QLatin1Char('1')) p.fillRect(x + i * module, y, module, height, Qt::black);
  }
  p.setFont(LabelFont(module * 7));
  p.drawText(QRect(x, y + height, static_cast<int>(modules.size()) * module, module * 9),
             Qt::AlignHCenter | Qt::AlignTop, number);
}

// The logo mark: a black disc with a white "ZQ" cut out of it.
void DrawLogo(QPainter& p, QRect box) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(box);
  p.setPen(Qt::white);
  p.setFont(LabelFont(box.height() * 2 / 5, true));
  p.drawText(box, Qt::AlignCenter, QStringLiteral("ZQ"));
  p.setBrush(Qt::NoBrush);
}

struct LabelText {
  QString title;
  QStringList lines;
  QString twelveDigits;
};

struct LabelLayout {
  int width;
  int height;
  int border;      // thickness of the outer frame in dots
  int titleSize;   // pixel sizes of the fonts
  int lineSize;
  int barModule;   // dots per bar code module
  int barHeight;
};

QImage DrawLabel(const LabelLayout& l, const LabelText& t) {
  QImage image(l.width, l.height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);

  // Frame: a heavy outer border and a thin inner line.
  const int margin = l.border;
  p.fillRect(0, 0, l.width, l.border, Qt::black);
  p.fillRect(0, l.height - l.border, l.width, l.border, Qt::black);
  p.fillRect(0, 0, l.border, l.height, Qt::black);
  p.fillRect(l.width - l.border, 0, l.border, l.height, Qt::black);
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(2 * margin, 2 * margin, l.width - 4 * margin - 1, l.height - 4 * margin - 1);

  // Heading: logo, title, rule under both.
  const int inner = 4 * margin;  // clear of the inner line
  const int logoSize = l.titleSize + l.titleSize / 2;
  DrawLogo(p, QRect(inner, inner, logoSize, logoSize));
  p.setPen(Qt::black);
  p.setFont(LabelFont(l.titleSize, true));
  p.drawText(QRect(inner + logoSize + margin, inner, l.width - 2 * inner - logoSize - margin, logoSize),
             Qt::AlignVCenter | Qt::AlignLeft, t.title);
  const int ruleY = inner + logoSize + margin;
  p.fillRect(inner, ruleY, l.width - 2 * inner, 2, Qt::black);

  // Text lines.
  p.setFont(LabelFont(l.lineSize));
  int y = ruleY + margin;
  for (const QString& line : t.lines) {
    p.drawText(QRect(inner, y, l.width - 2 * inner, l.lineSize + 4), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += l.lineSize + l.lineSize / 3;
  }

  // Bar code, centred at the bottom.
  const int barWidth = 95 * l.barModule;
  const int barTop = l.height - inner - l.barHeight - 9 * l.barModule;
  DrawEan13(p, (l.width - barWidth) / 2, barTop, l.barModule, l.barHeight, t.twelveDigits);
  p.end();
  return image;
}

bool Save(const QImage& image, const QString& path) {
  if (image.save(path, "JPG", kJpegQuality)) return true;
  std::fprintf(stderr, "zq_label_maker: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: zq_label_maker <output folder>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));

  const LabelLayout large = {480, 320, 4, 30, 22, 2, 56};
  const LabelText largeText = {
      QStringLiteral("产品标签 PRODUCT"),
      {QStringLiteral("品名: 热敏纸 Thermal paper"), QStringLiteral("规格: 80mm x 60m  批号: ZQ2612"),
       QStringLiteral("产地: 中国 Made in China")},
      QStringLiteral("690123456789")};

  const LabelLayout small = {320, 240, 3, 24, 18, 2, 34};
  const LabelText smallText = {
      QStringLiteral("商品 ITEM"),
      {QStringLiteral("标签纸 Label 40x30"), QStringLiteral("价格 Price: 12.50")},
      QStringLiteral("690765432101")};

  const bool ok = Save(DrawLabel(large, largeText), out.filePath(QStringLiteral("60-40.jpg"))) &&
                  Save(DrawLabel(small, smallText), out.filePath(QStringLiteral("40-30.jpg")));
  return ok ? 0 : 1;
}
