/*
 * Shows one prescription, or the blank editor for a new one, as a page of tabs around a single
 * view model. render() condenses the model's state into a PrescriptionFrameShape and builds a new
 * frame only when that shape differs from the last one, while the section widgets move over from
 * the old frame. Buttons, menus and cards act through runAction, directly on the model, or in
 * coroutines that check a QPointer to the page after a wait before they touch it again. A page
 * opened for planning goes on from its first successful save to the booking of an appointment. The
 * section widgets must leave a frame before it is destroyed, and must themselves be gone before
 * the model they refer to.
 */
#include "prescriptions/PrescriptionPage.h"

#include "data/services/UsageEvents.h"

#include "capture/PrescriptionScanFlow.h"
#include "data/client/BackendClient.h"

#include "appointments/AppointmentStatusRules.h"
#include "appointments/CostCarrier.h"
#include "appointments/TherapistSchedule.h"
#include "appointments/TimeFormats.h"
#include "booking/CalendarBooking.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/services/InvoicePdfSource.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/DomainRules.h"
#include "model/Waitlist.h"
#include "appointmentviews/AppointmentSelection.h"
#include "hooks/PrescriptionSections.h"
#include "prescriptions/PrescriptionAppointmentsSection.h"
#include "ui/page/ListTableHeader.h"
#include "appointments/PrescriptionStatus.h"
#include "prescriptions/form/page/PrescriptionPageContent.h"
#include "prescriptions/PrescriptionDialogs.h"
#include "prescriptions/PrescriptionFormControls.h"
#include "prescriptions/PrescriptionOverviewForm.h"
#include "prescriptions/form/page/PrescriptionTabSwitch.h"
#include "prescriptionviews/PrescriptionReportsList.h"
#include "appointmentviews/AppointmentOpening.h"
#include "shell/scaffold/ChangeHistoryHooks.h"
#include "shell/page/PageFrame.h"
#include "shell/page/PageFrameRules.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/Toast.h"
#include "ui/guide/TolHint.h"
#include "ui/page/ListTableRow.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kScanIcon{0xE3AF};
constexpr ui::IconGlyph kEditIcon{0xE3C9};
constexpr ui::IconGlyph kCancelIcon{0xE5C9};

// Actions that fall to the default, such as send or downloadInvoice, give nullopt, and the frame
// then gets a label without an icon. Because of the default, a newly added action compiles without
// a case here.
std::optional<ui::IconGlyph> iconOf(RxAction action) {
  switch (action) {
    case RxAction::save: return ui::icons::save;
    case RxAction::edit: return kEditIcon;
    case RxAction::scan: return kScanIcon;
    case RxAction::cancelEditing: return ui::icons::close;
    case RxAction::cancelAppointments: return kCancelIcon;
    case RxAction::setBillable: return ui::icons::check;
    default: return std::nullopt;
  }
}

// With a null parent the caller has to put the label into something that takes it over, as
// fillNotes does by handing it to a card.
QLabel* plain(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

// The finder's availability: the JSON the text holds, else the text itself.
shell::JsonField availabilityOf(const QString& text) {
  // Text that happens to be valid JSON changes its type: 5 arrives as a number, not as the string
  // "5". Text that does not parse is wrapped as a JSON string, so it is passed on rather than
  // lost.
  const std::optional<Json> parsed = parseJsonBytes(text.toUtf8());
  return shell::JsonField{parsed ? *parsed : Json(text.toStdString())};
}

}  // namespace

// Builds the model first, because the callbacks, the overview form and the sections made further
// down all take a reference to it. No frame is made here: the outer layout stays empty until
// rebuildFrame adds one.
PrescriptionPage::PrescriptionPage(ServiceLocator& locator, shell::PrescriptionDetailRouteArgs args,
                                   PrescriptionDetailSources sources, PrescriptionPageHooks hooks, QWidget* parent)
    : ViewModelPageOf(parent), locator_(locator), args_(std::move(args)), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("PrescriptionDetailRoute"));
  PrescriptionDetailArgs editorArgs;
  // Route arguments may be absent, and an absent one leaves the editor's own default in place, so
  // each pointer or optional is tested before it is dereferenced.
  if (args_.patient) editorArgs.patient = *args_.patient;
  if (args_.prescriptionWithDetails) editorArgs.prescriptionWithDetails = *args_.prescriptionWithDetails;
  if (args_.prefilledScanData) editorArgs.prefilledScanData = args_.prefilledScanData->value;
  editorArgs.carryoverFromScan = args_.carryoverFromScan;
  editorArgs.startInEditMode = args_.startInEditMode;
  // The lambda is mutable because it moves its captures on into the model. It can therefore yield
  // a complete model only once.
  build([&locator, sources = std::move(sources), editorArgs = std::move(editorArgs)]() mutable {
    return std::make_unique<PrescriptionDetailViewModel>(locator, std::move(sources), std::move(editorArgs));
  });
  // The callbacks capture this guarded pointer instead of the page itself. Dialogs, menu entries
  // and coroutines can still run after the page has been deleted; the pointer then reads null and
  // they do nothing.
  QPointer<PrescriptionPage> self(this);
  model().showNotice = [self](QString title, QString body) {
    if (!self) return;
    ui::AppDialogParams p;
    p.title = std::move(title);
    p.message = std::move(body);
    p.kind = ui::DialogAlertKind::panel;
    p.confirmLabel = QStringLiteral("Verstanden");
    p.showConfirm = true;
    p.cancelLabel = QStringLiteral("Schließen");
    ui::AppDialog::open(self.data(), std::move(p));
  };
  // A scan without the doctor's signature: the prescription is not valid
  // until the doctor signs it.
  connect(&model(), &PrescriptionDetailViewModel::missingSignatureDialogRequested, this, [self] {
    if (!self) return;
    ui::AppDialogParams p;
    p.kind = ui::DialogAlertKind::message;
    p.title = MissingSignatureDialogTexts::title();
    p.message = MissingSignatureDialogTexts::text();
    p.confirmLabel = MissingSignatureDialogTexts::button();
    p.cancelLabel = QString();
    ui::AppDialog::open(self.data(), std::move(p));
  });

  PrescriptionOverviewOptions overview;
  overview.onScan = [self] {
    if (self) self->openScan();
  };
  overview.cards = hooks_.cards;
  overview.showsCoPaymentPill = true;
  overview.noActivePrescriptionFallback = args_.showAppointmentsWithoutPrescriptionFallback;
  overview.onSetBillable = [self] {
    if (self) self->runAction(RxAction::setBillable);
  };
  overview.onDelete = [self] {
    if (self) self->startDeletion();
  };
  overview.onPrintBackSide = [self] {
    if (self) ui::launch(self->model().printBackSide(), self.data());
  };
  // Makes an appointments section separate from the one in the appointments tab, both following
  // the same model. It is created without a parent, so whoever calls this has to take it over, and
  // must cope with null once the page is gone.
  overview.makeAppointmentsSection = [self]() -> QWidget* {
    if (!self) return nullptr;
    PrescriptionAppointmentsOptions options;
    options.pushRoute = self->hooks_.pushRoute;
    options.windowWidth = self->hooks_.windowWidth;
    return new PrescriptionAppointmentsSection(self->model(), options);
  };
  overview_ = new PrescriptionOverviewForm(model(), overview);
  // Below the form: the sections other areas build (the co-payment), when
  // one is registered.
  auto* overviewPane = new QWidget;
  auto* overviewColumn = new QVBoxLayout(overviewPane);
  overviewColumn->setContentsMargins(0, 0, 0, 0);
  overviewColumn->setSpacing(16);
  // The form was created without a parent; adding it to the pane's layout makes the pane its
  // owner, so both go together when contents_ is deleted.
  overviewColumn->addWidget(overview_);
  if (QWidget* coPayment = buildPrescriptionSection(QStringLiteral("co_payment"), sectionHost(), overviewPane))
    overviewColumn->addWidget(coPayment);
  PrescriptionAppointmentsOptions section;
  section.pushRoute = hooks_.pushRoute;
  section.windowWidth = hooks_.windowWidth;
  appointments_ = new PrescriptionAppointmentsSection(model(), section);
  reports_ = new QWidget;
  // The fill methods fetch these layouts with layout() and use them without a test, so the three
  // containers need theirs before the first render.
  new QVBoxLayout(reports_);
  notes_ = new QWidget;
  new QVBoxLayout(notes_);
  others_ = new QWidget;
  new QVBoxLayout(others_);
  // The position in this list is the section's number: addSectionTabs puts contents_[i] under the
  // label of RxSection(i). Reordering one without the other would show a section under the wrong
  // tab. The widgets have no parent yet, so the page owns them through this list.
  contents_ = {overviewPane, appointments_, reports_, notes_, others_};

  // Back and close ask before typed values are lost.
  guard_ = new ui::UnsavedChangesGuard(this, [self] { return self && self->hasUnsavedChanges(); });
  // Left empty on purpose of order: rebuildFrame reaches this layout through layout() and adds the
  // frame to it, and without it the first render would dereference null.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
}

PrescriptionPage::~PrescriptionPage() {
  // The sections follow the editor; they go before it does. The focus
  // leaves the frame first: the frame follows focus changes until it is gone.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  // Takes the sections out of the frame before the frame is deleted. Otherwise the frame would
  // delete them as its children, and qDeleteAll below would delete them a second time.
  releaseContents();
  // Deleted at once, where rebuildFrame defers it: the frame's callbacks and widgets must not live
  // on past this destructor into the destruction of the base class, which comes after it.
  delete frame_;
  frame_ = nullptr;
  // After releaseContents these widgets have no parent, so nothing else would free them.
  qDeleteAll(contents_);
  contents_.clear();
}

// Detaches the section widgets from the current frame and then frees the scroll areas' inner
// widgets. The order matters: takeWidget returns the inner widget that addSectionTabs made around
// a section, and deleting it with the section still inside would destroy the section too. Before
// the first frame exists scrolls_ is empty and the call merely hides and detaches.
void PrescriptionPage::releaseContents() {
  for (QWidget* w : contents_) {
    // Hidden before it loses its parent, because a widget without a parent counts as a window of
    // its own. addSectionTabs shows it again in the next frame.
    w->hide();
    w->setParent(nullptr);
  }
  // Guarded pointers, since a scroll area belongs to its frame and may already have gone with it.
  for (const QPointer<QScrollArea>& scroll : scrolls_)
    if (scroll) delete scroll->takeWidget();
  scrolls_.clear();
}

// Gives a section built elsewhere its view of the editor. The facts are read afresh at each call,
// so a section sees the present state and not that of its creation. The lambdas hold the model and
// not the page: once the model is gone, facts() returns empty facts and a replacement is ignored.
PrescriptionSectionHost PrescriptionPage::sectionHost() {
  PrescriptionSectionHost host;
  host.changes = &model();
  QPointer<PrescriptionDetailViewModel> editor(&model());
  host.facts = [editor]() {
    PrescriptionSectionFacts f;
    if (!editor) return f;
    const PrescriptionEditorState& s = editor->state();
    f.patient = s.patient;
    f.prescription = s.prescription;
    for (const auto& item : s.appointments)
      if (item) f.appointments << item->appointment;
    f.coPaymentInvoice = editor->invoiceOfPrescription();
    // The container of appointments without prescription is excluded explicitly, so a section sees
    // it as not statutory whatever isStatutoryPrescription says about it.
    f.statutory = s.prescription && editor->isStatutoryPrescription() && !isOrphanPrescription(s.prescription->prescription);
    f.coPaymentStatusKey = editor->coPaymentStatusKey();
    f.tariffs = s.gkvTariffs;
    if (s.prescription && s.patient)
      f.payerIk = resolvePayer(s.healthInsurers, &s.patient->patient, s.payerCatalog.get(), s.prescription->prescription).ik;
    return f;
  };
  host.replaceShownPrescription = [editor](const Prescription& prescription) {
    if (editor) editor->replaceShownPrescription(prescription);
  };
  return host;
}

// Without a registered toast service the text is dropped silently, so nothing may depend on the
// user having read it.
void PrescriptionPage::info(const QString& text) {
  if (locator_.isRegistered<ui::ToastService>()) locator_.get<ui::ToastService>()->showInfo(this, text);
}

// Measures changes in two ways. Without a stored prescription the form's present fingerprint is
// compared with the initial one, and as long as no initial one was taken the form counts as
// unchanged. A stored prescription can have unsaved changes only in edit mode, where the model
// decides.
bool PrescriptionPage::hasUnsavedChanges() const {
  const PrescriptionDetailViewModel& m = model();
  if (!m.state().prescription)
    return m.state().initialFormFingerprint && m.formFingerprint() != *m.state().initialFormFingerprint;
  return m.state().prescriptionEditMode && m.hasUnsavedChanges();
}

// Returns true when Escape was used up here. That happens only while a stored prescription is
// being edited; for a new one the result is false even in edit mode, so the key is left to the
// caller.
bool PrescriptionPage::handleEscape() {
  if (!model().state().prescriptionEditMode || !model().state().prescription) return false;
  model().cancelEditing();
  return true;
}

bool PrescriptionPage::offered(RxAction) { return true; }

// Condenses the state into the value render() compares. Whatever the header, tabs, buttons or
// menus show must be reflected here, because a change missing from the shape leaves the old frame
// standing until something else differs. The patient is read without a test, so the state must
// hold one before the first render; the prescription may be missing.
PrescriptionFrameShape PrescriptionPage::shapeOf() const {
  const PrescriptionDetailViewModel& m = model();
  const PrescriptionDetailState& s = m.state();
  const Prescription* p = s.prescription ? s.prescription->prescription.get() : nullptr;
  const bool orphan = p && isOrphanPrescription(*p);
  PrescriptionFrameShape shape;
  shape.title = prescriptionPageTitle(p);
  shape.subtitle = prescriptionPageSubtitle(s.patient->patient, orphan);
  // Keeps the cast within the known sections: an index of -1 becomes 0, and one past the end
  // becomes the last section. The value later indexes the tabs.
  shape.section = RxSection(std::clamp(m.selectedSection(), 0, kRxSectionCount - 1));
  RxFrameInput in;
  in.section = shape.section;
  in.hasPrescription = p != nullptr;
  in.orphan = orphan;
  in.editMode = s.prescriptionEditMode;
  in.futureAppointments = !m.futureAppointments().isEmpty();
  in.canSetBillable = m.canSetBillableManually();
  // Sending needs a patient with an id as well as at least one appointment.
  in.canSendAppointments = s.patient->patient.id.has_value() && m.hasAnyAppointments();
  in.hasAnyAppointments = m.hasAnyAppointments();
  in.openedForPlanning = args_.showAppointmentsWithoutPrescriptionFallback;
  in.invoiceWithId = m.state().prescriptionInvoice && m.state().prescriptionInvoice->id;
  shape.actions = prescriptionFrameActions(in);
  // Part of the shape so that the render() calls around a download change the button's label and
  // change it back.
  shape.actions.downloadingInvoice = downloadingInvoice_;
  if (!offered(shape.actions.primary)) shape.actions.primary = RxAction::none;
  if (!offered(shape.actions.third)) shape.actions.third = RxAction::none;
  shape.papers = rxPaperMenuFacts(in, shape.actions, !m.confirmationCandidates().isEmpty(),
                                  m.state().overviewPrintBusy || m.state().overviewMailBusy ||
                                      m.state().confirmationBusy);
  shape.overviewBadge = m.overviewAttentionCount();
  shape.appointmentsBadge = m.appointmentsAttentionCount();
  // Only this badge is counted here; the other two come ready from the model. It starts at zero,
  // and addSectionTabs shows no badge below 1.
  for (const auto& item : m.allAppointments())
    if (item && isReportMissing(item->appointment, m.now())) ++shape.reportsBadge;
  if (p) {
    // One moment serves the whole pill, so the ended appointments and the invoice state are judged
    // against the same time. Without a prescription this block is skipped and the header has no
    // pill.
    const DateTime now = m.now();
    RxPillInput pill;
    pill.orphan = orphan;
    pill.remindedOpenAppointments = m.state().openAppointmentsReminderSent;
    pill.status = m.shownPrescriptionStatus();
    pill.manuallyBillable = p->manuallyBillable;
    int units = 0;
    bool allEnded = true;
    // An appointment counts for at least 1 and at most 4 units: a missing value, 0 or a negative
    // one counts as 1, and 7 counts as 4. With 6 prescribed, appointments of 2, unset and 3 units
    // give 2 + 1 + 3 = 6, which is fully planned; without the third the sum is 3 and it is not.
    for (const auto& item : s.appointments) {
      if (!item) continue;
      units += std::max<qint64>(1, std::min<qint64>(4, item->appointment->units.value_or(1)));
      if (!item->appointment->end.isBefore(now)) allEnded = false;
    }
    // A missing number of prescribed appointments is taken as 0, so such a prescription counts as
    // fully planned even without a single appointment.
    pill.fullyPlanned = units >= p->numberOfAppointments.value_or(0);
    pill.hasAppointments = !s.appointments.isEmpty();
    // Stays true when there are no appointments, as the loop never clears it. The rules for the
    // pill can tell the two cases apart through hasAppointments.
    pill.allAppointmentsEnded = allEnded;
    RxInvoiceStateInput invoiceState;
    const PrescriptionEditorState& es = m.state();
    if (es.prescriptionInvoice) invoiceState.invoice = *es.prescriptionInvoice;
    invoiceState.hasPaidInvoice = es.hasPaidInvoice;
    invoiceState.facts.receivedCents = es.bankPaidCents;
    invoiceState.facts.dunningSentAt = es.lastDunningAt;
    invoiceState.facts.reminderSent = es.reminderSent;
    invoiceState.facts.awaitingRelease = es.invoiceMailHeld;
    pill.invoiceState = invoiceStatePill(invoiceState, now);
    shape.pill = prescriptionStatusPill(pill);
  }
  // Once an invoice was billed the selection counts as empty, so the frame offers no button to
  // clear it, whatever the model still holds as selected.
  if (m.state().hasBilledInvoice) {
    shape.selected = 0;
  } else {
    // The selection is reached through an accessor that is not const, hence the cast; this method
    // only reads its count.
    auto& selection = const_cast<PrescriptionDetailViewModel&>(m).appointmentSelection();
    shape.selected = selection.count();
  }
  shape.hasScan = m.hasScan();
  // headerWidget collects its therapists from the model itself. The names are listed here so that
  // a therapist new to the appointments changes the shape and brings a new header. Each id is
  // taken once, and entries without a therapist or an id are skipped.
  QSet<qint64> seen;
  for (const auto& item : m.allAppointments()) {
    if (!item || !item->therapist || !item->therapist->id || seen.contains(*item->therapist->id)) continue;
    seen.insert(*item->therapist->id);
    shape.therapists << fullName(*item->therapist);
  }
  return shape;
}

// The first call has no shape to compare with and always builds. The fill methods run at every
// render, even when the frame stays, because the content of those sections is not part of the
// shape. Only the selected section is filled, so another one keeps its old content until a render
// finds it selected.
void PrescriptionPage::render() {
  const PrescriptionFrameShape shape = shapeOf();
  if (!shape_ || shape != *shape_) rebuildFrame(shape);
  if (shape.section == RxSection::reports) fillReports();
  if (shape.section == RxSection::notes) fillNotes();
  if (shape.section == RxSection::otherPrescriptions) fillOtherPrescriptions();
}

// Makes a new header for every frame. Its callbacks hold copies of the patient and the therapists
// instead of references into the model's state, so a later change of that state cannot leave them
// dangling.
QWidget* PrescriptionPage::headerWidget(const PrescriptionFrameShape& shape) {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("prescriptionHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // The title with the patient's line under it.
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  auto* title = new QLabel(shape.title, header);
  title->setObjectName(QStringLiteral("title"));
  QFont big = title->font();
  big.setPixelSize(22);
  big.setBold(true);
  title->setFont(big);
  auto* subtitle = new QLabel(shape.subtitle, header);
  subtitle->setObjectName(QStringLiteral("subtitle"));
  titles->addWidget(title);
  titles->addWidget(subtitle);
  row->addLayout(titles);
  row->addSpacing(8);
  QPointer<PrescriptionPage> self(this);
  const PatientWithDetails patient = *model().state().patient;
  if (patient.patient.id) {
    ui::ButtonParams b;
    b.label = (patient.patient.firstName + QLatin1Char(' ') + patient.patient.lastName).trimmed();
    b.icon = ui::icons::person;
    b.compact = true;
    b.onPressed = [self, patient] {
      if (!self) return;
      shell::PatientDetailRouteArgs args;
      args.patientWithDetails = std::make_shared<const PatientWithDetails>(patient);
      self->open(shell::PatientDetailRoute(std::move(args)));
    };
    row->addWidget(ui::makeOutlineButton(b, header));
  }
  // Lists the patient's own therapist first and then those of the appointments in the order they
  // appear, each id once. With therapist 7 for the patient and appointments held by 7, 3, 7 and 9,
  // the buttons are 7, 3, 9.
  QList<Therapist> therapists;
  if (patient.therapist && patient.therapist->id) therapists << *patient.therapist;
  QSet<qint64> seen;
  if (!therapists.isEmpty()) seen.insert(*therapists.first().id);
  for (const auto& item : model().allAppointments())
    if (item && item->therapist && item->therapist->id && !seen.contains(*item->therapist->id)) {
      seen.insert(*item->therapist->id);
      therapists << *item->therapist;
    }
  for (const Therapist& t : therapists) {
    ui::ButtonParams b;
    b.label = fullName(t);
    b.compact = true;
    b.onPressed = [self, t] {
      if (!self) return;
      shell::TherapistDetailRouteArgs args;
      // Only the therapist itself is known here; the other details keep their defaults when the
      // page is opened.
      TherapistWithDetails details;
      details.therapist = t;
      args.therapist = std::make_shared<const TherapistWithDetails>(details);
      self->open(shell::TherapistDetailRoute(std::move(args)));
    };
    row->addWidget(ui::makeOutlineButton(b, header));
  }
  if (shape.pill) {
    ui::PillParams pill;
    pill.label = shape.pill->label;
    pill.chipColor = shape.pill->color;
    pill.tooltip = shape.pill->tooltip;
    if (shape.pill->icon) pill.icon = ui::icons::infoOutline;
    // The pill becomes a button only when it names an invoice. The id is captured by value because
    // the shape it came from is gone by the time of the click.
    if (const auto invoiceId = shape.pill->invoiceId) {
      pill.isButton = true;
      pill.onPressed = [self, invoiceId] {
        if (!self) return;
        shell::InvoiceDetailRouteArgs args;
        args.invoiceId = *invoiceId;
        // The invoice already loaded is handed along only when it is the one the pill names. For
        // another invoice just the id travels.
        if (const Shared<Invoice>& invoice = self->model().state().prescriptionInvoice; invoice && invoice->id == invoiceId)
          args.initialInvoice = invoice;
        self->open(shell::InvoiceDetailRoute(std::move(args)));
      };
    }
    auto* widget = new ui::Pill(pill, header);
    widget->setObjectName(QStringLiteral("statusPill"));
    row->addWidget(widget);
  }
  if (shape.actions.headerCancel) {
    ui::ButtonParams b;
    b.label = QStringLiteral("Absagen");
    b.icon = kCancelIcon;
    b.compact = true;
    b.onPressed = [self] {
      if (self) self->runAction(RxAction::cancelAppointments);
    };
    auto* button = ui::makeOutlineButton(b, header);
    button->setObjectName(QStringLiteral("headerCancel"));
    row->addWidget(button);
  }
  // A new prescription gets no history button, and a null result from the shell is skipped as
  // well.
  if (const auto& rx = model().state().prescription)
    if (QWidget* history = shell::changeHistoryButton(QStringLiteral("prescription"), rx->prescription->id)) {
      history->setParent(header);
      row->addWidget(history);
    }
  row->addStretch(1);
  return header;
}

// "Senden / Drucken": the scan's entries, the papers' and, but for a
// prescription standing in for none, its deletion.
shell::PageMenu PrescriptionPage::sendMenu(const PrescriptionFrameShape& shape) {
  // The caller must have checked that a prescription is present: the last section dereferences it
  // without a test, which is why rebuildFrame asks for s.prescription first.
  QPointer<PrescriptionPage> self(this);
  const auto& s = model().state();
  shell::PageMenu menu;
  menu.label = QStringLiteral("Senden / Drucken");
  menu.icon = ui::icons::share;
  shell::PageMenuSection scan;
  scan.title = QStringLiteral("Rezeptscan");
  const QString reason = QStringLiteral("Noch kein Rezeptscan vorhanden");
  const bool hasScan = shape.hasScan;
  // Without a scan an entry stays pressable but shows the reason as its subtitle and repeats it as
  // a message when pressed. hasScan is fixed when the menu is built; since it is part of the
  // shape, the arrival of a scan rebuilds the frame and with it this menu.
  const auto entry = [self, hasScan, reason](ui::IconGlyph icon, QString label, QString subtitle,
                                             std::function<void()> run) {
    shell::PageMenuEntry e;
    e.icon = icon;
    e.label = std::move(label);
    e.subtitle = hasScan ? std::move(subtitle) : reason;
    e.onPressed = [self, hasScan, reason, run] {
      if (!self) return;
      if (!hasScan) {
        self->info(reason);
        return;
      }
      run();
    };
    return e;
  };
  scan.entries << entry(ui::icons::mail, QStringLiteral("Per E-Mail senden"), QStringLiteral("Rezeptscan an den Patienten"),
                        [self] {
                          if (self) ui::launch(self->model().sendScanByEmail(), self.data());
                        });
  scan.entries << entry(ui::icons::download, QStringLiteral("Herunterladen"), QStringLiteral("Als PDF speichern"), [self] {
    if (self) ui::launch(self->model().saveScanAsPdf(), self.data());
  });
  scan.entries << entry(ui::icons::print, QStringLiteral("Drucken"), QStringLiteral("Rezeptscan ausdrucken"), [self] {
    if (self) ui::launch(self->model().printScan(), self.data());
  });
  menu.sections << scan;
  // The papers' entries get their two ways back to the page here: one to show a text, one to run
  // the chosen call.
  menu.sections << rxPaperPageSections(
      shape.papers, [self](const QString& text) { if (self) self->info(text); },
      [self](sendprint::MenuCall call) { if (self) runRxPaperCall(*self, call); });
  menu.busy = shape.papers.busy;
  if (!isOrphanPrescription(s.prescription->prescription)) {
    shell::PageMenuSection record;
    record.title = QStringLiteral("Rezept");
    shell::PageMenuEntry remove;
    remove.icon = ui::icons::deleteIcon;
    remove.label = QStringLiteral("Rezept löschen");
    remove.subtitle = QStringLiteral("Mit allen Angaben entfernen");
    remove.onPressed = [self] {
      if (self) self->startDeletion();
    };
    record.entries << remove;
    menu.sections << record;
  }
  return menu;
}

// One tab a section, each section's widgets in a scroll area of its own.
void PrescriptionPage::addSectionTabs(shell::PageFrameConfig& config, const PrescriptionFrameShape& shape) {
  // The counter is at once the tab's index, the RxSection and the position in contents_, so all
  // three orders have to agree.
  for (int i = 0; i < kRxSectionCount; ++i) {
    shell::PageTab tab;
    tab.label = rxSectionLabel(RxSection(i));
    // The count badges sit on the icons.
    static constexpr char32_t kSectionIcons[kRxSectionCount] = {0xE873, 0xE916, 0xEF42, 0xE26C, 0xEF6E};
    tab.icon = ui::IconGlyph{kSectionIcons[i]};
    // Only the first three sections can carry a badge; for the others the count is fixed at 0.
    const int badge = i == 0 ? shape.overviewBadge : i == 1 ? shape.appointmentsBadge : i == 2 ? shape.reportsBadge : 0;
    if (badge >= 1) {
      ui::NavBadge b;
      b.count = badge;
      tab.badge = b;
    }
    config.pageTabs << tab;
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    auto* l = new QVBoxLayout(inner);
    // The end of a section stays reachable above the page's action bar,
    // which floats over the bottom of the view.
    l->setContentsMargins(16, 16, 16, 16 + shell::pageActionBarHeight(false));
    // Moves the section into this frame: the layout makes the new inner widget its parent until
    // releaseContents takes it out again.
    l->addWidget(contents_[i]);
    // Undoes the hide() of releaseContents. An explicitly hidden widget stays hidden when its
    // parent is shown, so without this the tab would be blank.
    contents_[i]->show();
    l->addStretch(1);
    scroll->setWidget(inner);
    config.tabViews << scroll;
    // Remembered so that releaseContents can take the inner widget out of this scroll area before
    // the next frame is built.
    scrolls_ << scroll;
  }
}

// Replaces the frame while keeping the section widgets. The shape is stored before anything else,
// so a render() that happens during the rebuild with unchanged state finds no difference and does
// not start another one.
void PrescriptionPage::rebuildFrame(const PrescriptionFrameShape& shape) {
  shape_ = shape;
  // The sections' widgets stay; only the frame around them is new.
  releaseContents();
  if (frame_) {
    // Focus is taken away only if it lies inside the old frame. That includes its buttons but not
    // the section widgets, which releaseContents has already moved out.
    if (QWidget* focused = QApplication::focusWidget(); focused && frame_->isAncestorOf(focused)) focused->clearFocus();
    // Hidden at once because deleteLater keeps the old frame alive until control returns to the
    // event loop, and it would otherwise stay on screen beside the new one.
    frame_->hide();
    // A button of the old frame may be running this rebuild.
    frame_->deleteLater();
    frame_ = nullptr;
  }
  QPointer<PrescriptionPage> self(this);
  shell::PageFrameConfig config;
  const auto& s = model().state();
  // A stored prescription with id 17 gives "prescription_17"; one without an id gives
  // "prescription_new". A frame rebuilt after the first save therefore carries another id than the
  // one before.
  config.pageId = QStringLiteral("prescription_") +
                  (s.prescription && s.prescription->prescription->id ? QString::number(*s.prescription->prescription->id)
                                                                     : QStringLiteral("new"));
  config.pageTitle = shape.title;
  config.breadcrumbKey = QStringLiteral("PrescriptionDetailRoute");
  config.breadcrumbLabel = shape.title;
  config.showBackgroundImage = true;
  if (shape.actions.primary != RxAction::none) {
    // Copied because the callback outlives the shape this method was given by reference.
    const RxAction primary = shape.actions.primary;
    config.primaryLabel = rxActionLabel(primary);
    config.primaryIcon = iconOf(primary);
    config.onPrimary = [self, primary] {
      if (self) self->runAction(primary);
    };
  }
  // Empty places are skipped, so the frame receives zero, one or two actions, with the secondary
  // one first.
  for (const RxAction action : {shape.actions.secondary, shape.actions.third}) {
    if (action == RxAction::none) continue;
    config.actions << shell::PageFrameAction{rxActionLabel(action, true, shape.actions.downloadingInvoice), [self, action] {
                                                if (self) self->runAction(action);
                                              },
                                             iconOf(action)};
  }
  if (shape.actions.sendMenu && s.prescription) {
    config.pageMenu = sendMenu(shape);
  }
  // The number in the label is part of the shape, so each change of the count builds a new frame
  // with the right text: three selected appointments read "Auswahl aufheben (3)".
  if (shape.selected > 0) {
    const QString clear = QStringLiteral("Auswahl aufheben (") + QString::number(shape.selected) + QLatin1Char(')');
    const auto onClear = [self] {
      if (self) self->model().appointmentSelection().clear();
    };
    config.selectionActions = shell::SelectionActions{clear, onClear, {clear, shell::pageicons::deselect, onClear},
                                                      std::nullopt};
  }
  addSectionTabs(config, shape);
  // The section comes from the model, which onTabChanged keeps up to date. That is how a rebuild,
  // for example after a save, reopens the tab the user was on.
  config.initialTab = int(shape.section);
  config.onTabChanged = [self](int index) {
    if (self) self->model().selectSection(index);
  };
  config.headerTrailing = headerWidget(shape);
  frame_ = new shell::PageFrame(std::move(config), nullptr, this);
  layout()->addWidget(frame_);
}

// A pushRoute hook takes the place of the ordinary navigation entirely. Without one the route is
// pushed from this widget, and the outcome of the push is not looked at.
void PrescriptionPage::open(const shell::RouteObject& route) {
  if (hooks_.pushRoute) {
    hooks_.pushRoute(route);
    return;
  }
  [[maybe_unused]] auto pushed = shell::pushRouteFrom(this, route);
}

// Common entry for the frame's buttons and the overview's cards. Actions that wait are started
// with ui::launch and continue after this method has returned, so a caller cannot take them as
// finished.
void PrescriptionPage::runAction(RxAction action) {
  PrescriptionDetailViewModel& m = model();
  const auto& s = m.state();
  switch (action) {
    case RxAction::edit: m.startEditing(); break;
    case RxAction::save: ui::launch(saveFromPage(), this); break;
    case RxAction::cancelEditing: m.cancelEditing(); break;
    case RxAction::scan: openScan(); break;
    case RxAction::setBillable: ui::launch(m.requestSetBillable(), this); break;
    case RxAction::cancelAppointments: ui::launch(m.requestCancelFutureAppointments(), this); break;
    // Opens the appointment finder for the patient without naming a prescription, where
    // planAppointments names the saved one. The wishes the page was opened with, such as start,
    // therapist, availability and waiting list entry, are passed on unchanged.
    case RxAction::withoutPrescription: {
      shell::AddAppointmentFinderRouteArgs args;
      args.selectedPatient = std::make_shared<const Patient>(s.patient->patient);
      args.preSelectedStart = args_.fallbackPreSelectedStart;
      args.preSelectedTherapistId = args_.fallbackPreSelectedTherapistId;
      if (args_.fallbackInitialAvailability)
        args.initialAvailability = availabilityOf(*args_.fallbackInitialAvailability);
      args.initialShowWeeks = args_.fallbackWaitlistWeeks;
      args.waitlistEntryId = args_.fallbackWaitlistEntryId;
      open(shell::AddAppointmentFinderRoute(std::move(args)));
      break;
    }
    case RxAction::therapyReport: {
      // The report needs a prescription to refer to; without one the action does nothing.
      if (!s.prescription) break;
      shell::TherapyReportRouteArgs args;
      args.patient = std::make_shared<const Patient>(s.patient->patient);
      args.prescription = std::make_shared<const Prescription>(s.prescription->prescription);
      for (const auto& item : m.allAppointments())
        if (item) args.appointments << item->appointment;
      open(shell::TherapyReportRoute(std::move(args)));
      break;
    }
    case RxAction::send:
      ui::launch(model().sendAppointmentOverview(), this);
      break;
    case RxAction::printAppointments:
      ui::launch(model().printAppointmentOverview(), this);
      break;
    case RxAction::downloadInvoice:
      // A second press during a running download is ignored.
      if (!downloadingInvoice_) ui::launch(downloadInvoiceFromPage(), this);
      break;
    case RxAction::none: break;
  }
}

// Fetches the invoice's PDF and offers to save it. The flag downloadingInvoice_ spans only the
// fetching, not the file dialog, and the render() after each change of the flag brings the
// button's label in line.
QCoro::Task<void> PrescriptionPage::downloadInvoiceFromPage() {
  QPointer<PrescriptionPage> self(this);
  const Shared<Invoice> invoice = model().state().prescriptionInvoice;
  if (!invoice || !invoice->id || downloadingInvoice_) co_return;
  const QString failed = QStringLiteral("Rechnung konnte nicht gespeichert werden.");
  const bool toasts = locator_.isRegistered<ui::ToastService>();
  if (!locator_.isRegistered<InvoicePdfSource>()) {
    if (toasts) locator_.get<ui::ToastService>()->showError(this, failed);
    co_return;
  }
  // The shared pointer keeps the source alive through the wait, even if its registration changes
  // meanwhile.
  const std::shared_ptr<InvoicePdfSource> source = locator_.get<InvoicePdfSource>();
  downloadingInvoice_ = true;
  render();
  std::optional<InvoicePdfDocument> document;
  // The failure is kept and reported after the catch block, so that the flag is reset and the
  // button redrawn first, on success and failure alike.
  std::exception_ptr error;
  try {
    QCoro::Task<std::optional<InvoicePdfDocument>> fetching = source->invoicePdf(*invoice->id, InvoicePdfOptions{});
    document = co_await std::move(fetching);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ downloadInvoicePdf failed: ") + QString::fromUtf8(e.what()));
    error = std::current_exception();
  }
  // From here on members are used again, so this check has to come straight after the wait.
  if (!self) co_return;
  downloadingInvoice_ = false;
  render();
  if (error) {
    if (toasts) locator_.get<ui::ToastService>()->showError(this, failed, error);
    co_return;
  }
  if (!document) {
    // Nothing stored and nothing that may be rendered: a carried-over invoice.
    if (toasts)
      locator_.get<ui::ToastService>()->showWarning(
          this, QStringLiteral("Zu dieser Rechnung ist kein PDF hinterlegt. Übernommene Rechnungen stehen bei den "
                               "Dokumenten des Patienten."));
    co_return;
  }
  QCoro::Task<std::optional<bool>> saving = ui::writeBytesWithDialog(
      QPointer<QWidget>(this), document->bytes, QStringLiteral("Rechnung speichern"), document->fileName, {QStringLiteral("pdf")});
  // No value means the user cancelled the dialog, true that the file was written, false that
  // writing failed. Only the last two lead to a message.
  const std::optional<bool> written = co_await std::move(saving);
  if (!self || !written || !toasts) co_return;  // cancelled: nothing to say
  // A failed write is never reported as saved.
  if (*written)
    locator_.get<ui::ToastService>()->showInfo(this, QStringLiteral("Rechnung wurde gespeichert."));
  else
    locator_.get<ui::ToastService>()->showError(this, failed);
}

QCoro::Task<void> PrescriptionPage::saveFromPage() {
  QPointer<PrescriptionPage> self(this);
  // Has to be read before the save, because a successful save leaves a prescription in the state
  // and the page would no longer look new.
  const bool wasNew = !model().state().prescription;
  QCoro::Task<bool> saving = model().save();
  const bool saved = co_await std::move(saving);
  if (!self || !saved) co_return;
  // Planning follows only the first save of a page opened for it. Later saves, and those on
  // ordinary pages, end here.
  if (wasNew && args_.showAppointmentsWithoutPrescriptionFallback) co_await planAppointments();
}

ui::FullWindowDialog* PrescriptionPage::openScan() {
  // A dialog that is already there is returned instead of a second one, so the page has one scan
  // under way at a time.
  if (scanDialog_) return scanDialog_;
  QPointer<PrescriptionPage> self(this);
  scanDialog_ = openPrescriptionScanDialog(
      this,
      [self](QByteArray bytes) {
        if (self) ui::launch(self->takeOverScan(std::move(bytes)), self.data());
      },
      hooks_.chooseScanFile, capture::capturePartsFrom(locator_));
  return scanDialog_;
}

// Takes a picture through the whole flow: into the editor, through the reading, into the fields,
// and on to a save without a further click. The picture is taken over before the reading starts
// and replaced afterwards by the one the reading returns. A failed reading does not end the flow;
// it goes on with the picture alone.
QCoro::Task<void> PrescriptionPage::takeOverScan(QByteArray bytes) {
  QPointer<PrescriptionPage> self(this);
  log(QStringLiteral("Bytes received: %1").arg(bytes.size()));
  model().takeOverScanImage(bytes);
  if (locator_.isRegistered<TrackingService>()) {
    auto tracking = locator_.get<TrackingService>()->track(QStringLiteral("scanner_used"), Json{{"type", "prescription"}});
    Q_UNUSED(tracking);  // fire and forget; never fails
  }
  // Read before the waits for the same reason as in saveFromPage: after the save the state can no
  // longer tell that the prescription was new.
  const bool wasNew = !model().state().prescription;
  // Read on the device where the practice chose it; the AI only after the
  // user agreed to send the picture. Where neither gives values the picture
  // alone is taken over and the user types the values.
  capture::PrescriptionScanParts parts;
  // Held in the coroutine for as long as it runs, because parts carries only a plain pointer to
  // the service and would not keep it alive across the wait.
  std::shared_ptr<capture::OcrService> ocr;
  if (locator_.isRegistered<capture::OcrService>()) ocr = locator_.get<capture::OcrService>();
  parts.ocr = ocr.get();
  // Without a registered backend client parts.ai stays at its default, just as parts.ocr is null
  // without a text recognition service.
  if (locator_.isRegistered<BackendClient>()) parts.ai = capture::functionCallerOf(locator_.get<BackendClient>().get());
  parts.askFallback = [self](PrescriptionScanStatus status) {
    return capture::askAiFallback(self.data(), status);
  };
  QCoro::Task<capture::PrescriptionReadResult> reading =
      capture::scanPrescriptionImage(bytes, model().state().scanEngine, std::move(parts));
  const capture::PrescriptionReadResult read = co_await std::move(reading);
  if (!self) co_return;
  // A prescription read from its picture: the scan tip never comes.
  if (ui::TolHintService* hints = ui::tolHintServiceOrNull()) hints->markFeatureUsed(QStringLiteral("prescription_scan"));
  // The dialog showed the analysis until now.
  if (scanDialog_) scanDialog_->close();
  PrescriptionDetailViewModel& m = model();
  m.takeOverScanImage(read.image);
  // A reading without values leaves the fields as they are; only the picture changes.
  if (read.values) m.prefillFromScan(*read.values);
  if (read.failure) log(QStringLiteral("Rezept-Scan ohne KI-Ergebnis: ") + read.message);
  const ScanResultMessage message = scanOutcomeMessage(
      ScanReadFacts{read.values.has_value(), read.imageOnly,
                    read.failure == capture::PrescriptionAiScanFailure::notAPrescription, read.message});
  ui::ToastService* toasts = locator_.isRegistered<ui::ToastService>() ? locator_.get<ui::ToastService>().get() : nullptr;
  // Warnings and errors need the toast service itself. In the remaining cases a message goes
  // through info(), provided it has any text.
  if (toasts && message.kind == ScanResultMessage::Kind::warning)
    toasts->showWarning(this, message.text);
  else if (toasts && message.kind == ScanResultMessage::Kind::error)
    toasts->showError(this, message.text,
                      read.message.isEmpty() ? nullptr
                                             : std::make_exception_ptr(std::runtime_error(read.message.toStdString())));
  else if (!message.text.isEmpty())
    info(message.text);
  if (!m.state().prescriptionEditMode) m.startEditing();
  // Saved at once with the values just read. When save() returns false the message asks the user
  // to check the form and save by hand, and no planning follows.
  QCoro::Task<bool> saving = m.save();
  const bool saved = co_await std::move(saving);
  if (!self) co_return;
  if (saved)
    info(QStringLiteral("Rezept gescannt und gespeichert."));
  else
    info(QStringLiteral("Rezept gescannt — bitte Daten prüfen und speichern."));
  // Only read values can tell whether the signature is missing, so a scan that gave just the
  // picture raises no such question.
  if (read.values) model().showMissingSignatureDialog(*read.values);
  if (saved && wasNew && args_.showAppointmentsWithoutPrescriptionFallback) co_await planAppointments();
}

// Continues a page opened for planning once its prescription is saved. With a chosen start it
// first checks for open co-payments and then tries to book that time directly. Without one, or
// when no booking came about, it opens the finder with the same wishes. If the new appointment is
// found, the waiting list entry is removed and the finder stays closed.
QCoro::Task<void> PrescriptionPage::planAppointments() {
  QPointer<PrescriptionPage> self(this);
  const auto& s = model().state();
  // A page the user has already left must not put dialogs or another page in front of what is
  // shown now.
  if (!s.prescription || !isVisible()) co_return;
  // Prescription and patient are copied because the model's state may change during the waits
  // below.
  const PrescriptionWithDetails prescription = *s.prescription;
  const Patient patient = s.patient->patient;
  ServiceLocator& locator = locator_;
  // Gives the model's time while the model exists and the system's time after that, because the
  // booking may call it later than the page lives.
  const auto clock = [editor = QPointer<PrescriptionDetailViewModel>(&model())] {
    return editor ? editor->now() : DateTime::now();
  };
  if (args_.fallbackPreSelectedStart) {
    // The check every new appointment of the patient passes first: another
    // prescription whose co-payment is still open is pointed out, and the
    // user may stop here.
    BookingContext context;
    context.ui = this;
    context.locator = &locator;
    context.now = clock;
    context.pushRoute = [self](const shell::RouteObject& route) {
      if (self) self->open(route);
    };
    // The prescription just saved is left out of the check, which would otherwise be able to point
    // at the very one being planned.
    QSet<qint64> leaveOut;
    if (prescription.prescription->id) leaveOut.insert(*prescription.prescription->id);
    const bool goOn = co_await confirmOpenCoPayments(std::move(context), patient.id, std::move(leaveOut));
    if (!self || !goOn) co_return;
  }
  // Direct booking needs a chosen start, the registered guard and a patient with an id. If one is
  // missing, control goes straight on to the finder.
  if (args_.fallbackPreSelectedStart && locator.isRegistered<AppointmentBookingGuard>() && patient.id) {
    const DateTime start = *args_.fallbackPreSelectedStart;
    // Looks in the local table for an active appointment of the patient at exactly the chosen
    // start. The window of 60 seconds only narrows the query: for a start at 10:00:00, an
    // appointment at 10:00:30 lies within it but does not count.
    const auto bookedAt = [&locator, id = *patient.id, start] {
      if (!locator.isRegistered<db::AppointmentDao>()) return false;
      for (const Appointment& a : locator.get<db::AppointmentDao>()->activeOfPatientBetween(id, start, start.addSeconds(60)))
        if (a.start == start) return true;
      return false;
    };
    // The booking call's own outcome is not used here, so success is read from the table before
    // and after it. An appointment that was there already makes before true and is thus not taken
    // for a new booking.
    const bool before = bookedAt();
    GuardedBooking booking;
    booking.prescription = prescription;
    booking.patient = patient;
    // A missing choice of therapist is passed on as 0.
    booking.therapistId = args_.fallbackPreSelectedTherapistId.value_or(0);
    booking.start = start;
    booking.ui = this;
    booking.now = clock;
    co_await locator.get<AppointmentBookingGuard>()->bookAppointmentGuarded(std::move(booking));
    if (!self) co_return;
    if (!before && bookedAt()) {
      co_await deleteWaitlistEntryAfterBooking(args_.fallbackWaitlistEntryId);
      co_return;
    }
    // No new appointment was found, for instance because the user backed out. The finder follows
    // only if the page is still in view.
    if (!isVisible()) co_return;
  }
  shell::AddAppointmentFinderRouteArgs args;
  args.selectedPatient = std::make_shared<const Patient>(patient);
  args.selectedPrescription = std::make_shared<const Prescription>(prescription.prescription);
  args.waitlistEntryId = args_.fallbackWaitlistEntryId;
  args.initialShowWeeks = args_.fallbackWaitlistWeeks;
  if (args_.fallbackInitialAvailability)
    args.initialAvailability = availabilityOf(*args_.fallbackInitialAvailability);
  args.preSelectedTherapistId = args_.fallbackPreSelectedTherapistId;
  args.preSelectedStart = args_.fallbackPreSelectedStart;
  open(shell::AddAppointmentFinderRoute(std::move(args)));
}

// Removes the entry through the repository first and touches the local row only when that has
// succeeded, so the local table never drops an entry the repository still holds. Errors are logged
// and not passed on, because the appointment is already booked at this point. Without an entry id
// or a repository nothing happens.
QCoro::Task<void> PrescriptionPage::deleteWaitlistEntryAfterBooking(std::optional<qint64> entryId) {
  if (!entryId) co_return;
  ServiceLocator& locator = locator_;
  if (!locator.isRegistered<EntityRepository>()) co_return;
  QPointer<PrescriptionPage> self(this);
  // Stays false when softDelete throws, so a failure takes the same way out as a refusal.
  bool deleted = false;
  try {
    deleted = co_await locator.get<EntityRepository>()->softDelete<WaitlistEntry>(*entryId);
  } catch (...) {
    log(QStringLiteral("⚠️ Waitlist entry not deleted after booking: ") + exceptionText(std::current_exception()));
  }
  if (!self || !deleted) co_return;
  try {
    if (locator.isRegistered<db::WaitlistEntryDao>()) locator.get<db::WaitlistEntryDao>()->deleteByIds({*entryId});
  } catch (...) {
    log(QStringLiteral("⚠️ Local waitlist entry not deleted: ") + exceptionText(std::current_exception()));
    // The next sync removes the row.
  }
  // Also shown when only the local removal failed, since the entry itself is deleted by then.
  info(QStringLiteral("Warteeintrag gelöscht."));
}

// Deletes and then closes the page. A hook, when set, replaces the model's own deletion, and both
// answer with the same result type. withAppointments asks for the linked appointments to be
// deleted too.
QCoro::Task<void> PrescriptionPage::deleteFromPage(bool withAppointments) {
  QPointer<PrescriptionPage> self(this);
  QCoro::Task<PrescriptionDeleteResult> deleting = hooks_.deletePrescription ? hooks_.deletePrescription(withAppointments)
                                                                            : model().deletePrescriptionAction(withAppointments);
  const PrescriptionDeleteResult result = co_await std::move(deleting);
  if (!self) co_return;
  // The result is checked again although startDeletion already counted the appointments: the
  // deletion can report some that the page did not know of when it asked.
  if (result.remainingAppointments > 0) {
    openHasAppointmentsDialog(result.remainingAppointments);
    co_return;
  }
  // Neither deleted nor blocked by appointments: the page stays open.
  if (!result.deleted) co_return;
  if (hooks_.closePage)
    hooks_.closePage();
  else
    ui::closeCurrentRoute(this);
}

// Opens the first dialog the deletion needs and returns it, or null when no stored prescription is
// there to delete. Nothing is deleted here; that happens only in the callbacks of the confirmation
// or of the dialog about remaining appointments.
ui::AppDialog* PrescriptionPage::startDeletion() {
  const PrescriptionEditorState& s = model().state();
  if (!s.prescription || !s.prescription->prescription->id) return nullptr;
  QList<Appointment> linked;
  for (const auto& item : model().allAppointments())
    if (item) linked << item->appointment;
  const bool billed = s.hasBilledInvoice;
  switch (firstDeleteStep(billed, liveAppointmentCount(linked))) {
    case DeleteStep::appointmentsRemain:
      return openHasAppointmentsDialog(liveAppointmentCount(linked));
    // A notice only: it sets no onConfirm, so its button leads to no deletion.
    case DeleteStep::billedNotice: {
      const DeleteQuestion q = billedDeleteNotice();
      ui::AppDialogParams p;
      p.title = q.title;
      p.message = q.message;
      p.confirmLabel = q.confirmLabel;
      p.cancelLabel = QString();
      p.showConfirm = true;
      return ui::AppDialog::open(this, std::move(p));
    }
    case DeleteStep::confirm:
      break;
  }
  // The question is worded according to whether there are cancelled appointments; live ones never
  // get this far, having been dealt with in the step before.
  const DeleteQuestion q = deleteConfirmation(!s.canceledAppointments.isEmpty());
  QPointer<PrescriptionPage> self(this);
  ui::AppDialogParams p;
  p.title = q.title;
  p.message = q.message;
  p.confirmLabel = q.confirmLabel;
  p.cancelLabel = q.cancelLabel;
  p.destructive = q.destructive;
  p.confirmIcon = ui::icons::deleteIcon;
  p.onConfirm = [self] {
    if (self) ui::launch(self->deleteFromPage(), self.data());
  };
  return ui::AppDialog::open(this, std::move(p));
}

ui::AppDialog* PrescriptionPage::openHasAppointmentsDialog(int count) {
  QPointer<PrescriptionPage> self(this);
  // The frame is looked up at the click and not when the dialog opens, because a rebuild in
  // between would have replaced it together with its tab controller.
  const auto show = [self] {
    if (self) showPrescriptionAppointments(self->frame_ ? self->frame_->tabController() : nullptr, {}, self->model());
  };
  // Stays empty for users who are not allowed to delete with appointments, and the dialog receives
  // that empty function. For the others it repeats the deletion with withAppointments set to true.
  std::function<void()> deleteAnyway;
  if (model().isAdminDeleter()) {
    deleteAnyway = [self] {
      if (self) ui::launch(self->deleteFromPage(true), self.data());
    };
  }
  return openPrescriptionHasAppointmentsDialog(this, count, show, deleteAnyway);
}

// Unlike the other two fill methods it keeps its list widget and gives it new parameters, so the
// widget is created only at the first call.
void PrescriptionPage::fillReports() {
  PrescriptionReportsListParams params;
  for (const auto& item : model().allAppointments())
    if (item) params.appointments << *item;
  params.now = model().now();
  QPointer<PrescriptionPage> self(this);
  params.openReport = [self](const AppointmentWithDetails& a) {
    if (!self || !a.appointment->id) return;
    // Checked at the click instead of when the list is filled, so an invoice billed in the
    // meantime already counts.
    if (const std::optional<QString> refusal = reportEditRefusal(self->model().state().hasBilledInvoice)) {
      self->info(*refusal);
      return;
    }
    // Points into the model's state and is used only within this call, so it must not be stored or
    // captured.
    const PrescriptionWithDetails* rx = self->model().state().prescription ? &*self->model().state().prescription : nullptr;
    self->open(reportRouteFor(a.appointment, rx));
  };
  // Only direct children are searched, as the list is added straight to reports_.
  if (auto* list = reports_->findChild<PrescriptionReportsList*>(QString(), Qt::FindDirectChildrenOnly)) {
    list->setParams(std::move(params));
    return;
  }
  reports_->layout()->addWidget(new PrescriptionReportsList(std::move(params), reports_));
  showAddedChildren(reports_);
}

void PrescriptionPage::fillNotes() {
  QLayout* l = notes_->layout();
  // takeAt hands over the layout item but not the widget in it, so both have to be freed. The
  // widget goes with deleteLater because one of its own events may have led to this render.
  while (QLayoutItem* item = l->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  QList<Appointment> appointments;
  for (const auto& item : model().allAppointments())
    if (item) appointments << item->appointment;
  const QList<Appointment> noted = appointmentsWithNotes(appointments);
  if (noted.isEmpty()) {
    l->addWidget(plain(QStringLiteral("Keine Notizen in den Terminen dieses Rezepts."), notes_));
    showAddedChildren(notes_);
    return;
  }
  for (const Appointment& a : noted) {
    // Dereferences the note without a test and relies on appointmentsWithNotes to return only
    // appointments that have one. The label starts without a parent and passes to the card below.
    auto* text = plain(a.note->trimmed(), nullptr);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui::AppCardParams card;
    card.title = appointmentNoteTitle(a.start);
    card.padding = QMargins(16, 12, 16, 16);
    l->addWidget(new ui::AppCard(std::move(card), text, nullptr, notes_));
  }
  showAddedChildren(notes_);
}

// Clears the section and builds the table anew at every render in which it is selected. While the
// prescription is not stored yet, the model is not asked and the text for an empty list appears.
void PrescriptionPage::fillOtherPrescriptions() {
  QLayout* l = others_->layout();
  while (QLayoutItem* item = l->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const QList<PrescriptionWithDetails> others = model().state().prescription ? model().otherPrescriptionsOfPatient()
                                                                             : QList<PrescriptionWithDetails>{};
  if (others.isEmpty()) {
    l->addWidget(plain(QStringLiteral("Keine weiteren Rezepte"), others_));
    showAddedChildren(others_);
    return;
  }
  QPointer<PrescriptionPage> self(this);
  const PrescriptionEditorState& state = model().state();
  // Decides on the type column for the header and the rows alike; both read this one value so that
  // they cannot drift apart.
  const bool typeColumn = showsTherapyTypeColumn(offeredTherapyTypes(state.teamProfessions),
                                                 state.prescription ? state.prescription->prescription->therapyType
                                                                    : std::nullopt);
  const auto column = [](const QString& label, double flex, double minScreen = 0) {
    ui::ListTableColumn c;
    c.label = label;
    c.flex = flex;
    c.minScreenWidth = minScreen;
    return c;
  };
  // The cells below have to follow these columns in order, width share and minimum screen width,
  // or the rows will not line up with the header.
  QList<ui::ListTableColumn> columns{column(QStringLiteral("Rezept vom"), 1)};
  if (typeColumn) columns << column(QStringLiteral("Rezepttyp"), 1, kTypeColumnMinWidth);
  columns << column(QStringLiteral("Termine"), 1) << column(QStringLiteral("Status"), 2);
  auto* body = new QWidget;
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 8);
  rows->setSpacing(0);
  rows->addWidget(new ui::ListTableHeader(columns, body));
  const PatientWithDetails patient = *state.patient;
  for (const PrescriptionWithDetails& other : others) {
    // The status depends on the patient's other prescriptions and all invoices, so the full lists
    // are passed and not just this row's prescription.
    const OtherPrescriptionRow texts = otherPrescriptionRow(
        other, derivePrescriptionStatus(state.patientPrescriptions, state.allInvoices, other, model().now()));
    ui::ListTableRowParams row;
    const auto cell = [](const QString& text, double flex, double minScreen = 0) {
      ui::ListTableCell c;
      c.text = text;
      c.flex = flex;
      c.minScreenWidth = minScreen;
      return c;
    };
    row.cells << cell(texts.date, 1);
    if (typeColumn) row.cells << cell(texts.type, 1, kTypeColumnMinWidth);
    row.cells << cell(texts.appointments, 1);
    ui::ListTableCell status = cell(QString(), 2);
    if (texts.status) {
      const StatusChipLook look = prescriptionStatusBadgeLook(*texts.status, texts.appointmentsToPlan);
      // The badge keeps its own width at the cell's start.
      auto* holder = new QWidget;
      auto* line = new QHBoxLayout(holder);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(ui::makeStatusChip(look.label, look.color, std::nullopt, false, false,
                                         look.tooltip.isEmpty() ? std::nullopt : std::optional<QString>(look.tooltip)));
      line->addStretch(1);
      status.child = holder;
      // The label is set as text in addition to the badge widget, so the cell also carries its
      // content in plain form.
      status.text = look.label;
    }
    row.cells << status;
    // Prescription and patient are captured by value, because the loop variable and the list end
    // with this method while the row stays clickable.
    row.onTap = [self, other, patient] {
      if (!self) return;
      shell::PrescriptionDetailRouteArgs args;
      args.patient = std::make_shared<const PatientWithDetails>(patient);
      args.prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(other);
      self->open(shell::PrescriptionDetailRoute(std::move(args)));
    };
    auto* line = new ui::ListTableRow(row, body);
    line->setObjectName(QStringLiteral("other-prescription-row"));
    rows->addWidget(line);
  }
  ui::AppCardParams card;
  card.title = QStringLiteral("Weitere Rezepte");
  card.subtitle = QStringLiteral("Alle Rezepte dieses Patienten");
  card.padding = QMargins(16, 12, 16, 8);
  auto* section = new ui::AppCard(std::move(card), body, nullptr, others_);
  section->setObjectName(QStringLiteral("other-prescriptions"));
  l->addWidget(section);
  showAddedChildren(others_);
}

// Makes the route open this page. The locator is captured by reference and must outlive the
// registration. Sources are gathered anew for each page, and the hooks stay empty, so pages opened
// this way use the ordinary navigation and the model's own deletion.
void registerPrescriptionPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::PrescriptionDetailRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             shell::PrescriptionDetailRouteArgs args;
                             // A route without arguments of this type gives a page with default
                             // ones.
                             if (const auto* given = r.route.argsAs<shell::PrescriptionDetailRouteArgs>()) args = *given;
                             return new PrescriptionPage(locator, std::move(args),
                                                         PrescriptionDetailSources::from(locator), {}, r.parent);
                           });
}

}  // namespace tolvane
