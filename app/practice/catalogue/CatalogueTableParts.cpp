#include "practice/catalogue/CatalogueTableParts.h"

#include "ui/theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvane::practice {

CatalogueEmptyBox makeCatalogueEmptyBox(QWidget* table) {
  CatalogueEmptyBox out;
  out.box = new QWidget(table);
  out.layout = new QVBoxLayout(out.box);
  out.layout->setContentsMargins(16, 32, 16, 16);
  out.layout->setSpacing(12);
  out.icon = new QLabel(out.box);
  out.text = new QLabel(out.box);
  out.text->setAlignment(Qt::AlignCenter);
  out.text->setWordWrap(true);
  QPalette palette = out.text->palette();
  palette.setColor(QPalette::WindowText, ui::onPrimaryColor(table));
  out.text->setPalette(palette);
  out.layout->addWidget(out.icon, 0, Qt::AlignHCenter);
  out.layout->addWidget(out.text);
  out.layout->addStretch(1);
  out.box->hide();
  return out;
}

void showCatalogueEmptyIcon(QLabel* icon, ui::IconGlyph glyph, const QWidget* table) {
  icon->setText(ui::iconText(glyph));
  icon->setFont(ui::iconFont(ui::IconStyle::outlined, 40));
  QPalette palette = icon->palette();
  palette.setColor(QPalette::WindowText, ui::primaryColor(table));
  icon->setPalette(palette);
}

}  // namespace tolvane::practice
