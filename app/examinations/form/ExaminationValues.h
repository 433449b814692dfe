#pragma once
// The values of a filled examination form: the stored answers (one JSON
// object per field, kept with the field's label, options and group so a
// stored examination reads the same after its template changed), the
// in-memory values split by field kind, the reading of raw values the AI
// fill returns, and the display texts every examination screen shares.

#include "core/Json.h"
#include "model/AnamnesisField.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::examinations {

// What an examination is taken for; the ids go into a new row.
struct ExaminationTarget {
  Patient patient;
  std::optional<qint64> appointmentId;
  std::optional<qint64> prescriptionId;
  std::optional<qint64> therapistId;
};

// The values of one filled form. Texts hold text, textarea and number
// fields; values the other kinds (yes/no a boolean, select a text,
// multiselect a list of texts, date "yyyy-MM-dd", drawing the drawing map).
struct ExaminationFieldValues {
  QMap<QString, QString> texts;
  QMap<QString, Json> values;
  // Ids a parse of raw values filled: shown as AI-filled until the user
  // accepts or changes them. Empty for values read from stored answers.
  QSet<QString> filledFieldIds;

  static ExaminationFieldValues fromAnswers(const QList<Json>& answers);
  // Raw values by field id (the AI fill) read for each field's kind; what
  // cannot be read for its kind leaves the field empty.
  static ExaminationFieldValues parse(const QList<AnamnesisField>& fields, const Json& rawById);
  // The parsed values with the user's own entries laid over them; a field
  // entered by hand is no longer marked as filled.
  static ExaminationFieldValues withManualEntries(const ExaminationFieldValues& parsed,
                                                  const QMap<QString, QString>& manualTexts,
                                                  const QMap<QString, Json>& manualValues);

  bool operator==(const ExaminationFieldValues&) const = default;
};

// The answers text decoded as a list of maps; elements that are no maps
// are skipped, text that is no JSON list gives no answers.
QList<Json> examinationAnswerList(const Examination& examination);
QList<Json> examinationAnswerList(const QString& answersText);

// One map per field except info fields, in field order, keys id, label,
// type, value, then options / group / template where the field has them.
QList<Json> buildExaminationAnswers(const QList<AnamnesisField>& fields, const QMap<QString, QString>& texts,
                                    const QMap<QString, Json>& values);
// The answers text stored in the row.
QString examinationAnswersText(const QList<Json>& answers);

// "d.M.yyyy" (day and month kept, no rolled-over dates) or an ISO date or
// date-time, as "yyyy-MM-dd"; none otherwise.
std::optional<QString> parseExaminationDate(const Json& value);
// The option a value names: exactly, or else with case and runs of white
// space ignored; always the option's own text.
std::optional<QString> matchFieldOption(const QStringList& options, const Json& value);

// Whether a value has content: blank texts, empty lists, empty maps and a
// drawing without strokes have none; booleans and numbers always have.
bool hasAnswer(const Json& value);
// Whole numbers below 1e15 without decimals, others in their shortest
// round-trip form, with a decimal comma.
QString numberDisplayText(double number);
QString numberDisplayText(const Json& number);
// An answer as the summary shows it: dates "dd.MM.yyyy", lists joined by
// ", ", booleans "Ja"/"Nein", numbers as above, anything else trimmed.
QString answerDisplayText(AnamnesisFieldType kind, const Json& value);
// The fields of a stored examination, rebuilt from its answers.
QList<AnamnesisField> formFieldsFromAnswers(const QList<Json>& answers);

// The value a field holds: texts for text, textarea and number, values
// for the others; null when there is none.
Json examinationFieldValue(const AnamnesisField& field, const QMap<QString, QString>& texts,
                           const QMap<QString, Json>& values);

// The plain-text form sent for a summary: "Bogen: " and the form name, then
// "- label: answer" lines under their group headings.
QString examinationAsText(const QList<AnamnesisField>& fields, const QString& formName,
                          const QMap<QString, QString>& texts, const QMap<QString, Json>& values);
bool examinationHasContent(const QList<AnamnesisField>& fields, const QMap<QString, QString>& texts,
                           const QMap<QString, Json>& values);

}  // namespace tolvane::examinations
