/*
 * Packs cell spans greedily into rows of a fixed column count and decides whether a cell is
 * missing or alerting.
 */
#include "ui/paper/PaperRows.h"

#include <algorithm>

namespace tolvane::ui {

QList<PaperRow> packPaperRows(const QList<int>& spans, int columns) {
  const int n = std::max(columns, 1);
  QList<PaperRow> rows;
  PaperRow row;
  int used = 0;
  const auto close = [&] {
    if (row.isEmpty()) return;
    if (used < n) row << PaperRowSlot{-1, n - used};
    rows << row;
    row.clear();
    used = 0;
  };
  for (int i = 0; i < spans.size(); ++i) {
    const int span = std::clamp(spans[i], 1, n);
    // With 3 columns, spans 2, 2 and 1 give two rows: the second 2 would reach 4, so the first row
    // closes with a filler of 1, and the next holds 2 and 1.
    if (used + span > n) close();
    row << PaperRowSlot{i, span};
    used += span;
  }
  close();
  return rows;
}

bool paperCellMissing(const QString& value, const QStringList& lines, bool hasCustom) {
  if (hasCustom || !value.trimmed().isEmpty()) return false;
  return std::all_of(lines.cbegin(), lines.cend(), [](const QString& l) { return l.trimmed().isEmpty(); });
}

bool paperCellAlerting(bool missing, bool required, bool editing) { return missing && required && !editing; }

}  // namespace tolvane::ui
