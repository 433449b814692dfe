#pragma once
// What the catalogue's two tables (treatments, service blocks) share: what
// they show while empty (a large icon in the primary colour over a centred
// text, room below the text for the table's own button), and how a row's
// tap opens its editor and its delete button asks (the hooks a test or the
// page sets, else the navigator and the application's dialog). The rows
// themselves are the kit's list table rows (ui/page/ListTableRows.h).

#include "ui/theme/Icons.h"

#include <functional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace tolvane::shell {
struct RouteObject;
}
namespace tolvane::ui {
struct AppDialogParams;
}

namespace tolvane::practice {

struct CatalogueTableHooks {
  // Opens a route (unset: pushed from the table).
  std::function<void(const shell::RouteObject&)> open;
  // Shows the delete question (unset: the application's dialog).
  std::function<void(QWidget*, ui::AppDialogParams)> ask;
};
void askThroughHooks(const CatalogueTableHooks& hooks, QWidget* table, ui::AppDialogParams params);
void openThroughHooks(const CatalogueTableHooks& hooks, QWidget* table, const shell::RouteObject& route);

struct CatalogueEmptyBox {
  QWidget* box = nullptr;  // hidden until the table shows it
  QVBoxLayout* layout = nullptr;
  QLabel* icon = nullptr;
  QLabel* text = nullptr;
};

// Built inside `table`, whose theme colours the text.
CatalogueEmptyBox makeCatalogueEmptyBox(QWidget* table);
// The icon at 40 in the primary colour of `table`'s theme.
void showCatalogueEmptyIcon(QLabel* icon, ui::IconGlyph glyph, const QWidget* table);

}  // namespace tolvane::practice
