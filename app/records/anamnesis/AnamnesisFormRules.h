#pragma once
// The form renderer's decisions over a template's questions, without
// widgets: the section cards, the row/column tables of compact mode, the
// option grid's columns, what counts as answered, and the field group's
// arrangement by width.

#include "core/Json.h"
#include "model/AnamnesisField.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tolvane::records {

inline constexpr const char* kMissingAnswerText = "Bitte ausfüllen — Pflichtfeld.";

struct RendererSection {
  QString title;
  QList<int> fieldIndexes;  // into the questions, in order
  bool first = false;       // only the first card carries the section icon
};
// Runs of consecutive questions with the same group, one card each.
QList<RendererSection> rendererSections(const QList<AnamnesisField>& fields, const QString& formTitle);

// The label shown: " *" after a required question's label (never for info).
QString rendererLabel(const AnamnesisField& field);

struct FieldTableRow {
  QString title;
  QList<AnamnesisField> fields;  // their labels name the columns
};
struct FieldTable {
  QList<FieldTableRow> rows;
  int questionCount = 0;  // questions the table takes from `start` on
};
// "Row – Column" split at the first " – "; none for any other label.
std::optional<std::pair<QString, QString>> splitTableLabel(const QString& label);
// A table of text or number questions starting at `start`: consecutive
// questions labelled "row – column", rows with the first row's columns, at
// least two rows of at least two columns; none otherwise.
std::optional<FieldTable> fieldTableAt(const QList<AnamnesisField>& fields, int start);

// The most columns an option grid may use (the grid narrows further while a
// column would be thinner than `optionGridMinCellWidth`).
int optionGridMaxColumns(int optionCount, bool compact);
double optionGridMinCellWidth(bool compact);

// The answer after a tap on an option: a choice's chosen option again clears
// it, another replaces it; a multi-choice adds the option at the end or
// removes it (an answer that is no list counts as no selection).
Json optionTapAnswer(const Json& answer, const QString& option, bool multi);

// Answered: texts not blank; yes/no a boolean; choice and date a non-blank
// text; multi-choice a non-empty list; a drawing at least one stroke with points.
bool questionAnswered(const AnamnesisField& field, const std::optional<QString>& text, const Json& answer);
struct AnswerProgress {
  int answered = 0;
  int counted = 0;  // every question but info
};
AnswerProgress answerProgress(const QList<AnamnesisField>& fields, const QMap<QString, QString>& texts,
                              const QMap<QString, Json>& answers);
// "3 von 5 ausgefüllt" or "3 / 5 beantwortet".
QString answerProgressText(const AnswerProgress& progress, bool filledWording);

// The field group shows each row on one line from 520 px on (an unbounded
// width counts as wide), else the row title above its cells.
bool fieldGroupWide(double availableWidth);

}  // namespace tolvane::records
