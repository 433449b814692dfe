#include "questionnaires/FormEditorModel.h"

#include "core/Json.h"

namespace tolvane::questionnaires {

QList<FormEditorSection> groupFieldsIntoSections(const QList<AnamnesisField>& fields,
                                                 const std::function<QString()>& nextSectionId) {
  QList<FormEditorSection> sections;
  for (const AnamnesisField& f : fields) {
    const QString group = f.group.value_or(QString()).trimmed();
    if (sections.isEmpty() || sections.last().title != group) sections.append({nextSectionId(), group, {}});
    sections.last().fields.append({f.id, f.label, f.type, f.required, f.options,
                                   f.drawingTemplate.value_or(AnamnesisDrawingTemplate::body)});
  }
  return sections;
}

FormEditorModel::FormEditorModel(std::optional<QString> defaultForType, const QList<AnamnesisField>& fields,
                                 QString name, ExaminationPatientGender patientGender, bool showComplaints,
                                 QObject* parent)
    : QObject(parent),
      name_(std::move(name)),
      patientGender_(patientGender),
      defaultForType_(std::move(defaultForType)),
      showComplaints_(showComplaints) {
  sections_ = groupFieldsIntoSections(fields, [this] { return nextSectionId(); });
  if (sections_.isEmpty()) sections_.append({nextSectionId(), QString(), {}});
  baseline_ = snapshot();
}

FormEditorModel* FormEditorModel::forForm(const AnamnesisForm* form, AnamnesisFormKind kindOpenedFor,
                                          QObject* parent) {
  const AnamnesisFormKind kind = form ? anamnesisFormKindFromKey(form->formKind) : kindOpenedFor;
  const bool examination = kind == AnamnesisFormKind::examination;
  const AnamnesisFieldsReading reading = form ? readAnamnesisFields(form->fields) : AnamnesisFieldsReading{};
  const bool complaints = examination ? false : (form ? form->showComplaints : true);
  const std::optional<QString> defaultType = examination || !form ? std::nullopt : form->defaultForType;
  const ExaminationPatientGender gender = examination && form ? examinationPatientGenderFromKey(form->patientGender)
                                                              : ExaminationPatientGender::all;
  auto* m = new FormEditorModel(defaultType, reading.fields, form ? form->name : QString(), gender, complaints, parent);
  m->kind_ = kind;
  m->unreadableOptionIds_ = reading.badOptionIds;
  return m;
}

void FormEditorModel::setName(const QString& name) {
  if (name_ == name) return;
  name_ = name;
  touch();
}
void FormEditorModel::setPatientGender(ExaminationPatientGender gender) {
  if (patientGender_ == gender) return;
  patientGender_ = gender;
  touch();
}
void FormEditorModel::setDefaultForType(std::optional<QString> type) {
  if (defaultForType_ == type) return;
  defaultForType_ = std::move(type);
  touch();
}
void FormEditorModel::setShowComplaints(bool show) {
  if (showComplaints_ == show) return;
  showComplaints_ = show;
  touch();
}
void FormEditorModel::setSections(QList<FormEditorSection> sections) {
  sections_ = std::move(sections);
  touch();
}
QString FormEditorModel::addSection(const std::optional<QString>& title) {
  QString name;
  if (title) {
    name = *title;
  } else {
    QStringList taken;
    for (const FormEditorSection& sec : sections_) taken << sec.title.trimmed();
    int n = int(sections_.size()) + 1;
    while (taken.contains(QStringLiteral("Abschnitt %1").arg(n))) ++n;
    name = QStringLiteral("Abschnitt %1").arg(n);
  }
  const QString id = nextSectionId();
  sections_.append({id, name, {}});
  touch();
  return id;
}

QString FormEditorModel::addField(const QString& sectionId, AnamnesisFieldType type, qint64 nowMicros) {
  if (sections_.isEmpty()) sections_.append({nextSectionId(), QString(), {}});
  FormEditorSection* target = &sections_.last();
  for (FormEditorSection& sec : sections_)
    if (sec.id == sectionId) target = &sec;
  FormEditorField f;
  f.id = QStringLiteral("f%1_%2").arg(nowMicros).arg(++fieldCounter_);
  f.type = type;
  target->fields.append(f);
  touch();
  return f.id;
}

bool FormEditorModel::updateField(const QString& fieldId, const std::function<void(FormEditorField&)>& change) {
  for (FormEditorSection& sec : sections_)
    for (FormEditorField& f : sec.fields)
      if (f.id == fieldId) {
        change(f);
        touch();
        return true;
      }
  return false;
}

void FormEditorModel::renameSection(const QString& sectionId, const QString& title) {
  for (FormEditorSection& sec : sections_)
    if (sec.id == sectionId && sec.title != title) {
      sec.title = title;
      touch();
    }
}

void FormEditorModel::appendFields(const QList<AnamnesisField>& fields) {
  sections_ += groupFieldsIntoSections(fields, [this] { return nextSectionId(); });
  touch();
}

QString FormEditorModel::nextSectionId() { return QStringLiteral("s%1").arg(nextSectionNumber_++); }

QString FormEditorModel::snapshot() const {
  Json sections = Json::array();
  for (const FormEditorSection& s : sections_) {
    Json fields = Json::array();
    for (const FormEditorField& f : s.fields) {
      Json options = Json::array();
      for (const QString& o : f.options) options.push_back(toStd(o));
      fields.push_back({{"id", toStd(f.id)},
                        {"label", toStd(f.label)},
                        {"type", toStd(storedName(f.type))},
                        {"required", f.required},
                        {"options", std::move(options)},
                        {"template", toStd(storedName(f.drawingTemplate))}});
    }
    sections.push_back({{"name", toStd(s.title)}, {"fields", std::move(fields)}});
  }
  const std::optional<QString> gender = storedName(patientGender_);
  Json o = {{"name", toStd(name_)},
            {"gender", toStd(gender.value_or(QStringLiteral("all")))},
            {"default", jsonOrNull(defaultForType_)},
            {"complaints", showComplaints_},
            {"sections", std::move(sections)}};
  return jsonText(o);
}

void FormEditorModel::markSaved() {
  baseline_ = snapshot();
  touch();
}

QList<AnamnesisField> FormEditorModel::formFields() const {
  QList<AnamnesisField> out;
  for (const FormEditorSection& sec : sections_) {
    const QString group = sec.title.trimmed();
    for (const FormEditorField& f : sec.fields) {
      if (f.label.trimmed().isEmpty()) continue;
      AnamnesisField a;
      a.id = f.id;
      a.label = f.label.trimmed();
      a.type = f.type;
      a.required = f.required && f.type != AnamnesisFieldType::info;
      if (f.type == AnamnesisFieldType::select || f.type == AnamnesisFieldType::multiselect)
        for (const QString& o : f.options)
          if (!o.trimmed().isEmpty()) a.options << o.trimmed();
      if (!group.isEmpty()) a.group = group;
      if (f.type == AnamnesisFieldType::drawing) a.drawingTemplate = f.drawingTemplate;
      out << a;
    }
  }
  return out;
}

QString FormEditorModel::firstFieldWithoutLabel() const {
  for (const FormEditorSection& sec : sections_)
    for (const FormEditorField& f : sec.fields)
      if (f.label.trimmed().isEmpty()) return f.id;
  return QString();
}

QString activeSectionId(const QList<SectionTop>& sections, double offset, double maxExtent, double topInset) {
  if (sections.isEmpty()) return QString();
  QString candidate = sections.first().id;
  if (maxExtent > 0 && offset >= maxExtent - 4) return sections.last().id;
  for (const SectionTop& s : sections)
    if (s.top && *s.top <= topInset + 80) candidate = s.id;
  return candidate;
}

}  // namespace tolvane::questionnaires
