#include "ui/theme/KitStyle.h"

#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QToolButton>

#include <utility>

namespace tolvane::ui {

namespace {
constexpr int kIndicator = 18;
constexpr IconGlyph kExpandMore{0xE5CF};

// A field whose look a style sheet of its own or of a widget above it
// gives (the paper-like sheets, the kit's own fields) keeps that look; the
// field inside a spin box, a combo box or a calendar is part of its box.
bool dressesItself(const QWidget* field) {
  if (!field->styleSheet().isEmpty()) return true;
  for (const QWidget* up = field->parentWidget(); up; up = up->parentWidget()) {
    if (up == field->parentWidget() && (qobject_cast<const QAbstractSpinBox*>(up) || qobject_cast<const QComboBox*>(up)))
      return true;
    if (qobject_cast<const QCalendarWidget*>(up)) return true;
    const QString sheet = up->styleSheet();
    if (sheet.isEmpty()) continue;
    for (const QMetaObject* m = field->metaObject(); m && m != &QWidget::staticMetaObject; m = m->superClass())
      if (sheet.contains(QLatin1String(m->className()))) return true;
  }
  return false;
}

bool isPlainField(const QWidget* w) {
  const QByteArray kind = w->metaObject()->className();
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || kind == "QPlainTextEdit" || kind == "QTextEdit";
}

QIcon chevronIcon(IconGlyph glyph, const QColor& color) {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  paintIcon(p, QRectF(pixmap.rect()), glyph, 24, color);
  p.end();
  return QIcon(pixmap);
}

void paintKitIndicator(QPainter& p, const QStyleOption& option, bool round) {
  const QColor ink = option.palette.color(QPalette::WindowText);
  const bool enabled = option.state & QStyle::State_Enabled;
  const QColor line = enabled ? ink : withOpacity(ink, 0.38 * ink.alphaF());
  const bool on = option.state & QStyle::State_On;
  const bool partly = option.state & QStyle::State_NoChange;
  const QColor mark = isLightColor(ink) ? currentAppTheme().colors.primary : currentAppTheme().colors.onPrimary;
  const QRectF box = QRectF(QRect(0, 0, kIndicator, kIndicator).translated(option.rect.center() - QPoint(8, 8)))
                         .adjusted(1, 1, -1, -1);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(line, 2));
  p.setBrush(on || partly ? line : QColor(Qt::transparent));
  if (round) {
    p.drawEllipse(box);
    if (on) {
      p.setPen(Qt::NoPen);
      p.setBrush(mark);
      p.drawEllipse(box.center(), 3.5, 3.5);
    }
  } else {
    p.drawRoundedRect(box, 2, 2);
    p.setPen(QPen(mark, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF o = box.topLeft();
    if (on) {
      QPainterPath tick;
      tick.moveTo(o + QPointF(3.5, 8.5));
      tick.lineTo(o + QPointF(6.5, 11.5));
      tick.lineTo(o + QPointF(12.5, 5));
      p.drawPath(tick);
    } else if (partly) {
      p.drawLine(o + QPointF(4, 8), o + QPointF(12, 8));
    }
  }
  p.restore();
}

// The folder of the field arrows' pictures: the user's cache, where a later
// start finds them drawn; a folder of this run's own where there is no
// cache.
QString fieldArrowFolder() {
  static const QString folder = [] {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty()) {
      const QString arrows = QDir(cache).filePath(QStringLiteral("field-arrows"));
      if (QDir().mkpath(arrows)) return arrows;
    }
    static QTemporaryDir own;
    return own.isValid() ? own.path() : QString();
  }();
  return folder;
}

// PNG's chunk checksum (CRC-32, polynomial 0xEDB88320) over type and data.
quint32 pngChunkCrc(const QByteArray& typeAndData) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : typeAndData) {
    crc ^= quint8(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian(QByteArray& out, quint32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char((value >> shift) & 0xFF));
}

void appendPngChunk(QByteArray& out, const char* type, const QByteArray& data) {
  appendBigEndian(out, quint32(data.size()));
  const QByteArray typeAndData = QByteArray(type, 4) + data;
  out += typeAndData;
  appendBigEndian(out, pngChunkCrc(typeAndData));
}

}  // namespace

QByteArray pngFileBytes(const QImage& picture) {
  // Straight (not premultiplied) colours, as Qt's own writer stores them.
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  const int w = argb.width(), h = argb.height();
  QByteArray rows;
  rows.reserve(qsizetype(h) * (qsizetype(w) * 4 + 1));
  for (int y = 0; y < h; ++y) {
    rows.append('\0');  // the row unfiltered
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb px = line[x];
      rows.append(char(qRed(px))).append(char(qGreen(px))).append(char(qBlue(px))).append(char(qAlpha(px)));
    }
  }
  QByteArray header;
  appendBigEndian(header, quint32(w));
  appendBigEndian(header, quint32(h));
  header.append(char(8));  // bits per channel
  header.append(char(6));  // RGBA
  header.append(3, '\0');  // deflate, the standard filters, not interlaced
  QByteArray out("\x89PNG\r\n\x1a\n", 8);
  appendPngChunk(out, "IHDR", header);
  // qCompress puts the length before the zlib stream, which PNG takes as it is.
  appendPngChunk(out, "IDAT", qCompress(rows).mid(4));
  appendPngChunk(out, "IEND", {});
  return out;
}

QString kitFieldArrowRule(const ColorScheme& colors) {
  // A style sheet takes an arrow only as a picture file: the chevrons are
  // drawn once into a folder that outlives the program.
  const QString folder = fieldArrowFolder();
  if (folder.isEmpty()) return {};
  const QColor ink = colors.onPrimaryContainer.value_or(colors.onPrimary);
  const auto picture = [&](const char* name, IconGlyph glyph) -> QString {
    // The glyph and its style in the name: another chevron is another file.
    const QString path = QDir(folder).filePath(QStringLiteral("%1-%2-%3-%4.png")
                                                   .arg(QLatin1String(name), ink.name(QColor::HexRgb).mid(1))
                                                   .arg(uint(glyph.codePoint), 0, 16)
                                                   .arg(int(glyph.style)));
    // Written whole or not at all (below): a file there is a finished picture.
    if (QFileInfo(path).size() > 0) return path;
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintIcon(p, QRectF(0, 0, 16, 16), glyph, 16, ink);
    p.end();
    QSaveFile file(path);
    const QByteArray png = pngFileBytes(image);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) return {};
    return path;
  };
  const QString down = picture("field-arrow-down", kExpandMore);
  const QString up = picture("field-arrow-up", icons::expandLess);
  if (down.isEmpty() || up.isEmpty()) return {};
  const QString marked = QStringLiteral("[%1=\"true\"]").arg(QLatin1String(kKitFieldProperty));
  return QStringLiteral(
             "QComboBox%1::down-arrow, QAbstractSpinBox%1::down-arrow { image: url(%2); width: 16px; height: 16px; }\n"
             "QAbstractSpinBox%1::up-arrow { image: url(%3); width: 16px; height: 16px; }\n"
             "QAbstractSpinBox%1::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 24px; "
             "border: none; }\n"
             "QAbstractSpinBox%1::down-button { subcontrol-origin: border; subcontrol-position: bottom right; "
             "width: 24px; border: none; }\n")
      .arg(marked, down, up);
}

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  if (option && painter && (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton)) {
    paintKitIndicator(*painter, *option, element == PE_IndicatorRadioButton);
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: return kIndicator;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing: return 8;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

void KitStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // Asked again whenever a style sheet changes above or on the field, and
  // before the style sheet's rules are looked up.
  if (isPlainField(widget)) {
    const bool plain = !dressesItself(widget);
    if (widget->property(kKitFieldProperty).toBool() != plain) widget->setProperty(kKitFieldProperty, plain);
  }
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // Qt's own delegates draw a menu's or a plain list's rows and ignore the
    // style sheet; a delegate of the screen's own is left alone.
    const QByteArray kind(combo->itemDelegate() ? combo->itemDelegate()->metaObject()->className() : "");
    if (kind == "QComboMenuDelegate" || kind == "QComboBoxDelegate")
      combo->setItemDelegate(new QStyledItemDelegate(combo));
    return;
  }
  if (auto* calendar = qobject_cast<QCalendarWidget*>(widget)) {
    // The month arrows as the kit's chevrons in the light colour.
    const QColor light = currentAppTheme().colors.onPrimary;
    for (auto [name, glyph] : {std::pair{"qt_calendar_prevmonth", icons::chevronLeft},
                               std::pair{"qt_calendar_nextmonth", icons::chevronRight}}) {
      if (auto* arrow = calendar->findChild<QToolButton*>(QLatin1String(name))) arrow->setIcon(chevronIcon(glyph, light));
    }
    // Qt marks the weekend in red; a calendar that chose its own colours
    // keeps them.
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) {
      QTextCharFormat format = calendar->weekdayTextFormat(day);
      if (format.foreground().color() != QColor(Qt::red)) continue;
      format.setForeground(currentAppTheme().colors.onPrimary);
      calendar->setWeekdayTextFormat(day, format);
    }
  }
}

}  // namespace tolvane::ui
