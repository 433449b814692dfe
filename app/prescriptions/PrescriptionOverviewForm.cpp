/*
 * Lays out the overview page of a prescription: hints on top, the completeness and values cards,
 * the sheet with its side panels, and a panel for appointments without a prescription. The
 * constructor builds this frame once; after that the view model's changed signal runs refresh,
 * which fills the panels again. Which blocks appear follows from contentFacts through plan. Two
 * text keys, aroundShape_ and scanShape_, stop a rebuild while the shown content stays the same.
 * Actions of the cards go back to the view model as launched tasks, and their results return
 * through the same signal.
 */
#include "prescriptions/PrescriptionOverviewForm.h"

#include "appointments/TimeFormats.h"
#include "prescriptions/PrescriptionFormRules.h"
#include "core/OwnedCoroutine.h"
#include "model/DomainRules.h"
#include "prescriptions/PrescriptionDialogs.h"
#include "prescriptions/PrescriptionFormControls.h"
#include "prescriptions/PrescriptionPageRules.h"
#include "prescriptions/PrescriptionScanTile.h"
#include "prescriptions/form/page/PrescriptionSideCards.h"
#include "prescriptions/form/sheet/PrescriptionSheet.h"
#include "shell/ViewLog.h"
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

// The day is taken in local time, so a moment at 23:30 UTC can belong to the next day in a zone
// ahead of it.
std::optional<QDate> dayOf(const std::optional<DateTime>& value) {
  if (!value) return std::nullopt;
  const DateTime local = value->toLocal();
  return QDate(local.year(), local.month(), local.day());
}

QString dayKey(const std::optional<DateTime>& value) {
  const auto day = dayOf(value);
  return day ? day->toString(Qt::ISODate) : QString();
}

// What the cards around the sheet show, as one text.
QString aroundShapeOf(const PageContentPlan& shown, const QList<HintRow>& hints,
                      const QList<PrescriptionNotice>& notices, const QList<RemedyLimitNotice>& findings,
                      const AdminSectionPlan& admin, const PrescriptionEditorState& s) {
  const Prescription* p = s.prescription ? s.prescription->prescription.get() : nullptr;
  // rebuildAround leaves the cards as they are while this key stays equal. A value that a card
  // shows but the key lacks would therefore stay stale when it alone changes.
  QStringList key;
  for (PageBlock b : shown.column) key << QString::number(int(b));
  // Both lists are written as bare numbers, so the mark keeps them apart: blocks 1 and 2 beside 3
  // must not read like block 1 beside 2 and 3.
  key << QStringLiteral("|");
  for (SideBlock b : shown.side) key << QString::number(int(b));
  for (const HintRow& r : hints) key << r.title << r.text;
  // The severity is part of the key because a notice can change its weight while its words stay
  // the same.
  for (const PrescriptionNotice& n : notices) key << QString::number(int(n.severity)) << n.title << n.text;
  for (const RemedyLimitNotice& n : findings) key << n.title << n.text;
  // The three flags form one entry: history and remove without reopen give "101".
  key << QString::number(admin.history) + QString::number(admin.reopen) + QString::number(admin.remove);
  key << QString::number(s.newFromScan);
  if (p) {
    key << QString::number(p->id.value_or(0)) << QString::number(p->isFollowUp) << p->formType.value_or(QString())
        << dayKey(p->doctorConsultFrequencyAt) << p->doctorConsultFrequencyNote.value_or(QString())
        << dayKey(p->doctorConsultGroupAt) << p->doctorConsultGroupNote.value_or(QString())
        << dayKey(p->treatmentAbortedAt) << p->abortReason.value_or(QString())
        << QString::number(p->videoTherapyExcluded) << p->correctionLog.value_or(QString());
  }
  if (s.patient) key << s.patient->patient.firstName << s.patient->patient.lastName;
  // A control character that ordinary text does not contain, so "ab" and "c" do not give the same
  // key as "a" and "bc".
  return key.join(QChar(0x1F));
}

}  // namespace

// Creates the fixed frame, in the order in which the parts stand on the page; the content comes
// from refresh. The panels made here live on, and later code only empties and fills them.
PrescriptionOverviewForm::PrescriptionOverviewForm(PrescriptionDetailViewModel& viewModel, PrescriptionOverviewOptions options,
                                                   QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), options_(std::move(options)) {
  setObjectName(QStringLiteral("PrescriptionOverviewForm"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(16);
  // Callbacks given to cards hold this guarded pointer, which turns null when the form is
  // destroyed, so a late call does nothing.
  QPointer<PrescriptionOverviewForm> self(this);
  PrescriptionCompletenessCard::Actions actions;
  actions.scan = options_.onScan;
  actions.focusField = [self](RxField key) {
    if (self) self->focusField(key);
  };
  // Above the cards: the introduction of a new prescription and the hints.
  top_ = new QWidget(this);
  top_->setObjectName(QStringLiteral("prescription-top"));
  auto* topColumn = new QVBoxLayout(top_);
  topColumn->setContentsMargins(0, 0, 0, 0);
  topColumn->setSpacing(16);
  column_->addWidget(top_);
  completeness_ = new PrescriptionCompletenessCard(viewModel_, actions, options_.cards, this);
  column_->addWidget(completeness_);
  // Without this option values_ stays null, and later uses have to test it.
  if (options_.showValuesCard) {
    values_ = new PrescriptionValuesCard(viewModel_, options_.cards, this);
    column_->addWidget(values_);
  }
  sheet::PrescriptionSheetOptions sheetOptions;
  sheetOptions.onScan = options_.onScan;
  sheetOptions.showsCoPaymentPill = options_.showsCoPaymentPill;
  // The side list of the sheet: the deadlines, the scan, then the cards
  // that follow it (follow-up, back side, remedy check, administration).
  const auto slot = [](const char* name) {
    // Made without a parent: three of the panels are handed to the sheet, and the orphan panel
    // gets this form as its parent below.
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);
    return w;
  };
  deadlinesPanel_ = slot("prescription-deadlines-panel");
  scanPanel_ = slot("prescription-scan-card");
  documentationPanel_ = slot("documentation-panel");
  // The panels must exist before the sheet is built, since the options are moved into it on the
  // next line.
  sheetOptions.sidePanels << deadlinesPanel_.data() << scanPanel_.data() << documentationPanel_.data();
  sheet_ = new sheet::PrescriptionSheet(viewModel_, std::move(sheetOptions), this);
  column_->addWidget(sheet_);
  // The container of appointments without prescription shows its
  // appointments and its administration here, without the sheet.
  orphanPanel_ = slot("orphan-panel");
  orphanPanel_->setParent(this);
  column_->addWidget(orphanPanel_);
  column_->addStretch(1);
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
  // The signal reports later changes only, so the first content is drawn by hand.
  refresh();
}

PrescriptionOverviewForm::~PrescriptionOverviewForm() = default;

// The text fields, remedy rows and the frequency picker belong to the sheet; these methods pass
// the question on to it.
ui::FormTextField* PrescriptionOverviewForm::textField(RxField key) const { return sheet_->textField(key); }
QList<RemedyRow*> PrescriptionOverviewForm::remedyRows() const { return sheet_->remedyRows(); }
TherapyFrequencyPicker* PrescriptionOverviewForm::frequencyPicker() const { return sheet_->frequencyPicker(); }
QWidget* PrescriptionOverviewForm::addRemedyButton() const { return sheet_->addRemedyButton(); }

void PrescriptionOverviewForm::focusField(RxField key) { sheet_->focusField(key); }

void PrescriptionOverviewForm::rebuildScanCard() {
  // The panel was handed to the sheet, so it can be gone while this form still exists.
  if (!scanPanel_) return;
  const auto& s = viewModel_.state();
  // The stored scan by its address, else by its path in the bucket.
  QString stored;
  if (s.prescription) {
    const Prescription& rx = s.prescription->prescription;
    stored = rx.scanImageUrl.value_or(QString()).trimmed();
    if (stored.isEmpty()) stored = rx.scanImagePath.value_or(QString()).trimmed();
  }
  // Address and image content together: a newly held image changes the hash even when the stored
  // address stays the same. The separator is part of every key, so even "no scan" gives a key that
  // is not empty.
  const QString shape = stored + QChar(0x1F) +
                        (s.scanImageBytes ? QString::number(qHash(*s.scanImageBytes)) : QString());
  if (shape == scanShape_) return;
  scanShape_ = shape;
  ui::clearLayoutLater(scanPanel_->layout());
  const bool shown = !stored.isEmpty() || s.scanImageBytes;
  // With nothing to show the panel is hidden, not just emptied, so that it leaves no gap in the
  // side list.
  scanPanel_->setVisible(shown);
  if (!shown) return;
  PrescriptionScanTile::Params p;
  // Stored address and held bytes may both be set; the tile then gets both.
  if (!stored.isEmpty()) p.storedPath = stored;
  p.bytes = s.scanImageBytes;
  QPointer<PrescriptionOverviewForm> self(this);
  p.onSendEmail = [self] {
    if (self) ui::launch(self->viewModel_.sendScanByEmail(), self);
  };
  // The tile is the card "Rezeptscan" with its caption.
  scanPanel_->layout()->addWidget(new PrescriptionScanTile(std::move(p)));
}

// Runs on every change of the view model, so each step must be cheap when nothing of its own has
// changed: the first two compare a key, the last tests two flags.
void PrescriptionOverviewForm::refresh() {
  rebuildAround();
  rebuildScanCard();
  watchDiscardWarning();
}

void PrescriptionOverviewForm::watchDiscardWarning() {
  // refresh comes by many times while the warning stands; the second flag keeps it from opening
  // another dialog.
  if (!viewModel_.state().editWarning || viewModel_.state().warningDialogOpen) return;
  // Set before the dialog opens: a refresh that runs in between then stops at the test above.
  viewModel_.setWarningDialogOpen(true);
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  warning_ = ui::AppDialog::open(this, ui::discardChangesDialogParams([editor] {
                                   if (editor) editor->discardChanges();
                                 }));
  // When the dialog is done, its flag falls so that a later warning can open one again. The editor
  // may have gone in the meantime, hence the guarded pointer.
  connect(warning_, &ui::AppDialog::finished, this, [editor] {
    if (!editor) return;
    editor->setWarningDialogOpen(false);
    editor->resetFormFlag();
  });
}

// Collects what prescriptionPageContent needs to choose the blocks. It reads the state afresh on
// each call and changes nothing.
PageContentFacts PrescriptionOverviewForm::contentFacts() const {
  const PrescriptionDetailState& s = viewModel_.state();
  const Prescription* p = s.prescription ? s.prescription->prescription.get() : nullptr;
  PageContentFacts f;
  f.view = PrescriptionContentView::overview;
  f.hasPrescription = p != nullptr;
  f.orphan = p && isOrphanPrescription(*p);
  f.compareWithPatient = options_.showValuesCard;
  f.comparisonShown = true;  // the values card shows and hides itself
  f.noActivePrescriptionFallback = options_.noActivePrescriptionFallback;
  f.hintRows = int(hintRows().size());
  // Either right is enough for this fact. The delete action itself is tested more strictly in
  // rebuildAround, which asks for canDeletePrescriptions and a delete callback.
  f.mayDelete = viewModel_.state().canDeleteRecords || viewModel_.state().canDeletePrescriptions;
  f.statutoryForm = viewModel_.isStatutoryPrescription();
  f.hasNotices = !viewModel_.prescriptionNotices().isEmpty();
  f.scanPresent = (p && !p->scanImageUrl.value_or(QString()).trimmed().isEmpty()) || viewModel_.state().scanImageBytes;
  f.coPaymentCollectible = viewModel_.isCoPaymentCollectible();
  f.remedyFindings = !remedyFindings().isEmpty();
  return f;
}

// Nothing is cached: two calls around a change of state can give different plans, so rebuildAround
// takes one and works with it to the end.
PageContentPlan PrescriptionOverviewForm::plan() const { return prescriptionPageContent(contentFacts()); }

QList<HintRow> PrescriptionOverviewForm::hintRows() const {
  const PrescriptionEditorState& s = viewModel_.state();
  const Prescription* p = s.prescription ? s.prescription->prescription.get() : nullptr;
  HintFacts f;
  // Names are compared only when there is a real prescription and a patient; for the container of
  // appointments without prescription the question makes no sense.
  if (p && !isOrphanPrescription(*p) && s.patient)
    f.wrongPrescriptionHolder =
        wrongPrescriptionHolder(p->firstName, p->lastName, s.patient->patient.firstName, s.patient->patient.lastName);
  f.validityEnd = viewModel_.overdueValidityEnd();
  // Whether the host can set the prescription billable shows in whether it gave a callback for it.
  f.canSetBillable = bool(options_.onSetBillable);
  const ActivationState activation = viewModel_.activationState();
  // The hint to activate waits until editing is over; the one for an additionally active
  // prescription does not depend on the mode.
  f.needsActivation = !s.prescriptionEditMode && activation.canActivate;
  f.additionallyActive = activation.canDeactivate;
  f.scanCarriedOver = s.showScanCarryoverBanner;
  return prescriptionHintRows(f);
}

// Empty when statutory insurance is off, when no prescription is shown, or when it is an orphan or
// has no statutory form type. An empty list also removes the remedy check from the plan, through
// contentFacts.
QList<RemedyLimitNotice> PrescriptionOverviewForm::remedyFindings() const {
  const PrescriptionEditorState& s = viewModel_.state();
  if (!s.gkvEnabled || !s.prescription) return {};
  const Prescription& p = s.prescription->prescription;
  // Taken from the stored prescription, not from the type chosen in the form, so an unsaved choice
  // does not change the findings.
  const std::optional<PrescriptionFormType> formType = prescriptionFormTypeFromText(p.formType);
  if (isOrphanPrescription(p) || !isStatutoryFormType(formType)) return {};
  QList<TreatmentDayEntry> entries;
  for (const auto& item : s.appointments) {
    if (!item) continue;
    const AppointmentStatus status = appointmentStatusFromName(item->appointment);
    TreatmentDayEntry e;
    e.start = item->appointment->start;
    e.treatments = item->treatments;
    e.videoTherapy = item->appointment->videoTherapy;
    // A missed appointment counts like a cancelled one. Such days stay in the list with the mark
    // set, and the check decides what to do with them.
    e.cancelled = isCanceledStatus(status) || status == AppointmentStatus::didNotShowUp;
    entries << e;
  }
  return checkPrimaryRemedyLimits(entries, formType, s.prescription->treatments, s.prescription->remedyRoles,
                                  p.videoTherapyExcluded);
}

// Works out everything the cards need first, compares it as one key, and touches widgets only
// after that. The clearing, filling, counting and showing of each panel below depend on their
// order.
void PrescriptionOverviewForm::rebuildAround() {
  const PrescriptionEditorState& s = viewModel_.state();
  const Prescription* p = s.prescription ? s.prescription->prescription.get() : nullptr;
  const PageContentPlan shown = plan();
  const QList<HintRow> hints = hintRows();
  const QList<PrescriptionNotice> notices = viewModel_.prescriptionNotices();
  // The findings are worked out only when the plan has a place for them; otherwise an empty list
  // goes into the key.
  const QList<RemedyLimitNotice> findings = shown.side.contains(SideBlock::remedyCheck) ? remedyFindings()
                                                                                        : QList<RemedyLimitNotice>{};
  // Without the host's delete flow (the appointment page's panel) there is no "Löschen".
  const AdminSectionPlan admin =
      adminSectionPlan({p && p->id, viewModel_.canReopenBilling(), s.canDeletePrescriptions && bool(options_.onDelete)});

  // What the cards show, as one text: nothing is rebuilt while it stays.
  const QString shape = aroundShapeOf(shown, hints, notices, findings, admin, s);
  if (shape == aroundShape_) return;
  aroundShape_ = shape;

  // The appointments block in the column is what marks the page as the container without
  // prescription from here on.
  const bool orphan = shown.column.contains(PageBlock::appointments);
  completeness_->setVisible(shown.column.contains(PageBlock::completeness) || !p);
  // Only hidden here; nothing in this method shows it again, since the card decides that itself.
  if (values_ && orphan) values_->hide();
  sheet_->setVisible(shown.column.contains(PageBlock::sheet));
  // Has to follow the setVisible above, so that the orphan page wins whatever that call decided.
  if (orphan) completeness_->hide();

  QPointer<PrescriptionOverviewForm> self(this);
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  // Above the sheet.
  rebuildTop(shown, hints);

  // Beside the sheet.
  ui::clearLayoutLater(deadlinesPanel_->layout());
  if (shown.side.contains(SideBlock::deadlines))
    if (QWidget* card = makeDeadlinesCard(notices, deadlinesPanel_)) deadlinesPanel_->layout()->addWidget(card);
  // Counted after clearing and filling: the maker may return null, and a panel without a card must
  // not take up space.
  deadlinesPanel_->setVisible(deadlinesPanel_->layout()->count() > 0);
  showAddedChildren(deadlinesPanel_);

  ui::clearLayoutLater(documentationPanel_->layout());
  // The appointments section stays: only the administration below it is new.
  if (orphanAppointments_) orphanPanel_->layout()->removeWidget(orphanAppointments_);
  // The appointments section was taken out of the layout just before; otherwise it would be
  // cleared away with the other cards.
  ui::clearLayoutLater(orphanPanel_->layout());
  if (orphan && shown.column.contains(PageBlock::appointments) && options_.makeAppointmentsSection) {
    // The host's factory is asked until it gives a section, which is then kept and reused. It may
    // also return null.
    if (!orphanAppointments_) orphanAppointments_ = options_.makeAppointmentsSection();
    if (orphanAppointments_) {
      orphanAppointments_->setParent(orphanPanel_);
      orphanPanel_->layout()->addWidget(orphanAppointments_);
      // setParent hides a widget that was visible, and the other branch may have hidden it
      // explicitly. showAddedChildren leaves explicitly hidden widgets alone, so the section needs
      // its own show.
      orphanAppointments_->show();
    }
  } else if (orphanAppointments_) {
    // Kept for the next orphan page, but already out of the layout, so it does not count when the
    // panel's visibility is set.
    orphanAppointments_->hide();
  }
  // The cards behind these pointers were just cleared away; dropping them now keeps a card that is
  // not built again from being taken for a current one below.
  backSide_ = followUp_ = admin_ = nullptr;
  QLayout* side = documentationPanel_->layout();
  if (shown.side.contains(SideBlock::followUp)) {
    // The switch does not keep the new value here; it asks the view model, whose change signal
    // brings the result back.
    followUp_ = makeFollowUpCard(p && p->isFollowUp, [self, editor](bool on) {
      if (self && editor) ui::launch(editor->setFollowUp(on), self.data());
    }, documentationPanel_);
    side->addWidget(followUp_);
  }
  if (shown.side.contains(SideBlock::backSide) && p) {
    backSide_ = makeBackSideCard(*p, backSideActions(), documentationPanel_);
    side->addWidget(backSide_);
  }
  if (shown.side.contains(SideBlock::remedyCheck))
    if (QWidget* card = makeRemedyCheckCard(findings, documentationPanel_)) side->addWidget(card);
  const bool adminBeside = shown.side.contains(SideBlock::administration);
  const bool adminBelow = orphan && shown.column.contains(PageBlock::administration);
  if (adminBeside || adminBelow) {
    AdminSectionParams params;
    params.prescriptionId = p ? p->id : std::nullopt;
    params.plan = admin;
    params.reopenBilling = [self, editor] {
      if (self && editor) ui::launch(editor->reopenBilling(), self.data());
    };
    params.remove = options_.onDelete;
    // There is one administration section at most: if the plan names both places, the one beside
    // the sheet wins.
    QWidget* host = adminBeside ? documentationPanel_.data() : orphanPanel_;
    admin_ = makeAdminSection(std::move(params), host);
    host->layout()->addWidget(admin_);
  }
  // Set after the last card is added, as the count decides whether the panel appears.
  documentationPanel_->setVisible(side->count() > 0);
  orphanPanel_->setVisible(orphanPanel_->layout()->count() > 0);
  // The window tests find the cards by their names.
  for (QWidget* card : {followUp_.data(), backSide_.data(), admin_.data()})
    if (card) shell::noteRootView(card);
  showAddedChildren(documentationPanel_);
  showAddedChildren(orphanPanel_);
}

// Above the sheet: the introduction of a new prescription, the hint
// without an active prescription, the hints card.
void PrescriptionOverviewForm::rebuildTop(const PageContentPlan& shown, const QList<HintRow>& hints) {
  const PrescriptionEditorState& s = viewModel_.state();
  QPointer<PrescriptionOverviewForm> self(this);
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  ui::clearLayoutLater(top_->layout());
  // The old hints card goes with the layout, and the plan may not bring a new one.
  hints_ = nullptr;
  if (shown.column.contains(PageBlock::newPrescriptionHint))
    top_->layout()->addWidget(makeNewPrescriptionHint(s.newFromScan, options_.onScan, top_));
  // The text names the patient, so without a loaded patient the hint is left out even if the plan
  // asks for it.
  if (shown.column.contains(PageBlock::noActivePrescriptionHint) && s.patient)
    top_->layout()->addWidget(makeNoActivePrescriptionHint(
        noActivePrescriptionText(s.patient->patient.firstName, s.patient->patient.lastName), top_));
  if (shown.column.contains(PageBlock::hints)) {
    // One callback serves all hint rows and tells them apart by the action. Both pointers are
    // tested on each call because the card may still report when the form or the editor has gone.
    hints_ = makeHintsCard(hints, [self, editor](HintAction action) {
      if (!self || !editor) return;
      if (action == HintAction::setBillable && self->options_.onSetBillable) self->options_.onSetBillable();
      // Activating passes the view model's present time; deactivating passes none through the same
      // method.
      if (action == HintAction::activate) ui::launch(editor->setAdditionallyActive(editor->now()), self.data());
      if (action == HintAction::deactivate) ui::launch(editor->setAdditionallyActive(std::nullopt), self.data());
    }, top_);
    top_->layout()->addWidget(hints_);
  }
  // An empty but visible widget would still bring the column's spacing of 16 pixels with it.
  top_->setVisible(top_->layout()->count() > 0);
  showAddedChildren(top_);
}

// What the back side's card does: the doctor's consults, video therapy,
// the corrections, the abort and its undo, the print.
BackSideCardActions PrescriptionOverviewForm::backSideActions() {
  // Both guarded pointers go into the actions, because the card keeps these callbacks beyond this
  // call. The form is needed as the owner of the launched task, the editor for the work itself.
  QPointer<PrescriptionOverviewForm> self(this);
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  BackSideCardActions actions;
  actions.openConsult = [self](DoctorConsultKind kind) {
    if (self) self->openDoctorConsult(kind);
  };
  actions.setVideoTherapyExcluded = [self, editor](bool v) {
    if (self && editor) ui::launch(editor->setVideoTherapyExcluded(v), self.data());
  };
  actions.corrections.setConsulted = [self, editor](PrescriptionCorrectionKey k, bool consulted) {
    // The key came by value, so it can be moved on into the task, which then does not depend on
    // the card's own copy.
    if (self && editor) ui::launch(editor->setCorrectionConsulted(std::move(k), consulted), self.data());
  };
  actions.corrections.remove = [self, editor](PrescriptionCorrectionKey k) {
    if (self && editor) ui::launch(editor->removeCorrection(std::move(k)), self.data());
  };
  actions.openAbort = [self] {
    if (self) self->openTreatmentAbort();
  };
  actions.undoAbort = [self, editor] {
    if (self && editor) ui::launch(editor->undoTreatmentAbort(), self.data());
  };
  // The host's callback goes through unchanged and can be empty.
  actions.print = options_.onPrintBackSide;
  return actions;
}

ui::AppDialog* PrescriptionOverviewForm::openTreatmentPicker() { return sheet_->openTreatmentPicker(); }

// Opens the dialog for one kind of consult with its stored day and note filled in; without a
// prescription there is nothing to attach it to, and the result is null.
ui::AppDialog* PrescriptionOverviewForm::openDoctorConsult(DoctorConsultKind kind) {
  const Prescription* p = viewModel_.state().prescription ? viewModel_.state().prescription->prescription.get() : nullptr;
  if (!p) return nullptr;
  DoctorConsultDialogParams params;
  params.kind = kind;
  // The two kinds are stored in separate fields, so this choice must be the same for the day and
  // the note.
  const bool group = kind == DoctorConsultKind::groupTherapy;
  params.storedDay = dayOf(group ? p->doctorConsultGroupAt : p->doctorConsultFrequencyAt);
  params.storedNote = group ? p->doctorConsultGroupNote : p->doctorConsultFrequencyNote;
  // Today comes from the view model's clock, the same one the form's other actions use.
  const DateTime now = viewModel_.now();
  params.today = QDate(now.year(), now.month(), now.day());
  QPointer<PrescriptionOverviewForm> self(this);
  params.onSave = [self, kind](QDate day, QString note) {
    if (self) ui::launch(self->viewModel_.saveDoctorConsult(kind, day, note), self.data());
  };
  params.onRemove = [self, kind] {
    // Removing is a save of the same kind with neither day nor note.
    if (self) ui::launch(self->viewModel_.saveDoctorConsult(kind, std::nullopt, std::nullopt), self.data());
  };
  return openDoctorConsultDialog(this, std::move(params));
}

ui::AppDialog* PrescriptionOverviewForm::openTreatmentAbort() {
  QList<Appointment> appointments;
  // Copies the appointments out of their entries and skips empty ones; the proposed day is worked
  // out from this list and the present time.
  for (const auto& item : viewModel_.state().appointments)
    if (item) appointments << item->appointment;
  const DateTime now = viewModel_.now();
  TreatmentAbortDialogParams params;
  params.proposedDay = proposedAbortDay(appointments, now);
  params.today = QDate(now.year(), now.month(), now.day());
  QPointer<PrescriptionDetailViewModel> editor(&viewModel_);
  // Unlike the launched actions, this one gives its result back to the dialog as a task.
  params.onSave = ownedCoroutine([editor](QDate day, QString reason) -> QCoro::Task<bool> {
    // With the editor gone nothing can be recorded, and the answer is false.
    if (!editor) co_return false;
    // The editor is used up to this line only: from the wait on, just the local task is needed, so
    // the editor is not touched after a pause in which it might have gone.
    QCoro::Task<bool> saving = editor->recordTreatmentAbort(day, std::move(reason));
    co_return co_await std::move(saving);
  });
  return openTreatmentAbortDialog(this, std::move(params));
}

}  // namespace tolvane
