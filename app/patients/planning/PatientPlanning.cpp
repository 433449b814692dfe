/*
 * Leads from a patient to appointment planning: it picks the page to open from the patient's open
 * prescriptions and the given options, can store a quick prescription first, and asks for the
 * treatments of a prescription that has none. Both openPatientWizard() and
 * createQuickPrescription() go through ensurePrescriptionTreatments() before they open the
 * appointment finder. PlanningSteps carries the locator, the context widget and optional callbacks
 * that replace routing, toasts, questions and the clock. The work is done in coroutines, so the
 * widget may vanish during a wait; steps.context is tested again before a dialog or page opens.
 */
#include "patients/planning/PatientPlanning.h"

#include "appointments/AppointmentLength.h"
#include "appointments/BookingFollowUps.h"
#include "appointments/PrescriptionStatus.h"
#include "appointments/PrescriptionValidity.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TreatmentBillingContext.h"
#include "prescriptionviews/PrescriptionChoice.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "model/Invoice.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/Choices.h"
#include "ui/fields/DateRules.h"
#include "ui/fields/PickerDialogs.h"
#include "ui/fields/SelectField.h"
#include "ui/text/ThemedText.h"

#include <QCoro/QCoroSignal>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace tolvane::patients {

namespace {

// Upper limit for the wait on a stream's first value. The loaders turn a missing value into an
// empty list, so a slow source delays planning but does not block it.
constexpr std::chrono::milliseconds kLoadTimeout{5000};

const QString kTreatmentsHint = QStringLiteral(
    "Filtert die Behandlungen, die zu diesem Rezept passen, nach Name oder Kürzel (z. B. „KG“).");

DateTime nowOf(const PlanningSteps& steps) { return steps.now ? steps.now() : DateTime::now(); }

// Does nothing once the context widget is gone, even when an openRoute callback is set. The
// callback replaces the navigator entirely.
void openFrom(const PlanningSteps& steps, const shell::RouteObject& route) {
  if (!steps.context) return;
  if (steps.openRoute) {
    steps.openRoute(route);
    return;
  }
  QWidget* context = steps.context.data();
  ui::launch(shell::pushRouteFrom(context, route), context);
}

// Warning for input that is turned down, while toastFailure() reports an operation that did not
// work. Both stay silent without a context, prefer the callback, and otherwise need a registered
// toast service.
void toastRefusal(const PlanningSteps& steps, const QString& text) {
  if (!steps.context) return;
  if (steps.refuse) return steps.refuse(text);
  if (steps.locator && steps.locator->isRegistered<ui::ToastService>())
    steps.locator->get<ui::ToastService>()->showWarning(steps.context, text);
}

void toastFailure(const PlanningSteps& steps, const QString& text) {
  if (!steps.context) return;
  if (steps.fail) return steps.fail(text);
  if (steps.locator && steps.locator->isRegistered<ui::ToastService>())
    steps.locator->get<ui::ToastService>()->showError(steps.context, text);
}

QCoro::Task<QList<Invoice>> loadInvoices(ServiceLocator* locator) {
  if (!locator || !locator->isRegistered<EntityRepository>()) co_return QList<Invoice>();
  const auto list = co_await shell::firstValue(locator->get<EntityRepository>()->watchAll<Invoice>(), kLoadTimeout);
  co_return list.value_or(QList<Invoice>());
}

QCoro::Task<QList<Treatment>> loadTreatments(ServiceLocator* locator) {
  if (!locator || !locator->isRegistered<EntityRepository>()) co_return QList<Treatment>();
  const auto list = co_await shell::firstValue(locator->get<EntityRepository>()->watchAll<Treatment>(), kLoadTimeout);
  co_return list.value_or(QList<Treatment>());
}

QCoro::Task<QList<PrescriptionWithDetails>> loadPrescriptions(ServiceLocator* locator, qint64 patientId) {
  QList<PrescriptionWithDetails> out;
  if (!locator || !locator->isRegistered<PrescriptionRepository>()) co_return out;
  const auto items =
      co_await shell::firstValue(locator->get<PrescriptionRepository>()->watchByPatient(patientId), kLoadTimeout);
  if (!items) co_return out;
  // Null entries are skipped and the patient id is checked again, so a row of another patient
  // cannot get into the planning.
  for (const auto& item : *items)
    if (item && item->prescription->patientId == patientId) out << *item;
  co_return out;
}

QCoro::Task<QList<Treatment>> pickTreatments(QPointer<QWidget> context, QString title, QList<Treatment> candidates) {
  if (!context) co_return QList<Treatment>();
  // Shared with the confirm callback, which runs while this coroutine is suspended. It stays empty
  // when the dialog closes without a confirmation, and callers read an empty list as "nothing
  // chosen".
  auto chosen = std::make_shared<QList<Treatment>>();
  ui::SearchPickerParams<Treatment> p;
  p.title = std::move(title);
  p.items = std::move(candidates);
  p.label = [](const Treatment& t) { return t.name; };
  // Adds the short name as search text next to the label, which is what lets the "KG" from the
  // hint find a treatment.
  p.searchTexts = [](const Treatment& t) { return QStringList{t.shortName.value_or(QString())}; };
  p.identity = [](const Treatment& t) { return QVariant(qlonglong(t.id.value_or(0))); };
  p.explanation = kTreatmentsHint;
  p.onConfirm = [chosen](const QList<Treatment>& list) { *chosen = list; };
  QPointer<ui::AppDialog> dialog = ui::openSearchPicker(context.data(), std::move(p));
  if (!dialog) co_return QList<Treatment>();
  // The dialog is already open at this point; waiting for finished keeps the choice from being
  // read before the user has made it.
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  co_return *chosen;
}

Json availabilityJson(const std::optional<QString>& text) {
  return text ? Json(text->toStdString()) : Json();
}

}  // namespace

QString prescriptionTreatmentsQuestion(const Prescription& prescription) {
  QString text = QStringLiteral("Welche Behandlungen stehen auf dem ") +
                 label(therapyKindFromText(prescription.therapyType)) + QStringLiteral("-Rezept");
  if (prescription.date) {
    // Converted to local time before the day is taken. A date stored as 23:00 UTC on 4 March is 5
    // March in Germany, and the question must name that day.
    const DateTime d = prescription.date->toLocal();
    text += QStringLiteral(" vom ") + ui::formatDate(QDate(d.year(), d.month(), d.day()));
  }
  return text + QLatin1Char('?');
}

QList<Treatment> prescriptionTreatmentCandidates(const QList<Treatment>& treatments, const Prescription& prescription,
                                                 const std::optional<QString>& patientInsuranceType) {
  // Narrows in four steps: deleted treatments go first, then those of another therapy kind, then
  // initial consultations, and last those that do not fit the billing context given by form type
  // and insurance. The result may be empty, in which case ensurePrescriptionTreatments() asks
  // nothing.
  QList<Treatment> live;
  for (const Treatment& t : treatments)
    if (!t.deleted) live << t;
  const AppointmentType kind = therapyKindFromText(prescription.therapyType);
  const QList<Treatment> ofKind = withoutInitialConsultation(treatmentsOfKind(live, kind));
  return treatmentsForBillingContext(ofKind,
                                     isProfessionalAssociationCase(prescription.formType, patientInsuranceType));
}

QCoro::Task<PrescriptionWithDetails> ensurePrescriptionTreatments(PlanningSteps steps,
                                                                  PrescriptionWithDetails prescription,
                                                                  std::optional<QString> patientInsuranceType) {
  // Stays usable across the waits below because prescription is a by-value parameter and lives in
  // the coroutine frame.
  const Prescription& rx = prescription.prescription;
  // Treatments are stored against the prescription's id, so a row without one cannot be completed.
  // A prescription that already has treatments is never asked about again.
  if (!rx.id || isOrphanPrescription(rx) || !prescription.treatments.isEmpty()) co_return prescription;
  const QList<Treatment> all = co_await loadTreatments(steps.locator);
  const QList<Treatment> candidates = prescriptionTreatmentCandidates(all, rx, patientInsuranceType);
  // Here and after the question, giving up means returning the prescription unchanged. Callers
  // cannot tell a cancelled question from one that was not needed, and they carry on in both
  // cases.
  if (candidates.isEmpty() || !steps.context) co_return prescription;
  const QString title = prescriptionTreatmentsQuestion(rx);
  QList<Treatment> chosen;
  if (steps.askTreatments)
    chosen = co_await steps.askTreatments(title, candidates);
  else
    chosen = co_await pickTreatments(steps.context, title, candidates);
  if (chosen.isEmpty()) co_return prescription;
  // Each chosen treatment gets the prescription's full number of appointments, at least 1: 6 stays
  // 6, while 0 or a missing number becomes 1.
  const qint64 count = std::max<qint64>(1, rx.numberOfAppointments.value_or(1));
  QList<qint64> ids;
  JoinTableRepository::ExtraFields extra;
  for (const Treatment& t : chosen) {
    // Without an id there is nothing to link to, so such a treatment gets neither an association
    // nor a count.
    if (!t.id) continue;
    ids << *t.id;
    Json fields = Json::object();
    fields["count"] = count;
    extra.insert(*t.id, fields);
  }
  if (steps.locator && steps.locator->isRegistered<JoinTableRepository>())
    co_await steps.locator->get<JoinTableRepository>()->syncAssociations<PrescriptionTreatment, Prescription, Treatment>(
        *rx.id, ids, extra);
  // The returned copy is completed by hand instead of being loaded again, so the caller can go on
  // at once with the treatments and counts just chosen.
  PrescriptionWithDetails out = prescription;
  out.treatments = chosen;
  out.treatmentCounts.clear();
  for (qint64 id : ids) out.treatmentCounts.insert(id, count);
  co_return out;
}

// Ends on one of three pages. Without a start time and waitlist weeks it opens the patient wizard;
// with either of them but no fitting prescription, the prescription page with fallback values;
// otherwise the appointment finder with the chosen prescription. A patient without an id opens
// nothing.
QCoro::Task<void> openPatientWizard(PlanningSteps steps, PatientWithDetails patient, PatientWizardOptions options) {
  if (!patient.patient.id) co_return;
  const qint64 patientId = *patient.patient.id;
  const QList<PrescriptionWithDetails> prescriptions = co_await loadPrescriptions(steps.locator, patientId);
  const QList<Invoice> invoices = co_await loadInvoices(steps.locator);
  // Invoices and the current time both go into deciding which prescriptions still count as open,
  // so both lists have to be loaded first.
  const QList<PrescriptionWithDetails> active = openPrescriptionsPerTherapyType(invoices, prescriptions, nowOf(steps));
  std::optional<AppointmentType> kind;
  if (options.preSelectedTherapistId && steps.locator)
    kind = co_await therapyTypeOfTherapist(*steps.locator, options.preSelectedTherapistId);
  std::optional<PrescriptionWithDetails> chosen;
  // Takes the first open prescription that fits the preselected therapist's kind. If only the
  // second of two fits, the first is passed over; without a known kind the first one wins; if none
  // fits, chosen stays empty and the fallback page is used.
  for (const PrescriptionWithDetails& p : active) {
    if (kind && !matchesAppointmentType(p, *kind)) continue;
    chosen = p;
    break;
  }
  if (!steps.context) co_return;
  const auto sharedPatient = std::make_shared<const Patient>(patient.patient);
  // Nothing is preset, so the wizard receives all open prescriptions and the one chosen above
  // plays no part.
  if (!options.waitlistWeeks && !options.preSelectedStart) {
    shell::PatientWizardRouteArgs args;
    args.patient = sharedPatient;
    QList<Prescription> rows;
    for (const PrescriptionWithDetails& p : active) rows << p.prescription;
    args.activePrescriptions = rows;
    openFrom(steps, shell::PatientWizardRoute(std::move(args)));
    co_return;
  }
  if (!chosen) {
    shell::PrescriptionDetailRouteArgs args;
    args.patient = std::make_shared<const PatientWithDetails>(patient);
    // The fallback fields carry every preset option along, so the slot, therapist, availability
    // and waitlist entry are not lost on the detour over the prescription page.
    args.showAppointmentsWithoutPrescriptionFallback = true;
    args.fallbackPreSelectedStart = options.preSelectedStart;
    args.fallbackPreSelectedTherapistId = options.preSelectedTherapistId;
    args.fallbackInitialAvailability = options.initialAvailability;
    args.fallbackWaitlistWeeks = options.waitlistWeeks;
    args.fallbackWaitlistEntryId = options.waitlistEntryId;
    openFrom(steps, shell::PrescriptionDetailRoute(std::move(args)));
    co_return;
  }
  // Asks about each open prescription that lacks treatments, not only the chosen one, one dialog
  // after the other. If the page closes in between, the remaining questions are dropped while
  // answers already stored stay stored.
  for (const PrescriptionWithDetails& p : active) {
    PrescriptionWithDetails asked = co_await ensurePrescriptionTreatments(steps, p, patient.patient.insuranceType);
    if (!steps.context) co_return;
    // Takes over the completed copy, so chosen does not keep the version without treatments.
    if (p.prescription->id == chosen->prescription->id) chosen = asked;
  }
  shell::AddAppointmentFinderRouteArgs args;
  args.selectedPatient = sharedPatient;
  args.selectedPrescription = std::make_shared<const Prescription>(chosen->prescription);
  args.preSelectedTherapistId = options.preSelectedTherapistId;
  if (options.initialAvailability) args.initialAvailability = shell::JsonField(availabilityJson(options.initialAvailability));
  args.waitlistEntryId = options.waitlistEntryId;
  args.initialShowWeeks = options.waitlistWeeks;
  // The waitlist weeks decide both flags in opposite ways. With 3 weeks the finder shows 3 weeks
  // and confirms the first suggestion itself; with only a start time it does not confirm, and the
  // prescription step is marked as skipped.
  args.autoConfirmFirstSuggestion = options.waitlistWeeks.has_value();
  args.prescriptionStepSkipped = !options.waitlistWeeks.has_value();
  openFrom(steps, shell::AddAppointmentFinderRoute(std::move(args)));
}

// ---- "Rezept erstellen?"

QuickPrescriptionChoices quickPrescriptionChoices(const Patient& patient, const Therapist* assignedTherapist,
                                                  const QList<Therapist>& therapists) {
  QuickPrescriptionChoices c;
  // Prefills 6 appointments for the insurance type "law" and 10 for anything else, including a
  // patient with no type. The user can still change the number.
  c.defaultCount = patient.insuranceType == QLatin1String("law") ? QStringLiteral("6") : QStringLiteral("10");
  c.offeredTypes = offeredTherapyTypes(TeamProfessions::fromTherapists(therapists));
  // Guarantees at least one entry, which first() below needs. It matters when no therapists could
  // be loaded.
  if (c.offeredTypes.isEmpty()) c.offeredTypes << AppointmentType::physiotherapie;
  c.defaultType = c.offeredTypes.first();
  if (assignedTherapist) {
    const AppointmentType own = appointmentTypeForRoles(therapistRolesOf(*assignedTherapist));
    // The assigned therapist's own kind is preselected only if the practice offers it; otherwise
    // the first offered type stays, so the default is always one of the choices.
    if (c.offeredTypes.contains(own)) c.defaultType = own;
  }
  c.showsTypeChoice = c.offeredTypes.size() >= 2;
  return c;
}

// Reads whole numbers only: " 6 " gives 6, while an empty text, "6.5" or a number too large for
// int gives none. Zero and negative values do pass here; createQuickPrescription() turns them
// down.
std::optional<int> parseQuickPrescriptionCount(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

Prescription quickPrescriptionRow(const Patient& patient, qint64 officeId, int count, AppointmentType type,
                                  const DateTime& now) {
  Prescription rx;
  rx.createdAt = now;
  rx.patientId = patient.id;
  rx.officeId = officeId;
  rx.numberOfAppointments = count;
  rx.therapyType = storedName(type);
  rx.dismissedPatientDiffKeys = {};
  // The form type is left open, so the row starts without one whatever the patient's insurance.
  rx.formType = std::nullopt;
  rx.unitsPerAppointment = std::nullopt;
  // Patients insured as "law" also start with the category "initial" and a co-payment status
  // derived from the patient. For other patients both fields keep their defaults.
  if (!rx.formType && patient.insuranceType == QLatin1String("law")) {
    if (!rx.prescriptionCategory) rx.prescriptionCategory = QStringLiteral("initial");
    if (!rx.coPaymentStatus) rx.coPaymentStatus = coPaymentStatusOf(patient);
  }
  return rx;
}

QCoro::Task<void> offerQuickPrescription(PlanningSteps steps, PatientWithDetails patient, QuickPrescriptionAsk ask) {
  if (!steps.context) co_return;
  QList<Therapist> therapists;
  if (steps.locator && steps.locator->isRegistered<EntityRepository>()) {
    const auto list =
        co_await shell::firstValue(steps.locator->get<EntityRepository>()->watchAll<Therapist>(), kLoadTimeout);
    therapists = list.value_or(QList<Therapist>());
  }
  // The load above may have taken seconds, so the page can be gone before the question is asked.
  if (!steps.context) co_return;
  const QuickPrescriptionChoices choices = quickPrescriptionChoices(patient.patient, patient.therapist.get(), therapists);
  QuickPrescriptionAnswer answer;
  if (ask)
    answer = co_await ask(steps.context, choices);
  else
    answer = co_await askQuickPrescription(steps.context, choices);
  if (!steps.context) co_return;
  // Without a prescription the finder gets the patient alone. Creating goes on to
  // createQuickPrescription(), and any other outcome, such as a closed dialog, ends here with
  // nothing stored or opened.
  if (answer.outcome == QuickPrescriptionOutcome::withoutPrescription) {
    shell::AddAppointmentFinderRouteArgs args;
    args.selectedPatient = std::make_shared<const Patient>(patient.patient);
    openFrom(steps, shell::AddAppointmentFinderRoute(std::move(args)));
  } else if (answer.outcome == QuickPrescriptionOutcome::create) {
    co_await createQuickPrescription(steps, patient, answer.count, answer.type);
  }
}

QCoro::Task<void> createQuickPrescription(PlanningSteps steps, PatientWithDetails patient, std::optional<int> count,
                                          AppointmentType type) {
  // Checked before anything is written. No number, 0 and negative numbers all get the same
  // warning, and no row is created.
  if (!count || *count <= 0) {
    toastRefusal(steps, QStringLiteral("Bitte Anzahl Termine angeben."));
    co_return;
  }
  if (!steps.locator || !steps.locator->isRegistered<EntityRepository>()) co_return;
  // The new row belongs to the office currently in use; the patient's own office stands in only
  // when no office service is registered.
  const qint64 officeId = steps.locator->isRegistered<OfficeService>()
                              ? steps.locator->get<OfficeService>()->currentOfficeId()
                              : patient.patient.officeId;
  std::optional<Prescription> added;
  // A failed save is logged and leaves added empty. The toast follows outside the handler, after
  // the context check, so the log entry is written even if the page has closed meanwhile.
  try {
    added = co_await steps.locator->get<EntityRepository>()->add(
        quickPrescriptionRow(patient.patient, officeId, *count, type, nowOf(steps)));
  } catch (const std::exception& e) {
    log(QStringLiteral("Schnellrezept konnte nicht gespeichert werden: ") + QString::fromUtf8(e.what()));
  }
  if (!steps.context) co_return;
  if (!added) {
    toastFailure(steps, QStringLiteral("Rezept konnte nicht erstellt werden."));
    co_return;
  }
  // The fresh row is wrapped without treatments, which makes ensurePrescriptionTreatments() ask
  // for them if there are candidates. Cancelling that question does not undo the prescription: it
  // is already stored, and the finder opens with it.
  PrescriptionWithDetails wrapped;
  wrapped.prescription = *added;
  const PrescriptionWithDetails withTreatments =
      co_await ensurePrescriptionTreatments(steps, wrapped, patient.patient.insuranceType);
  if (!steps.context) co_return;
  shell::AddAppointmentFinderRouteArgs args;
  args.selectedPatient = std::make_shared<const Patient>(patient.patient);
  args.selectedPrescription = std::make_shared<const Prescription>(withTreatments.prescription);
  // Tells the finder that the prescription is settled and that it was created just now.
  args.prescriptionStepSkipped = true;
  args.prescriptionJustCreated = true;
  openFrom(steps, shell::AddAppointmentFinderRoute(std::move(args)));
}

QCoro::Task<QuickPrescriptionAnswer> askQuickPrescription(QPointer<QWidget> context, QuickPrescriptionChoices choices) {
  QuickPrescriptionAnswer answer;
  answer.type = choices.defaultType;
  if (!context) co_return answer;
  // The dialog's callbacks write here while the coroutine waits. It starts as a copy of the
  // defaults, so the type is right even when no type field is shown.
  auto result = std::make_shared<QuickPrescriptionAnswer>(answer);
  auto* count = new ui::TextController(choices.defaultCount);
  auto* body = new QWidget;
  // Ties the controller's lifetime to the dialog body, so it is deleted together with the body.
  count->setParent(body);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (choices.showsTypeChoice) {
    ui::SelectField<AppointmentType>::Params sp;
    sp.options.label = QStringLiteral("Rezepttyp");
    sp.options.onDarkSurface = true;
    sp.items = choices.offeredTypes;
    sp.value = choices.defaultType;
    sp.itemLabel = [](const AppointmentType& t) { return label(t); };
    // The field reports a choice; it shows it once set here.
    auto shown = std::make_shared<QPointer<ui::SelectField<AppointmentType>>>();
    // The callback is built before the field exists, so it reaches the field through a shared
    // holder that is filled after construction. The holder keeps a QPointer, so it neither owns
    // the field nor dangles after it is deleted.
    sp.onChanged = [result, shown](std::optional<AppointmentType> type) {
      if (!type) return;
      result->type = *type;
      if (*shown) (*shown)->setValue(type);
    };
    auto* select = new ui::SelectField<AppointmentType>(sp, body);
    select->setObjectName(QStringLiteral("quick-prescription-type"));
    *shown = select;
    column->addWidget(select);
  }
  ui::AppDialogParams p;
  p.title = QStringLiteral("Rezept erstellen?");
  p.message = QStringLiteral(
      "Wie viele Termine hat das Rezept des Patienten? Die weiteren Details werden später per Scan ergänzt.");
  p.body = body;
  p.inputLabel = QStringLiteral("Anzahl Termine");
  p.inputController = count;
  p.numericInput = true;
  p.confirmLabel = QStringLiteral("Rezept erstellen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.extraLabel = QStringLiteral("Termine ohne Rezept");
  // The controller can be deleted with the body before the callback runs. The count is then empty,
  // and createQuickPrescription() answers with its warning.
  QPointer<ui::TextController> countGuard(count);
  p.onConfirm = [result, countGuard] {
    result->outcome = QuickPrescriptionOutcome::create;
    result->count = countGuard ? parseQuickPrescriptionCount(countGuard->text()) : std::nullopt;
  };
  // Only the outcome is set, since the path without a prescription uses neither count nor type.
  p.onExtra = [result] { result->outcome = QuickPrescriptionOutcome::withoutPrescription; };
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context.data(), std::move(p));
  if (!dialog) co_return answer;
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  // If neither button callback ran, this is still the untouched default answer.
  co_return *result;
}

}  // namespace tolvane::patients
