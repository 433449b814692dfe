#pragma once
// The row packing of the paper form's cell grids and the two tests every
// paper cell answers. Pure functions, shared by both grids and the
// prescription sheet's tables.

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvane::ui {

// One place in a packed row: the index of the cell it holds, or -1 for the
// empty filler that completes a short row.
struct PaperRowSlot {
  int cell = -1;
  int span = 1;
  bool operator==(const PaperRowSlot&) const = default;
};
using PaperRow = QList<PaperRowSlot>;

// Spans clamped to 1..columns; a cell that would make its row wider than
// `columns` starts the next row (unless its row is still empty); a short row
// ends with a filler of the remaining span. Fewer than one column counts as
// one.
QList<PaperRow> packPaperRows(const QList<int>& spans, int columns);

// A cell without a custom control whose value is blank and whose lines are
// all blank.
bool paperCellMissing(const QString& value, const QStringList& lines, bool hasCustom);
// Missing, required and not being edited: drawn in the alert colours.
bool paperCellAlerting(bool missing, bool required, bool editing);

}  // namespace tolvane::ui
