/*
 * Works out the layout, colours and texts of choice controls in functions without state, whose
 * results depend on their arguments alone. For an option grid, optionGridColumns finds how many
 * columns fit and optionGridRows deals the options into them. The select functions cover the
 * editable look, where a missing value brings in the error colour, and the read-only one, where an
 * empty value gets a substitute text.
 */
#include "ui/fields/ChoiceRules.h"

#include "ui/theme/Theme.h"

#include <algorithm>

namespace tolvane::ui {

// Drops columns until the cells, with gaps of 4, are wide enough. Width 300, at most 3 columns,
// minimum 100: three give 97.3, two give 148, so 2. A single column stays even if too narrow.
int optionGridColumns(double width, int maxColumns, double minCellWidth) {
  int columns = std::max(1, maxColumns);
  while (columns > 1 && (width - 4.0 * (columns - 1)) / columns < minCellWidth) --columns;
  return columns;
}

QList<QList<std::optional<QString>>> optionGridRows(const QStringList& options, int columns) {
  // A step of zero would keep the loop below from ending.
  columns = std::max(1, columns);
  QList<QList<std::optional<QString>>> rows;
  for (int i = 0; i < options.size(); i += columns) {
    QList<std::optional<QString>> row;
    for (int c = 0; c < columns; ++c) {
      // Pads the last row to full length: five options in two columns end with the fifth and an
      // empty cell.
      if (i + c < options.size()) row.append(options[i + c]);
      else row.append(std::nullopt);
    }
    rows.append(row);
  }
  return rows;
}

// An unset value selects neither segment.
bool yesNoSegmentSelected(std::optional<bool> value, bool segment) { return value && *value == segment; }

bool selectFieldMissing(bool required, bool hasValue) { return required && !hasValue; }

SelectFieldLook selectDropDownLook(const SelectColors& c, bool missing, bool onDark, bool pillStyle, bool borderless) {
  SelectFieldLook l;
  l.text = onDark ? c.onPrimary : c.onPrimaryContainer;
  l.arrow = withOpacity(l.text, 0.70);
  l.borderless = borderless;
  // In the pill style a missing value shows in the resting border only; label and focused border
  // keep their colours.
  if (pillStyle) {
    l.label = withOpacity(l.text, 0.60);
    l.floatingLabel = l.label;
    l.border = missing ? c.error : withOpacity(c.primary, 0.20);
    l.borderWidth = missing ? 1.5 : 1;
    l.focusedBorder = c.primary;
    l.focusedWidth = 1.5;
    return l;
  }
  l.label = missing ? c.error : withOpacity(l.text, 0.85);
  l.floatingLabel = missing ? c.error : l.text;
  l.border = missing ? c.error : (onDark ? withOpacity(c.onPrimary, 0.40) : c.secondary);
  l.borderWidth = missing ? 2 : 1;
  l.focusedBorder = missing ? c.error : (onDark ? c.onPrimary : c.primary);
  l.focusedWidth = 2;
  return l;
}

QColor selectReadOnlyLabelColor(const SelectColors& c, bool onDark) {
  return withOpacity(onDark ? c.onPrimary : c.secondaryText, 0.70);
}

QString selectReadOnlyText(const std::optional<QString>& valueLabel) {
  if (!valueLabel || valueLabel->isEmpty()) return QStringLiteral("-");
  return *valueLabel;
}

// Without a value the label itself fills the pill, fainter than a real value.
SelectPillText selectReadOnlyPill(const QString& label, const std::optional<QString>& valueLabel, const QColor& text) {
  if (valueLabel && !valueLabel->isEmpty()) return {*valueLabel, text};
  return {label, withOpacity(text, 0.60)};
}

SwitchColors appSwitchColors(const QColor& accent, bool enabled) {
  QColor thumb = accent, track = accent;
  if (!enabled) thumb.setAlpha(110);
  // Replaces the accent's own alpha, which only an enabled thumb keeps.
  track.setAlpha(enabled ? 100 : 40);
  return {thumb, track};
}

}  // namespace tolvane::ui
