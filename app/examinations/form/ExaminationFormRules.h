#pragma once
// The rules of the examination form view and its summary that need no
// widget: sections by adjacent groups, answered fields and their counts,
// the normal-finding fill, field tables from "Row – Column" labels, the
// responsive layouts, and the balancing of the summary into columns.

#include "core/Json.h"
#include "model/AnamnesisField.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::examinations {

struct ExaminationFormSection {
  QString title;
  QList<AnamnesisField> fields;
  bool operator==(const ExaminationFormSection&) const = default;
};

// Adjacent fields with the same trimmed group form one section (info
// fields included); untitled sections take the form name when first, else
// "Weitere Befunde".
QList<ExaminationFormSection> groupExaminationSections(const QList<AnamnesisField>& fields, const QString& formName);

// Text kinds by their controller's text, yes/no by a boolean, the rest by
// content; info fields never.
bool isFieldAnswered(const AnamnesisField& field, const Json& value, const std::optional<QString>& controllerText);

// The option that reads "o. B." by its letters alone (case, blanks and
// dots ignored).
std::optional<QString> findNormalOption(const QStringList& options);
// The same for a field: only select and multiselect fields have one.
std::optional<QString> findNormalOption(const AnamnesisField& field);
bool isNormalFinding(const QString& text);

// Choice fields as the chips show and change them. A select value not
// among the options is its custom value; a multiselect keeps the normal
// finding apart from every other entry. Each answers the new value (null
// clears it).
QStringList selectCustomValues(const QStringList& options, const Json& value);
Json selectAfterTap(const Json& value, const QString& option);
Json selectAfterCustom(const std::optional<QString>& newText);
QStringList multiselectEntries(const Json& value);
QStringList multiselectCustomValues(const QStringList& options, const Json& value);
Json multiselectAfterTap(const Json& value, const QString& option);
Json multiselectAfterCustom(const Json& value, const std::optional<QString>& oldValue,
                            const std::optional<QString>& newText);
// The normal finding for every select and multiselect field of a section
// that has such an option and no value yet; nothing is overwritten.
QMap<QString, Json> fillEmptyWithNormal(const QList<AnamnesisField>& sectionFields, const QMap<QString, Json>& values);

// One row of a field table.
struct FieldRowGroup {
  QString rowTitle;
  QList<AnamnesisField> fields;
  bool operator==(const FieldRowGroup&) const = default;
};
struct TableLabel {
  QString row;
  QString column;
  bool operator==(const TableLabel&) const = default;
};
// A text or number field labelled "Row – Column" is a table cell.
std::optional<TableLabel> splitTableLabel(const AnamnesisField& field);
// The rows of the table starting at `start`: at least two rows with the
// same columns in the same order, the first with at least two cells, no
// row twice; none when no table starts there.
std::optional<QList<FieldRowGroup>> collectFieldTable(const QList<AnamnesisField>& sectionFields, qsizetype start);

// Where the form's header and navigation go for the space available.
enum class ExaminationFormLayout {
  sideBySide,  // controls column on the left, form on the right
  fixedHeader,  // header fixed above the scrolling form, no navigation
  combined,  // header and form scroll together, no navigation
};
ExaminationFormLayout examinationFormLayout(double width, double heightAfterMargins);

// The summary: sections of the answered fields, weights, columns.
QList<ExaminationFormSection> summarySections(const QList<AnamnesisField>& fields, const QString& formName,
                                              const QMap<QString, QString>& texts, const QMap<QString, Json>& values);
int summaryFieldWeight(const AnamnesisField& field, const QString& displayText);
// Consecutive index groups whose weights are spread evenly over the columns.
QList<QList<int>> balanceIntoColumns(const QList<int>& weights, int columns);
int summaryColumnCount(double width);
// The label box beside the text, or none when the label stands above it.
std::optional<double> summaryLabelWidth(double fieldWidth);

}  // namespace tolvane::examinations
