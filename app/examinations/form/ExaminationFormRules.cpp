/*
 * Holds the examination form's decisions as pure functions: values come in, new values go out, and
 * nothing is kept between calls. Fields are cut into sections; within one, the choice functions
 * work out a field's value after a tap or typed entry, and collectFieldTable looks for rows to
 * show as a table. The summary takes its own path: summarySections keeps the answered fields,
 * summaryFieldWeight rates their length and balanceIntoColumns spreads those weights.
 */
#include "examinations/form/ExaminationFormRules.h"

#include "examinations/form/ExaminationValues.h"

#include <algorithm>

namespace tolvane::examinations {

namespace {

const QString kTableSeparator = QStringLiteral(" – ");

bool isTextKind(AnamnesisFieldType type) {
  return type == AnamnesisFieldType::text || type == AnamnesisFieldType::textarea || type == AnamnesisFieldType::number;
}

QString untitled(const QString& formName) {
  const QString name = formName.trimmed();
  return name.isEmpty() ? QStringLiteral("Untersuchung") : name;
}

}  // namespace

// Only neighbours are merged, so a group that returns after another one opens a second section.
// The groups "", "Knie", "Knie", "" give the form name, "Knie" with two fields, and "Weitere
// Befunde".
QList<ExaminationFormSection> groupExaminationSections(const QList<AnamnesisField>& fields, const QString& formName) {
  QList<ExaminationFormSection> out;
  QString previous;
  for (const AnamnesisField& field : fields) {
    const QString group = field.group.value_or(QString()).trimmed();
    if (out.isEmpty() || group != previous) {
      ExaminationFormSection section;
      section.title = !group.isEmpty() ? group : out.isEmpty() ? untitled(formName) : QStringLiteral("Weitere Befunde");
      out << section;
      previous = group;
    }
    out.last().fields << field;
  }
  return out;
}

bool isFieldAnswered(const AnamnesisField& field, const Json& value, const std::optional<QString>& controllerText) {
  if (field.type == AnamnesisFieldType::info) return false;
  if (isTextKind(field.type)) return !controllerText.value_or(QString()).trimmed().isEmpty();
  // "No" is stored as false and is an answer, so the test is for the type and not for the value.
  if (field.type == AnamnesisFieldType::yesno) return value.is_boolean();
  return hasAnswer(value);
}

// "o. B." and "O.B" both reduce to "ob"; any further character, even a comma, makes the text an
// ordinary finding.
bool isNormalFinding(const QString& text) {
  QString letters;
  for (const QChar c : text.toLower()) {
    if (!c.isSpace() && c != QLatin1Char('.')) letters += c;
  }
  return letters == QStringLiteral("ob");
}

std::optional<QString> findNormalOption(const QStringList& options) {
  for (const QString& option : options) {
    if (isNormalFinding(option)) return option;
  }
  return std::nullopt;
}

std::optional<QString> findNormalOption(const AnamnesisField& field) {
  if (field.type != AnamnesisFieldType::select && field.type != AnamnesisFieldType::multiselect) return std::nullopt;
  return findNormalOption(field.options);
}

namespace {

Json listJson(const QStringList& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(toStd(s));
  return out;
}

QStringList withoutNormalFindings(QStringList list) {
  list.removeIf([](const QString& entry) { return isNormalFinding(entry); });
  return list;
}

}  // namespace

QStringList selectCustomValues(const QStringList& options, const Json& value) {
  if (!value.is_string()) return {};
  const QString text = fromStd(value.get<std::string>());
  if (text.isEmpty() || options.contains(text)) return {};
  return {text};
}

Json selectAfterTap(const Json& value, const QString& option) {
  if (value.is_string() && fromStd(value.get<std::string>()) == option) return nullptr;
  return toJsonValue(option);
}

Json selectAfterCustom(const std::optional<QString>& newText) {
  if (!newText || newText->isEmpty()) return nullptr;
  return toJsonValue(*newText);
}

// Anything but a list reads as no entries, so the functions below can start from null. Entries
// that are not text are turned into text and are written back that way.
QStringList multiselectEntries(const Json& value) {
  QStringList out;
  if (!value.is_array()) return out;
  for (const Json& entry : value) out << (entry.is_string() ? fromStd(entry.get<std::string>()) : jsonValueText(entry));
  return out;
}

QStringList multiselectCustomValues(const QStringList& options, const Json& value) {
  QStringList out;
  for (const QString& entry : multiselectEntries(value)) {
    if (!options.contains(entry)) out << entry;
  }
  return out;
}

// A second tap removes the option; removing the last one leaves an empty list, not null. Tapping
// "o. B." on ["Schmerz", "Taub"] gives ["o. B."], and tapping "Taub" then gives ["Taub"].
Json multiselectAfterTap(const Json& value, const QString& option) {
  QStringList list = multiselectEntries(value);
  if (list.contains(option)) {
    list.removeAll(option);
    return listJson(list);
  }
  if (isNormalFinding(option)) return listJson({option});
  list = withoutNormalFindings(list);
  list << option;
  return listJson(list);
}

Json multiselectAfterCustom(const Json& value, const std::optional<QString>& oldValue,
                            const std::optional<QString>& newText) {
  QStringList list = multiselectEntries(value);
  // The old text goes first, so an edit replaces it, empty new text deletes it, and unchanged text
  // is not mistaken for a duplicate. Editing "A" to "C" in ["A", "B"] gives ["B", "C"].
  if (oldValue) list.removeAll(*oldValue);
  const QString text = newText.value_or(QString()).trimmed();
  if (text.isEmpty() || list.contains(text)) return listJson(list);
  if (isNormalFinding(text)) return listJson({text});
  list = withoutNormalFindings(list);
  list << text;
  return listJson(list);
}

QMap<QString, Json> fillEmptyWithNormal(const QList<AnamnesisField>& sectionFields, const QMap<QString, Json>& values) {
  QMap<QString, Json> out;
  for (const AnamnesisField& field : sectionFields) {
    if (field.type != AnamnesisFieldType::select && field.type != AnamnesisFieldType::multiselect) continue;
    const std::optional<QString> normal = findNormalOption(field.options);
    if (!normal) continue;
    if (hasAnswer(values.value(field.id, Json()))) continue;
    // The result holds only the additions, for the caller to merge. A multiselect needs a list
    // even for one entry, because multiselectEntries ignores a bare text.
    out.insert(field.id, field.type == AnamnesisFieldType::select ? toJsonValue(*normal)
                                                                  : Json::array({toStd(*normal)}));
  }
  return out;
}

std::optional<TableLabel> splitTableLabel(const AnamnesisField& field) {
  if (field.type != AnamnesisFieldType::text && field.type != AnamnesisFieldType::number) return std::nullopt;
  // The first separator splits, so "Knie – links – aktiv" is row "Knie", column "links – aktiv". A
  // label that starts with the separator, at index 0, has no row and is no cell.
  const qsizetype at = field.label.indexOf(kTableSeparator);
  if (at <= 0) return std::nullopt;
  TableLabel label{field.label.left(at).trimmed(), field.label.mid(at + kTableSeparator.size()).trimmed()};
  if (label.row.isEmpty() || label.column.isEmpty()) return std::nullopt;
  return label;
}

std::optional<QList<FieldRowGroup>> collectFieldTable(const QList<AnamnesisField>& sectionFields, qsizetype start) {
  QList<FieldRowGroup> groups;
  QStringList firstColumns;
  qsizetype i = start;
  while (i >= 0 && i < sectionFields.size()) {
    const std::optional<TableLabel> first = splitTableLabel(sectionFields[i]);
    if (!first) break;
    FieldRowGroup run{first->row, {}};
    QStringList columns;
    // Takes the adjacent cells of one row. The first field always matches its own row title, so i
    // moves on and the outer loop ends.
    while (i < sectionFields.size()) {
      const std::optional<TableLabel> cell = splitTableLabel(sectionFields[i]);
      if (!cell || cell->row != run.rowTitle) break;
      run.fields << sectionFields[i];
      columns << cell->column;
      ++i;
    }
    const bool sameColumns = groups.isEmpty() || columns == firstColumns;
    const bool newRow = std::none_of(groups.cbegin(), groups.cend(),
                                     [&](const FieldRowGroup& g) { return g.rowTitle == run.rowTitle; });
    // A row that does not fit ends the table but keeps the rows found before it.
    if (!sameColumns || !newRow) break;
    if (groups.isEmpty()) firstColumns = columns;
    groups << run;
  }
  if (groups.size() < 2 || groups.first().fields.size() < 2) return std::nullopt;
  return groups;
}

ExaminationFormLayout examinationFormLayout(double width, double heightAfterMargins) {
  if (width >= 1000) return ExaminationFormLayout::sideBySide;
  if (heightAfterMargins >= 600) return ExaminationFormLayout::fixedHeader;
  return ExaminationFormLayout::combined;
}

QList<ExaminationFormSection> summarySections(const QList<AnamnesisField>& fields, const QString& formName,
                                              const QMap<QString, QString>& texts, const QMap<QString, Json>& values) {
  QList<ExaminationFormSection> out;
  std::optional<QString> previous;
  for (const AnamnesisField& field : fields) {
    if (field.type == AnamnesisFieldType::info) continue;
    const Json value = isTextKind(field.type) ? (texts.contains(field.id) ? toJsonValue(texts.value(field.id)) : Json())
                                              : values.value(field.id, Json());
    if (!hasAnswer(value)) continue;
    // Unanswered fields were skipped before this comparison, so two stretches of one group with
    // only unanswered fields between them share a section. Fields without a group take the form
    // name here, even after a titled section.
    if (out.isEmpty() || field.group != previous) {
      out << ExaminationFormSection{field.group ? *field.group : untitled(formName), {}};
      previous = field.group;
    }
    out.last().fields << field;
  }
  return out;
}

int summaryFieldWeight(const AnamnesisField& field, const QString& displayText) {
  if (field.type == AnamnesisFieldType::drawing) return 8;
  return int(displayText.size() / 60) + int(displayText.count(QLatin1Char('\n'))) + 1;
}

// Gives exactly c groups, none of them empty, with c being columns limited to 1 up to the number
// of weights.
QList<QList<int>> balanceIntoColumns(const QList<int>& weights, int columns) {
  QList<QList<int>> groups;
  const int n = int(weights.size());
  if (n == 0) return groups;
  const int c = std::clamp(columns, 1, n);
  double total = 0;
  for (int w : weights) total += w;
  groups << QList<int>{};
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const int g = int(groups.size());
    const bool room = c - g > 0 && !groups.last().isEmpty();
    // A new column starts when the item's middle lies beyond the share of the columns so far, or
    // when the items left are just enough to give each open column one. Weights 1, 1, 1, 1 in two
    // columns: at the third item 2 + 0.5 exceeds 4 * 1 / 2, so the groups are {0, 1} and {2, 3}.
    // Weights 1, 1, 8 in three columns split by the second condition alone.
    if (room && (sum + weights[i] / 2.0 > total * g / c || c - g >= n - i)) groups << QList<int>{};
    groups.last() << i;
    sum += weights[i];
  }
  return groups;
}

// Each column needs 440 plus a gap of 16 between columns: two fit from 896, three from 1352.
int summaryColumnCount(double width) { return std::clamp(int((width + 16) / 456), 1, 3); }

// At 360 the label gets 144; from 550 on it stays at 220.
std::optional<double> summaryLabelWidth(double fieldWidth) {
  if (fieldWidth < 360) return std::nullopt;
  return std::clamp(fieldWidth * 0.4, 120.0, 220.0);
}

}  // namespace tolvane::examinations
