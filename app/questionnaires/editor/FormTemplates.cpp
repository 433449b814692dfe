/*
 * Reads the examination form templates from a bundled JSON document and copies a chosen one into
 * the form editor. The document is parsed once into a shared list, with each muscle test entry
 * expanded into ordinary fields. Applying a template works on a copy, gives the fields fresh ids
 * and merges them into the model. Missing or wrongly typed values read as empty, so one bad entry
 * does not stop the reading.
 */
#include "questionnaires/editor/FormTemplates.h"

#include "core/Json.h"
#include "core/Log.h"
#include "ui/theme/Assets.h"

#include <QFile>

namespace tolvane::questionnaires {

namespace {

QString templateText(const Json& o, const char* key) {
  return o.is_object() && o.contains(key) && o[key].is_string() ? fromStd(o[key].get<std::string>()) : QString();
}

QStringList templateTexts(const Json& o, const char* key) {
  QStringList out;
  if (o.is_object() && o.contains(key) && o[key].is_array())
    for (const Json& v : o[key])
      if (v.is_string()) out << fromStd(v.get<std::string>());
  return out;
}

AnamnesisField templateField(const QString& group, const Json& o) {
  AnamnesisField f;
  f.label = templateText(o, "label");
  f.type = anamnesisFieldTypeFromStored(templateText(o, "type"));
  f.options = templateTexts(o, "options");
  if (!group.isEmpty()) f.group = group;
  if (f.type == AnamnesisFieldType::drawing) f.drawingTemplate = anamnesisDrawingTemplateFromStored(templateText(o, "template"));
  return f;
}

// The 14 muscle function tests of two muscles: the number tests for each
// muscle in turn, then the shared choices.
QList<AnamnesisField> muscleTests(const Json& entry, const QStringList& muscles) {
  // Tests form the outer loop: tests A and B with muscles x and y give A x, A y, B x, B y, each
  // joined by the separator. The choices under "then" follow once, not per muscle.
  QList<AnamnesisField> out;
  const QString group = templateText(entry, "group");
  const QString separator = templateText(entry, "separator");
  for (const QString& test : templateTexts(entry, "numberTests"))
    for (const QString& muscle : muscles) {
      AnamnesisField f;
      f.label = test + separator + muscle;
      f.type = AnamnesisFieldType::number;
      f.group = group;
      out << f;
    }
  if (entry.contains("then") && entry["then"].is_array())
    for (const Json& o : entry["then"]) out << templateField(group, o);
  return out;
}

}  // namespace

QList<FormTemplate> readFormTemplates(const QByteArray& document) {
  const auto parsed = parseJsonText(QString::fromUtf8(document), 64);
  if (!parsed || !parsed->is_object() || !parsed->contains("templates") || !(*parsed)["templates"].is_array()) return {};
  // Without this entry an empty object stands in, and muscle test items then expand to no fields.
  const Json entry = parsed->value("muscleTests", Json::object());
  QList<FormTemplate> out;
  for (const Json& t : (*parsed)["templates"]) {
    FormTemplate ft;
    ft.name = templateText(t, "name");
    ft.patientGender = examinationPatientGenderFromKey(templateText(t, "patientGender"));
    if (t.contains("fields") && t["fields"].is_array())
      for (const Json& o : t["fields"]) {
        // Such an item only names muscles; its fields are inserted at its place, so the document's
        // order is kept.
        if (o.contains("muscleTests"))
          ft.fields += muscleTests(entry, templateTexts(o, "muscleTests"));
        else
          ft.fields << templateField(templateText(o, "group").trimmed(), o);
      }
    out << ft;
  }
  return out;
}

const QList<FormTemplate>& builtInFormTemplates() {
  // Runs on the first call only. A failed read is kept as well: the list then stays empty, and the
  // message is logged once, until the program restarts.
  static const QList<FormTemplate> templates = [] {
    const QString path = ui::assetPath(QStringLiteral("data/examination_templates.json"));
    QFile file(path);
    QList<FormTemplate> read = file.open(QIODevice::ReadOnly) ? readFormTemplates(file.readAll()) : QList<FormTemplate>();
    if (read.isEmpty()) logf(QStringLiteral("⚠️ Untersuchungsvorlagen nicht lesbar: %1"), path);
    return read;
  }();
  return templates;
}

int applyFormTemplate(FormEditorViewModel& model, const FormTemplate& formTemplate, qint64 nowMicros) {
  // Read before the merge, so the ids continue after the existing fields: with 5 fields and
  // nowMicros 1000, three new ones become f1000_5, f1000_6 and f1000_7.
  const int base = model.fieldCount();
  // Name and gender are filled in only where the form has none of its own yet: a blank name, or a
  // gender still at "all".
  if (model.name().trimmed().isEmpty()) model.setName(formTemplate.name);
  if (model.patientGender() == ExaminationPatientGender::all) model.setPatientGender(formTemplate.patientGender);
  QList<AnamnesisField> copies = formTemplate.fields;
  for (int i = 0; i < copies.size(); ++i) copies[i].id = QStringLiteral("f%1_%2").arg(nowMicros).arg(base + i);
  model.mergeFields(copies);
  return int(copies.size());
}

QString templateAppliedText(int fieldCount) {
  return QString::number(fieldCount) + QStringLiteral(" Felder aus der Vorlage übernommen.");
}

}  // namespace tolvane::questionnaires
