#pragma once
// What the catalogue's two tables (treatments, service blocks) show while
// they are empty: a large icon in the primary colour over a centred text,
// room below the text for the table's own button. The rows themselves are
// the kit's list table rows (ui/page/ListTableRows.h).

#include "ui/theme/Icons.h"

class QLabel;
class QVBoxLayout;
class QWidget;

namespace tolvane::practice {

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
