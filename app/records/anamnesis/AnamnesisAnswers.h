#pragma once
// The answers card's rules, without widgets: how an answer reads, which rows
// the read view shows, the editing state filled when editing begins, and
// the answers map a save writes (every key the card does not know is kept).

#include "core/Json.h"
#include "model/AnamnesisField.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tolvane::records {

// The five usual answers of "Überwiegende Tätigkeit", in their order.
const QStringList& anamnesisActivityLevels();
// The drop-down's choices: a stored value that is none of the five comes first.
QStringList anamnesisActivityChoices(const QString& stored);

using tolvane::anamnesisAnswerText;

// The question objects of `custom_fields` (elements that are no objects skipped).
QList<Json> anamnesisCustomFields(const Json& answers);
// The card's key of a question: its id, or "field_" and its position.
QString anamnesisQuestionKey(const Json& question, int position);
AnamnesisFieldType anamnesisQuestionType(const Json& question);
QStringList anamnesisQuestionOptions(const Json& question);

struct AnamnesisReadRow {
  QString key;  // the input editing focuses
  QString label;
  QString value;
  bool multiLine = false;
  bool infoOnly = false;  // an info question: its label as a line of text
  bool dividerBefore = false;
  bool operator==(const AnamnesisReadRow&) const = default;
};
// The read view's rows: the five built-in rows, or one per custom question
// (drawing questions are not shown).
QList<AnamnesisReadRow> anamnesisReadRows(const Json& answers);

// What a question is edited with.
enum class AnamnesisEditKind { text, multiLineText, number, yesNo, date, choice, multiChoice, none };
AnamnesisEditKind anamnesisEditKind(const Json& question);

// The card's state while editing: texts by key for text-like answers,
// values by key for yes/no, date, choice and multi-choice answers.
struct AnamnesisEditState {
  QList<Json> customFields;
  QString activityLevel;
  QMap<QString, QString> texts;
  QMap<QString, Json> values;

  bool customMode() const { return !customFields.isEmpty(); }
  static AnamnesisEditState begin(const Json& answers);
  // The answers a save writes, starting from the stored map.
  Json currentAnswers(const Json& stored) const;
};

}  // namespace tolvane::records
