#pragma once
// Pieces the catalogue's tables share: the scroll area whose rows stand on
// the page's own surface, and the thin line between two rows.

class QFrame;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tolvane::practice {

// A scroll area without frame or horizontal bar; `rows` receives its
// column, which ends in a stretch (insert rows before it).
QScrollArea* makeCatalogueRowsArea(QWidget* parent, QVBoxLayout*& rows);
QFrame* makeCatalogueRowDivider();

}  // namespace tolvane::practice
