/*
 * Turns the stored answers map into read rows and an editing state, and that state back into a
 * map. If `custom_fields` holds at least one object, the questions found there are used; otherwise
 * the five built-in fields are. AnamnesisEditState::begin fills the state when editing starts, the
 * card changes it, and currentAnswers lays it over the stored map. The read rows and the state
 * take their keys from the same functions, so a clicked row leads to its input.
 */
#include "records/anamnesis/AnamnesisAnswers.h"

namespace tolvane::records {

namespace {

// Yields a shared null value for a missing key or a parent that is no object, so callers need no
// checks of their own. The reference otherwise points into `object` and lives no longer than it
// does.
const Json& member(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

QString trimmedText(const Json& v) { return anamnesisAnswerText(v, AnamnesisFieldType::text); }

// "conditions" as the read view shows it: a list's non-empty elements, or a text.
QString conditionsText(const Json& v) {
  // A list such as ["Asthma", "", "Gicht"] reads "Asthma, Gicht"; anything but a list is read as
  // one text.
  if (v.is_array()) {
    QStringList parts;
    for (const Json& e : v) {
      const QString t = trimmedText(e);
      if (!t.isEmpty()) parts << t;
    }
    return parts.join(QStringLiteral(", "));
  }
  return trimmedText(v);
}

bool hasOptions(const Json& question) { return !anamnesisQuestionOptions(question).isEmpty(); }

}  // namespace

const QStringList& anamnesisActivityLevels() {
  static const QStringList levels = {QStringLiteral("Überwiegend sitzend"), QStringLiteral("Überwiegend stehend"),
                                     QStringLiteral("Körperlich aktiv"), QStringLiteral("Wechselnd"),
                                     QStringLiteral("Rente / nicht berufstätig")};
  return levels;
}

QStringList anamnesisActivityChoices(const QString& stored) {
  QStringList choices;
  // Without this entry the drop-down could not show an older or foreign answer. An empty value
  // adds nothing, as it means no choice yet.
  if (!stored.isEmpty() && !anamnesisActivityLevels().contains(stored)) choices << stored;
  return choices + anamnesisActivityLevels();
}

QList<Json> anamnesisCustomFields(const Json& answers) {
  QList<Json> out;
  const Json& list = member(answers, "custom_fields");
  if (!list.is_array()) return out;
  for (const Json& e : list)
    if (e.is_object()) out << e;
  return out;
}

// The position counts from 0 in the list anamnesisCustomFields returns, after its skipping: the
// third question there, without an id, is "field_2". Reading, editing and saving must all count in
// that list, or answers land under the wrong key.
QString anamnesisQuestionKey(const Json& question, int position) {
  const QString id = trimmedText(member(question, "id"));
  return id.isEmpty() ? QStringLiteral("field_%1").arg(position) : id;
}

AnamnesisFieldType anamnesisQuestionType(const Json& question) {
  const Json& t = member(question, "type");
  // A missing type, or one that is no string, goes on as nullopt, which leaves the choice of type
  // to the model's function.
  return anamnesisFieldTypeFromStored(t.is_string() ? std::optional<QString>(fromStd(t.get<std::string>()))
                                                    : std::nullopt);
}

QStringList anamnesisQuestionOptions(const Json& question) {
  QStringList out;
  const Json& o = member(question, "options");
  if (!o.is_array()) return out;
  // Options that are no strings become text too, as the inputs show them and compare answers with
  // them as text.
  for (const Json& e : o) out << (e.is_string() ? fromStd(e.get<std::string>()) : jsonValueText(e));
  return out;
}

QList<AnamnesisReadRow> anamnesisReadRows(const Json& answers) {
  const QList<Json> custom = anamnesisCustomFields(answers);
  QList<AnamnesisReadRow> rows;
  // These keys are also the names of the card's inputs in the built-in form, so a change here must
  // be made there as well.
  if (custom.isEmpty()) {
    rows << AnamnesisReadRow{"occupation", "Beruf", trimmedText(member(answers, "occupation"))};
    rows << AnamnesisReadRow{"activity_level", QStringLiteral("Überwiegende Tätigkeit"),
                             trimmedText(member(answers, "activity_level"))};
    rows << AnamnesisReadRow{"sport", QStringLiteral("Sport / Freizeitaktivitäten"),
                             trimmedText(member(answers, "sport"))};
    // The three flags are multiLine, infoOnly and dividerBefore: this row wraps and has a line
    // above it.
    rows << AnamnesisReadRow{"conditions", "Vorerkrankungen", conditionsText(member(answers, "conditions")), true,
                             false, true};
    rows << AnamnesisReadRow{"medications", "Medikamente", trimmedText(member(answers, "medications")), true};
    return rows;
  }
  for (int i = 0; i < custom.size(); ++i) {
    const Json& q = custom[i];
    const AnamnesisFieldType type = anamnesisQuestionType(q);
    // A skipped drawing still uses up its position, so the questions after it keep the keys they
    // have while editing.
    if (type == AnamnesisFieldType::drawing) continue;
    AnamnesisReadRow row;
    row.key = anamnesisQuestionKey(q, i);
    row.label = trimmedText(member(q, "label"));
    if (type == AnamnesisFieldType::info) {
      row.infoOnly = true;
    } else {
      row.value = anamnesisAnswerText(member(q, "value"), type);
      row.multiLine = type == AnamnesisFieldType::textarea;
    }
    rows << row;
  }
  return rows;
}

AnamnesisEditKind anamnesisEditKind(const Json& question) {
  switch (anamnesisQuestionType(question)) {
    case AnamnesisFieldType::yesno: return AnamnesisEditKind::yesNo;
    case AnamnesisFieldType::date: return AnamnesisEditKind::date;
    case AnamnesisFieldType::number: return AnamnesisEditKind::number;
    case AnamnesisFieldType::textarea: return AnamnesisEditKind::multiLineText;
    case AnamnesisFieldType::info:
    case AnamnesisFieldType::drawing: return AnamnesisEditKind::none;
    case AnamnesisFieldType::multiselect:
      // Without options there would be nothing to pick, so the question falls back to a free text
      // input; the select below does the same.
      return hasOptions(question) ? AnamnesisEditKind::multiChoice : AnamnesisEditKind::text;
    case AnamnesisFieldType::select: return hasOptions(question) ? AnamnesisEditKind::choice : AnamnesisEditKind::text;
    case AnamnesisFieldType::text: break;
  }
  return AnamnesisEditKind::text;
}

namespace {
// Decides which map holds an answer: `values` for these kinds, `texts` for the others that can be
// edited. begin and currentAnswers both ask here, so an answer is looked up where it was put.
bool isValueKind(AnamnesisEditKind k) {
  return k == AnamnesisEditKind::yesNo || k == AnamnesisEditKind::date || k == AnamnesisEditKind::choice ||
         k == AnamnesisEditKind::multiChoice;
}
}  // namespace

AnamnesisEditState AnamnesisEditState::begin(const Json& answers) {
  AnamnesisEditState s;
  s.customFields = anamnesisCustomFields(answers);
  if (!s.customMode()) {
    s.texts.insert("occupation", trimmedText(member(answers, "occupation")));
    s.texts.insert("sport", trimmedText(member(answers, "sport")));
    s.texts.insert("conditions", conditionsText(member(answers, "conditions")));
    s.texts.insert("medications", trimmedText(member(answers, "medications")));
    s.activityLevel = trimmedText(member(answers, "activity_level"));
    return s;
  }
  for (int i = 0; i < s.customFields.size(); ++i) {
    const Json& q = s.customFields[i];
    const AnamnesisEditKind kind = anamnesisEditKind(q);
    if (kind == AnamnesisEditKind::none) continue;
    const QString key = anamnesisQuestionKey(q, i);
    const Json& value = member(q, "value");
    if (kind == AnamnesisEditKind::multiChoice) {
      // Elements are brought to strings because the checkboxes compare them with the options as
      // strings: a stored 3 matches the option "3". A value that is no list starts as an empty
      // one.
      Json list = Json::array();
      if (value.is_array())
        for (const Json& e : value) list.push_back(e.is_string() ? e : Json(toStd(jsonValueText(e))));
      s.values.insert(key, list);
    } else if (isValueKind(kind)) {
      // Kept as stored, not as text, so an answer nobody touches is written back with the same
      // value.
      s.values.insert(key, value);
    } else {
      s.texts.insert(key, anamnesisAnswerText(value, anamnesisQuestionType(q)));
    }
  }
  return s;
}

// Starts from the stored map so that keys unknown to the card survive. With custom questions only
// `custom_fields` is replaced; otherwise only the five built-in keys are.
Json AnamnesisEditState::currentAnswers(const Json& stored) const {
  Json out = stored.is_object() ? stored : Json::object();
  if (customMode()) {
    Json list = Json::array();
    for (int i = 0; i < customFields.size(); ++i) {
      Json q = customFields[i];
      const AnamnesisEditKind kind = anamnesisEditKind(q);
      const QString key = anamnesisQuestionKey(q, i);
      if (anamnesisQuestionType(q) == AnamnesisFieldType::drawing) {
        // kept as stored
      } else if (isValueKind(kind)) {
        // A key without an entry writes null, the form of an unanswered question.
        q["value"] = values.value(key, Json());
      } else if (texts.contains(key)) {
        // Info questions have no entry in `texts` and so pass through unchanged. A number
        // question's answer is written as a string, like other text.
        q["value"] = toStd(texts.value(key).trimmed());
      }
      list.push_back(std::move(q));
    }
    out["custom_fields"] = std::move(list);
    return out;
  }
  out["occupation"] = toStd(texts.value("occupation").trimmed());
  out["activity_level"] = toStd(activityLevel);
  out["sport"] = toStd(texts.value("sport").trimmed());
  // The typed text is cut at commas and empty parts dropped: "Asthma, , Gicht" is stored as
  // ["Asthma", "Gicht"], and an empty input as an empty list.
  Json conditions = Json::array();
  for (const QString& part : texts.value("conditions").split(QLatin1Char(','))) {
    const QString t = part.trimmed();
    if (!t.isEmpty()) conditions.push_back(toStd(t));
  }
  out["conditions"] = std::move(conditions);
  out["medications"] = toStd(texts.value("medications").trimmed());
  return out;
}

}  // namespace tolvane::records
