/*
 * Keeps a form being edited as one state value and turns it back into questions to store. Stored
 * questions are grouped into sections when the model is built; from then on the editing calls go
 * through update(), which changes a copy of the state and publishes it. Id counters and the undo
 * slot live outside that state, so changing them alone tells nobody. Unsaved changes are found by
 * comparing a JSON snapshot of the state with the baseline kept inside it, and markSaved() moves
 * that baseline forward. formFields() is the way out, turning section titles back into groups.
 */
#include "questionnaires/FormEditorViewModel.h"

#include "core/Json.h"
#include "ui/feedback/Toast.h"

#include <QHashFunctions>

#include <algorithm>
#include <memory>
#include <utility>

namespace tolvane::questionnaires {

// Compares each question's group with the last section only, never with earlier ones, so the order
// of questions survives. Groups A, A, B, A give three sections titled A, B, A. A missing group and
// a blank one both become the empty title and therefore share a section.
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

// Covers only part of what operator== compares: questions differing just in choices or template
// share a hash, which is allowed because equality still separates them. Adding something here that
// equality ignores would break that rule.
std::size_t FormEditorField::hash() const { return qHashMulti(0, id, label, int(type), required); }
std::size_t FormEditorSection::hash() const { return qHashMulti(0, id, title, fields.size()); }

namespace {

// Section ids, the open question and the baseline are left out on purpose of comparison: opening a
// question's editor does not count as a change, and the text never contains an earlier snapshot.
// Question ids, choices and order are included, so moving a question does count.
QString snapshotOf(const FormEditorState& state) {
  Json sections = Json::array();
  for (const FormEditorSection& s : state.sections) {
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
  // The stored name is optional here; a gender without one is written as "all", so the snapshot
  // has text in this place either way.
  const std::optional<QString> gender = storedName(state.patientGender);
  Json o = {{"name", toStd(state.name)},
            {"gender", toStd(gender.value_or(QStringLiteral("all")))},
            {"default", jsonOrNull(state.defaultForType)},
            {"complaints", state.showComplaints},
            {"sections", std::move(sections)}};
  return jsonText(o);
}

FormEditorSection* sectionWithId(QList<FormEditorSection>& sections, const QString& sectionId) {
  for (FormEditorSection& sec : sections)
    if (sec.id == sectionId) return &sec;
  return nullptr;
}

// Gives the section index first, then the index within it. The first match in display order wins,
// and the pair holds only until sections or questions are inserted, moved or removed.
std::optional<std::pair<int, int>> fieldIn(const QList<FormEditorSection>& sections, const QString& fieldId) {
  for (int s = 0; s < sections.size(); ++s)
    for (int i = 0; i < sections[s].fields.size(); ++i)
      if (sections[s].fields[i].id == fieldId) return std::make_pair(s, i);
  return std::nullopt;
}

}  // namespace

// The editor never shows a toast of its own; the base wants the service.
FormEditorViewModel::FormEditorViewModel(std::optional<QString> defaultForType, const QList<AnamnesisField>& fields,
                                 QString name, ExaminationPatientGender patientGender, bool showComplaints,
                                 QObject* parent)
    : BaseViewModel(FormEditorState{}, std::make_shared<ui::AppToastService>()) {
  setParent(parent);
  FormEditorState opened;
  opened.name = std::move(name);
  opened.patientGender = patientGender;
  opened.defaultForType = std::move(defaultForType);
  opened.showComplaints = showComplaints;
  // Runs in the constructor body, after the members have their initial values, because the
  // callback advances nextSectionNumber_. The first section therefore gets "s0".
  opened.sections = groupFieldsIntoSections(fields, [this] { return nextSectionId(); });
  // A form without questions still opens with one untitled section; mergeFields() recognises this
  // blank section and replaces it.
  if (opened.sections.isEmpty()) opened.sections.append({nextSectionId(), QString(), {}});
  // Must come after the starting section is added. Taken earlier, the baseline would lack that
  // section and a freshly opened form would count as changed.
  opened.baseline = snapshotOf(opened);
  emit(std::move(opened));
}

FormEditorViewModel* FormEditorViewModel::forForm(const AnamnesisForm* form, AnamnesisFormKind kindOpenedFor,
                                          QObject* parent) {
  // A stored form's own kind wins; kindOpenedFor matters only when form is null.
  const AnamnesisFormKind kind = form ? anamnesisFormKindFromKey(form->formKind) : kindOpenedFor;
  const bool examination = kind == AnamnesisFormKind::examination;
  const AnamnesisFieldsReading reading = form ? readAnamnesisFields(form->fields) : AnamnesisFieldsReading{};
  const bool complaints = examination ? false : (form ? form->showComplaints : true);
  const std::optional<QString> defaultType = examination || !form ? std::nullopt : form->defaultForType;
  const ExaminationPatientGender gender = examination && form ? examinationPatientGenderFromKey(form->patientGender)
                                                              : ExaminationPatientGender::all;
  auto* m = new FormEditorViewModel(defaultType, reading.fields, form ? form->name : QString(), gender, complaints, parent);
  // Kind and unreadable ids are not part of the state, so setting them after construction
  // publishes nothing; they have to be in place before the model is handed out.
  m->kind_ = kind;
  m->unreadableOptionIds_ = reading.badOptionIds;
  return m;
}

// The callback works on a copy, so state() and references taken from it keep showing the old
// values until emit() replaces them. emit is a function call here: Qt's keyword macro of that name
// expands to nothing and would drop the publishing.
void FormEditorViewModel::update(const std::function<void(FormEditorState&)>& change) {
  FormEditorState next = state();
  change(next);
  emit(std::move(next));
}

void FormEditorViewModel::setName(const QString& name) {
  update([&name](FormEditorState& s) { s.name = name; });
}
void FormEditorViewModel::setPatientGender(ExaminationPatientGender gender) {
  update([gender](FormEditorState& s) { s.patientGender = gender; });
}
void FormEditorViewModel::setDefaultForType(std::optional<QString> type) {
  update([&type](FormEditorState& s) { s.defaultForType = std::move(type); });
}
void FormEditorViewModel::setShowComplaints(bool show) {
  update([show](FormEditorState& s) { s.showComplaints = show; });
}
void FormEditorViewModel::setSections(QList<FormEditorSection> sections) {
  update([&sections](FormEditorState& s) { s.sections = std::move(sections); });
}
QString FormEditorViewModel::addSection(const std::optional<QString>& title) {
  QString name;
  if (title) {
    name = *title;
  } else {
    QStringList taken;
    for (const FormEditorSection& sec : sections()) taken << sec.title.trimmed();
    // Starts at the count plus one and skips taken titles: with two sections, one of them titled
    // "Abschnitt 3", the new one becomes "Abschnitt 4". A number freed below the count is not
    // reused.
    int n = int(sections().size()) + 1;
    while (taken.contains(QStringLiteral("Abschnitt %1").arg(n))) ++n;
    name = QStringLiteral("Abschnitt %1").arg(n);
  }
  const QString id = nextSectionId();
  update([&](FormEditorState& s) { s.sections.append({id, name, {}}); });
  return id;
}

void FormEditorViewModel::renameSection(const QString& sectionId, const QString& title) {
  update([&](FormEditorState& s) {
    if (FormEditorSection* sec = sectionWithId(s.sections, sectionId)) sec->title = title;
  });
}

void FormEditorViewModel::moveSection(const QString& sectionId, int delta) {
  update([&](FormEditorState& s) {
    for (int i = 0; i < s.sections.size(); ++i) {
      if (s.sections[i].id != sectionId) continue;
      // The target is checked before moving, so the first section moved by -1 stays where it is
      // and the state remains equal.
      const int j = i + delta;
      if (j >= 0 && j < s.sections.size()) s.sections.move(i, j);
      return;
    }
  });
}

void FormEditorViewModel::deleteSection(const QString& sectionId) {
  for (int i = 0; i < sections().size(); ++i) {
    if (sections()[i].id != sectionId) continue;
    const FormEditorSection removed = sections()[i];
    // Filled before the update, so whoever is told of the removal already finds canUndo() true. It
    // replaces any earlier deletion, as there is a single slot.
    lastDeleted_ = DeletedSection{i, removed};
    update([&](FormEditorState& s) {
      s.sections.removeAt(i);
      if (s.expandedFieldId)
        for (const FormEditorField& f : removed.fields)
          if (f.id == *s.expandedFieldId) s.expandedFieldId.reset();
    });
    return;
  }
}

QString FormEditorViewModel::addField(const QString& sectionId, AnamnesisFieldType type, qint64 nowMicros) {
  FormEditorField f;
  // The counter keeps ids apart when two questions are added in the same microsecond: "f1000_1",
  // then "f1000_2". duplicateField() draws on the same counter.
  f.id = QStringLiteral("f%1_%2").arg(nowMicros).arg(++fieldCounter_);
  f.type = type;
  update([&](FormEditorState& s) {
    if (s.sections.isEmpty()) s.sections.append({nextSectionId(), QString(), {}});
    FormEditorSection* target = sectionWithId(s.sections, sectionId);
    (target ? *target : s.sections.last()).fields.append(f);
    s.expandedFieldId = f.id;
  });
  return f.id;
}

std::optional<std::pair<int, int>> FormEditorViewModel::findField(const QString& fieldId) const {
  return fieldIn(sections(), fieldId);
}

// Existing choices stay on the question when it changes to another type, so switching back brings
// them up again; anamnesisFieldOf() leaves them out as long as the type is not a choice.
void FormEditorViewModel::changeFieldType(const QString& fieldId, AnamnesisFieldType type) {
  updateField(fieldId, [type](FormEditorField& f) {
    f.type = type;
    const bool choice = type == AnamnesisFieldType::select || type == AnamnesisFieldType::multiselect;
    if (choice && f.options.isEmpty()) f.options = {QString()};
  });
}

QString FormEditorViewModel::duplicateField(const QString& fieldId, qint64 nowMicros) {
  const auto at = findField(fieldId);
  if (!at) return QString();
  FormEditorField copy = sections()[at->first].fields[at->second];
  copy.id = QStringLiteral("f%1_%2").arg(nowMicros).arg(++fieldCounter_);
  if (!copy.label.trimmed().isEmpty()) copy.label += QStringLiteral(" (Kopie)");
  update([&](FormEditorState& s) {
    s.sections[at->first].fields.insert(at->second + 1, copy);
    s.expandedFieldId = copy.id;
  });
  return copy.id;
}

// The position found in the current state also fits the copy that update() makes, since nothing
// changes in between. True means the question was found, even if the callback left it as it was.
bool FormEditorViewModel::updateField(const QString& fieldId, const std::function<void(FormEditorField&)>& change) {
  const auto at = findField(fieldId);
  if (!at) return false;
  update([&](FormEditorState& s) { change(s.sections[at->first].fields[at->second]); });
  return true;
}

void FormEditorViewModel::setFieldLabel(const QString& fieldId, const QString& label) {
  updateField(fieldId, [&label](FormEditorField& f) { f.label = label; });
}
void FormEditorViewModel::setFieldRequired(const QString& fieldId, bool required) {
  updateField(fieldId, [required](FormEditorField& f) { f.required = required; });
}
void FormEditorViewModel::setFieldTemplate(const QString& fieldId, std::optional<AnamnesisDrawingTemplate> drawingTemplate) {
  updateField(fieldId, [drawingTemplate](FormEditorField& f) {
    f.drawingTemplate = drawingTemplate.value_or(AnamnesisDrawingTemplate::body);
  });
}
void FormEditorViewModel::setFieldOptions(const QString& fieldId, const QStringList& options) {
  updateField(fieldId, [&options](FormEditorField& f) { f.options = options; });
}

void FormEditorViewModel::deleteField(const QString& fieldId) {
  const auto at = findField(fieldId);
  if (!at) return;
  const FormEditorSection& sec = sections()[at->first];
  // Copies the question and its section id out while sec still refers to the current state; after
  // the update that reference must not be used.
  lastDeleted_ = DeletedField{sec.id, at->second, sec.fields[at->second]};
  update([&](FormEditorState& s) {
    s.sections[at->first].fields.removeAt(at->second);
    if (s.expandedFieldId == fieldId) s.expandedFieldId.reset();
  });
}

bool FormEditorViewModel::undoDelete() {
  // Empties the slot before anything is published, so listeners see canUndo() false and a second
  // call returns false.
  DeletedItem item = std::exchange(lastDeleted_, DeletedItem{});
  if (auto* f = std::get_if<DeletedField>(&item)) {
    update([f](FormEditorState& s) {
      FormEditorSection* target = nullptr;
      for (FormEditorSection& sec : s.sections)
        if (sec.id == f->sectionId) target = &sec;
      // The original section can be gone, for example after setSections(). The question then goes
      // into the last section, or into a new untitled one under the old id if no section is left.
      if (!target && !s.sections.isEmpty()) target = &s.sections.last();
      if (!target)
        s.sections.append({f->sectionId, QString(), {f->field}});
      else
        target->fields.insert(std::clamp(f->index, 0, int(target->fields.size())), f->field);
    });
    return true;
  }
  if (auto* d = std::get_if<DeletedSection>(&item)) {
    update([d](FormEditorState& s) {
      // Clamping up to the size itself allows insertion at the end: index 5 with three sections
      // left puts the section back as the fourth.
      s.sections.insert(std::clamp(d->index, 0, int(s.sections.size())), d->section);
    });
    return true;
  }
  return false;
}

void FormEditorViewModel::moveField(const QString& fieldId, const QString& sectionId, int index) {
  update([&](FormEditorState& s) {
    const auto from = fieldIn(s.sections, fieldId);
    int target = -1;
    for (int i = 0; i < s.sections.size() && target < 0; ++i)
      if (s.sections[i].id == sectionId) target = i;
    // Both ends are checked before the question is taken out; otherwise an unknown section id
    // would lose it.
    if (!from || target < 0) return;
    const int old = from->second;
    FormEditorField moved = s.sections[from->first].fields.takeAt(old);
    QList<FormEditorField>& into = s.sections[target].fields;
    // Taking the question out shifts the rows below it up by one. In a, b, c, d, moving a to index
    // 2 leaves b, c, d and inserts at 1, giving b, a, c, d. Moving up or into another section
    // needs no correction.
    const int at = from->first == target && old < index ? index - 1 : index;
    into.insert(std::clamp(at, 0, int(into.size())), std::move(moved));
  });
}

void FormEditorViewModel::toggleExpandedField(const QString& fieldId) {
  update([&fieldId](FormEditorState& s) {
    if (s.expandedFieldId == fieldId)
      s.expandedFieldId.reset();
    else
      s.expandedFieldId = fieldId;
  });
}

void FormEditorViewModel::setExpandedField(const std::optional<QString>& fieldId) {
  update([&fieldId](FormEditorState& s) { s.expandedFieldId = fieldId; });
}

void FormEditorViewModel::mergeFields(const QList<AnamnesisField>& fields) {
  if (fields.isEmpty()) return;
  // Ids are drawn for all incoming sections, including one whose questions then join an existing
  // section, so section numbers can have gaps.
  QList<FormEditorSection> incoming = groupFieldsIntoSections(fields, [this] { return nextSectionId(); });
  update([&incoming](FormEditorState& s) {
    // Only a lone section with neither title nor questions is dropped; a title or a single
    // question is enough to keep it.
    if (s.sections.size() == 1 && s.sections[0].fields.isEmpty() && s.sections[0].title.trimmed().isEmpty())
      s.sections.clear();
    for (FormEditorSection& section : incoming) {
      // Neighbouring incoming sections differ in title, so only the first can join what was there:
      // a form ending in A that receives A and B extends A and appends B.
      if (!s.sections.isEmpty() && s.sections.last().title.trimmed() == section.title.trimmed())
        s.sections.last().fields += section.fields;
      else
        s.sections.append(std::move(section));
    }
  });
}

int FormEditorViewModel::fieldCount() const {
  int n = 0;
  for (const FormEditorSection& sec : sections()) n += int(sec.fields.size());
  return n;
}

QString FormEditorViewModel::nextSectionId() { return QStringLiteral("s%1").arg(nextSectionNumber_++); }

QString FormEditorViewModel::snapshot() const { return snapshotOf(state()); }

// The snapshot does not contain the baseline, so storing it here leaves snapshot() unchanged and
// isDirty() turns false.
void FormEditorViewModel::markSaved() {
  const QString saved = snapshot();
  update([&saved](FormEditorState& s) { s.baseline = saved; });
}

AnamnesisField anamnesisFieldOf(const FormEditorField& f, const QString& sectionTitle) {
  AnamnesisField a;
  a.id = f.id;
  a.label = f.label.trimmed();
  a.type = f.type;
  // An info question is never stored as required, whatever the editor's flag says.
  a.required = f.required && f.type != AnamnesisFieldType::info;
  // Choices " Ja ", "" and "Nein" become "Ja" and "Nein"; the empty choice that changeFieldType()
  // adds disappears here unless it is filled in.
  if (f.type == AnamnesisFieldType::select || f.type == AnamnesisFieldType::multiselect)
    for (const QString& o : f.options)
      if (!o.trimmed().isEmpty()) a.options << o.trimmed();
  if (const QString group = sectionTitle.trimmed(); !group.isEmpty()) a.group = group;
  if (f.type == AnamnesisFieldType::drawing) a.drawingTemplate = f.drawingTemplate;
  return a;
}

// Sections survive only as the group of their questions, so one without a labelled question leaves
// no trace in the result.
QList<AnamnesisField> FormEditorViewModel::formFields() const {
  QList<AnamnesisField> out;
  for (const FormEditorSection& sec : sections())
    for (const FormEditorField& f : sec.fields)
      if (!f.label.trimmed().isEmpty()) out << anamnesisFieldOf(f, sec.title);
  return out;
}

// Uses the same blank test as formFields(), so an empty result means that formFields() leaves no
// question out.
QString FormEditorViewModel::firstFieldWithoutLabel() const {
  for (const FormEditorSection& sec : sections())
    for (const FormEditorField& f : sec.fields)
      if (f.label.trimmed().isEmpty()) return f.id;
  return QString();
}

QString activeSectionId(const QList<SectionTop>& sections, double offset, double maxExtent, double topInset) {
  if (sections.isEmpty()) return QString();
  QString candidate = sections.first().id;
  // Short sections at the end may never scroll up to the marking line, so within 4 px of the end
  // the last one is taken directly. Without the maxExtent check, content that does not scroll
  // would mark the last section at offset 0.
  if (maxExtent > 0 && offset >= maxExtent - 4) return sections.last().id;
  // Keeps the last match in list order and skips sections without a position. With an inset of 20
  // the limit is 100, so tops of -300, 90 and 400 mark the second section.
  for (const SectionTop& s : sections)
    if (s.top && *s.top <= topInset + 80) candidate = s.id;
  return candidate;
}

}  // namespace tolvane::questionnaires
