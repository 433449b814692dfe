/*
 * Builds the placeholder of an empty catalogue table and sends open and ask requests either to a
 * hook or to the application. makeCatalogueEmptyBox leaves both labels blank: the caller sets the
 * text, picks the glyph through showCatalogueEmptyIcon and then shows the box. Every widget in the
 * returned struct belongs to `table` through Qt's parent chain, so the struct itself frees
 * nothing.
 */
#include "practice/catalogue/CatalogueTableParts.h"

#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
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
  // The stretch stays last: a widget inserted at index 2 lands directly below the icon (0) and the
  // text (1).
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

void askThroughHooks(const CatalogueTableHooks& hooks, QWidget* table, ui::AppDialogParams params) {
  if (hooks.ask) {
    // A set hook replaces the dialog; `params` is moved away here, so this branch must return.
    hooks.ask(table, std::move(params));
    return;
  }
  ui::launch(ui::showAppDialog(table, std::move(params)), table);
}

void openThroughHooks(const CatalogueTableHooks& hooks, QWidget* table, const shell::RouteObject& route) {
  if (hooks.open) {
    hooks.open(route);
    return;
  }
  ui::launch(shell::pushRouteFrom(table, route), table);
}

}  // namespace tolvane::practice
