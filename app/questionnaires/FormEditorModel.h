#pragma once
// The form editor's model of one anamnesis or examination template: named
// sections of questions in display order, the snapshot that tells unsaved
// changes, and which section counts as the one being read while the editor
// scrolls. A change-notifying object owned by the editor screen; UI thread.

#include "model/AnamnesisField.h"
#include "model/PatientRecords.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::questionnaires {

struct FormEditorField {
  QString id;
  QString label;
  AnamnesisFieldType type = AnamnesisFieldType::text;
  bool required = false;
  QStringList options;
  AnamnesisDrawingTemplate drawingTemplate = AnamnesisDrawingTemplate::body;
  bool operator==(const FormEditorField&) const = default;
};

struct FormEditorSection {
  QString id;  // "s0", "s1", …
  QString title;
  QList<FormEditorField> fields;
  bool operator==(const FormEditorSection&) const = default;
};

// Consecutive questions of one (trimmed) group share a section; a group that
// comes back after another starts a section of its own. Section ids come
// from `nextSectionId`.
QList<FormEditorSection> groupFieldsIntoSections(const QList<AnamnesisField>& fields,
                                                 const std::function<QString()>& nextSectionId);

class FormEditorModel : public QObject {
  Q_OBJECT

 public:
  FormEditorModel(std::optional<QString> defaultForType, const QList<AnamnesisField>& fields, QString name,
                  ExaminationPatientGender patientGender, bool showComplaints, QObject* parent = nullptr);

  // The editor opened on a stored form (or on none, for a new form of
  // `kindOpenedFor`): examination forms never show complaints nor carry a
  // default type; anamnesis forms are for all patients.
  static FormEditorModel* forForm(const AnamnesisForm* form, AnamnesisFormKind kindOpenedFor,
                                  QObject* parent = nullptr);

  const QString& name() const { return name_; }
  ExaminationPatientGender patientGender() const { return patientGender_; }
  const std::optional<QString>& defaultForType() const { return defaultForType_; }
  bool showComplaints() const { return showComplaints_; }
  const QList<FormEditorSection>& sections() const { return sections_; }
  AnamnesisFormKind kind() const { return kind_; }
  // Questions whose stored choices could not be read (kept without them).
  const QStringList& unreadableOptionIds() const { return unreadableOptionIds_; }

  void setName(const QString& name);
  void setPatientGender(ExaminationPatientGender gender);
  void setDefaultForType(std::optional<QString> type);
  void setShowComplaints(bool show);
  void setSections(QList<FormEditorSection> sections);
  // An empty section at the end, titled `title`, or without one the first
  // free "Abschnitt n" from the section count + 1 on; its id.
  QString addSection(const std::optional<QString>& title = std::nullopt);
  // A new empty question of `type` at the end of the section (the last
  // section when the id is unknown, a new untitled one when there is none):
  // id "f", the time in microseconds, "_" and the field counter.
  QString addField(const QString& sectionId, AnamnesisFieldType type, qint64 nowMicros);
  // Applies `change` to the question with the id; false for an unknown id.
  bool updateField(const QString& fieldId, const std::function<void(FormEditorField&)>& change);
  void renameSection(const QString& sectionId, const QString& title);
  // Imported questions are split into sections the same way, after the others.
  void appendFields(const QList<AnamnesisField>& fields);

  // "s" followed by the counter, which then moves on.
  QString nextSectionId();
  QString snapshot() const;
  bool hasChanges() const { return snapshot() != baseline_; }
  // After a save: what is shown now counts as stored.
  void markSaved();

  // The questions to store and preview, in order: those with a label, the
  // label trimmed, the section's trimmed title as group, choices (trimmed,
  // empty ones dropped) only for select and multi-select questions.
  QList<AnamnesisField> formFields() const;
  // The first question without a label; empty when every one has one.
  QString firstFieldWithoutLabel() const;

 Q_SIGNALS:
  void changed();

 private:
  void touch() { Q_EMIT changed(); }

  QString name_;
  ExaminationPatientGender patientGender_ = ExaminationPatientGender::all;
  std::optional<QString> defaultForType_;
  bool showComplaints_ = true;
  QList<FormEditorSection> sections_;
  int nextSectionNumber_ = 0;
  int fieldCounter_ = 0;
  QString baseline_;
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
