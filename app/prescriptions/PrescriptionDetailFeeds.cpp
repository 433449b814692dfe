// The editor's feeds: what it watches of the local tables and the services,
// and what it derives on the way (the last accident insurer, the invoice
// and reminder facts, the paid amount, the state().office's settings, suggestions).
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "core/ErrorText.h"
#include "access/PermissionService.h"
#include "appointments/AppointmentLength.h"
#include "appointments/CostCarrier.h"
#include "core/Log.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "model/PatientRecords.h"
#include "model/Staff.h"
#include "prescriptions/GkvPayerCatalogService.h"
#include "ui/Launch.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/NameCompletion.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// Statuses, types and template names are compared after this, so " Paid " and "paid" count as the
// same value.
QString folded(const QString& text) { return text.trimmed().toLower(); }

// A metadata id given as a number or a numeric text.
std::optional<qint64> metadataId(const Json& metadata, const char* key) {
  // Anything but a whole number or a text that parses as one gives no id: " 42 " yields 42, while
  // "42a", 42.5 or a missing key yield nullopt. Callers must therefore not treat nullopt as a
  // match.
  if (!metadata.is_object()) return std::nullopt;
  const auto it = metadata.find(key);
  if (it == metadata.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<qint64>();
  if (it->is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

}  // namespace

void PrescriptionDetailViewModel::watchTreatments() {
  if (!sources_.entities) return;
  listen<QList<Treatment>>(
      sources_.entities->watchAll<Treatment>(), [this](const QList<Treatment>& list) { onTreatments(list); },
      [this](std::exception_ptr error) {
        toast().showError(page(), QStringLiteral("Laden der Behandlungen fehlgeschlagen."), error);
      });
}

void PrescriptionDetailViewModel::onTreatments(const QList<Treatment>& treatments) {
  Batch batch(*this);
  PrescriptionDetailState::Changes c;
  c.allTreatments = treatments;
  emitChanges(c);
  // Runs after the emit, so that scanned treatments still waiting for the table find the new list
  // in the state.
  applyPendingScannedTreatments();
}

void PrescriptionDetailViewModel::watchAccidentInsurers() {
  if (!sources_.entities) return;
  listen<QList<AccidentInsurer>>(sources_.entities->watchAll<AccidentInsurer>(),
                                 [this](const QList<AccidentInsurer>& list) { onAccidentInsurers(list); });
}

void PrescriptionDetailViewModel::onAccidentInsurers(const QList<AccidentInsurer>& insurers) {
  Batch batch(*this);
  QList<AccidentInsurer> sorted = insurers;
  // The order ignores case, and insurers whose names differ only in case keep the order in which
  // they were delivered.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const AccidentInsurer& a, const AccidentInsurer& b) { return a.name.toLower() < b.name.toLower(); });
  PrescriptionDetailState::Changes c;
  c.accidentInsurers = sorted;
  emitChanges(c);
  // Also called from onPatientPrescriptions. The insurer list and the last insurer's id come from
  // separate feeds, and calling it from both means it runs whichever of them arrives second.
  takeOverLastAccidentInsurer();
}

void PrescriptionDetailViewModel::watchPermissions() {
  if (!sources_.permissions) return;
  listen<RolePermissions>(sources_.permissions->permissionsStream(), [this](const RolePermissions& permissions) {
    // Both rights are taken from the same delivered set and go out in one emit, so the state never
    // mixes an old right with a new one.
    const bool records = permissionSetContains(permissions, OfficePermission::deleteRecords);
    const bool prescriptions = permissionSetContains(permissions, OfficePermission::deletePrescriptions);
    PrescriptionEditorState next = state();
    next.canDeleteRecords = records;
    next.canDeletePrescriptions = prescriptions;
    emit(std::move(next));
  });
}

// A single read, not a feed: later changes to the tariff or insurer tables do not reach the state
// through it. It reads gkvEnabled from the state, so the office's setting has to be there before
// the call.
void PrescriptionDetailViewModel::loadStatutoryData() {
  if (!state().gkvEnabled || !sources_.entities) return;
  PrescriptionEditorState next = state();
  // Both reads fill a copy of the state. If the second one throws, the copy is dropped with the
  // tariffs already in it, so the state keeps its former pair, and the payer catalogue is not
  // requested either.
  try {
    next.gkvTariffs = sources_.entities->getAll<GkvTariff>();
    next.healthInsurers = sources_.entities->getAll<HealthInsurer>();
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ GKV-Tarife für die Zuzahlung nicht geladen: ") + QString::fromUtf8(e.what()));
    return;
  }
  emit(std::move(next));
  if (!sources_.payerCatalog) return;
  // The catalogue service logs its own failure and answers an empty index.
  ui::launch(sources_.payerCatalog->index(), this, [this](GkvPayerIndex index) {
    set(&PrescriptionEditorState::payerCatalog, std::make_shared<const GkvPayerIndex>(std::move(index)));
  });
}

// Needs a patient in the state, since the pointer is followed unchecked. A patient without an id,
// not yet saved for example, gets no feed.
void PrescriptionDetailViewModel::watchPatientPrescriptions() {
  const auto& patientId = state().patient->patient.id;
  if (!patientId || !sources_.prescriptions) return;
  listen<PrescriptionItems>(
      sources_.prescriptions->watchByPatient(*patientId),
      [this](const PrescriptionItems& items) {
        // The feed delivers shared pointers; they are copied into plain values because the handler
        // and the state work with a list of values.
        QList<PrescriptionWithDetails> list;
        for (const auto& item : items) list << *item;
        onPatientPrescriptions(list);
      },
      [](std::exception_ptr) {
        // The last list stays; the next change of the tables delivers again.
      });
}

void PrescriptionDetailViewModel::onPatientPrescriptions(const QList<PrescriptionWithDetails>& items) {
  Batch batch(*this);
  const auto& patientId = state().patient->patient.id;
  QList<PrescriptionWithDetails> own;
  for (const auto& item : items)
    if (item.prescription->patientId == patientId) own << item;
  set(&PrescriptionEditorState::patientPrescriptions, own);
  // A prescription without an id has no row to be matched with. For one that has an id, the
  // delivered row replaces what the editor shows unless echoPredatesOwnWrite reports that it is
  // older than the editor's own write; following such a row would bring back values the user has
  // already changed.
  if (const Prescription* shown = shownPrescription(); shown && shown->id) {
    for (const auto& item : own) {
      if (item.prescription->id == shown->id) {
        if (!echoPredatesOwnWrite(item.prescription)) followShownPrescription(item);
        break;
      }
    }
  }
  QList<Prescription> rows;
  for (const auto& item : items) rows << item.prescription;
  const std::optional<qint64> last = lastAccidentInsurerIdOf(rows);
  // Deliveries come with any change of the tables, so the takeover is repeated only when the id
  // really differs.
  if (last != state().lastAccidentInsurerId) {
    PrescriptionDetailState::Changes c;
    c.lastAccidentInsurerId = last;
    emitChanges(c);
    takeOverLastAccidentInsurer();
  }
}

// Finds the insurer of the latest prescription that names one and is not deleted. The
// prescription's date decides, or the creation time if it has none. With insurer 7 on 1 March (id
// 5) and insurer 9 on the same instant (id 8), the higher id wins and the result is 9. A later
// prescription without an insurer does not change that. The result is nullopt if none qualifies.
std::optional<qint64> PrescriptionDetailViewModel::lastAccidentInsurerIdOf(const QList<Prescription>& prescriptions) {
  // Points into the caller's list, which outlives the loop; no prescription is copied.
  const Prescription* best = nullptr;
  const auto whenOf = [](const Prescription& p) { return p.date ? *p.date : p.createdAt; };
  for (const auto& p : prescriptions) {
    if (p.deleted || !p.accidentInsurerId) continue;
    if (!best) {
      best = &p;
      continue;
    }
    const auto order = whenOf(p).compareInstant(whenOf(*best));
    // The id breaks ties so that the result does not depend on the order of delivery. A missing id
    // counts as 0 and loses to any positive one.
    if (order > 0 || (order == 0 && p.id.value_or(0) > best->id.value_or(0))) best = &p;
  }
  return best ? best->accidentInsurerId : std::nullopt;
}

// Starts the feeds that depend on a saved prescription. It may be called repeatedly: a missing id,
// or the one already watched, returns at once, which keeps the same listeners from being added
// twice.
void PrescriptionDetailViewModel::watchPrescriptionData(std::optional<qint64> prescriptionId) {
  if (!prescriptionId || prescriptionId == watchedPrescriptionId_) return;
  // Set before the feeds start, because recomputeMessageFacts compares mails with it.
  watchedPrescriptionId_ = prescriptionId;
  watchInvoiceData(*prescriptionId);
  watchAppointments(*prescriptionId);
  watchPatientMedia();
}

// Three feeds, for invoices, bank transactions and mails, each store their list and recompute the
// facts that rest on it. The facts are derived from the state rather than from the delivered list
// alone, so the feeds may arrive in any order.
void PrescriptionDetailViewModel::watchInvoiceData(qint64 prescriptionId) {
  // Must be set before the first delivery: recomputeInvoiceFacts filters by it and finds no
  // invoice without it.
  invoicePrescriptionId_ = prescriptionId;
  if (sources_.entities) {
    listen<QList<Invoice>>(sources_.entities->watchAll<Invoice>(),
                           [this](const QList<Invoice>& invoices) { onInvoices(invoices); });
  }
  // Thirty days apply unless the current office names its own number. The value is read once, when
  // the watching starts.
  int dunningAfterDays = 30;
  if (sources_.office) {
    if (const auto current = sources_.office->currentOffice(); current && current->invoiceDunningAfterDays)
      dunningAfterDays = int(*current->invoiceDunningAfterDays);
  }
  set(&PrescriptionEditorState::dunningAfterDays, dunningAfterDays);
  // This source is a function that returns the stream, so the test asks whether one was supplied.
  if (sources_.bankTransactions) {
    listen<QList<BankTransaction>>(sources_.bankTransactions(), [this](const QList<BankTransaction>& list) {
      Batch batch(*this);
      set(&PrescriptionEditorState::bankTransactions, list);
      recomputeBankPaidCents();
    });
  }
  if (sources_.entities) {
    listen<QList<SentEmail>>(sources_.entities->watchAll<SentEmail>(), [this](const QList<SentEmail>& list) {
      Batch batch(*this);
      set(&PrescriptionEditorState::sentEmails, list);
      recomputeMessageFacts();
    });
  }
}

// The order of the three steps matters: recomputeInvoiceFacts chooses the prescriptionInvoice, and
// the paid amount and the message facts are then looked up by its id. Swapped, they would describe
// the previously chosen invoice.
void PrescriptionDetailViewModel::onInvoices(const QList<Invoice>& invoices) {
  {
    Batch batch(*this);
    set(&PrescriptionEditorState::allInvoices, invoices);
    recomputeInvoiceFacts();
    recomputeBankPaidCents();
    recomputeMessageFacts();
  }
  // Launched after the inner scope has closed the batch, so the coroutine starts from the finished
  // facts and its own state changes are not part of that batch.
  ui::launch(syncCoPaymentFromInvoice(), this);
}

// Works on the invoices of the watched prescription that are not deleted. If there are none, the
// three flags become false and the chosen invoice is cleared.
void PrescriptionDetailViewModel::recomputeInvoiceFacts() {
  QList<Invoice> own;
  if (invoicePrescriptionId_) {
    for (const auto& invoice : state().allInvoices)
      if (!invoice.deleted && invoice.prescriptionId == invoicePrescriptionId_) own << invoice;
  }
  // Newest first. Both the search for a paid invoice and the fallback to own.first() below rely on
  // this order.
  std::stable_sort(own.begin(), own.end(),
                   [](const Invoice& a, const Invoice& b) { return b.createdAt.compareInstant(a.createdAt) < 0; });
  PrescriptionEditorState next = state();
  next.hasPaidInvoice = std::any_of(own.cbegin(), own.cend(), [](const Invoice& i) {
    return folded(i.status) == QLatin1String("paid") && i.isIssuedOrPaid();
  });
  next.hasBilledInvoice = std::any_of(own.cbegin(), own.cend(), [](const Invoice& i) { return i.isIssuedOrPaid(); });
  // A draft counts only if it is neither a storno nor cancelled.
  next.hasDraftInvoice = std::any_of(own.cbegin(), own.cend(), [](const Invoice& i) {
    return folded(i.status) == QLatin1String("draft") && folded(i.type) != QLatin1String("storno") && !i.isCancelled();
  });
  // A paid invoice takes precedence over a newer unpaid one: with a draft from May and a paid
  // invoice from March, the March invoice is chosen. If several are paid, the newest of them is
  // taken; if none is, the newest of all.
  next.prescriptionInvoice.reset();
  for (const auto& invoice : own) {
    if (folded(invoice.status) == QLatin1String("paid")) {
      next.prescriptionInvoice = std::make_shared<const Invoice>(invoice);
      break;
    }
  }
  if (!next.prescriptionInvoice && !own.isEmpty()) next.prescriptionInvoice = std::make_shared<const Invoice>(own.first());
  emit(std::move(next));
}

void PrescriptionDetailViewModel::recomputeBankPaidCents() {
  // Transactions are matched by invoice id, so without a saved invoice the amount is cleared
  // instead of keeping that of an earlier one. The test also keeps transactions without a match
  // from equalling a missing id.
  if (!state().prescriptionInvoice || !state().prescriptionInvoice->id) {
    set(&PrescriptionEditorState::bankPaidCents, {});
    return;
  }
  // Amounts are added with their sign. A payment of 50.00 and a return of -50.00 give 0, and a sum
  // below one cent is stored as no amount rather than as zero.
  qint64 sum = 0;
  for (const auto& t : state().bankTransactions) {
    if (t.deleted || t.matchedInvoiceId != state().prescriptionInvoice->id) continue;
    if (t.matchingStatus == QLatin1String("other_output")) continue;
    // Each amount is rounded to cents before adding. In binary floating point 19.99 * 100 can land
    // just below 1999, and cutting off the fraction would lose a cent.
    sum += qint64(std::llround(t.amount * 100));  // half away from zero
  }
  set(&PrescriptionEditorState::bankPaidCents, sum < 1 ? std::nullopt : std::optional<qint64>(sum));
}

// Goes through the mails once and derives four facts: three for the chosen invoice and one, the
// open appointments reminder, for the watched prescription. It has to run again when the mails or
// the chosen invoice change.
void PrescriptionDetailViewModel::recomputeMessageFacts() {
  const std::optional<qint64> invoiceId = state().prescriptionInvoice ? state().prescriptionInvoice->id : std::nullopt;
  bool held = false;
  bool reminder = false;
  bool openReminder = false;
  std::optional<DateTime> lastDunning;
  for (const auto& mail : state().sentEmails) {
    // The test of invoiceId comes first because two empty optionals compare equal: without it,
    // mails that name no invoice would all belong to a missing one.
    const bool forInvoice = invoiceId && metadataId(mail.metadata, "invoice_id") == invoiceId;
    // A message naming the invoice is no appointment message, so it is
    // never outdated the way appointment mails are.
    if (forInvoice && mail.isHeldForRelease()) held = true;
    if (mail.deleted) continue;
    const QString templateName = folded(mail.templateIdentifier);
    const DateTime when = mail.sentAt ? *mail.sentAt : mail.createdAt;
    // Matched by prescription, so it has to stand before the line that skips mails not naming the
    // invoice.
    if (templateName == QLatin1String("open_appointments_reminder") && watchedPrescriptionId_ &&
        mail.prescriptionId == watchedPrescriptionId_)
      openReminder = true;
    if (!forInvoice) continue;
    // A letter counts even while its status is pending; any other message counts once its status
    // is something else. A pending dunning mail therefore leaves lastDunningAt unchanged, while a
    // pending dunning letter sets it.
    const bool counts = mail.provider == QLatin1String("letter") || folded(mail.status) != QLatin1String("pending");
    if (!counts) continue;
    if (templateName == QLatin1String("invoice_reminder")) reminder = true;
    // The list is not assumed to be sorted, so the latest time is kept by comparison.
    if (templateName == QLatin1String("invoice_dunning") && (!lastDunning || when.isAfter(*lastDunning)))
      lastDunning = when;
  }
  PrescriptionEditorState next = state();
  next.invoiceMailHeld = held;
  next.reminderSent = reminder;
  next.openAppointmentsReminderSent = openReminder;
  next.lastDunningAt = lastDunning;
  emit(std::move(next));
}

// Starts from the prescription shown now, not from invoicePrescriptionId_, and leaves the choice
// among several invoices to invoiceForPrescription. It returns nullopt for an unsaved
// prescription.
std::optional<Invoice> PrescriptionDetailViewModel::invoiceOfPrescription() const {
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id) return std::nullopt;
  return invoiceForPrescription(state().allInvoices, *shown->id);
}


// Once the shown prescription's invoice is paid, has its co-payment recorded and copies the result
// into the editor. onInvoices launches it on every delivery, so the checks at the start must make
// repeated calls harmless: it stops while a run is under way and when a collection time is already
// present.
QCoro::Task<void> PrescriptionDetailViewModel::syncCoPaymentFromInvoice() {
  if (state().coPaymentSyncRunning || !sources_.syncCoPayments) co_return;
  const Prescription* shown = shownPrescription();
  if (!shown || !shown->id || shown->coPaymentCollectedAt) co_return;
  const std::optional<Invoice> invoice = invoiceOfPrescription();
  if (!invoice || folded(invoice->status) != QLatin1String("paid")) co_return;
  // Kept as a value for the comparisons after the await, when the editor may show another
  // prescription and the pointer may no longer hold.
  const qint64 prescriptionId = *shown->id;
  set(&PrescriptionEditorState::coPaymentSyncRunning, true);
  // The view model can be destroyed while the coroutine is suspended. The pointer then becomes
  // null, and no member may be touched after the await without testing it.
  QPointer<PrescriptionDetailViewModel> self(this);
  // The co-payment area writes the amount (without dunning fees) and the
  // time; the editor shows the rewritten copy.
  QList<Prescription> updated;
  // The exception is held back so that the running flag is cleared on both paths. Leaving directly
  // from the await would keep the flag set, and every later call would return at its first check.
  std::exception_ptr failure;
  try {
    // Arguments and task named: GCC 12 mishandles temporaries in a co_await.
    QList<Invoice> paid{*invoice};
    QList<Prescription> shownOne{*shown};
    auto syncing = sources_.syncCoPayments(std::move(paid), std::move(shownOne));
    updated = co_await std::move(syncing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) self->set(&PrescriptionEditorState::coPaymentSyncRunning, false);
  if (failure) {
    log(QStringLiteral("Zuzahlungs-Rechnungen nicht abgeglichen: ") + errorText(failure));
    // Passed on after logging, so that whoever runs the task learns of the failure too.
    std::rethrow_exception(failure);
  }
  if (!self) co_return;
  const auto written = std::find_if(updated.cbegin(), updated.cend(),
                                    [prescriptionId](const Prescription& p) { return p.id == prescriptionId; });
  if (written == updated.cend()) co_return;
  // The state is read afresh after the wait. If the user has moved to another prescription
  // meanwhile, the result is dropped instead of being written onto the wrong one.
  const Shared<PrescriptionWithDetails> current = state().prescription;
  if (!current || current->prescription->id != prescriptionId) co_return;
  // Only the amount and the time are taken from the written row. They are laid over the current
  // copy, so other fields changed during the wait survive.
  Prescription::Changes pc;
  pc.coPaymentCollectedCents = written->coPaymentCollectedCents;
  pc.coPaymentCollectedAt = written->coPaymentCollectedAt;
  PrescriptionWithDetails changed = *current;
  changed.prescription = changed.prescription->copyWith(pc);
  PrescriptionDetailState::Changes c;
  c.prescription = std::make_shared<const PrescriptionWithDetails>(changed);
  emitChanges(c);
  // The pending copy of the same prescription gets the same two fields; otherwise it would still
  // show the co-payment as not collected.
  if (state().pendingPrescription && state().pendingPrescription->prescription->id == prescriptionId) {
    PrescriptionWithDetails pending = *state().pendingPrescription;
    pending.prescription = pending.prescription->copyWith(pc);
    set(&PrescriptionEditorState::pendingPrescription, std::make_shared<const PrescriptionWithDetails>(std::move(pending)));
  }
}

// Splits the prescription's appointments into open and cancelled ones, in the order delivered.
// Deleted ones appear in neither list, and every delivery replaces both lists together.
void PrescriptionDetailViewModel::watchAppointments(qint64 prescriptionId) {
  if (!sources_.appointments) return;
  listen<AppointmentItems>(sources_.appointments->watchAppointmentsOfPrescription(prescriptionId),
                           [this](const AppointmentItems& items) {
                             QList<Shared<AppointmentWithDetails>> open;
                             QList<Shared<AppointmentWithDetails>> cancelled;
                             for (const auto& item : items) {
                               if (item->appointment->deleted) continue;
                               (isCanceledStatus(item->appointment) ? cancelled : open) << item;
                             }
                             PrescriptionDetailState::Changes c;
                             c.appointments = open;
                             c.canceledAppointments = cancelled;
                             emitChanges(c);
                           });
}

void PrescriptionDetailViewModel::watchPatientMedia() {
  const auto& patientId = state().patient->patient.id;
  // The media belong to the patient, not to the prescription, so one listener is enough even when
  // watchPrescriptionData runs for another prescription. The flag is set after all the checks, so
  // a call made before the patient has an id can be repeated later.
  if (mediaWatched_ || !patientId || !sources_.entities) return;
  mediaWatched_ = true;
  // Copied for the handler, because patientId refers into the state, which may have been replaced
  // by the time media arrive.
  const qint64 id = *patientId;
  listen<QList<PatientImage>>(sources_.entities->watchAll<PatientImage>(), [this, id](const QList<PatientImage>& media) {
    set(&PrescriptionEditorState::therapyReportDates, therapyReportDatesByPatient(media).value(id));
  });
}

void PrescriptionDetailViewModel::watchTherapists() {
  if (!sources_.entities) return;
  listen<QList<Therapist>>(
      sources_.entities->watchAll<Therapist>(),
      [this](const QList<Therapist>& therapists) {
        // Professions and single mode come from the same list and are emitted together, so they
        // cannot contradict each other.
        PrescriptionEditorState next = state();
        next.teamProfessions = TeamProfessions::fromTherapists(therapists);
        next.singleTherapistMode = onlyTherapistOrNull(therapists).has_value();
        emit(std::move(next));
      },
      [](std::exception_ptr) {
        // The professions of the last list stay.
      });
}

void PrescriptionDetailViewModel::watchOffice() {
  if (!sources_.office) return;
  listen<std::optional<Office>>(sources_.office->watchOffice(),
                                [this](const std::optional<Office>& o) { onOffice(o); });
}

// Also handles a missing office: statutory insurance then counts as enabled, the office pointer is
// cleared and the scan engine is ai. An office that leaves gkvEnabled unset is treated as enabled
// too; only an explicit false turns it off.
void PrescriptionDetailViewModel::onOffice(const std::optional<Office>& next) {
  const bool gkv = next && next->gkvEnabled ? *next->gkvEnabled : true;
  const bool privateOffered =
      insuranceScopeFromText(next ? next->insuranceScope : std::nullopt, next ? next->gkvEnabled : std::nullopt) !=
      InsuranceScope::statutoryOnly;
  PrescriptionEditorState changed = state();
  changed.gkvEnabled = gkv;
  changed.privateInsuranceOffered = privateOffered;
  changed.office = next ? std::make_shared<const Office>(*next) : nullptr;
  // Only the exact text "ocr" selects that engine. The comparison is case-sensitive, and any other
  // or missing value means ai.
  changed.scanEngine =
      next && next->scanEngine == QLatin1String("ocr") ? PrescriptionScanEngine::ocr : PrescriptionScanEngine::ai;
  emit(std::move(changed));
}

void PrescriptionDetailViewModel::watchAddressSuggestions() {
  if (!sources_.address) return;
  listen<QList<ui::PostalLocality>>(sources_.address->watchSuggestions(),
                                    [this](const QList<ui::PostalLocality>& list) { onLocalities(list); });
  listen<QList<ui::StreetSuggestion>>(
      sources_.address->streetSuggestionStream(), [this](const QList<ui::StreetSuggestion>& streets) {
        // Keeps the first suggestion of each street name and the order of delivery, so a street
        // reported several times is offered once. Names differing in case count as different.
        QList<ui::StreetSuggestion> distinct;
        QSet<QString> names;
        for (const auto& s : streets) {
          if (names.contains(s.name)) continue;
          names.insert(s.name);
          distinct << s;
        }
        PrescriptionDetailState::Changes c;
        c.streetSuggestions = distinct;
        emitChanges(c);
      });
}

void PrescriptionDetailViewModel::onLocalities(const QList<ui::PostalLocality>& localities) {
  // No match clears the suggestions but leaves the city field and the focus alone.
  if (localities.isEmpty()) {
    PrescriptionDetailState::Changes c;
    c.localitySuggestions = QList<ui::PostalLocality>();
    emitChanges(c);
    return;
  }
  const ui::PostalLocality& first = localities.first();
  const Prescription* shown = shownPrescription();
  // Both address blocks share one lookup service, and its answer does not say which of them asked.
  // The flag set by the last edited address field decides where the result goes.
  const bool patientSide = addressLookupForPatient_;
  const QString typed = text(patientSide ? RxField::patientZipCode : RxField::officeZipCode);
  std::optional<QString> previous;
  // A prescription that names no postal code of the patient compares with
  // the patient's own.
  if (patientSide)
    previous = shown && shown->patientZipCode ? shown->patientZipCode : state().patient->patient.zip;
  else
    previous = shown ? shown->officeZipCode : std::nullopt;
  // The first locality is weighed against the typed postal code and the stored one; if it is
  // refused, neither the service's selection nor any field changes.
  if (!ui::shouldApplyLocality(first, typed, previous)) return;
  if (sources_.address) sources_.address->selectLocality(first);
  // A city typed since the postal code changed stays as typed, and so does
  // the place the user types in.
  const RxField city = patientSide ? RxField::patientCity : RxField::officeCity;
  // The text is set inside the callback, so fill decides whether the city is written at all. If it
  // declines, the focus stays where the user is typing.
  if (!cityFill(patientSide).fill([&] { setText(city, first.name); })) return;
  requestFocus(patientSide ? RxField::patientStreet : RxField::officeStreet);
}

void PrescriptionDetailViewModel::connectFieldListeners() {
  // A second call would connect every handler again, and each edit would then be handled twice.
  if (fieldListenersConnected_) return;
  fieldListenersConnected_ = true;
  // Text changes only: a TextController also signals cursor moves.
  const auto onText = [this](RxField key, std::function<void(const QString&)> handler) {
    // The last seen text lives in a shared pointer because it must outlast this call and be
    // updated from inside the connected lambda. Each field has its own, starting with the present
    // text, so the first cursor move does not count as a change.
    auto last = std::make_shared<QString>(text(key));
    connect(&field(key), &ui::TextController::changed, this, [this, key, last, handler] {
      const QString now = text(key);
      if (now == *last) return;
      *last = now;
      handler(now);
    });
  };
  // The city fills are given the present texts before any listener is connected, so that later
  // edits are measured against what the fields held at the start.
  cityFill(true).start(text(RxField::patientZipCode), text(RxField::patientCity));
  cityFill(false).start(text(RxField::officeZipCode), text(RxField::officeCity));
  const auto address = [this](bool patientSide, bool postalCode) {
    return [this, patientSide, postalCode](const QString& value) {
      // Set before the query is added, since onLocalities reads it when the answer comes. City
      // tracking in the next line works even without an address service.
      addressLookupForPatient_ = patientSide;
      if (postalCode) cityFill(patientSide).postalCodeChanged(value);
      if (!sources_.address) return;
      if (postalCode)
        sources_.address->postalCodeInput().add(value);
      else
        sources_.address->streetQueryInput().add(value);
    };
  };
  onText(RxField::patientZipCode, address(true, true));
  onText(RxField::patientStreet, address(true, false));
  onText(RxField::officeZipCode, address(false, true));
  onText(RxField::officeStreet, address(false, false));
  onText(RxField::patientCity, [this](const QString& value) { cityFill(true).cityChanged(value); });
  onText(RxField::officeCity, [this](const QString& value) { cityFill(false).cityChanged(value); });
  onText(RxField::firstName, [this](const QString&) { updateFirstNameSuggestion(); });
  onText(RxField::insuranceCompany, [this](const QString&) { updateInsuranceSuggestions(); });
}

void PrescriptionDetailViewModel::updateFirstNameSuggestion() {
  // Stays empty without a source of first names, and is emitted all the same, which removes a
  // suggestion left from earlier text.
  std::optional<QString> suggestion;
  if (sources_.firstNames)
    suggestion = ui::NameSuggestions(*sources_.firstNames).completeWord(text(RxField::firstName), false, false);
  PrescriptionDetailState::Changes c;
  c.firstNameSuggestion = suggestion;
  emitChanges(c);
}

}  // namespace tolvane
