/*
 * Gives a caller's widget its background colour and a column layout, and makes a matching title
 * label. coverOnPrimary and whiteSheetColumn install the widget's layout, so call one of them,
 * once, on a widget that has none yet.
 */
#include "officedocuments/CoverPage.h"

#include "ui/theme/Theme.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace tolvane::officedocs {

QVBoxLayout* coverOnPrimary(QWidget* page) {
  // A plain child widget doesn't paint its palette's window colour by itself; without this flag
  // the page beneath would show through.
  page->setAutoFillBackground(true);
  QPalette background = page->palette();
  background.setColor(QPalette::Window, ui::themeOf(page).colors.primary);
  page->setPalette(background);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(24, 16, 24, 16);
  return outer;
}

QLabel* coverTitle(const QString& text, QWidget* page) {
  auto* title = new QLabel(text, page);
  title->setStyleSheet(QStringLiteral("color: white;"));
  QFont f = title->font();
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  return title;
}

QVBoxLayout* whiteSheetColumn(QWidget* sheet, int spacing) {
  sheet->setAutoFillBackground(true);
  QPalette pal = sheet->palette();
  pal.setColor(QPalette::Window, Qt::white);
  sheet->setPalette(pal);
  auto* col = new QVBoxLayout(sheet);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(spacing);
  return col;
}

}  // namespace tolvane::officedocs
