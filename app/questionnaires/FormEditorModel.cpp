/*
 * Holds a form template while it is edited, as sections with their fields, and turns the stored
 * flat list of fields into that shape and back. Edits find their section or field by id, change
 * sections_ and end in touch(). snapshot() writes the content as text, and baseline_ keeps that
 * text from the opening or the last markSaved(). The latest deletion is remembered for
 * undoDelete(), and expandedFieldId_ follows the fields that are added, copied or deleted.
 */
#include "questionnaires/FormEditorModel.h"

#include "core/Json.h"

#include <algorithm>
#include <utility>

namespace tolvane::questionnaires {

// A new section begins wherever the group differs from the one before, so the order of the fields
// is kept: groups A, A, B, A give three sections A, B, A. A missing group and a blank one both
// become the empty title.
QList<FormEditorSection> groupFieldsIntoSections(const QList<AnamnesisField>& fields,
                                                 const std::function<QString()>& nextSectionId) {
  QList<FormEditorSection> sections;
  for (const AnamnesisField& f : fields) {
    const QString group = f.group.value_or(QString()).trimmed();
    if (sections.isEmpty() || sections.last().title != group) sections.append({nextSectionId(), group, {}});
    // A field without a drawing template gets the body here, whatever its type; anamnesisFieldOf
    // writes the template back for drawings alone.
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
  // An empty form still opens with one untitled section, so there is a place for its first
  // question.
  if (sections_.isEmpty()) sections_.append({nextSectionId(), QString(), {}});
  // Taken last, after the empty section was added, so a form just opened equals its baseline.
  baseline_ = snapshot();
}

// A stored form's own kind goes before the kind the page was opened for. Examination forms have
// neither complaints nor a default type, and the patient's gender is read for them alone. A new
// form that is no examination starts with complaints shown. With a parent the model belongs to it,
// otherwise to the caller.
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
  // Set after the constructor took its baseline, which stays right because snapshot() contains
  // neither of the two.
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
// Compares nothing, unlike the setters above, so touch() runs even for an equal list.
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
    // Starts after the number of sections and goes on past titles in use: with "Anamnese" and
    // "Abschnitt 3" there, 3 is taken and the new one becomes "Abschnitt 4". A title given by the
    // caller is used as it is, even if it exists already.
    int n = int(sections_.size()) + 1;
    while (taken.contains(QStringLiteral("Abschnitt %1").arg(n))) ++n;
    name = QStringLiteral("Abschnitt %1").arg(n);
  }
  const QString id = nextSectionId();
  sections_.append({id, name, {}});
  touch();
  return id;
}

void FormEditorModel::renameSection(const QString& sectionId, const QString& title) {
  for (FormEditorSection& sec : sections_)
    if (sec.id == sectionId && sec.title != title) {
      sec.title = title;
      touch();
    }
}

void FormEditorModel::moveSection(const QString& sectionId, int delta) {
  for (int i = 0; i < sections_.size(); ++i) {
    if (sections_[i].id != sectionId) continue;
    // A step past either end changes nothing and does not run touch().
    const int j = i + delta;
    if (j < 0 || j >= sections_.size()) return;
    sections_.move(i, j);
    touch();
    return;
  }
}

void FormEditorModel::deleteSection(const QString& sectionId) {
  for (int i = 0; i < sections_.size(); ++i) {
    if (sections_[i].id != sectionId) continue;
    FormEditorSection removed = sections_.takeAt(i);
    // Must happen when the section goes, or expandedFieldId_ would name a field that is no longer
    // in the form.
    if (expandedFieldId_)
      for (const FormEditorField& f : removed.fields)
        if (f.id == *expandedFieldId_) expandedFieldId_.reset();
    // Replaces whatever was remembered before, so just the latest deletion can be undone. The
    // position is kept to put the section back in its place.
    lastDeleted_ = DeletedSection{i, std::move(removed)};
    touch();
    return;
  }
}

QString FormEditorModel::addField(const QString& sectionId, AnamnesisFieldType type, qint64 nowMicros) {
  // Deleting can leave no section at all, and last() below needs one.
  if (sections_.isEmpty()) sections_.append({nextSectionId(), QString(), {}});
  // An unknown section id falls back to the last section, so the new field is not lost.
  FormEditorSection* target = &sections_.last();
  for (FormEditorSection& sec : sections_)
    if (sec.id == sectionId) {
      target = &sec;
      break;
    }
  FormEditorField f;
  // The counter keeps ids apart within the same microsecond: two fields added at 1000 become
  // f1000_1 and f1000_2, if the counter began at 0.
  f.id = QStringLiteral("f%1_%2").arg(nowMicros).arg(++fieldCounter_);
  f.type = type;
  target->fields.append(f);
  expandedFieldId_ = f.id;
  touch();
  return f.id;
}

// Gives the section's index and the field's index within it. Both hold until the next change to
// the lists.
std::optional<std::pair<int, int>> FormEditorModel::findField(const QString& fieldId) const {
  for (int s = 0; s < sections_.size(); ++s)
    for (int i = 0; i < sections_[s].fields.size(); ++i)
      if (sections_[s].fields[i].id == fieldId) return std::make_pair(s, i);
  return std::nullopt;
}

void FormEditorModel::changeFieldType(const QString& fieldId, AnamnesisFieldType type) {
  updateField(fieldId, [type](FormEditorField& f) {
    f.type = type;
    const bool choice = type == AnamnesisFieldType::select || type == AnamnesisFieldType::multiselect;
    // A choice starts with one empty option to type into. Options survive a change to another
    // type, so they are back when the user returns to a choice; until then anamnesisFieldOf leaves
    // them out.
    if (choice && f.options.isEmpty()) f.options = {QString()};
  });
}

QString FormEditorModel::duplicateField(const QString& fieldId, qint64 nowMicros) {
  const auto at = findField(fieldId);
  if (!at) return QString();
  FormEditorSection& sec = sections_[at->first];
  FormEditorField copy = sec.fields[at->second];
  copy.id = QStringLiteral("f%1_%2").arg(nowMicros).arg(++fieldCounter_);
  // A copy without a label stays without one, so firstFieldWithoutLabel() still finds it; the
  // suffix alone would pass for a label.
  if (!copy.label.trimmed().isEmpty()) copy.label += QStringLiteral(" (Kopie)");
  sec.fields.insert(at->second + 1, copy);
  expandedFieldId_ = copy.id;
  touch();
  return copy.id;
}

// The single-field setters go through here. An unknown id changes nothing and returns false; a
// found one runs touch() even when the value stays the same.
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

void FormEditorModel::setFieldLabel(const QString& fieldId, const QString& label) {
  updateField(fieldId, [&label](FormEditorField& f) { f.label = label; });
}
void FormEditorModel::setFieldRequired(const QString& fieldId, bool required) {
  updateField(fieldId, [required](FormEditorField& f) { f.required = required; });
}
void FormEditorModel::setFieldTemplate(const QString& fieldId, std::optional<AnamnesisDrawingTemplate> drawingTemplate) {
  updateField(fieldId, [drawingTemplate](FormEditorField& f) {
    f.drawingTemplate = drawingTemplate.value_or(AnamnesisDrawingTemplate::body);
  });
}
// Kept exactly as typed, empty lines included, so that a line can be blank while it is being
// edited.
void FormEditorModel::setFieldOptions(const QString& fieldId, const QStringList& options) {
  updateField(fieldId, [&options](FormEditorField& f) { f.options = options; });
}

void FormEditorModel::deleteField(const QString& fieldId) {
  const auto at = findField(fieldId);
  if (!at) return;
  FormEditorSection& sec = sections_[at->first];
  FormEditorField removed = sec.fields.takeAt(at->second);
  if (expandedFieldId_ == fieldId) expandedFieldId_.reset();
  // The section is remembered by id and not by position, because sections may be moved before the
  // undo.
  lastDeleted_ = DeletedField{sec.id, at->second, std::move(removed)};
  touch();
}

bool FormEditorModel::undoDelete() {
  // Taken out before it is restored, so a second call does not bring the same item back again.
  DeletedItem item = std::exchange(lastDeleted_, DeletedItem{});
  if (auto* f = std::get_if<DeletedField>(&item)) {
    FormEditorSection* target = nullptr;
    for (FormEditorSection& sec : sections_)
      if (sec.id == f->sectionId) target = &sec;
    // When the field's section is gone, it goes to the last one; with no section left, an untitled
    // one is made under the old id. The index is clamped because the list may have become shorter:
    // index 4 in a section of two fields puts it at the end.
    if (!target && !sections_.isEmpty()) target = &sections_.last();
    if (!target)
      sections_.append({f->sectionId, QString(), {f->field}});
    else
      target->fields.insert(std::clamp(f->index, 0, int(target->fields.size())), f->field);
    touch();
    return true;
  }
  if (auto* s = std::get_if<DeletedSection>(&item)) {
    sections_.insert(std::clamp(s->index, 0, int(sections_.size())), s->section);
    touch();
    return true;
  }
  return false;
}

void FormEditorModel::moveField(const QString& fieldId, const QString& sectionId, int index) {
  const auto from = findField(fieldId);
  int target = -1;
  for (int s = 0; s < sections_.size() && target < 0; ++s)
    if (sections_[s].id == sectionId) target = s;
  // Both ends are checked before anything is taken out, so an unknown target cannot cost the
  // field.
  if (!from || target < 0) return;
  const int old = from->second;
  FormEditorField moved = sections_[from->first].fields.takeAt(old);
  QList<FormEditorField>& into = sections_[target].fields;
  // `index` counts positions before the field is taken out, so a move further down its own section
  // loses one. In A B C D, moving A to 3 inserts at 2 and gives B C A D; moving D to 1 needs no
  // correction and gives A D B C.
  const int at = from->first == target && old < index ? index - 1 : index;
  into.insert(std::clamp(at, 0, int(into.size())), std::move(moved));
  touch();
}

// Which field is open is not part of snapshot(), so opening or closing one leaves the content
// equal to its baseline.
void FormEditorModel::toggleExpandedField(const QString& fieldId) {
  if (expandedFieldId_ == fieldId)
    expandedFieldId_.reset();
  else
    expandedFieldId_ = fieldId;
  touch();
}

void FormEditorModel::setExpandedField(const std::optional<QString>& fieldId) {
  if (expandedFieldId_ == fieldId) return;
  expandedFieldId_ = fieldId;
  touch();
}

void FormEditorModel::mergeFields(const QList<AnamnesisField>& fields) {
  if (fields.isEmpty()) return;
  // The lone empty section of a new form gives way, or it would stand untitled above the added
  // fields.
  if (sections_.size() == 1 && sections_[0].fields.isEmpty() && sections_[0].title.trimmed().isEmpty())
    sections_.clear();
  for (FormEditorSection& incoming : groupFieldsIntoSections(fields, [this] { return nextSectionId(); })) {
    // Just the first incoming section can join the existing last one, since neighbours among the
    // incoming ones differ in title. After "Schmerz", the groups "Schmerz" and "Sport" extend the
    // first and append the second.
    if (!sections_.isEmpty() && sections_.last().title.trimmed() == incoming.title.trimmed())
      sections_.last().fields += incoming.fields;
    else
      sections_.append(std::move(incoming));
  }
  touch();
}

int FormEditorModel::fieldCount() const {
  int n = 0;
  for (const FormEditorSection& sec : sections_) n += int(sec.fields.size());
  return n;
}

// The number just goes up, so a deleted section's id is not given out again and an undo can bring
// it back without a clash.
QString FormEditorModel::nextSectionId() { return QStringLiteral("s%1").arg(nextSectionNumber_++); }

// Section ids are left out, because they are made anew at each opening. Field ids, empty options
// and the order are in, so a moved field or a new blank option counts as a change.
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
  // Before touch(), so that whatever it sets off already compares with the saved state.
  baseline_ = snapshot();
  touch();
}

// The cleaning for storage happens here and not while typing. An info field is stored as not
// required, options such as " ja ", "" and "nein" become "ja" and "nein", and a blank section
// title leaves the group unset.
AnamnesisField anamnesisFieldOf(const FormEditorField& f, const QString& sectionTitle) {
  AnamnesisField a;
  a.id = f.id;
  a.label = f.label.trimmed();
  a.type = f.type;
  a.required = f.required && f.type != AnamnesisFieldType::info;
  if (f.type == AnamnesisFieldType::select || f.type == AnamnesisFieldType::multiselect)
    for (const QString& o : f.options)
      if (!o.trimmed().isEmpty()) a.options << o.trimmed();
  if (const QString group = sectionTitle.trimmed(); !group.isEmpty()) a.group = group;
  if (f.type == AnamnesisFieldType::drawing) a.drawingTemplate = f.drawingTemplate;
  return a;
}

// Follows the order of sections and fields, which is what lets groupFieldsIntoSections rebuild
// them. Fields with a blank label are left out, and a section without a labelled field leaves no
// trace.
QList<AnamnesisField> FormEditorModel::formFields() const {
  QList<AnamnesisField> out;
  for (const FormEditorSection& sec : sections_)
    for (const FormEditorField& f : sec.fields)
      if (!f.label.trimmed().isEmpty()) out << anamnesisFieldOf(f, sec.title);
  return out;
}

// The first in form order, so a page can lead the user there; an empty string means that every
// field has a label.
QString FormEditorModel::firstFieldWithoutLabel() const {
  for (const FormEditorSection& sec : sections_)
    for (const FormEditorField& f : sec.fields)
      if (f.label.trimmed().isEmpty()) return f.id;
  return QString();
}

QString activeSectionId(const QList<SectionTop>& sections, double offset, double maxExtent, double topInset) {
  if (sections.isEmpty()) return QString();
  QString candidate = sections.first().id;
  // Within 4 of the end the last section counts as active, as a short one may never scroll up to
  // the line below. With nothing to scroll this is skipped.
  if (maxExtent > 0 && offset >= maxExtent - 4) return sections.last().id;
  // The last section at or above the line wins. With an inset of 100 the line is at 180, so tops
  // of 20, 170 and 400 give the second section. Sections without a known top are passed over, and
  // if none qualifies the first one stays.
  for (const SectionTop& s : sections)
    if (s.top && *s.top <= topInset + 80) candidate = s.id;
  return candidate;
}

}  // namespace tolvane::questionnaires
