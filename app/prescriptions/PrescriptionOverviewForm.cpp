#include "prescriptions/PrescriptionOverviewForm.h"

#include "appointments/TimeFormats.h"
#include "prescriptions/PrescriptionFormRules.h"
#include "core/OwnedCoroutine.h"
#include "model/DomainRules.h"
#include "prescriptions/PrescriptionDialogs.h"
#include "prescriptions/PrescriptionFormControls.h"
#include "prescriptions/PrescriptionPageRules.h"
#include "prescriptions/PrescriptionScanTile.h"
#include "prescriptions/form/sheet/PrescriptionSheet.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/PickerDialogs.h"
#include "ui/fields/SelectField.h"
#include "ui/layout/Layout.h"
#include "ui/scopes/Scopes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tolvane {

namespace {

std::optional<QDate> dayOf(const std::optional<DateTime>& value) {
  if (!value) return std::nullopt;
  const DateTime local = value->toLocal();
  return QDate(local.year(), local.month(), local.day());
}

QString dayKey(const std::optional<DateTime>& value) {
  const auto day = dayOf(value);
  return day ? day->toString(Qt::ISODate) : QString();
}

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
  sheet::PrescriptionSheetOptions sheetOptions;
  sheetOptions.onScan = options_.onScan;
  sheetOptions.showsCoPaymentPill = options_.showsCoPaymentPill;
  const Prescription* stored = cubit_.state().prescription ? &cubit_.state().prescription->prescription : nullptr;
  if (stored && stored->id && !isOrphanPrescription(*stored)) {
    documentationPanel_ = new QWidget;
    documentationPanel_->setObjectName(QStringLiteral("documentation-panel"));
    auto* l = new QVBoxLayout(documentationPanel_);
    l->setContentsMargins(0, 0, 0, 0);
    sheetOptions.sidePanels << documentationPanel_.data();
    scanPanel_ = new QWidget;
    scanPanel_->setObjectName(QStringLiteral("prescription-scan-card"));
    auto* sl = new QVBoxLayout(scanPanel_);
    sl->setContentsMargins(0, 0, 0, 0);
    sheetOptions.sidePanels << scanPanel_.data();
  }
  sheet_ = new sheet::PrescriptionSheet(cubit_, std::move(sheetOptions), this);
  column_->addWidget(sheet_);
  column_->addStretch(1);
  connect(&cubit_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
  refresh();
}

PrescriptionOverviewForm::~PrescriptionOverviewForm() = default;

ui::FormTextField* PrescriptionOverviewForm::textField(RxField key) const { return sheet_->textField(key); }
QList<RemedyRow*> PrescriptionOverviewForm::remedyRows() const { return sheet_->remedyRows(); }
TherapyFrequencyPicker* PrescriptionOverviewForm::frequencyPicker() const { return sheet_->frequencyPicker(); }
QWidget* PrescriptionOverviewForm::addRemedyButton() const { return sheet_->addRemedyButton(); }

void PrescriptionOverviewForm::focusField(RxField key) { sheet_->focusField(key); }

QString PrescriptionOverviewForm::documentationKey() const {
  const auto& s = cubit_.state();
  if (!s.prescription) return {};
  const Prescription& p = s.prescription->prescription;
  return QStringList{dayKey(p.doctorConsultFrequencyAt), p.doctorConsultFrequencyNote.value_or(QString()),
                     dayKey(p.doctorConsultGroupAt),     p.doctorConsultGroupNote.value_or(QString()),
                     dayKey(p.treatmentAbortedAt),       p.abortReason.value_or(QString()),
                     p.videoTherapyExcluded ? QStringLiteral("vx") : QString()}
      .join(QChar(0x1F));
}

void PrescriptionOverviewForm::rebuildScanCard() {
  if (!scanPanel_) return;
  const auto& s = cubit_.state();
  // The stored scan by its address, else by its path in the bucket.
  QString stored;
  if (s.prescription) {
    const Prescription& rx = s.prescription->prescription;
    stored = rx.scanImageUrl.value_or(QString()).trimmed();
    if (stored.isEmpty()) stored = rx.scanImagePath.value_or(QString()).trimmed();
  }
  const QString shape = stored + QChar(0x1F) +
                        (s.scanImageBytes ? QString::number(qHash(*s.scanImageBytes)) : QString());
  if (shape == scanShape_) return;
  scanShape_ = shape;
  ui::clearLayoutLater(scanPanel_->layout());
  const bool shown = !stored.isEmpty() || s.scanImageBytes;
  scanPanel_->setVisible(shown);
  if (!shown) return;
  PrescriptionScanTile::Params p;
  if (!stored.isEmpty()) p.storedPath = stored;
  p.bytes = s.scanImageBytes;
  QPointer<PrescriptionOverviewForm> self(this);
  p.onSendEmail = [self] {
    if (self) ui::launch(self->cubit_.sendScanByEmail(), self);
  };
  // The tile is the card "Rezeptscan" with its caption.
  scanPanel_->layout()->addWidget(new PrescriptionScanTile(std::move(p)));
}

void PrescriptionOverviewForm::refresh() {
  const QString key = documentationKey();
  if (documentationPanel_ && (key != documentationShape_ || !documentation_)) {
    documentationShape_ = key;
    rebuildDocumentation();
  }
  rebuildScanCard();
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

void PrescriptionOverviewForm::rebuildDocumentation() {
  if (documentation_) {
    documentation_->hide();
    documentation_->deleteLater();
    documentation_ = nullptr;
  }
  const PrescriptionDetailState& s = cubit_.state();
  QPointer<PrescriptionOverviewForm> self(this);
  QPointer<PrescriptionDetailCubit> editor(&cubit_);
  // One line after the other in the card.
  const auto place = [](QWidget* group, QWidget* w) {
    auto* grid = static_cast<QGridLayout*>(group->layout());
    const int row = grid->property("next").toInt();
    grid->addWidget(w, row, 0, 1, 2);
    grid->setProperty("next", row + 1);
  };
  // Dokumentation (a stored prescription)
  const Prescription* stored = s.prescription ? &s.prescription->prescription : nullptr;
  if (stored && stored->id && !isOrphanPrescription(*stored)) {
    auto* doc = new QWidget;
    doc->setObjectName(QStringLiteral("group-Dokumentation"));
    auto* grid = new QGridLayout(doc);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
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
      place(doc, line);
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
      place(doc, line);
    }
    {
      auto* line = new QWidget(doc);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(new QLabel(QStringLiteral("Videotherapie ausgeschlossen"), line), 1);
      row->addWidget(new ui::AppSwitch(stored->videoTherapyExcluded, [self, editor](bool v) {
        if (self && editor) ui::launch(editor->setVideoTherapyExcluded(v), self.data());
      }, line));
      place(doc, line);
    }
      ui::AppCardParams params;
    params.title = QStringLiteral("Dokumentation");
    params.padding = QMargins(16, 12, 16, 16);
    params.glass = false;
    documentation_ = new ui::AppCard(std::move(params), doc, nullptr, documentationPanel_);
    documentation_->setAccessibleName(QStringLiteral("Dokumentation"));
    documentationPanel_->layout()->addWidget(documentation_);
    documentation_->show();
    showAddedChildren(documentation_);
  }
}


ui::AppDialog* PrescriptionOverviewForm::openTreatmentPicker() { return sheet_->openTreatmentPicker(); }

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
