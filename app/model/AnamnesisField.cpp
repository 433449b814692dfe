/*
 * Reads and writes the questions of a form template, turns answers into display text and picks or
 * builds a patient's anamnesis row. `readAnamnesisFields` parses the column text and hands each
 * object to `AnamnesisField::fromJson`, which replaces unusable values by defaults;
 * `anamnesisFieldsText` goes the opposite way through `toJson`. A row from `practiceAnamnesisRow`
 * can later be chosen by `currentAnamnesisSignature`, as both use the document type "anamnese".
 */
#include "model/AnamnesisField.h"

namespace tolvane {

namespace {

// A text or a number as its text (a numeric id 7 reads "7"); anything else,
// or nothing, as empty text.
QString scalarText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return QString();
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  // Booleans are turned into text here as well, not only numbers.
  if (it->is_number() || it->is_boolean()) return jsonValueText(*it);
  return QString();
}

// Only a text takes part in the key comparison; any other value matches no key.
std::optional<QString> keyText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

AnamnesisField AnamnesisField::fromJson(const Json& object, bool* badOptions) {
  AnamnesisField f;
  // Reset first, so a flag left over from an earlier field does not carry over.
  if (badOptions) *badOptions = false;
  if (!object.is_object()) return f;
  f.id = scalarText(object, "id");
  f.label = scalarText(object, "label");
  f.type = anamnesisFieldTypeFromStored(keyText(object, "type"));
  const auto req = object.find("required");
  // Only a JSON true makes a question required; the text "true" or the number 1 does not. The type
  // must be read before this line, since an info field is never required.
  f.required = req != object.end() && req->is_boolean() && req->get<bool>() && f.type != AnamnesisFieldType::info;
  const auto opts = object.find("options");
  if (opts != object.end() && !opts->is_null()) {
    if (opts->is_array()) {
      // Elements that are no text are kept as their text, so ["links", 3] gives the choices
      // "links" and "3".
      for (const Json& o : *opts) f.options << (o.is_string() ? QString::fromStdString(o.get<std::string>()) : jsonValueText(o));
    } else if (badOptions) {
      *badOptions = true;
    }
  }
  if (object.contains("group")) {
    const QString g = scalarText(object, "group").trimmed();
    if (!g.isEmpty()) f.group = g;
  }
  if (f.type == AnamnesisFieldType::drawing)
    f.drawingTemplate = anamnesisDrawingTemplateFromStored(keyText(object, "template"));
  return f;
}

Json AnamnesisField::toJson() const {
  Json o = Json::object();
  o["id"] = toStd(id);
  o["label"] = toStd(label);
  o["type"] = toStd(storedName(type));
  o["required"] = required;
  if (!options.isEmpty()) {
    Json list = Json::array();
    for (const QString& opt : options) list.push_back(toStd(opt));
    o["options"] = std::move(list);
  }
  if (group && !group->isEmpty()) o["group"] = toStd(*group);
  // A drawing question without a template is written with `body`, so the key is present for each
  // drawing.
  if (type == AnamnesisFieldType::drawing)
    o["template"] = toStd(storedName(drawingTemplate.value_or(AnamnesisDrawingTemplate::body)));
  return o;
}

AnamnesisFieldsReading readAnamnesisFields(const QString& text) {
  AnamnesisFieldsReading r;
  if (text.trimmed().isEmpty()) return r;
  const std::optional<Json> doc = parseJsonText(text);
  if (!doc || !doc->is_array()) return r;
  for (const Json& element : *doc) {
    if (!element.is_object()) continue;
    bool bad = false;
    AnamnesisField f = AnamnesisField::fromJson(element, &bad);
    // The id is taken before the field is moved into the list on the next line.
    if (bad) r.badOptionIds << f.id;
    r.fields << std::move(f);
  }
  return r;
}

QList<AnamnesisField> parseAnamnesisFields(const QString& text) { return readAnamnesisFields(text).fields; }

QString anamnesisFieldsText(const QList<AnamnesisField>& fields) {
  Json list = Json::array();
  for (const AnamnesisField& f : fields) list.push_back(f.toJson());
  return jsonText(list);
}

QString anamnesisAnswerText(const Json& value, AnamnesisFieldType type) {
  if (value.is_null()) return QString();
  // Only a real boolean is an answer here; a stored text "Ja" reads as empty.
  if (type == AnamnesisFieldType::yesno)
    return value.is_boolean() ? (value.get<bool>() ? QStringLiteral("Ja") : QStringLiteral("Nein")) : QString();
  if (value.is_array()) {
    QStringList parts;
    // [" Knie ", 3] reads "Knie, 3". Empty elements are not dropped and leave their separator.
    for (const Json& e : value) parts << (e.is_string() ? fromStd(e.get<std::string>()) : jsonValueText(e)).trimmed();
    return parts.join(QStringLiteral(", "));
  }
  if (value.is_string()) return fromStd(value.get<std::string>()).trimmed();
  return jsonValueText(value).trimmed();
}

std::optional<PatientSignature> currentAnamnesisSignature(const QList<PatientSignature>& rows) {
  const PatientSignature* best = nullptr;
  for (const PatientSignature& r : rows) {
    if (r.documentType != QLatin1String("anamnese") || r.deleted || !r.proposedData || !r.proposedData->is_object())
      continue;
    // Only a strictly later signature replaces the best one, so of two rows signed at the same
    // moment the first in the list wins. The pointer refers into `rows`; the caller gets a copy.
    if (!best || best->signedAt.isBefore(r.signedAt)) best = &r;
  }
  return best ? std::optional<PatientSignature>(*best) : std::nullopt;
}

PatientSignature practiceAnamnesisRow(qint64 officeId, qint64 patientId, Json answers, const DateTime& now) {
  PatientSignature row;
  row.officeId = officeId;
  row.patientId = patientId;
  row.documentType = QStringLiteral("anamnese");
  row.documentVersion = QStringLiteral("1.0");
  row.storagePath = QString();
  row.documentPdfPath = std::nullopt;
  // The answers must be a JSON object for `currentAnamnesisSignature` to consider this row; it
  // skips rows with any other value.
  row.proposedData = std::move(answers);
  row.reviewStatus = QStringLiteral("new");
  row.signedAt = now;
  row.createdAt = now;
  row.deleted = false;
  return row;
}

}  // namespace tolvane
