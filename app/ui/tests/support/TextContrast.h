#pragma once
// Texts the user cannot read: every visible label or themed text of a
// widget tree whose drawn pixels do not stand out from the ground they are
// drawn on (white on a white card, teal on the teal page). The tree is
// rendered as the screen shows it, and each text's own rectangle in that
// picture is read: the commonest colour there is its ground, and the text
// must reach a luminance contrast of at least `least` against it somewhere
// (its strokes). Header only, for the tests of every area.

#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QHash>
#include <QPalette>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace tolvane::testing {

struct UnreadableText {
  QString className;
  QString objectName;
  QString text;
  QRect place;  // in the root's coordinates
  double contrast = 1;
};

// While it lives, the application has the program's palette (white writing
// on the teal page), which widgets under a style sheet of their own fall back
// to; the root fills its ground with it, as the program's window does. The
// tests' application palette is given back at the end.
class ProgramPalette {
 public:
  explicit ProgramPalette(QWidget& root) : before_(QApplication::palette()) {
    QApplication::setPalette(ui::currentAppTheme().palette());
    root.setPalette(ui::currentAppTheme().palette());
    root.setAutoFillBackground(true);
  }
  ~ProgramPalette() { QApplication::setPalette(before_); }
  ProgramPalette(const ProgramPalette&) = delete;
  ProgramPalette& operator=(const ProgramPalette&) = delete;

 private:
  QPalette before_;
};

inline double luminanceContrast(const QColor& a, const QColor& b) {
  const double la = ui::relativeLuminance(a);
  const double lb = ui::relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline QList<UnreadableText> unreadableTexts(QWidget& root, double least = 1.6) {
  if (root.layout()) root.layout()->activate();
  const QImage picture = root.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QList<UnreadableText> out;
  for (QWidget* w : root.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&root) || w->width() <= 0 || w->height() <= 0) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->pixmap().isNull() && label->textFormat() != Qt::RichText) text = label->text();
    } else if (auto* themed = qobject_cast<ui::ThemedText*>(w)) {
      text = themed->text();
    }
    if (text.trimmed().isEmpty()) continue;
    // The part of the text inside every parent up to the root.
    QRect place(w->mapTo(&root, QPoint(0, 0)), w->size());
    for (QWidget* up = w->parentWidget(); up && up != &root; up = up->parentWidget())
      place &= QRect(up->mapTo(&root, QPoint(0, 0)), up->size());
    place &= picture.rect();
    if (place.isEmpty()) continue;
    QHash<QRgb, int> counts;
    for (int y = place.top(); y <= place.bottom(); ++y)
      for (int x = place.left(); x <= place.right(); ++x) ++counts[picture.pixel(x, y) | 0xFF000000u];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      if (it.value() > most) {
        most = it.value();
        ground = it.key();
      }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      best = std::max(best, luminanceContrast(QColor::fromRgb(it.key()), QColor::fromRgb(ground)));
    if (best < least)
      out << UnreadableText{QString::fromLatin1(w->metaObject()->className()), w->objectName(), text, place, best};
  }
  return out;
}

// One line per unreadable text, for a test's failure message.
inline QString describe(const QList<UnreadableText>& texts) {
  QStringList lines;
  for (const UnreadableText& t : texts)
    lines << QStringLiteral("%1 \"%2\" (%3) at %4,%5: contrast %6")
                 .arg(t.className, t.text.left(60), t.objectName)
                 .arg(t.place.x())
                 .arg(t.place.y())
                 .arg(t.contrast, 0, 'f', 2);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace tolvane::testing
