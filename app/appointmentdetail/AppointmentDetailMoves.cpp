// The appointment page's moves to another prescription (one appointment,
// or the selection of the prescription tab's editor), the bulk status, the
// Heilpraktiker positions and the picture upload.

#include "appointmentdetail/AppointmentDetailViewModel.h"

#include "appointmentdetail/PictureUpload.h"
#include "appointmentdetail/PrescriptionMoves.h"
#include "appointmentdetail/SendPrintMenu.h"
#include "appointments/PrescriptionNotices.h"
#include "appointments/TherapistPredicates.h"
#include "core/ServiceLocator.h"
#include "mails/AppointmentMails.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "model/Catalogue.h"
#include "model/DomainRules.h"
#include "appointmentviews/AppointmentSelection.h"
#include "prescriptionviews/PrescriptionDetailState.h"
#include "hooks/PrescriptionTab.h"
#include "ui/Launch.h"
#include "ui/feedback/OfflineBanner.h"
#include "ui/feedback/Toast.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tolvane::appointmentdetail {

namespace {

// Turns the shared items into a plain value list, the form moveCandidates takes. Items are
// dereferenced unchecked, so the list must hold no null entry.
QList<PrescriptionWithDetails> movedValuesOf(const PrescriptionItems& items) {
  QList<PrescriptionWithDetails> out;
  out.reserve(items.size());
  for (const auto& item : items) out << *item;
  return out;
}

}  // namespace

// ---- one appointment

QList<PrescriptionWithDetails> AppointmentDetailViewModel::moveTargets() const {
  // A blocker, or an appointment with a patient id of 0 or below, hands moveCandidates an empty
  // patient id instead of a number that matches no real patient.
  const AppointmentDetailState& s = state();
  const Appointment& shown = s.shown();
  std::optional<qint64> patientId;
  if (!shown.blocker && shown.patientId > 0) patientId = shown.patientId;
  return moveCandidates(movedValuesOf(s.patientPrescriptions), s.invoicedPrescriptionIds, s.currentPrescriptionId(),
                        patientId);
}

// Runs the cheap refusals before building the candidate list: no current prescription, a billed
// one, or a missing right. If no permission check is wired in, the right counts as given, and the
// candidates alone decide.
bool AppointmentDetailViewModel::moveOffered() const {
  const AppointmentDetailState& s = state();
  if (!s.currentPrescriptionId() || s.prescriptionBilled()) return false;
  if (sources_.can && !sources_.can(OfficePermission::moveAppointmentsToPrescription)) return false;
  return !moveTargets().isEmpty();
}

int AppointmentDetailViewModel::unitsOn(const PrescriptionWithDetails& target) const {
  const AppointmentDetailState& s = state();
  return unitsOnTarget(s.shown(), target, s.office.get(), s.appointment->therapist.get());
}

// Resolves to true only after the write succeeded. The target is taken by value, so it stays valid
// in the coroutine frame while the write is awaited. A target without an id, or the prescription
// the appointment is already on, ends the move silently with false; a billed prescription or a
// failed write also shows a message.
QCoro::Task<bool> AppointmentDetailViewModel::moveAppointmentToPrescription(PrescriptionWithDetails target) {
  // The view model may be destroyed while a coroutine is suspended. The guarded pointer turns null
  // then, so it has to be tested after an await before any member is touched.
  QPointer<AppointmentDetailViewModel> self(this);
  if (!target.prescription->id) co_return false;
  const AppointmentDetailState& s = state();
  // Copied, because the state can be replaced while the write runs; the update needs the unchanged
  // row as its "before" half.
  const Appointment current = s.shown();
  if (current.prescriptionId == target.prescription->id) co_return false;
  if (s.prescriptionBilled()) {
    showDenied(QStringLiteral("Das Rezept ist bereits in Abrechnung — der Termin kann nicht verschoben werden."));
    co_return false;
  }
  const Appointment moved = movedAppointment(current, target, unitsOn(target));
  // Without an update source nothing is written, and the move is reported as failed rather than as
  // done.
  const bool written = sources_.update ? co_await sources_.update(current, moved) : false;
  // The page is gone, but the caller still learns whether the row was written. Notices and state
  // updates are skipped.
  if (!self) co_return written;
  if (!written) {
    showError(ui::withOfflineReason(QStringLiteral("Fehler beim Verschieben des Termins.")));
    co_return false;
  }
  showWritten(moved);
  watchPrescription();
  showInfo(QStringLiteral("Termin verschoben auf ") + prescriptionLabel(target) + QLatin1Char('.'));
  co_return true;
}

// Needs a stored appointment and a wired permission check that agrees. Unlike the move checks, a
// missing check means no here.
bool AppointmentDetailViewModel::canViewHistory() const {
  return state().shown().id.has_value() && sources_.can && sources_.can(OfficePermission::viewHistory);
}

// ---- the prescription tab's editor

AppointmentDetailViewModel::AttachedEditor::AttachedEditor(PrescriptionTabEditor* editor)
    : alive_(editor ? &editor->editorChanges() : nullptr), editor_(editor) {}

void AppointmentDetailViewModel::attachPrescriptionViewModel(PrescriptionTabEditor* viewModel) {
  // Attaching the editor that is already attached returns early, so its signals are not connected
  // twice and one change does not refresh the page twice.
  if (attached_.get() == viewModel) return;
  QObject::disconnect(attachedConnection_);
  attached_ = AttachedEditor(viewModel);
  if (viewModel) {
    attachedConnection_ =
        connect(&viewModel->editorChanges(), &ui::ViewModelBase::changed, this, [this] { onAttachedChanged(); });
    attachedSelectionConnection_ = connect(&viewModel->appointmentSelection(), &AppointmentSelection::changed, this,
                                           [this] { onAttachedChanged(); });
  } else {
    QObject::disconnect(attachedSelectionConnection_);
  }
  // One notification after the frame, so the page reads the new editor.
  QPointer<AppointmentDetailViewModel> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->onAttachedChanged();
  });
}

// Rebuilds the whole editor view from the attached editor instead of patching single fields.
// Changes of the editor, changes of its selection and the deferred call after attaching all end
// here, so the page's copy has one source.
void AppointmentDetailViewModel::onAttachedChanged() {
  if (isDisposed()) return;
  AppointmentDetailState next = state();
  next.editor = attachedEditorView();
  emit(std::move(next));
}

// Flattens the editor into plain values for the page's state. With no editor the default view
// comes back, with attached left unset.
AttachedEditorView AppointmentDetailViewModel::attachedEditorView() const {
  AttachedEditorView view;
  const PrescriptionTabEditor* editor = attached_.get();
  if (!editor) return view;
  view.attached = true;
  for (const PrescriptionNotice& n : editor->prescriptionNotices())
    if (n.severity != GkvDeadlineSeverity::info) ++view.deadlineNotices;
  const auto& edited = editor->editorState().prescription;
  const Prescription* rx = edited ? edited->prescription.get() : nullptr;
  // A missing amount counts as 0 cents. With a collectible co-payment, nothing recorded or 0
  // leaves it open, while 1 cent already closes it; partial amounts are not compared with the sum
  // due.
  view.coPaymentOpen = editor->isCoPaymentCollectible() && rx && rx->coPaymentCollectedCents.value_or(0) < 1;
  view.editing = editor->editorState().prescriptionEditMode;
  view.saving = editor->editorSaving();
  if (rx) view.hasScan = prescriptionHasScan(*rx);
  view.scanLoading = editor->editorScanLoading();
  view.selectedAppointments = int(selectedAppointments().size());
  // Independent of the selection: the move can be offered while selectedAppointments is 0, and
  // bulkMove itself then returns without doing anything.
  view.bulkMoveOffered = bulkMoveOffered();
  return view;
}

PrescriptionTabEditor* AppointmentDetailViewModel::attachedPrescriptionViewModel() const { return attached_.get(); }

// Reads the selection against the editor's current appointments, so a selected id that is no
// longer in that list drops out. Appointments without an id cannot be part of the result.
QList<Appointment> AppointmentDetailViewModel::selectedAppointments() const {
  QList<Appointment> out;
  if (!attached_) return out;
  AppointmentSelection& selection = attached_->appointmentSelection();
  for (const auto& item : attached_->allAppointments())
    if (item && item->appointment->id && selection.contains(*item->appointment->id)) out << item->appointment;
  // Sorted by start for the choosers and the writes. The stable sort keeps the editor's order for
  // equal starts, so two appointments at 09:00 do not swap places between calls.
  std::stable_sort(out.begin(), out.end(), [](const Appointment& a, const Appointment& b) { return a.start.isBefore(b.start); });
  return out;
}

// The counterpart of moveTargets for the attached editor: patient, current prescription and
// invoices come from the editor's state, not from the appointment the page shows.
QList<PrescriptionWithDetails> AppointmentDetailViewModel::bulkMoveTargets() const {
  if (!attached_) return {};
  const PrescriptionDetailState& rx = attached_->editorState();
  const std::optional<qint64> patientId = rx.patient ? rx.patient->patient.id : std::nullopt;
  QSet<qint64> billed;
  // An invoice blocks its prescription as a target once it is issued or paid. Invoices in another
  // state, or without a prescription id, block nothing.
  for (const Invoice& invoice : attached_->editorInvoices())
    if (invoice.prescriptionId && invoice.isIssuedOrPaid()) billed.insert(*invoice.prescriptionId);
  std::optional<qint64> current;
  if (rx.prescription) current = rx.prescription->prescription->id;
  return moveCandidates(attached_->editorPatientPrescriptions(), billed, current, patientId);
}

bool AppointmentDetailViewModel::bulkMoveOffered() const {
  if (!attached_ || attached_->editorHasBilledInvoice()) return false;
  if (sources_.can && !sources_.can(OfficePermission::moveAppointmentsToPrescription)) return false;
  return !bulkMoveTargets().isEmpty();
}

// Repeats the checks behind bulkMoveOffered, because editor and rights may have changed since the
// button was drawn, and here each refusal gets its own message. The selection is cleared after a
// full success and kept after a failure, so the user can retry with the same appointments.
QCoro::Task<void> AppointmentDetailViewModel::bulkMove() {
  QPointer<AppointmentDetailViewModel> self(this);
  // Held as a copy, so attaching another editor during an await does not redirect this run: the
  // selection cleared at the end belongs to the editor the run began with.
  const AttachedEditor viewModel = attached_;
  const QList<Appointment> selected = selectedAppointments();
  if (!viewModel || selected.isEmpty() || state().bulkBusy) co_return;
  if (viewModel->editorHasBilledInvoice()) {
    showInfo(BilledLockTexts::moveAppointments());
    co_return;
  }
  if (sources_.can && !sources_.can(OfficePermission::moveAppointmentsToPrescription)) {
    showDenied(QStringLiteral("Termine auf ein anderes Rezept verschieben — dafür fehlt dieser Rolle das Recht."));
    co_return;
  }
  const QList<PrescriptionWithDetails> candidates = bulkMoveTargets();
  if (candidates.isEmpty()) {
    showDenied(QStringLiteral("Der Patient hat kein anderes offenes Rezept, auf das die Termine passen."));
    co_return;
  }
  if (!chooseTarget) co_return;
  const std::optional<PrescriptionWithDetails> target = co_await chooseTarget(int(selected.size()), candidates, selected);
  // Reached after the chooser closes. Page and editor may be gone by now, and an empty target
  // means the user cancelled. Nothing is marked busy yet, so there is nothing to reset.
  if (!self || !viewModel || !target || !target->prescription->id) co_return;
  QList<std::pair<Appointment, Appointment>> moved;
  for (const Appointment& a : selected) {
    // Each appointment takes the units the target allows, as a single move does.
    const int units = unitsOnTarget(a, *target, state().office.get(), nullptr);
    moved.append({a, movedAppointment(a, *target, units)});
  }
  setBulkBusy(true);
  bool written = false;
  try {
    written = sources_.updateAll ? co_await sources_.updateAll(moved) : false;
  } catch (...) {
    // The exception goes on to the caller, but the busy mark has to be cleared first; left set, it
    // would make later calls of both bulk actions return at their first check.
    if (self) setBulkBusy(false);
    throw;
  }
  if (!self) co_return;
  if (!written) {
    showError(QStringLiteral("Nicht alle Termine konnten verschoben werden. Bitte die Liste prüfen und erneut versuchen."));
  } else {
    if (viewModel) viewModel->appointmentSelection().clear();
    showInfo(bulkMovedText(int(moved.size()), prescriptionLabel(*target)));
  }
  setBulkBusy(false);
}

// Runs in stages: choose a status, plan the changes, check the right to cancel if the plan needs
// it, write, then report. Rows the plan leaves out are not written; the summary text is built from
// the plan before the write.
QCoro::Task<void> AppointmentDetailViewModel::bulkSetStatus() {
  QPointer<AppointmentDetailViewModel> self(this);
  const AttachedEditor viewModel = attached_;
  const QList<Appointment> selected = selectedAppointments();
  if (!viewModel || selected.isEmpty() || state().bulkBusy) co_return;
  if (viewModel->editorHasBilledInvoice()) {
    showInfo(BilledLockTexts::appointmentStatus());
    co_return;
  }
  if (!chooseBulkStatus) co_return;
  const auto chosen = co_await chooseBulkStatus(selected);
  if (!self || !viewModel || !chosen) co_return;
  // Copied now: the editor's state may change while the write runs.
  const PrescriptionDetailState rx = viewModel->editorState();
  // Trimmed, so an address of nothing but spaces counts as no address and no mail is announced
  // below.
  const QString email = rx.patient ? rx.patient->patient.email.value_or(QString()).trimmed() : QString();
  std::optional<qint64> prescribed;
  QList<Appointment> all;
  if (rx.prescription) prescribed = rx.prescription->prescription->numberOfAppointments;
  for (const auto& item : rx.appointments)
    if (item) all << item->appointment;
  // One moment serves both the plan and the later test for appointments that end after it, so the
  // two cannot disagree about an appointment that ends while the write runs.
  const DateTime at = now();
  // The plan gets the units of the prescription's loaded appointments, not just the selected ones,
  // since the prescribed number applies to the prescription as a whole.
  const BulkStatusPlan plan = planBulkStatusChange(bookedUnits(all), at, chosen->second, prescribed, selected, chosen->first);
  const QString summary = bulkStatusSummary(plan);
  // Nothing to write. Appointments held back for lying in the future or exceeding the limit make
  // this a refusal; otherwise the summary is mere information.
  if (plan.changed.isEmpty()) {
    if (plan.inFuture > 0 || plan.overLimit > 0)
      showDenied(summary);
    else
      showInfo(summary);
    co_return;
  }
  const bool cancellation = crossesCancellation(selected, plan.changed);
  if (cancellation) {
    // Asked only if the change crosses into or out of cancellation. A missing refusal source
    // counts as a refusal, so an unwired page cannot cancel appointments.
    const std::optional<QString> refusal = sources_.actionRefusal
                                               ? sources_.actionRefusal(QStringLiteral("Termine absagen"))
                                               : std::optional<QString>(QStringLiteral("Keine Berechtigung."));
    if (refusal) {
      showDenied(*refusal);
      co_return;
    }
  }
  setBulkBusy(true);
  bool written = false;
  try {
    QList<std::pair<Appointment, Appointment>> rows;
    // Pairs each changed row with its selected original by id. The test for a set id matters: two
    // empty optionals compare equal and would pair unrelated rows.
    for (const Appointment& changed : plan.changed)
      for (const Appointment& a : selected)
        if (a.id && a.id == changed.id) rows.append({a, changed});
    written = sources_.updateAll ? co_await sources_.updateAll(std::move(rows)) : false;
  } catch (...) {
    if (self) setBulkBusy(false);
    throw;
  }
  if (!self) co_return;
  if (!written) {
    showError(QStringLiteral("Nicht alle Termine konnten geändert werden. Bitte die Liste prüfen und erneut versuchen."));
    setBulkBusy(false);
    co_return;
  }
  if (viewModel) viewModel->appointmentSelection().clear();
  // One changed appointment that ends after the chosen moment is enough. At 12:00, one running
  // 11:30 to 12:30 still counts, while a selection that ended by 11:00 leads to the plain summary
  // without a mail hint.
  const bool endsLater = std::any_of(plan.changed.begin(), plan.changed.end(),
                                     [&](const Appointment& a) { return a.end.isAfter(at); });
  if (cancellation && !email.isEmpty() && endsLater) {
    if (sources_.triggerChangeEmails) sources_.triggerChangeEmails();
    mailApprovalAttention().emit(true);
    // The toast's action may be pressed after the page has closed, so it holds a guarded pointer
    // and its own copy of the ids instead of the view model.
    QPointer<QWidget> root(page());
    QList<qint64> named;
    for (const Appointment& a : plan.changed)
      if (a.id) named << *a.id;
    toast().showInfoWithAction(
        page(), summary + QStringLiteral(" E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit."),
        QStringLiteral("Zur E-Mail"),
        [root, named] {
          if (root) ui::launch(openAppointmentChangeMails(ServiceLocator::instance(), root, named), root.data());
        },
        std::nullopt, {});
  } else {
    showInfo(summary);
  }
  setBulkBusy(false);
}

// Does nothing once the view model is disposed, which lets the bulk actions call it on any of
// their exits while the object still exists.
void AppointmentDetailViewModel::setBulkBusy(bool busy) {
  if (isDisposed()) return;
  AppointmentDetailState next = state();
  next.bulkBusy = busy;
  emit(std::move(next));
}

// ---- Heilpraktiker positions

void AppointmentDetailViewModel::loadHeilpraktikerData() {
  const AppointmentDetailState& s = state();
  const std::optional<qint64> id = s.appointment->appointment->id;
  if (!id) return;
  const Shared<Therapist>& therapist = s.appointment->therapist;
  if (!therapist || !isHeilpraktiker(*therapist)) return;
  try {
    AppointmentDetailState next = state();
    if (sources_.heilpraktikerItems) next.heilpraktikerItems = positionsFromItems(sources_.heilpraktikerItems(*id));
    if (sources_.serviceBlocks) next.serviceBlocks = sources_.serviceBlocks();
    // The fee catalogue is read by the position chooser when it opens.
    if (!sources_.pickers.pickCatalogPositions)
      logf(QStringLiteral("❌ load heilpraktiker catalog failed: %1"), QStringLiteral("no catalogue loader"));
    emit(std::move(next));
  } catch (...) {
    logf(QStringLiteral("❌ _loadHeilpraktikerData failed: %1"), exceptionText(std::current_exception()));
  }
}

// Shows the change first and saves it afterwards. A failed save shows an error and leaves the
// edited list on the page. An index outside the list is ignored.
QCoro::Task<void> AppointmentDetailViewModel::updateHeilpraktikerPosition(int index, bool isAnalog, qint64 priceCents) {
  QList<HeilpraktikerPosition> items = state().heilpraktikerItems;
  if (index < 0 || index >= items.size()) co_return;
  items[index].isAnalog = isAnalog;
  items[index].priceCents = priceCents;
  AppointmentDetailState next = state();
  next.heilpraktikerItems = std::move(items);
  emit(std::move(next));
  co_await persistHeilpraktikerItems();
}

QCoro::Task<void> AppointmentDetailViewModel::removeHeilpraktikerPosition(int index) {
  QList<HeilpraktikerPosition> items = state().heilpraktikerItems;
  if (index < 0 || index >= items.size()) co_return;
  // Later positions move up: removing index 1 of three leaves the former index 2 at 1, so an index
  // taken before the removal must not be reused.
  items.removeAt(index);
  AppointmentDetailState next = state();
  next.heilpraktikerItems = std::move(items);
  emit(std::move(next));
  co_await persistHeilpraktikerItems();
}

QCoro::Task<void> AppointmentDetailViewModel::pickCatalogPositions(QWidget* context) {
  if (!sources_.pickers.pickCatalogPositions) co_return;
  // Keys of the positions already on the appointment, built from type and code, go to the chooser
  // along with the request.
  QSet<QString> present;
  for (const HeilpraktikerPosition& p : state().heilpraktikerItems) present.insert(feePositionKey(p.type, p.code));
  QPointer<AppointmentDetailViewModel> self(this);
  const std::optional<QList<HeilpraktikerPosition>> picked =
      co_await sources_.pickers.pickCatalogPositions(context, std::move(present));
  if (!self || !picked || picked->isEmpty()) co_return;
  co_await addCatalogPositions(*picked);
}

QCoro::Task<void> AppointmentDetailViewModel::addCatalogPositions(QList<HeilpraktikerPosition> picked) {
  // Positions picked from the catalogue start as not analog, whatever the chooser returned;
  // updateHeilpraktikerPosition can set the mark later.
  for (HeilpraktikerPosition& p : picked) p.isAnalog = false;
  AppointmentDetailState next = state();
  next.heilpraktikerItems = withNewPositions(state().heilpraktikerItems, picked);
  emit(std::move(next));
  co_await persistHeilpraktikerItems();
}

QCoro::Task<void> AppointmentDetailViewModel::pickServiceBlocks(QWidget* context) {
  if (!sources_.pickers.pickServiceBlocks) co_return;
  const QList<HeilpraktikerServiceBlock> blocks = state().serviceBlocks;
  if (blocks.isEmpty()) {
    showInfo(QStringLiteral("Keine Leistungsblöcke vorhanden. In der Praxis anlegen."));
    co_return;
  }
  QPointer<AppointmentDetailViewModel> self(this);
  const std::optional<QList<HeilpraktikerServiceBlock>> picked = co_await sources_.pickers.pickServiceBlocks(context, blocks);
  if (!self || !picked || picked->isEmpty()) co_return;
  QList<qint64> ids;
  // Blocks without an id cannot be looked up and are skipped. If none is left,
  // addServiceBlocksToAppointment returns on the empty list.
  for (const HeilpraktikerServiceBlock& b : *picked)
    if (b.id) ids << *b.id;
  co_await addServiceBlocksToAppointment(std::move(ids));
}

QCoro::Task<void> AppointmentDetailViewModel::addServiceBlocksToAppointment(QList<qint64> blockIds) {
  if (blockIds.isEmpty()) co_return;
  QList<HeilpraktikerPosition> extended;
  // Reads the items of all blocks before touching the state, so a failure at the second of three
  // blocks takes over none of them.
  try {
    QList<QList<HeilpraktikerServiceBlockItem>> perBlock;
    for (qint64 id : blockIds)
      perBlock << (sources_.serviceBlockItems ? sources_.serviceBlockItems(id) : QList<HeilpraktikerServiceBlockItem>{});
    extended = withNewPositions(state().heilpraktikerItems, positionsOfBlockItems(perBlock));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    logf(QStringLiteral("❌ addServiceBlocksToAppointment failed: %1"), exceptionText(failure));
    toast().showError(page(), QStringLiteral("Block konnte nicht übernommen werden."), failure);
    co_return;
  }
  // An unchanged length means that the blocks brought nothing new: with 5 positions before and 5
  // after, neither the state nor the stored rows are touched.
  if (extended.size() == state().heilpraktikerItems.size()) {
    showInfo(QStringLiteral("Keine neuen Positionen übernommen."));
    co_return;
  }
  AppointmentDetailState next = state();
  next.heilpraktikerItems = std::move(extended);
  emit(std::move(next));
  co_await persistHeilpraktikerItems();
}

// Saves the full list, with one write running at a time. If two more edits arrive during a write,
// both just set the mark, and a single further write stores the latest list: three edits, two
// writes. A caller that finds a write running returns before its own change is stored.
QCoro::Task<void> AppointmentDetailViewModel::persistHeilpraktikerItems() {
  QPointer<AppointmentDetailViewModel> self(this);
  const Appointment& shown = state().appointment->appointment;
  if (!shown.id) co_return;
  if (persisting_) {
    // The running persist writes this change's list after it finished.
    persistAgain_ = true;
    co_return;
  }
  persisting_ = true;
  // Both ids are copied before the first await, because the reference points into the state, which
  // later edits replace.
  const qint64 appointmentId = *shown.id;
  const qint64 officeId = shown.officeId;
  do {
    // Cleared before the list is read. An edit made during the write sets it again and causes
    // another round; clearing it after the write would lose that edit.
    persistAgain_ = false;
    const QList<AppointmentHeilpraktikerItem> rows =
        itemsFromPositions(state().heilpraktikerItems, appointmentId, officeId);
    bool stored = false;
    try {
      stored = sources_.replaceHeilpraktikerItems
                   ? co_await sources_.replaceHeilpraktikerItems(appointmentId, rows)
                   : false;
    } catch (...) {
      // A throwing write is treated like one that reports failure, so the loop goes on and
      // persisting_ is still reset at the end. Otherwise later edits would wait for a write that
      // no longer runs.
      logf(QStringLiteral("❌ _persistHeilpraktikerItems failed: %1"), exceptionText(std::current_exception()));
      stored = false;
    }
    if (!self) co_return;
    if (!stored) showError(QStringLiteral("Leistungen konnten nicht gespeichert werden."));
  } while (persistAgain_ && !isDisposed());
  persisting_ = false;
}

// ---- media

QCoro::Task<void> AppointmentDetailViewModel::uploadAppointmentPicture(QByteArray bytes) {
  QPointer<AppointmentDetailViewModel> self(this);
  const std::optional<qint64> patientId =
      state().shown().blocker || state().shown().patientId <= 0 ? std::nullopt
                                                                : std::optional<qint64>(state().shown().patientId);
  if (!patientId || state().isUploadingImage) co_return;
  {
    AppointmentDetailState next = state();
    next.isUploadingImage = true;
    emit(std::move(next));
  }
  bool uploaded = false;
  try {
    // Decoding and encoding a photo takes long enough to stall the window.
    const auto shrink = [bytes] { return shrinkPictureForUpload(bytes); };
    const std::optional<QByteArray> jpeg = co_await QtConcurrent::run(shrink);
    // A file that is no picture is refused instead of stored as one.
    if (self && jpeg && sources_.uploadPicture) {
      const std::optional<PatientImage> row = co_await sources_.uploadPicture(*patientId, *jpeg);
      uploaded = row.has_value();
    }
  } catch (...) {
    uploaded = false;
  }
  if (!self) co_return;
  if (uploaded) {
    // The upload mark stays set through the reload. The reload is a second suspension, hence the
    // repeated test of self before the notice.
    co_await refreshAppointmentMedia();
    if (!self) co_return;
    showInfo(QStringLiteral("Bild hochgeladen."));
  } else {
    showError(QStringLiteral("Bild konnte nicht hochgeladen werden."));
  }
  AppointmentDetailState next = state();
  next.isUploadingImage = false;
  emit(std::move(next));
}

QCoro::Task<void> AppointmentDetailViewModel::refreshAppointmentMedia() {
  QPointer<AppointmentDetailViewModel> self(this);
  const Appointment& shown = state().shown();
  if (shown.blocker || shown.patientId <= 0 || !sources_.refreshMedia) co_return;
  // One reload at a time: a second one would end the loading mark while the
  // first still reads.
  if (state().isImagesLoading) co_return;
  // Copied before the state is replaced below; the reference to the shown appointment must not be
  // used after that.
  const qint64 patientId = shown.patientId;
  {
    AppointmentDetailState next = state();
    next.isImagesLoading = true;
    emit(std::move(next));
  }
  try {
    co_await sources_.refreshMedia(patientId);
  } catch (...) {
    // A failed reload shows its message and then falls through, so the loading mark is cleared and
    // the next reload is not turned away. The exception does not reach uploadAppointmentPicture,
    // which still reports its finished upload.
    if (self) showError(QStringLiteral("Bilder konnten nicht geladen werden."));
  }
  if (!self) co_return;
  AppointmentDetailState next = state();
  next.isImagesLoading = false;
  emit(std::move(next));
}

}  // namespace tolvane::appointmentdetail
