#pragma once
// Decisions of the choice components, free of widgets: the option grid's
// columns and rows, the yes/no segments, the select field's looks, the
// switch's colours and the choice menu's reopen window.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::ui {

// Start at maxColumns (at least 1); while more than one column remains and
// (width − 4 × (columns − 1)) / columns is below minCellWidth, one fewer.
int optionGridColumns(double width, int maxColumns, double minCellWidth);
// The options in rows of `columns`; a short last row padded with empty cells.
QList<QList<std::optional<QString>>> optionGridRows(const QStringList& options, int columns);

// A segment is selected when its value equals the toggle's; none selects
// neither.
bool yesNoSegmentSelected(std::optional<bool> value, bool segment);

// The colours a select field draws with, from the theme's roles.
struct SelectColors {
  QColor primary, onPrimary, secondary, onPrimaryContainer, error, secondaryText;
};
struct SelectFieldLook {
  QColor text;           // value text
  QColor label;          // resting label (drop-down), or the hint (pill)
  QColor floatingLabel;  // drop-down only
  QColor border;         // resting border / underline
  double borderWidth = 1;
  QColor focusedBorder;
  double focusedWidth = 2;
  bool borderless = false;
  QColor arrow;  // text at 70 %
  bool operator==(const SelectFieldLook&) const = default;
};
// The field counts as missing when required and without value.
bool selectFieldMissing(bool required, bool hasValue);
SelectFieldLook selectDropDownLook(const SelectColors& c, bool missing, bool onDarkSurface, bool pillStyle,
                                   bool borderless);
// Read-only display: the label in the text colour at 70 % (on a light
// surface the secondary text colour at 70 %), the value, or "-" when there
// is none or its label is empty.
QColor selectReadOnlyLabelColor(const SelectColors& c, bool onDarkSurface);
QString selectReadOnlyText(const std::optional<QString>& valueLabel);
// Read-only pill: the value's label, or the field's label in the text
// colour at 60 %.
struct SelectPillText {
  QString text;
  QColor color;
  bool operator==(const SelectPillText&) const = default;
};
SelectPillText selectReadOnlyPill(const QString& label, const std::optional<QString>& valueLabel, const QColor& text);

// The switch: accent primary on a light surface, on-primary on a dark one;
// thumb alpha 110 when disabled, track alpha 100 (40 when disabled).
struct SwitchColors {
  QColor thumb, track;
  bool operator==(const SwitchColors&) const = default;
};
SwitchColors appSwitchColors(const QColor& accent, bool enabled);

}  // namespace tolvane::ui
