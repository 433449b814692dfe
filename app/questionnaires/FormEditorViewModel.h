#pragma once
// The form editor's model of one anamnesis or examination template: named
// sections of questions in display order, the question whose editor is
// open, the one undo slot of deletions, the snapshot that tells unsaved
// changes, and which section counts as the one being read while the editor
// scrolls. A view model owned by the editor screen: what the editor draws
// is one state record, and an operation tells the screen once, when it
// leaves that record changed. Headless (the editor's widgets only call
// it); UI thread.

#include "model/AnamnesisField.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "model/StoredEnums.h"
#include "ui/BaseViewModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace tolvane::questionnaires {

struct FormEditorField {
  QString id;
  QString label;
  AnamnesisFieldType type = AnamnesisFieldType::text;
  bool required = false;
  QStringList options;
  AnamnesisDrawingTemplate drawingTemplate = AnamnesisDrawingTemplate::body;
  bool operator==(const FormEditorField&) const = default;
  std::size_t hash() const;
};

struct FormEditorSection {
  QString id;  // "s0", "s1", …
  QString title;
  QList<FormEditorField> fields;
  bool operator==(const FormEditorSection&) const = default;
  std::size_t hash() const;
};

// What undo puts back: a question with the section it was in and its index
// there, or a whole section with its index.
struct DeletedField {
  QString sectionId;
  int index = 0;
  FormEditorField field;
};
struct DeletedSection {
  int index = 0;
  FormEditorSection section;
};
using DeletedItem = std::variant<std::monostate, DeletedField, DeletedSection>;

// Consecutive questions of one (trimmed) group share a section; a group that
// comes back after another starts a section of its own. Section ids come
// from `nextSectionId`.
QList<FormEditorSection> groupFieldsIntoSections(const QList<AnamnesisField>& fields,
                                                 const std::function<QString()>& nextSectionId);

// One question as it is stored and previewed: label trimmed, required only
// for questions that take an answer, choices (trimmed, empty ones dropped)
// only for select and multi-select, the section's trimmed title as group
// (none when blank), the template only for drawings.
AnamnesisField anamnesisFieldOf(const FormEditorField& field, const QString& sectionTitle);

// What the editor shows: the form's settings, its sections, the question
// whose editor is open, and the snapshot of what is stored.
struct FormEditorState {
  QString name;
  ExaminationPatientGender patientGender = ExaminationPatientGender::all;
  std::optional<QString> defaultForType;
  bool showComplaints = true;
  QList<FormEditorSection> sections;
  std::optional<QString> expandedFieldId;
  QString baseline;
  auto fields() const {
    return std::tie(name, patientGender, defaultForType, showComplaints, sections, expandedFieldId, baseline);
  }
  TOLVANE_STATE_RECORD(FormEditorState)
};

class FormEditorViewModel : public ui::BaseViewModel<FormEditorState> {
  Q_OBJECT

 public:
  FormEditorViewModel(std::optional<QString> defaultForType, const QList<AnamnesisField>& fields, QString name,
                  ExaminationPatientGender patientGender, bool showComplaints, QObject* parent = nullptr);

  // The editor opened on a stored form (or on none, for a new form of
  // `kindOpenedFor`): examination forms never show complaints nor carry a
  // default type; anamnesis forms are for all patients.
  static FormEditorViewModel* forForm(const AnamnesisForm* form, AnamnesisFormKind kindOpenedFor,
                                  QObject* parent = nullptr);

  const QString& name() const { return state().name; }
  ExaminationPatientGender patientGender() const { return state().patientGender; }
  const std::optional<QString>& defaultForType() const { return state().defaultForType; }
  bool showComplaints() const { return state().showComplaints; }
  const QList<FormEditorSection>& sections() const { return state().sections; }
  AnamnesisFormKind kind() const { return kind_; }
  // Questions whose stored choices could not be read (kept without them).
  const QStringList& unreadableOptionIds() const { return unreadableOptionIds_; }

  void setName(const QString& name);
  void setPatientGender(ExaminationPatientGender gender);
  void setDefaultForType(std::optional<QString> type);
  void setShowComplaints(bool show);
  void setSections(QList<FormEditorSection> sections);

  // ---- sections ----
  // An empty section at the end, titled `title`, or without one the first
  // free "Abschnitt n" from the section count + 1 on; its id.
  QString addSection(const std::optional<QString>& title = std::nullopt);
  // The title as typed; nothing for an unknown id or the same title.
  void renameSection(const QString& sectionId, const QString& title);
  // One place up (-1) or down (+1) while the target lies within the list.
  void moveSection(const QString& sectionId, int delta);
  // Removes the section (closing the editor of a question in it); undo can
  // put it back.
  void deleteSection(const QString& sectionId);

  // ---- questions ----
  // A new empty question of `type` at the end of the section (the last
  // section when the id is unknown, a new untitled one when there is none):
  // id "f", the time in microseconds, "_" and the field counter. Its editor
  // opens.
  QString addField(const QString& sectionId, AnamnesisFieldType type, qint64 nowMicros);
  // A choice question without choices gets one empty choice to fill in.
  void changeFieldType(const QString& fieldId, AnamnesisFieldType type);
  // A copy right after the question, its label followed by " (Kopie)"
  // (unless blank), with its editor open; its id, empty for an unknown id.
  QString duplicateField(const QString& fieldId, qint64 nowMicros);
  // Applies `change` to the question with the id; false for an unknown id.
  bool updateField(const QString& fieldId, const std::function<void(FormEditorField&)>& change);
  void setFieldLabel(const QString& fieldId, const QString& label);
  void setFieldRequired(const QString& fieldId, bool required);
  void setFieldTemplate(const QString& fieldId, std::optional<AnamnesisDrawingTemplate> drawingTemplate);
  void setFieldOptions(const QString& fieldId, const QStringList& options);
  // Removes the question (closing its editor); undo can put it back.
  void deleteField(const QString& fieldId);
  // Puts the last deletion back; false when there was none.
  bool undoDelete();
  bool canUndo() const { return !std::holds_alternative<std::monostate>(lastDeleted_); }
  const DeletedItem& lastDeleted() const { return lastDeleted_; }
  // Moves a question to `index` of a section. Within its own section and
  // downwards the index counts the rows before the move (a drop below row
  // 3 is index 4 and lands at 3); clamped to the section's rows.
  void moveField(const QString& fieldId, const QString& sectionId, int index);
  const std::optional<QString>& expandedFieldId() const { return state().expandedFieldId; }
  void toggleExpandedField(const QString& fieldId);
  void setExpandedField(const std::optional<QString>& fieldId);
  // Questions from a template or an import, as sections by group after the
  // others: the blank starting section of a new form goes, and a first
  // group equal to the last section's title continues that section.
  void mergeFields(const QList<AnamnesisField>& fields);
  int fieldCount() const;
  // The section and index of a question; none for an unknown id.
  std::optional<std::pair<int, int>> findField(const QString& fieldId) const;

  // "s" followed by the counter, which then moves on.
  QString nextSectionId();
  QString snapshot() const;
  bool isDirty() const { return snapshot() != state().baseline; }
  // After a save: what is shown now counts as stored.
  void markSaved();

  // The questions to store and preview, in order: those with a label, the
  // label trimmed, the section's trimmed title as group, choices (trimmed,
  // empty ones dropped) only for select and multi-select questions.
  QList<AnamnesisField> formFields() const;
  // The first question without a label; empty when every one has one.
  QString firstFieldWithoutLabel() const;

 private:
  // Applies `change` to a copy of the state and publishes it; the screen is
  // told only when the copy differs.
  void update(const std::function<void(FormEditorState&)>& change);

  // Beside the state: the id counters and the undo slot, which the editor
  // does not draw.
  int nextSectionNumber_ = 0;
  int fieldCounter_ = 0;
  DeletedItem lastDeleted_;
  AnamnesisFormKind kind_ = AnamnesisFormKind::anamnesis;
  QStringList unreadableOptionIds_;
};

// Where one section's top edge lies, relative to the top of the scroll area;
// none while the section is not laid out.
struct SectionTop {
  QString id;
  std::optional<double> top;
};

// The section the editor marks while scrolling: the last one near the end
// of the scroll range, else the last whose top lies within the inset plus
// 80 px, else the first. Empty without sections.
QString activeSectionId(const QList<SectionTop>& sections, double offset, double maxExtent, double topInset);

}  // namespace tolvane::questionnaires
