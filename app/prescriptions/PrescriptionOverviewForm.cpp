#include "prescriptions/PrescriptionOverviewForm.h"

#include "appointments/TimeFormats.h"
#include "prescriptions/PrescriptionFormRules.h"
#include "core/OwnedCoroutine.h"
#include "model/DomainRules.h"
#include "prescriptions/PrescriptionDialogs.h"
#include "prescriptions/PrescriptionFormControls.h"
#include "prescriptions/PrescriptionPageRules.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/PickerDialogs.h"
#include "ui/fields/SelectField.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tolvane {

namespace {

const QString kPaperFont = QStringLiteral("Courier Prime");

QString formTypeLabel(PrescriptionFormType type) {
  switch (type) {
    case PrescriptionFormType::statutory: return QStringLiteral("Kasse");
    case PrescriptionFormType::statutoryBlanko: return QStringLiteral("Kasse Blanko");
    case PrescriptionFormType::dentist: return QStringLiteral("Zahnarzt");
    case PrescriptionFormType::dischargeManagement: return QStringLiteral("Entlassmanagement");
    case PrescriptionFormType::private_: return QStringLiteral("Privat");
    case PrescriptionFormType::professionalAssociation: return QStringLiteral("Berufsgenossenschaft");
    case PrescriptionFormType::other: return QStringLiteral("Sonstiges");
    case PrescriptionFormType::bundeswehr: return QStringLiteral("Bundeswehr");
  }
  return {};
}

std::optional<QDate> dayOf(const std::optional<DateTime>& value) {
  if (!value) return std::nullopt;
  const DateTime local = value->toLocal();
  return QDate(local.year(), local.month(), local.day());
}

DateTime localMidnight(QDate day) { return DateTime::local(day.year(), day.month(), day.day()); }


}  // namespace

PrescriptionOverviewForm::PrescriptionOverviewForm(PrescriptionDetailCubit& cubit, PrescriptionOverviewOptions options,
                                                   QWidget* parent)
    : QWidget(parent), cubit_(cubit), options_(std::move(options)) {
  setObjectName(QStringLiteral("PrescriptionOverviewForm"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(16);
  QPointer<PrescriptionOverviewForm> self(this);
  PrescriptionCompletenessCard::Actions actions;
  actions.scan = options_.onScan;
  actions.focusField = [self](RxField key) {
    if (self) self->focusField(key);
  };
  completeness_ = new PrescriptionCompletenessCard(cubit_, actions, options_.cards, this);
  column_->addWidget(completeness_);
  if (options_.showValuesCard) {
    values_ = new PrescriptionValuesCard(cubit_, options_.cards, this);
    column_->addWidget(values_);
  }
  connect(&cubit_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
  connect(&cubit_, &PrescriptionDetailCubit::focusRequested, this, [self](RxField key) {
    if (!self) return;
    ui::runAfterFrame(self.data(), [self, key] {
      if (self) self->focusField(key);
    });
  });
  refresh();
}

PrescriptionOverviewForm::~PrescriptionOverviewForm() {
  // The picker's listeners on the editor's two fields go first.
  if (frequency_) frequency_->dispose();
}

void PrescriptionOverviewForm::focusField(RxField key) {
  ui::FormTextField* field = textField(key);
  if (field && field->input()) field->input()->setFocus(Qt::OtherFocusReason);
}

QString PrescriptionOverviewForm::shapeKey() const { return rxform::overviewFormShape(cubit_.state()); }

void PrescriptionOverviewForm::refresh() {
  const QString key = shapeKey();
  if (key != shape_) {
    shape_ = key;
    rebuildForm();
  }
  watchDiscardWarning();
}

void PrescriptionOverviewForm::watchDiscardWarning() {
  if (!cubit_.state().editWarning || cubit_.state().warningDialogOpen) return;
  cubit_.setWarningDialogOpen(true);
  QPointer<PrescriptionDetailCubit> editor(&cubit_);
  warning_ = ui::AppDialog::open(this, ui::discardChangesDialogParams([editor] {
                                   if (editor) editor->discardChanges();
                                 }));
  connect(warning_, &ui::AppDialog::finished, this, [editor] {
    if (!editor) return;
    editor->setWarningDialogOpen(false);
    editor->resetFormFlag();
  });
}

QWidget* PrescriptionOverviewForm::addGroup(const QString& title) {
  // The group's fields in two columns, on a light card.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("group-") + title);
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  ui::AppCardParams params;
  params.title = title;
  params.padding = QMargins(16, 12, 16, 16);
  params.glass = false;
  auto* card = new ui::AppCard(std::move(params), content, nullptr, form_);
  card->setAccessibleName(title);
  static_cast<QVBoxLayout*>(form_->layout())->addWidget(card);
  groups_.insert(title, content);
  return content;
}

void PrescriptionOverviewForm::rebuildForm() {
  if (frequency_) frequency_->dispose();
  frequency_ = nullptr;
  remedies_.clear();
  fields_.clear();
  groups_.clear();
  addRemedy_ = nullptr;
  if (form_) {
    form_->hide();
    form_->deleteLater();
  }
  form_ = new QWidget(this);
  auto* formColumn = new QVBoxLayout(form_);
  formColumn->setContentsMargins(0, 0, 0, 0);
  formColumn->setSpacing(20);
  column_->addWidget(form_);

  PrescriptionDetailCubit& m = cubit_;
  const PrescriptionDetailState& s = m.state();
  const bool edit = s.prescriptionEditMode;
  QPointer<PrescriptionOverviewForm> self(this);
  QPointer<PrescriptionDetailCubit> editor(&m);
  const auto startEditing = [editor] {
    if (editor) editor->startEditing();
  };
  // Places a widget in the next free cell of a group's two columns.
  const auto place = [](QWidget* group, QWidget* w, bool wide = false) {
    auto* grid = static_cast<QGridLayout*>(group->layout());
    const int index = grid->property("next").toInt();
    const int row = index / 2;
    if (wide) {
      const int startRow = index % 2 ? row + 1 : row;
      grid->addWidget(w, startRow, 0, 1, 2);
      grid->setProperty("next", startRow * 2 + 2);
      return;
    }
    grid->addWidget(w, row, index % 2);
    grid->setProperty("next", index + 1);
  };
  const auto text = [&](QWidget* group, RxField key, const QString& label, bool wide = false) {
    ui::FormTextFieldParams p;
    p.label = label;
    p.controller = &m.field(key);
    p.displayMode = !edit;
    p.onTap = startEditing;
    auto* field = new ui::FormTextField(p, group);
    field->setObjectName(QStringLiteral("field-") + QString::number(int(key)));
    fields_.insert(int(key), field);
    place(group, field, wide);
    return field;
  };
  const auto date = [&](QWidget* group, const QString& label, const std::optional<DateTime>& value,
                        std::function<void(std::optional<DateTime>)> set, bool birthDate = false) {
    ui::DateFieldParams p;
    p.label = label;
    p.value = dayOf(value);
    p.displayMode = !edit;
    p.birthDateMode = birthDate;
    p.onChanged = [set](QDate day) { set(localMidnight(day)); };
    auto* field = new ui::DateField(p, group);
    place(group, field);
    return field;
  };

  // Verordnung
  QWidget* order = addGroup(QStringLiteral("Verordnung"));
  date(order, label(PrescriptionRequiredField::date), s.date, [editor](std::optional<DateTime> d) {
    if (editor) editor->setDate(d);
  });
  {
    ui::SelectField<PrescriptionFormType>::Params p;
    p.options.label = QStringLiteral("Rezeptart");
    p.options.readOnly = !edit;
    if (!edit) p.options.onTap = startEditing;
    p.items = {PrescriptionFormType::statutory,  PrescriptionFormType::statutoryBlanko,
               PrescriptionFormType::dentist,    PrescriptionFormType::dischargeManagement,
               PrescriptionFormType::private_,   PrescriptionFormType::professionalAssociation,
               PrescriptionFormType::other,      PrescriptionFormType::bundeswehr};
    p.value = s.formType;
    p.itemLabel = formTypeLabel;
    p.onChanged = [editor](std::optional<PrescriptionFormType> v) {
      if (editor) editor->setFormType(v);
    };
    place(order, new ui::SelectField<PrescriptionFormType>(p, order));
  }
  {
    ui::SelectField<InsuranceType>::Params p;
    p.options.label = label(PrescriptionRequiredField::insuranceType);
    p.options.readOnly = !edit;
    if (!edit) p.options.onTap = startEditing;
    p.items = {InsuranceType::law, InsuranceType::private_, InsuranceType::professionalAssociation,
               InsuranceType::selfPayer, InsuranceType::other};
    p.value = s.insuranceType;
    p.itemLabel = [](InsuranceType t) { return insuranceTypeLabel(storedName(t)); };
    p.onChanged = [editor](std::optional<InsuranceType> v) {
      if (editor) editor->setInsuranceType(v);
    };
    place(order, new ui::SelectField<InsuranceType>(p, order));
  }
  if (m.showTherapyTypeChoice()) {
    ui::SelectField<AppointmentType>::Params p;
    p.options.label = QStringLiteral("Therapieart");
    p.options.readOnly = !edit;
    if (!edit) p.options.onTap = startEditing;
    p.items = m.selectableTherapyTypes();
    p.value = s.therapyType;
    p.itemLabel = [](AppointmentType t) { return label(t); };
    p.onChanged = [editor](std::optional<AppointmentType> v) {
      if (editor) editor->setTherapyType(v);
    };
    place(order, new ui::SelectField<AppointmentType>(p, order));
  }
  text(order, RxField::numberOfAppointments, QStringLiteral("Anzahl Termine"));
  if (m.showsValidUntil())
    date(order, QStringLiteral("Gültig bis"), m.validUntilShown(), [editor](std::optional<DateTime> d) {
      if (editor) editor->setValidUntil(d);
    });
  text(order, RxField::diagnosis, label(PrescriptionRequiredField::diagnosis), true);
  {
    auto* urgent = new ui::CheckboxRow(m.state().urgent, edit ? std::function<void(bool)>([editor](bool v) {
      if (editor) editor->setUrgent(v);
    }) : std::function<void(bool)>(), false, QStringLiteral("Dringlicher Behandlungsbedarf"), order);
    place(order, urgent);
  }
  if (m.state().interruptionMark && !m.state().interruptionMark->isEmpty()) {
    auto* mark = new QLabel(QStringLiteral("Therapieunterbrechung vermerkt: ") + *m.state().interruptionMark, order);
    place(order, mark);
  }

  // Heilmittel
  QWidget* remedies = addGroup(QStringLiteral("Heilmittel"));
  {
    auto* sheet = new QWidget(remedies);
    sheet->setObjectName(QStringLiteral("remedySheet"));
    new ui::PaperFontScope(sheet, kPaperFont);
    auto* list = new QVBoxLayout(sheet);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    for (int i = 0; i < s.selectedTreatments.size(); ++i) {
      const Treatment t = s.selectedTreatments[i];
      RemedyRowParams p;
      p.treatment = t;
      p.position = i;
      p.roleLabel = m.remedyRoleLabel(t);
      p.onToggleRole = [editor, t] {
        if (editor) editor->toggleRemedyRole(t);
      };
      p.count = t.id ? s.selectedTreatmentCounts.value(*t.id, 1) : 1;
      p.editMode = edit;
      p.onCountChanged = [editor, t](qint64 count) {
        if (editor && t.id) editor->setTreatmentCount(*t.id, count);
      };
      p.onDelete = [editor, t] {
        if (!editor) return;
        QList<Treatment> rest = editor->state().selectedTreatments;
        rest.removeIf([&t](const Treatment& x) { return x.id == t.id && x.name == t.name; });
        editor->setSelectedTreatments(rest);
      };
      auto* row = new RemedyRow(p, sheet);
      list->addWidget(row);
      remedies_ << row;
    }
    if (s.selectedTreatments.isEmpty()) {
      // The group's light card: the text takes the dark colour of its fields.
      auto* none = new QLabel(QStringLiteral("Noch keine Heilmittel"), sheet);
      none->setStyleSheet(QStringLiteral("color: %1;").arg(ui::primaryColor(this).name()));
      list->addWidget(none);
    }
    place(remedies, sheet, true);
    if (edit) {
      ui::ButtonParams b;
      b.label = QStringLiteral("Heilmittel hinzufügen");
      b.icon = ui::IconGlyph{0xE145};
      b.onPressed = [self] {
        if (self) self->openTreatmentPicker();
      };
      addRemedy_ = ui::makeOutlineButton(b, remedies);
      place(remedies, addRemedy_, true);
    }
    frequency_ = new TherapyFrequencyPicker(m.field(RxField::frequencyMin), m.field(RxField::frequencyMax), edit,
                                            startEditing, remedies);
    place(remedies, frequency_, true);
  }

  // Patient
  QWidget* patient = addGroup(QStringLiteral("Patient"));
  text(patient, RxField::firstName, QStringLiteral("Vorname"));
  text(patient, RxField::lastName, QStringLiteral("Nachname"));
  date(patient, label(PrescriptionRequiredField::birthDate), s.birthDate, [editor](std::optional<DateTime> d) {
    if (editor) editor->setBirthDate(d);
  }, true);
  text(patient, RxField::patientStreet, QStringLiteral("Straße"));
  text(patient, RxField::patientHouseNumber, QStringLiteral("Hausnummer"));
  text(patient, RxField::patientZipCode, QStringLiteral("PLZ"));
  text(patient, RxField::patientCity, QStringLiteral("Ort"));

  // Kostenträger
  QWidget* payer = addGroup(QStringLiteral("Kostenträger"));
  text(payer, RxField::insuranceCompany, label(PrescriptionRequiredField::insuranceCompany));
  text(payer, RxField::insuranceNumber, QStringLiteral("Versichertennummer"));
  if (s.formType == PrescriptionFormType::professionalAssociation)
    text(payer, RxField::caseNumber, QStringLiteral("Aktenzeichen"));
  if (s.formType == PrescriptionFormType::bundeswehr)
    text(payer, RxField::personnelNumber, QStringLiteral("Personalnummer"));

  // Arzt und Praxis
  QWidget* doctor = addGroup(QStringLiteral("Arzt und Praxis"));
  text(doctor, RxField::doctor, label(PrescriptionRequiredField::doctor));
  text(doctor, RxField::additionalDoctor, QStringLiteral("Weiterer Arzt"));
  text(doctor, RxField::officeName, QStringLiteral("Praxis"));
  text(doctor, RxField::officePhone, QStringLiteral("Telefon"));
  text(doctor, RxField::officeStreet, QStringLiteral("Straße"));
  text(doctor, RxField::officeHouseNumber, QStringLiteral("Hausnummer"));
  text(doctor, RxField::officeZipCode, QStringLiteral("PLZ"));
  text(doctor, RxField::officeCity, QStringLiteral("Ort"));
  text(doctor, RxField::officeFax, QStringLiteral("Fax"));

  // Codes
  QWidget* codes = addGroup(QStringLiteral("Codes"));
  text(codes, RxField::doctorBsnr, QStringLiteral("BSNR"));
  text(codes, RxField::doctorLanr, QStringLiteral("LANR"));
  text(codes, RxField::icd10Code, QStringLiteral("ICD-10"));
  text(codes, RxField::indicationKey, QStringLiteral("Diagnosegruppe"));
  text(codes, RxField::approvalMark, QStringLiteral("Genehmigungskennzeichen"));
  text(codes, RxField::leadSymptomText, QStringLiteral("Leitsymptomatik"));
  text(codes, RxField::therapyGoals, QStringLiteral("Therapieziele"), true);

  // Dokumentation (a stored prescription)
  const Prescription* stored = s.prescription ? &s.prescription->prescription : nullptr;
  if (stored && stored->id && !isOrphanPrescription(*stored)) {
    QWidget* doc = addGroup(QStringLiteral("Dokumentation"));
    const auto consultLine = [&](DoctorConsultKind kind, const QString& caption, const std::optional<DateTime>& at) {
      auto* line = new QWidget(doc);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(new QLabel(caption + QStringLiteral(": ") +
                                    (at ? QStringLiteral("Rücksprache am ") + formatDate(*at) : QStringLiteral("–")),
                                line),
                     1);
      ui::ButtonParams b;
      b.label = at ? QStringLiteral("Ändern") : QStringLiteral("Vermerken");
      b.compact = true;
      b.onPressed = [self, kind] {
        if (self) self->openDoctorConsult(kind);
      };
      row->addWidget(ui::makeOutlineButton(b, line));
      place(doc, line, true);
    };
    consultLine(DoctorConsultKind::frequency, QStringLiteral("Abweichung von der Frequenz"),
                stored->doctorConsultFrequencyAt);
    consultLine(DoctorConsultKind::groupTherapy, QStringLiteral("Änderung in Gruppen-/Einzeltherapie"),
                stored->doctorConsultGroupAt);
    {
      auto* line = new QWidget(doc);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      if (stored->treatmentAbortedAt) {
        row->addWidget(new QLabel(QStringLiteral("Behandlungsabbruch am ") + formatDate(*stored->treatmentAbortedAt) +
                                      QStringLiteral(": ") + stored->abortReason.value_or(QString()),
                                  line),
                       1);
        ui::ButtonParams b;
        b.label = QStringLiteral("Rückgängig");
        b.compact = true;
        b.onPressed = [self, editor] {
          if (self && editor) ui::launch(editor->undoTreatmentAbort(), self.data());
        };
        row->addWidget(ui::makeOutlineButton(b, line));
      } else {
        ui::ButtonParams b;
        b.label = QStringLiteral("Behandlungsabbruch dokumentieren");
        b.compact = true;
        b.onPressed = [self] {
          if (self) self->openTreatmentAbort();
        };
        row->addWidget(ui::makeOutlineButton(b, line));
        row->addStretch(1);
      }
      place(doc, line, true);
    }
    {
      auto* line = new QWidget(doc);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(new QLabel(QStringLiteral("Videotherapie ausgeschlossen"), line), 1);
      row->addWidget(new ui::AppSwitch(stored->videoTherapyExcluded, [self, editor](bool v) {
        if (self && editor) ui::launch(editor->setVideoTherapyExcluded(v), self.data());
      }, line));
      place(doc, line, true);
    }
  }
  formColumn->addStretch(1);
  form_->show();
}

ui::AppDialog* PrescriptionOverviewForm::openTreatmentPicker() {
  const PrescriptionDetailState& s = cubit_.state();
  const QList<Treatment> offered =
      treatmentsOfKind(s.allTreatments, s.therapyType.value_or(AppointmentType::physiotherapie));
  ui::SearchPickerSetup setup;
  setup.title = QStringLiteral("Heilmittel hinzufügen");
  QList<Treatment> all;
  for (const Treatment& t : offered) {
    if (s.selectedTreatments.contains(t)) continue;
    ui::PickerEntry e;
    e.label = t.name;
    e.searchTexts = {t.shortName.value_or(QString())};
    e.identity = QVariant::fromValue(t.id.value_or(-1));
    setup.items << e;
    all << t;
  }
  for (const Treatment& t : s.selectedTreatments) {
    ui::PickerEntry e;
    e.label = t.name;
    e.searchTexts = {t.shortName.value_or(QString())};
    e.identity = QVariant::fromValue(t.id.value_or(-1));
    setup.selected << e;
    all << t;
  }
  QPointer<PrescriptionDetailCubit> editor(&cubit_);
  setup.onConfirm = [editor, all](const QList<int>& chosen) {
    if (!editor) return;
    QList<Treatment> next;
    for (int i : chosen)
      if (i >= 0 && i < all.size()) next << all[i];
    editor->setSelectedTreatments(next);
  };
  return ui::openSearchPickerDialog(this, std::move(setup));
}

ui::AppDialog* PrescriptionOverviewForm::openDoctorConsult(DoctorConsultKind kind) {
  const Prescription* p = cubit_.state().prescription ? &cubit_.state().prescription->prescription : nullptr;
  if (!p) return nullptr;
  DoctorConsultDialogParams params;
  params.kind = kind;
  const bool group = kind == DoctorConsultKind::groupTherapy;
  params.storedDay = dayOf(group ? p->doctorConsultGroupAt : p->doctorConsultFrequencyAt);
  params.storedNote = group ? p->doctorConsultGroupNote : p->doctorConsultFrequencyNote;
  const DateTime now = cubit_.now();
  params.today = QDate(now.year(), now.month(), now.day());
  QPointer<PrescriptionOverviewForm> self(this);
  params.onSave = [self, kind](QDate day, QString note) {
    if (self) ui::launch(self->cubit_.saveDoctorConsult(kind, day, note), self.data());
  };
  params.onRemove = [self, kind] {
    if (self) ui::launch(self->cubit_.saveDoctorConsult(kind, std::nullopt, std::nullopt), self.data());
  };
  return openDoctorConsultDialog(this, std::move(params));
}

ui::AppDialog* PrescriptionOverviewForm::openTreatmentAbort() {
  QList<Appointment> appointments;
  for (const auto& item : cubit_.state().appointments)
    if (item) appointments << item->appointment;
  const DateTime now = cubit_.now();
  TreatmentAbortDialogParams params;
  params.proposedDay = proposedAbortDay(appointments, now);
  params.today = QDate(now.year(), now.month(), now.day());
  QPointer<PrescriptionDetailCubit> editor(&cubit_);
  params.onSave = ownedCoroutine([editor](QDate day, QString reason) -> QCoro::Task<bool> {
    if (!editor) co_return false;
    QCoro::Task<bool> saving = editor->recordTreatmentAbort(day, std::move(reason));
    co_return co_await std::move(saving);
  });
  return openTreatmentAbortDialog(this, std::move(params));
}

}  // namespace tolvane
