/*
 * Turns the state of the anamnesis page into what is stored: the answers as JSON, a text summary
 * of the complaints, proposal entries and the row that carries such data. One AnamnesisInput feeds
 * the check for required answers, the summary and the answers, and whether its customFields are
 * empty decides between the practice's form and the built-in sections. customAnswersEmpty reads
 * the JSON that anamnesisAnswers built, so that one runs first. The rules keep no state; only the
 * choice lists are loaded once and then shared for the life of the program.
 */
#include "model/DeviceAnamnesis.h"

#include "model/DrawingData.h"
#include "model/StoredEnums.h"

#include <QFile>

namespace tolvane {

namespace {

std::string anamnesisStd(const QString& text) { return text.toStdString(); }

// An empty list becomes [] and not null, so readers find an array either way.
Json anamnesisStringList(const QStringList& list) {
  Json out = Json::array();
  for (const QString& item : list) out.push_back(anamnesisStd(item));
  return out;
}

// Decides which of the two answer maps holds a question: customTexts for these types, customValues
// for the others. missingRequiredAnswers splits the types in the same way, so a new text type has
// to be added in both places.
bool anamnesisHasTextController(AnamnesisFieldType type) {
  return type == AnamnesisFieldType::text || type == AnamnesisFieldType::textarea ||
         type == AnamnesisFieldType::number;
}

// Strings are taken as they are because dump() would put quotes around them, which would make an
// empty string look answered. Null gives an empty text, the number 7 gives "7" and false gives
// "false", so a "no" still counts as an answer.
QString deviceAnswerText(const Json& value) {
  if (value.is_null()) return QString();
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

// The fixed lists, read once from the program's data.
const Json& deviceOptionData() {
  // A local static is initialised once even when several threads arrive together, and the
  // reference handed out stays valid afterwards.
  static const Json data = [] {
    QFile file(QStringLiteral(":/data/device_questionnaire.json"));
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    // With exceptions switched off, malformed data yields a discarded value. That is no object, so
    // the lists come out empty instead of the program failing.
    return Json::parse(file.readAll().toStdString(), nullptr, false);
  }();
  return data;
}

// Every failure ends in an empty list: unreadable data, a missing key or a value that is no array.
// Entries that are not strings are skipped.
QStringList deviceOptionList(const char* key) {
  QStringList out;
  const Json& data = deviceOptionData();
  if (!data.is_object()) return out;
  const auto it = data.find(key);
  if (it == data.end() || !it->is_array()) return out;
  for (const Json& v : *it)
    if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
  return out;
}

}  // namespace

// Three passes in falling priority, each in the order of the given list, so the caller's order
// settles ties between several defaults.
std::optional<AnamnesisForm> chooseAnamnesisForm(const QList<AnamnesisForm>& forms,
                                                 const std::optional<qint64>& patientFormId,
                                                 const QString& appointmentType) {
  QList<AnamnesisForm> usable;
  for (const AnamnesisForm& f : forms)
    if (!f.deleted && anamnesisFormKindFromKey(f.formKind) != AnamnesisFormKind::examination) usable << f;
  // An assigned form that is deleted or an examination form is not in usable, so the search goes
  // on with the defaults instead of ending without a form.
  if (patientFormId)
    for (const AnamnesisForm& f : usable)
      if (f.id == patientFormId) return f;
  for (const QString& type : {appointmentType, QStringLiteral("physiotherapie")})
    for (const AnamnesisForm& f : usable)
      if (f.defaultForType && *f.defaultForType == type) return f;
  return std::nullopt;
}

// Works on the page state, not on the stored JSON, and returns ids so that the questions can be
// marked.
QStringList missingRequiredAnswers(const AnamnesisInput& input) {
  QStringList missing;
  for (const AnamnesisField& f : input.customFields) {
    if (!f.required) continue;
    // A question never touched has no entry and reads as null, which the cases below treat as
    // absent.
    const Json answer = input.customValues.value(f.id, Json());
    bool absent = false;
    switch (f.type) {
      case AnamnesisFieldType::text:
      case AnamnesisFieldType::textarea:
      case AnamnesisFieldType::number: absent = input.customTexts.value(f.id).trimmed().isEmpty(); break;
      // Only a real boolean counts, so false is a valid answer and null is not.
      case AnamnesisFieldType::yesno: absent = !answer.is_boolean(); break;
      case AnamnesisFieldType::select:
      case AnamnesisFieldType::date: absent = deviceAnswerText(answer).trimmed().isEmpty(); break;
      // An empty array is what remains when all choices are taken back, so it counts as unanswered
      // like null.
      case AnamnesisFieldType::multiselect: absent = !answer.is_array() || answer.empty(); break;
      case AnamnesisFieldType::drawing: absent = !DrawingData::fromMap(answer).hasContent(); break;
      // Info entries take no answer, so they are never missing, even when flagged as required.
      case AnamnesisFieldType::info: break;
    }
    if (absent) missing << f.id;
  }
  return missing;
}

QString missingRequiredToast(int count) {
  if (count == 1) return QStringLiteral("Bitte das markierte Pflichtfeld ausfüllen.");
  return QStringLiteral("Bitte die %1 markierten Pflichtfelder ausfüllen.").arg(count);
}

// Pain level and the operated flag do not make a complaint count, since both have a value from the
// start (5 and false).
std::optional<QString> complaintSummaryLine(const ComplaintEntry& c) {
  const QString description = c.description.trimmed();
  const QString duration = c.duration.trimmed();
  if (description.isEmpty() && c.strokes.isEmpty() && c.painCharacters.isEmpty() && duration.isEmpty())
    return std::nullopt;
  return description + QStringLiteral(" | Dauer: ") + c.duration + QStringLiteral(" | Schmerz: ") +
         QString::number(c.painLevel) + QStringLiteral("/10 | ") + c.painCharacters.join(QStringLiteral(", ")) +
         (c.strokes.isEmpty() ? QStringLiteral(" (ohne Markierung)") : QStringLiteral(" (mit Markierung)"));
}

QString complaintSummary(const AnamnesisInput& input) {
  if (!input.showComplaints) return QString();
  QStringList lines;
  for (const ComplaintEntry& c : input.complaints)
    if (const auto line = complaintSummaryLine(c)) lines << *line;
  return lines.join(QLatin1Char('\n'));
}

// The two shapes exclude each other: with custom fields the built-in sections are left out
// entirely, even when they hold text.
Json anamnesisAnswers(const AnamnesisInput& input) {
  Json out = Json::object();
  if (!input.customFields.isEmpty()) {
    out["form_name"] = anamnesisStd(input.formName);
    out["complaints"] = anamnesisStd(complaintSummary(input));
    Json fields = Json::array();
    for (const AnamnesisField& f : input.customFields) {
      if (f.type == AnamnesisFieldType::info) continue;
      Json entry = Json::object();
      entry["id"] = anamnesisStd(f.id);
      entry["label"] = anamnesisStd(f.label);
      entry["type"] = anamnesisStd(storedName(f.type));
      if (anamnesisHasTextController(f.type)) {
        entry["value"] = anamnesisStd(input.customTexts.value(f.id).trimmed());
      } else {
        // Kept in its JSON type, so a yes/no answer stays a boolean; an open question is stored as
        // null and still gets its entry.
        entry["value"] = input.customValues.value(f.id, Json());
      }
      // The choices are stored beside the answer, so the row can be read without the form.
      if (!f.options.isEmpty()) entry["options"] = anamnesisStringList(f.options);
      fields.push_back(std::move(entry));
    }
    out["custom_fields"] = std::move(fields);
    return out;
  }
  // Works on a copy, so the free text is appended to the stored list but not to the page's own.
  QStringList conditions = input.conditions;
  if (!input.otherConditions.trimmed().isEmpty()) conditions << input.otherConditions.trimmed();
  out["complaints"] = anamnesisStd(complaintSummary(input));
  out["conditions"] = anamnesisStringList(conditions);
  out["medications"] = anamnesisStd(input.medications.trimmed());
  out["occupation"] = anamnesisStd(input.occupation.trimmed());
  out["sport"] = anamnesisStd(input.sport.trimmed());
  out["activity_level"] = anamnesisStd(input.activityLevel);
  return out;
}

// Without custom fields the result is false, so built-in sections left blank do not count as empty
// here.
bool customAnswersEmpty(const AnamnesisInput& input, const Json& answers) {
  if (input.customFields.isEmpty()) return false;
  // Complaint text alone is enough to keep the answers.
  if (!deviceAnswerText(answers.value("complaints", Json())).trimmed().isEmpty()) return false;
  const Json fields = answers.value("custom_fields", Json::array());
  for (const Json& entry : fields) {
    const Json value = entry.value("value", Json());
    if (value.is_null()) continue;
    if (value.is_array()) {
      if (!value.empty()) return false;
      continue;
    }
    if (!deviceAnswerText(value).trimmed().isEmpty()) return false;
  }
  return true;
}

// Points A, B, end, end, C become [[A, B], [C]]: the second end mark finds current empty and adds
// nothing.
Json complaintMarking(const QList<std::optional<QPointF>>& strokes) {
  Json lines = Json::array();
  Json current = Json::array();
  for (const std::optional<QPointF>& p : strokes) {
    if (!p) {
      if (!current.empty()) lines.push_back(std::move(current));
      // The moved-from value has to be made an array again before the next point is pushed.
      current = Json::array();
      continue;
    }
    current.push_back(Json{{"x", p->x()}, {"y", p->y()}});
  }
  // The last stroke may lack its end mark, as when saving happens while it is being drawn.
  if (!current.empty()) lines.push_back(std::move(current));
  Json out = Json::object();
  out["v"] = 1;
  out["strokeWidth"] = 18;
  out["strokes"] = std::move(lines);
  return out;
}

Json complaintProposalEntries(const QList<ComplaintEntry>& complaints) {
  Json out = Json::array();
  for (const ComplaintEntry& c : complaints) {
    // Looks for a real point, since a list holding only end marks is not empty but shows nothing.
    bool hasPoint = false;
    for (const auto& p : c.strokes) hasPoint = hasPoint || p.has_value();
    const QString description = c.description.trimmed();
    if (description.isEmpty() && !hasPoint) continue;
    Json entry = Json::object();
    entry["description"] = anamnesisStd(description);
    entry["duration"] = anamnesisStd(c.duration);
    entry["pain_level"] = c.painLevel;
    entry["pain_character"] = anamnesisStringList(c.painCharacters);
    entry["strokes"] = complaintMarking(c.strokes);
    entry["operated"] = c.operated;
    out.push_back(std::move(entry));
  }
  return out;
}

// Only fills the row; storing it is left to the caller. Both timestamps come from the same now, so
// they are equal.
PatientSignature deviceSubmissionRow(qint64 officeId, qint64 patientId, const QString& documentType,
                                     const QString& reviewStatus, Json proposedData, const DateTime& now) {
  PatientSignature row;
  row.officeId = officeId;
  row.patientId = patientId;
  row.documentType = documentType;
  row.documentVersion = QStringLiteral("1.0");
  row.storagePath = QString();
  row.documentPdfPath = std::nullopt;
  row.proposedData = std::move(proposedData);
  row.reviewStatus = reviewStatus;
  row.signedAt = now;
  row.createdAt = now;
  row.deleted = false;
  return row;
}

bool isUnseenAnamnesis(const PatientSignature& row) {
  if (row.deleted || row.documentType != QLatin1String(kAnamnesisDocumentType)) return false;
  // A row without a status reads as empty and so is not unseen.
  const QString status = row.reviewStatus.value_or(QString());
  return status == QLatin1String("received") || status == QLatin1String("new");
}

const QStringList& complaintDiagnosisSuggestions() {
  static const QStringList list = deviceOptionList("diagnosis_suggestions");
  return list;
}
const QStringList& complaintDurationOptions() {
  static const QStringList list = deviceOptionList("durations");
  return list;
}
const QStringList& painCharacterOptions() {
  static const QStringList list = deviceOptionList("pain_characters");
  return list;
}
QStringList conditionOptions(bool female) {
  static const QStringList list = deviceOptionList("conditions");
  // Copied because the static list is shared between calls; appending to it directly would add the
  // extra entry for everyone, once per call.
  QStringList out = list;
  if (female) {
    const Json& data = deviceOptionData();
    if (data.is_object() && data.contains("condition_female_only") && data.at("condition_female_only").is_string())
      out << QString::fromStdString(data.at("condition_female_only").get<std::string>());
  }
  return out;
}
const QStringList& activityLevelOptions() {
  static const QStringList list = deviceOptionList("activity_levels");
  return list;
}

}  // namespace tolvane
