/*
 * Compares two patients by content and turns anamnesis answers into the German texts shown for
 * them. The answers are loosely shaped JSON, so the readers check each type before use and reduce
 * missing or blank values to an empty text, which is then left out or replaced by a default.
 * anamnesisComplaintLines accepts complaints as free text or as an array and passes object entries
 * to complaintLine.
 */
#include "patients/PatientPageSupport.h"

#include "appointments/TimeFormats.h"

#include <QRegularExpression>

#include <optional>
#include <set>
#include <string>

namespace tolvane::patients {

namespace {

// A value as text: a text itself, a boolean "true"/"false", none "", any
// other value its JSON form.
QString textOf(const Json& value) {
  if (value.is_null()) return QString();
  if (value.is_string()) return fromStd(value.get_ref<const std::string&>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  return fromStd(value.dump());
}

QString fieldText(const Json& map, const char* key) {
  const auto it = map.find(key);
  return it == map.end() ? QString() : textOf(*it).trimmed();
}

// Maps the ways of saying "no value" to none: null, a blank text, an empty array or object. False
// and 0 remain values, and a non-blank text is kept untrimmed, so blanks at its edges still count
// as a difference.
std::optional<Json> normalised(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string() && fromStd(value.get_ref<const std::string&>()).trimmed().isEmpty()) return std::nullopt;
  if ((value.is_array() || value.is_object()) && value.empty()) return std::nullopt;
  return value;
}

}  // namespace

bool samePatientData(const Patient& a, const Patient& b) {
  const Json ja = a.toJson(false);
  const Json jb = b.toJson(false);
  // The union of both key sets is needed because a key may be present on one side only. A "city"
  // of " " against no "city" at all compares equal; "city" against a real value does not.
  std::set<std::string> keys;
  for (auto it = ja.begin(); it != ja.end(); ++it) keys.insert(it.key());
  for (auto it = jb.begin(); it != jb.end(); ++it) keys.insert(it.key());
  for (const std::string& key : keys) {
    const auto va = ja.contains(key) ? normalised(ja.at(key)) : std::nullopt;
    const auto vb = jb.contains(key) ? normalised(jb.at(key)) : std::nullopt;
    if (va != vb) return false;
  }
  return true;
}

QString anamnesisFormName(const Json& answers) {
  const QString name = answers.is_object() ? fieldText(answers, "form_name") : QString();
  return name.isEmpty() ? QStringLiteral("Anamnesebogen") : name;
}

QString anamnesisSheetTitle(const PatientSignature& submitted) {
  // Converted to local time first, since the calendar day can differ from the stored one near
  // midnight.
  return QStringLiteral("Anamnesebogen vom ") + formatDate(submitted.signedAt.toLocal());
}

QStringList anamnesisComplaintLines(const Json& answers) {
  QStringList out;
  if (!answers.is_object()) return out;
  const auto it = answers.find("complaints");
  if (it == answers.end()) return out;
  if (it->is_string()) {
    for (const QString& line : fromStd(it->get_ref<const std::string&>()).split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")))) {
      const QString trimmed = line.trimmed();
      if (!trimmed.isEmpty()) out << trimmed;
    }
  } else if (it->is_array()) {
    for (const Json& entry : *it) {
      // An object without a usable field gives "" and adds no line.
      const QString line = entry.is_object() ? complaintLine(entry) : textOf(entry).trimmed();
      if (!line.isEmpty()) out << line;
    }
  }
  return out;
}

// Joins the parts that are present. Description "Knie", duration "2 Wochen", pain level 6 and
// operated true give "Knie | Dauer: 2 Wochen | Schmerz: 6/10 | operiert".
QString complaintLine(const Json& complaint) {
  if (!complaint.is_object()) return QString();
  QStringList parts;
  const QString description = fieldText(complaint, "description");
  if (!description.isEmpty()) parts << description;
  const QString duration = fieldText(complaint, "duration");
  if (!duration.isEmpty()) parts << QStringLiteral("Dauer: ") + duration;
  // A pain level of 0 reads as "0", which is not empty, and is shown as "0/10".
  const QString pain = fieldText(complaint, "pain_level");
  if (!pain.isEmpty()) parts << QStringLiteral("Schmerz: ") + pain + QStringLiteral("/10");
  const auto character = complaint.find("pain_character");
  if (character != complaint.end() && character->is_array()) {
    QStringList kinds;
    for (const Json& kind : *character) {
      const QString text = textOf(kind).trimmed();
      if (!text.isEmpty()) kinds << text;
    }
    if (!kinds.isEmpty()) parts << kinds.join(QStringLiteral(", "));
  }
  const auto operated = complaint.find("operated");
  // Only a JSON true counts; the text "true" adds nothing.
  if (operated != complaint.end() && operated->is_boolean() && operated->get<bool>()) parts << QStringLiteral("operiert");
  return parts.join(QStringLiteral(" | "));
}

}  // namespace tolvane::patients
