/*
 * Fills a practice with the demo data set through a fixed chain of awaited steps, started by
 * run(). Ids and stored rows returned by one step are handed to the next, while the rows
 * themselves come from the pure builders in DemoData. Most steps first look for existing rows and
 * leave if they find some, so a practice that is already partly filled gets only what is lacking.
 * Write failures are mostly caught and logged inside the step, and the steps after it work with
 * whatever was stored. Apart from the repositories in c_, the steps share scope_, which the first
 * step sets and the patient and invoice steps read.
 */
#include "onboarding/demo/DemoPracticeSeeder.h"

#include "model/PracticeDocumentText.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/DefaultCatalogueImport.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/ComplaintService.h"
#include "db/TableDaos.h"
#include "model/Catalogue.h"
#include "model/Communication.h"
#include "model/DocumentVersion.h"
#include "model/DomainRules.h"
#include "shell/ProcessState.h"

#include <QHash>
#include <QSet>

namespace tolvane::onboarding::demo {

namespace {

QString seederError(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Drops rows marked as deleted. The checks for existing rows that go through this helper therefore
// treat a table holding nothing but deleted rows as empty, and the step seeds it.
template <class T>
QList<T> live(const QList<T>& rows) {
  QList<T> out;
  for (const T& r : rows)
    if (!r.deleted) out << r;
  return out;
}

// Trimming covers a missing half: an empty first name with "Schneider" gives "Schneider" without a
// leading blank. With both empty the result is empty, which seedInvoices replaces by "Patient".
QString fullName(const Patient& p) { return (p.firstName + QLatin1Char(' ') + p.lastName).trimmed(); }

// The stored row, or what the backend raised when it stored nothing.
template <class T>
T requireStored(const Result<T>& stored) {
  // Turns a Result into a value or an exception, so that one catch block in the calling step deals
  // with both ways of failing. A recorded cause is rethrown with its original type; without one,
  // the error's text becomes the message.
  if (stored) return *stored;
  if (stored.error().cause) std::rethrow_exception(stored.error().cause);
  throw std::runtime_error(stored.error().text.toStdString());
}

// Built outside the coroutines: GCC 12 cannot keep a braced list of string
// literals in a coroutine frame.
Json feedbackBody(qint64 officeId, const QString& text) {
  return Json{{"office_id", officeId}, {"message", toStd(text)}};
}

// Compared exactly and with case in assignTreatments. If the catalogue has none of these short
// names, the first ten treatments are taken instead.
const QStringList kAssignedShortNames{"KG", "KGG", "MT", "MLD-30", "MLD-45", "KG-ZNS", "KG-PNF", "WT", "EL", "MA"};

}  // namespace

// Collects the services the seeder works with. The pointers taken with get() own nothing, so those
// services must outlive the context and the seeder built from it; only the complaint service is
// created here and held by shared ownership.
DemoSeederContext demoSeederContextFrom(ServiceLocator& locator) {
  DemoSeederContext c;
  c.entities = locator.get<EntityRepository>().get();
  c.children = locator.get<ChildTableRepository>().get();
  c.joins = locator.get<JoinTableRepository>().get();
  c.office = locator.get<OfficeService>().get();
  c.client = locator.get<BackendClient>().get();
  c.complaints = std::make_shared<ComplaintService>(*locator.get<BackendClient>(), *c.entities,
                                                    *locator.get<db::PainAreaDao>());
  // The demo consents record the ids of the texts the practice shows today,
  // so the demo patients count as signed.
  c.composeDocumentText = [](const QString& type, const QList<OfficeDocument>& documents,
                             const std::optional<Office>& office) {
    // The result is wrapped in an optional because the callback may also answer that there is no
    // text, a case seedConsents handles by writing no consents.
    return std::optional<QString>(officedocs::composeDocumentText(type, documents, office));
  };
  return c;
}

// A single live patient without a demo address is enough for true. Deleted patients are ignored,
// and a practice without patients gives false.
bool practiceHasOwnData(EntityRepository& entities) {
  for (const Patient& p : live(entities.getAll<Patient>()))
    if (!isDemoAddress(p.email)) return true;
  return false;
}

DemoPracticeSeeder::DemoPracticeSeeder(DemoSeederContext context) : c_(std::move(context)) {}
DemoPracticeSeeder::~DemoPracticeSeeder() = default;

// The order follows the data: therapists come before patients, patients before prescriptions, and
// prescriptions before the appointments and invoices that refer to them. The bank transaction and
// message steps read the invoices back from the repository, so they have to run after
// seedInvoices.
QCoro::Task<void> DemoPracticeSeeder::run() {
  const qint64 officeId = c_.office->currentOfficeId();
  co_await seedPracticeData();
  const QList<Treatment> treatments = co_await seedTreatments(officeId);
  const QList<qint64> therapists = co_await seedTherapists(officeId);
  co_await assignTreatments(therapists, treatments);
  co_await seedWorkingHours(officeId, therapists);
  const QList<qint64> patients = co_await seedPatients(officeId, therapists);
  co_await seedComplaints(officeId, patients);
  const PrescriptionMap prescriptions = co_await seedPrescriptions(officeId, patients);
  co_await seedAppointments(officeId, therapists, patients, prescriptions);
  co_await seedPrescriptionTreatments(prescriptions, treatments);
  co_await seedConsents(officeId, patients);
  co_await seedInvoices(officeId, patients, prescriptions, treatments);
  co_await seedExtraBankTransactions(officeId);
  co_await seedMessages(officeId);
  co_await seedFeedback(officeId);
  co_await seedAbsenceRequest(officeId, therapists);
  co_await seedWaitlist(officeId, patients, therapists);
  // Set last, so an exception that leaves a step, for instance from the practice data or from a
  // read outside a try block, keeps the flag unset. A failure that a step has only logged does
  // not.
  shell::demoJustSeeded() = true;
}

// ---- step 1 ----
QCoro::Task<void> DemoPracticeSeeder::seedPracticeData() {
  // Read before the update, so the test of the insurance scope below sees the practice as it was
  // before the demo values were filled in.
  const std::optional<Office> office = c_.office->currentOffice();
  co_await updatePracticeData(*c_.office, demoPracticeFill(office));
  // A practice that has chosen a scope keeps it, and it is only parsed into scope_; one without a
  // scope is set to both. scope_ must be settled here because buildDemoPatients and
  // buildDemoInvoices receive it later.
  if (!office || !office->insuranceScope) {
    scope_ = InsuranceScope::both;
    co_await c_.office->updateInsuranceScope(InsuranceScope::both);
  } else {
    scope_ = insuranceScopeFromText(office->insuranceScope, office->gkvEnabled);
  }
  // These two settings are written whatever the practice had before, unlike the fields above,
  // which are filled only where missing or blank. Nothing is caught in this step, so an exception
  // from a write ends the run.
  co_await c_.office->updateAppointmentDurationPreset(QStringLiteral("always_hour"));
  co_await c_.office->updateSlotLength(30);
}

// ---- step 2 ----
QCoro::Task<QList<Treatment>> DemoPracticeSeeder::seedTreatments(qint64 officeId) {
  // One live treatment is enough to keep the practice's own catalogue, and the default one is
  // imported only into an empty one.
  QList<Treatment> treatments = live(c_.entities->getAll<Treatment>());
  if (!treatments.isEmpty()) co_return treatments;
  co_await importDefaultTreatmentCatalogue(*c_.entities, treatments, officeId);
  // Reads the repository again after the import, so the caller gets the rows as stored, with the
  // ids that the later link steps need. If the import stored nothing, the list is empty and those
  // steps leave early.
  co_return live(c_.entities->getAll<Treatment>());
}

// ---- step 3 ----
QCoro::Task<QList<qint64>> DemoPracticeSeeder::seedTherapists(qint64 officeId) {
  QList<qint64> ids;
  const QList<Therapist> existing = live(c_.entities->getAll<Therapist>());
  if (!existing.isEmpty()) {
    // At most the first two therapists take part, and mid() simply returns fewer when there are
    // fewer. Their place in the list matters later: it selects the working hours and who asks for
    // leave.
    for (const Therapist& t : existing.mid(0, 2))
      if (t.id) ids << *t.id;
    co_return ids;
  }
  // Stored one by one, so one failure costs only that therapist. The others move up: if the first
  // fails, the second is returned at position 0 and gets the hours for even positions.
  for (const Therapist& t : demoTherapists(officeId)) {
    try {
      const Therapist stored = requireStored(co_await c_.entities->addOrError<Therapist>(t));
      if (stored.id) ids << *stored.id;
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ Demo-Therapeut nicht angelegt: ") + seederError(e));
    }
  }
  co_return ids;
}

// ---- step 4 ----
QCoro::Task<void> DemoPracticeSeeder::assignTreatments(QList<qint64> therapistIds, QList<Treatment> treatments) {
  if (therapistIds.isEmpty() || treatments.isEmpty()) co_return;
  QList<TherapistTreatment> links;
  try {
    // A failed read counts as no links, and the step goes on to write. A single existing link,
    // whichever therapist it belongs to, ends the step.
    links = c_.joins->getAll<TherapistTreatment>();
  } catch (const std::exception&) {
    links.clear();
  }
  if (!links.isEmpty()) co_return;
  QList<Treatment> chosen;
  for (const Treatment& t : treatments)
    if (t.shortName && kAssignedShortNames.contains(*t.shortName)) chosen << t;
  if (chosen.isEmpty()) chosen = treatments.mid(0, 10);
  QList<QPair<qint64, qint64>> pairs;
  // Every chosen treatment is linked to every therapist: two therapists and ten treatments give 20
  // pairs, sent in one call.
  for (const qint64 therapist : therapistIds)
    for (const Treatment& t : chosen)
      if (t.id) pairs.append({therapist, *t.id});
  try {
    co_await c_.joins->addAssociations<TherapistTreatment, Therapist, Treatment>(pairs);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Demo-Behandlungen nicht zugewiesen: ") + seederError(e));
  }
}

// ---- step 5 ----
QCoro::Task<void> DemoPracticeSeeder::seedWorkingHours(qint64 officeId, QList<qint64> therapistIds) {
  const DateTime now = c_.now();
  // This step does not look for existing rows first; it hands over the full set of hours for each
  // therapist. The position p picks the schedule, so the first therapist gets the Monday to Friday
  // hours and the second the Monday to Thursday ones.
  for (int p = 0; p < therapistIds.size(); ++p) {
    try {
      const bool stored = co_await c_.children->replaceChildren<TherapistWorkingHours>(
          therapistIds[p], demoWorkingHours(therapistIds[p], officeId, p, now));
      // A plain false is turned into an exception so that it reaches the same log line as a thrown
      // error, and the loop goes on with the next therapist.
      if (!stored) throw std::runtime_error("the backend stored no working hours");
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ Demo-Arbeitszeiten nicht angelegt: ") + seederError(e));
    }
  }
}

// ---- step 6 ----
QCoro::Task<QList<qint64>> DemoPracticeSeeder::seedPatients(qint64 officeId, QList<qint64> therapistIds) {
  QList<qint64> ids;
  // Existing patients are returned in full and in the repository's order. Later steps choose by
  // position in this list, so its order decides who gets an old prescription, an invoice or a
  // consent.
  const QList<Patient> existing = live(c_.entities->getAll<Patient>());
  if (!existing.isEmpty()) {
    for (const Patient& p : existing)
      if (p.id) ids << *p.id;
    co_return ids;
  }
  try {
    const QList<Patient> stored =
        co_await c_.entities->addAll<Patient>(buildDemoPatients(officeId, therapistIds, scope_, c_.now().dateOnly()));
    for (const Patient& p : stored)
      if (p.id) ids << *p.id;
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Demo-Patienten nicht angelegt: ") + seederError(e));
    // An empty list is the signal to the later steps: complaints, prescriptions, appointments,
    // consents, invoices and the waitlist then leave without writing.
    ids.clear();
  }
  co_return ids;
}

// ---- step 7 ----
QCoro::Task<void> DemoPracticeSeeder::seedComplaints(qint64 officeId, QList<qint64> patientIds) {
  if (patientIds.isEmpty() || !c_.complaints) co_return;
  // Only the first patient is checked, standing in for the whole list: one complaint there and no
  // patient gets a demo complaint.
  const QList<PainArea> first = co_await c_.complaints->loadComplaintsForPatient(patientIds.first());
  if (!first.isEmpty()) co_return;
  // 70 days back at 09:00, a week before the prescriptions that the data set dates 63 days back.
  const DateTime createdAt = daysBefore(c_.now().dateOnly(), 70, 9);
  // The limit also makes the dereference in the loop valid, since demoComplaintFor has a value
  // only for j below 34. With 50 patients 34 get a complaint, with 10 patients all 10 do.
  const int count = std::min(int(patientIds.size()), kDemoComplaintCount);
  for (int j = 0; j < count; ++j) {
    const DemoComplaint complaint = *demoComplaintFor(j);
    NewComplaint row;
    row.complaintDuration = QStringLiteral("seit einigen Wochen");
    row.description = complaint.description;
    row.officeId = officeId;
    row.painCharacter = complaint.painCharacter;
    row.painLevel = complaint.painLevel;
    row.patientId = patientIds[j];
    row.data = complaint.data;
    row.createdAt = createdAt;
    // The service logs its own failure and answers why.
    if (!co_await c_.complaints->createComplaint(row))
      log(QStringLiteral("⚠️ Demo-Beschwerde nicht angelegt: patient %1").arg(patientIds[j]));
  }
}

// ---- step 8 ----
QCoro::Task<PrescriptionMap> DemoPracticeSeeder::seedPrescriptions(qint64 officeId, QList<qint64> patientIds) {
  PrescriptionMap map;
  if (patientIds.isEmpty()) co_return map;
  const QList<Prescription> existing = live(c_.entities->getAll<Prescription>());
  bool any = false;
  // Rows without a patient or an id cannot be mapped and do not count as existing. With several
  // prescriptions for one patient the last one read wins. One usable row is enough to return the
  // map as it is, even if other patients have no entry.
  for (const Prescription& p : existing)
    if (p.patientId && p.id) {
      putPrescription(map, *p.patientId, *p.id);
      any = true;
    }
  if (any) co_return map;
  QHash<qint64, Patient> byId;
  for (const Patient& p : c_.entities->getAll<Patient>())
    if (p.id) byId.insert(*p.id, p);
  QList<Patient> patients;
  // The builder goes by position, so the list must match patientIds in length and order. An id
  // without a row therefore gets a default patient with just the id set and no insurance type,
  // rather than being skipped, which would shift everyone after it.
  for (const qint64 id : patientIds) {
    Patient p = byId.value(id);
    p.id = id;
    if (!byId.contains(id)) p.insuranceType.reset();
    patients << p;
  }
  const DateTime now = c_.now();
  try {
    const QList<Prescription> stored =
        co_await c_.entities->addAll<Prescription>(buildDemoPrescriptions(officeId, patients, now.dateOnly(), now));
    for (const Prescription& p : stored)
      if (p.patientId && p.id) putPrescription(map, *p.patientId, *p.id);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Demo-Rezepte nicht angelegt: ") + seederError(e));
    // With an empty map the appointment, prescription treatment and invoice steps stop early
    // instead of referring to prescriptions that were not returned.
    map.clear();
  }
  co_return map;
}

// ---- step 9 ----
QCoro::Task<void> DemoPracticeSeeder::seedAppointments(qint64 officeId, QList<qint64> therapistIds,
                                                       QList<qint64> patientIds, PrescriptionMap prescriptions) {
  if (therapistIds.isEmpty() || patientIds.isEmpty()) co_return;
  if (prescriptions.isEmpty()) {
    log(QStringLiteral("❌ Demo-Daten: keine Rezepte vorhanden — Termine wären nicht speicherbar "
                       "(appointment.prescription_id ist NOT NULL)."));
    co_return;
  }
  if (!live(c_.entities->getAll<Appointment>()).isEmpty()) co_return;
  const DateTime now = c_.now();
  const QList<Appointment> built =
      buildDemoAppointments(officeId, therapistIds, patientIds, prescriptions, now.dateOnly(), now);
  int inserted = 0;
  // Sent in blocks so that a failure loses one block and not the whole calendar. With 45
  // appointments the blocks start at 0, 20 and 40, and mid() cuts the last one to five.
  for (int from = 0; from < built.size(); from += kDemoAppointmentBlock) {
    try {
      const QList<Appointment> stored = co_await c_.entities->addAll<Appointment>(built.mid(from, kDemoAppointmentBlock));
      // Counts the rows that came back, not those sent, so the summary below reports what was
      // really stored.
      inserted += int(stored.size());
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ Demo-Termine (Block ab %1) nicht angelegt: %2").arg(from).arg(seederError(e)));
    }
  }
  if (inserted == 0)
    log(QStringLiteral("❌ Demo-Daten: KEIN einziger Termin angelegt (%1 versucht) — Kalender bleibt leer.")
            .arg(built.size()));
  else
    log(QStringLiteral("✅ Demo-Daten: %1 von %2 Terminen angelegt.").arg(inserted).arg(built.size()));
}

// ---- step 10 ----
QCoro::Task<void> DemoPracticeSeeder::seedPrescriptionTreatments(PrescriptionMap prescriptions,
                                                                 QList<Treatment> treatments) {
  if (prescriptions.isEmpty() || treatments.isEmpty()) co_return;
  QList<PrescriptionTreatment> links;
  try {
    links = c_.joins->getAll<PrescriptionTreatment>();
  } catch (const std::exception&) {
    links.clear();
  }
  if (!links.isEmpty()) co_return;
  std::optional<Treatment> chosen;
  // The match is exact, so "KGG" is not taken for "KG", and a treatment without a short name never
  // matches. Without a "KG" entry the first treatment is used.
  for (const Treatment& t : treatments)
    if (t.shortName == QStringLiteral("KG")) {
      chosen = t;
      break;
    }
  if (!chosen) chosen = treatments.first();
  if (!chosen->id) co_return;
  QList<QPair<qint64, qint64>> pairs;
  // The map runs from patient to prescription, whereas the link needs the prescription first and
  // then the treatment. Each prescription gets the same single treatment.
  for (const auto& [patient, prescription] : prescriptions) pairs.append({prescription, *chosen->id});
  try {
    co_await c_.joins->addAssociations<PrescriptionTreatment, Prescription, Treatment>(pairs);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Demo-Rezept-Behandlungen nicht angelegt: ") + seederError(e));
  }
}

// ---- step 11 ----
QCoro::Task<void> DemoPracticeSeeder::seedConsents(qint64 officeId, QList<qint64> patientIds) {
  if (patientIds.isEmpty()) co_return;
  if (!c_.composeDocumentText) {
    log(QStringLiteral("ℹ️ Demo-Einwilligungen ausgelassen: die Praxisdokumente sind nicht verfügbar."));
    co_return;
  }
  QList<PatientSignature> signatures;
  try {
    signatures = c_.entities->getAll<PatientSignature>();
  } catch (const std::exception&) {
    signatures.clear();
  }
  // One live signature of either type, from any patient, ends the step, so demo consents are never
  // mixed with signatures already on file.
  for (const PatientSignature& s : signatures)
    if (!s.deleted && (s.documentType == QLatin1String("datenschutz") || s.documentType == QLatin1String("einwilligung")))
      co_return;
  const std::optional<Office> office = c_.office->currentOffice();
  QList<OfficeDocument> documents;
  for (const OfficeDocument& d : c_.entities->getAll<OfficeDocument>())
    if (d.officeId == officeId) documents << d;
  const QList<QPair<QString, QString>> types{{QStringLiteral("datenschutz"), QStringLiteral("tolvane-2026-10")},
                                             {QStringLiteral("einwilligung"), QStringLiteral("2026-11-02")}};
  QHash<QString, QString> versions;
  // Both versions are worked out before a row is built. If the text for one type is missing, no
  // consents are written at all, rather than patients with only one of the two.
  for (const auto& [type, base] : types) {
    const std::optional<QString> text = c_.composeDocumentText(type, documents, office);
    if (!text) {
      log(QStringLiteral("⚠️ Demo-Einwilligungen nicht angelegt: kein Text für ") + type);
      co_return;
    }
    versions.insert(type, documentVersionId(base, type, *text));
  }
  const DateTime now = c_.now();
  const DateTime today = now.dateOnly();
  QList<PatientSignature> rows;
  for (int l = 0; l < patientIds.size(); ++l) {
    // Positions 0, 3, 6 and so on stay without consents, so the demo shows both states. Of 50
    // patients 17 are left out, and the other 33 get two rows each, 66 in all.
    if (l % 3 == 0) continue;
    for (const auto& [type, base] : types) {
      PatientSignature s;
      s.officeId = officeId;
      s.patientId = patientIds[l];
      s.documentType = type;
      s.documentVersion = versions.value(type);
      s.storagePath = QString();
      // Spreads the signing over the last 30 days: position 29 signed 29 days ago, position 31 one
      // day ago, because 31 mod 30 is 1.
      s.signedAt = daysBefore(today, l % 30);
      s.createdAt = now;
      rows << s;
    }
  }
  try {
    co_await c_.entities->addAll<PatientSignature>(rows);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Demo-Einwilligungen nicht angelegt: ") + seederError(e));
  }
}

// ---- step 12 ----
QCoro::Task<void> DemoPracticeSeeder::seedInvoices(qint64 officeId, QList<qint64> patientIds,
                                                   PrescriptionMap prescriptions, QList<Treatment> treatments) {
  if (patientIds.isEmpty() || prescriptions.isEmpty()) co_return;
  if (!live(c_.entities->getAll<Invoice>()).isEmpty()) co_return;
  QHash<qint64, QString> names;
  for (const Patient& p : c_.entities->getAll<Patient>())
    if (p.id) names.insert(*p.id, fullName(p));
  // In cents, so the fallback is 35.00. The same figure goes to the invoice builder and to the
  // items below, which keeps the two based on one price.
  const qint64 price = treatments.isEmpty() ? 3500 : treatments.first().priceCents;
  const QString description = treatments.isEmpty() ? QStringLiteral("Krankengymnastik (KG)") : treatments.first().name;
  const DateTime now = c_.now();
  QList<Invoice> stored;
  // The backend keeps an issued invoice's items as issued: each invoice is
  // stored as a draft, given its items, and then takes its status.
  QList<Invoice> built = buildDemoInvoices(officeId, patientIds, prescriptions, price, scope_, now.dateOnly());
  QStringList statuses;
  for (Invoice& inv : built) {
    statuses << inv.status;
    inv.status = QStringLiteral("draft");
  }
  try {
    stored = co_await c_.entities->addAll<Invoice>(built);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Demo-Rechnungen nicht angelegt: ") + seederError(e));
    co_return;
  }
  // Puts the intended statuses back in memory only; in the backend the invoices are still drafts
  // until the loop at the end. Matching by index relies on addAll returning the rows in the order
  // they were sent.
  for (qsizetype i = 0; i < stored.size() && i < statuses.size(); ++i) stored[i].status = statuses[i];
  QList<BankTransaction> payments;
  for (const Invoice& inv : stored) {
    if (!inv.id || inv.status != QLatin1String("paid")) continue;
    BankTransaction t;
    t.createdAt = t.updatedAt = now;
    t.officeId = officeId;
    // Derived from the invoice id, for example "demo-12" for invoice 12. It must not begin with
    // "demo-extra-", the prefix by which seedExtraBankTransactions recognises its own rows.
    t.externalId = t.hash = QStringLiteral("demo-%1").arg(*inv.id);
    t.matchedInvoiceId = inv.id;
    t.matchedPublicInvoiceNumber = inv.publicInvoiceNumber;
    t.matchingStatus = QStringLiteral("matched");
    // Invoices count in cents, bank transactions in whole currency units: 7000 becomes 70.0.
    // Dividing by 100.0 keeps the cents, which an integer division would drop.
    t.amount = inv.totalCents / 100.0;
    t.currency = QStringLiteral("EUR");
    t.purpose = QStringLiteral("Rechnung ") + inv.publicInvoiceNumber.value_or(QString::number(*inv.id));
    t.bookingText = QStringLiteral("Gutschrift");
    const QString name = names.value(inv.patientId);
    t.counterpartyName = name.isEmpty() ? QStringLiteral("Patient") : name;
    // An invoice from four days ago would be paid in two days' time by the six-day rule, so its
    // payment is booked yesterday at 10:00 instead.
    t.bookingDate = t.valueDate = demoBookingDate(inv.createdAt, now);
    payments << t;
  }
  if (!payments.isEmpty()) {
    try {
      co_await c_.entities->addAll<BankTransaction>(payments);
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ Demo-Kontoeingänge nicht angelegt: ") + seederError(e));
    }
  }
  for (const Invoice& inv : stored) {
    if (!inv.id) continue;
    QList<InvoiceItem> items;
    for (int i = 0; i < 2; ++i) {
      InvoiceItem item;
      item.invoiceId = *inv.id;
      item.officeId = officeId;
      item.description = description;
      item.quantity = 1;
      item.unitPriceCents = item.totalCents = price;
      item.createdAt = inv.createdAt;
      items << item;
    }
    try {
      // The items must be in place before the status changes. If they are not stored, the
      // exception skips the status update and this invoice stays a draft, while the loop goes on
      // with the next one.
      if (!co_await c_.children->replaceChildren<InvoiceItem>(*inv.id, items))
        throw std::runtime_error("the backend stored no invoice items");
      if (inv.status != QLatin1String("draft")) {
        const Json issued{{"status", toStd(inv.status)}};
        co_await c_.entities->updateFields<Invoice>(*inv.id, issued);
      }
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ Demo-Rechnungspositionen nicht angelegt: ") + seederError(e));
    }
  }
}

// ---- step 13 ----
QCoro::Task<void> DemoPracticeSeeder::seedExtraBankTransactions(qint64 officeId) {
  try {
    // The prefix marks the rows of this step. Deleted rows are not filtered out here, so extra
    // transactions that were deleted still keep the step from adding them again.
    for (const BankTransaction& t : c_.entities->getAll<BankTransaction>())
      if (t.externalId.startsWith(QLatin1String("demo-extra-"))) co_return;
    QStringList names;
    QHash<qint64, QString> byId;
    for (const Patient& p : live(c_.entities->getAll<Patient>())) {
      names << fullName(p);
      if (p.id) byId.insert(*p.id, fullName(p));
    }
    std::optional<DemoIssuedInvoice> issued;
    // The first live issued invoice with a public number serves the partial payment; without one,
    // issued stays empty and that payment is left out. byId holds live patients only, so an
    // invoice of a deleted patient passes an empty name and gets the fallback name.
    for (const Invoice& inv : c_.entities->getAll<Invoice>())
      if (!inv.deleted && inv.status == QLatin1String("issued") && inv.publicInvoiceNumber) {
        issued = DemoIssuedInvoice{*inv.publicInvoiceNumber, inv.totalCents, byId.value(inv.patientId)};
        break;
      }
    const DateTime now = c_.now();
    co_await c_.entities->addAll<BankTransaction>(
        buildDemoExtraTransactions(officeId, names, issued, now.dateOnly(), now));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Demo-Kontoeingänge (zusätzlich) nicht angelegt: ") + seederError(e));
  }
}

// ---- step 14 ----
QCoro::Task<void> DemoPracticeSeeder::seedMessages(qint64 officeId) {
  try {
    // A message with demo_key in its metadata shows that the demo messages are there already.
    // Other messages of the practice do not hold up the step.
    for (const SentEmail& m : c_.entities->getAll<SentEmail>())
      if (m.metadata.is_object() && m.metadata.contains("demo_key")) co_return;
    QList<DemoRecipient> recipients;
    // Only patients with a demo address become recipients, so no demo message is filed for a
    // patient the practice entered itself. The test comes before the address is dereferenced and
    // must therefore be false for a missing one.
    for (const Patient& p : live(c_.entities->getAll<Patient>()))
      if (p.id && isDemoAddress(p.email)) recipients << DemoRecipient{*p.id, *p.email, p.firstName, p.lastName};
    if (recipients.isEmpty()) co_return;
    QList<DemoInvoiceRef> issued, paid;
    // Invoices without a public number are skipped because the reference carries it, and those
    // neither issued nor paid end up in neither list.
    for (const Invoice& inv : live(c_.entities->getAll<Invoice>())) {
      if (!inv.publicInvoiceNumber) continue;
      const DemoInvoiceRef ref{inv.id, inv.patientId, *inv.publicInvoiceNumber};
      if (inv.status == QLatin1String("issued")) issued << ref;
      if (inv.status == QLatin1String("paid")) paid << ref;
    }
    co_await c_.entities->addAll<SentEmail>(
        buildDemoMessages(officeId, recipients, issued, paid, c_.now().dateOnly()));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Demo-Nachrichten nicht angelegt: ") + seederError(e));
  }
}

// ---- step 15 ----
QCoro::Task<void> DemoPracticeSeeder::seedFeedback(qint64 officeId) {
  try {
    if (!c_.client) throw std::runtime_error("no backend client");
    // One id is enough to tell whether the practice has feedback, hence the limit of one row.
    QCoro::Task<Json> reading = c_.client->from(QStringLiteral("patient_review_feedback"))
                                    .select(QStringLiteral("id"))
                                    .eq(QStringLiteral("office_id"), officeId)
                                    .limit(1)
                                    .execute();
    const Json existing = co_await std::move(reading);
    if (existing.is_array() && !existing.empty()) co_return;
    // Sent one after the other inside a single try block: if the second call throws, the first
    // text stays stored and the rest are not sent.
    for (const QString& text : demoFeedbackTexts())
      co_await invokeEdgeFunction(c_.client, QStringLiteral("submit_patient_review_feedback"),
                                  feedbackBody(officeId, text));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Demo-Feedback nicht angelegt: ") + seederError(e));
  }
}

// ---- step 16 ----
QCoro::Task<void> DemoPracticeSeeder::seedAbsenceRequest(qint64 officeId, QList<qint64> therapistIds) {
  if (therapistIds.isEmpty()) co_return;
  // The second therapist asks for leave when there is one, otherwise the only one does.
  const qint64 therapist = therapistIds.size() >= 2 ? therapistIds[1] : therapistIds[0];
  try {
    // Only an open request by this same therapist ends the step; absences with another status, or
    // of other therapists, do not.
    for (const TherapistAbsence& a : c_.children->getAll<TherapistAbsence>())
      if (a.therapistId == therapist && !a.deleted && a.status == QStringLiteral("requested")) co_return;
    const DateTime today = c_.now().dateOnly();
    const DateTime monday = mondayOf(today);
    TherapistAbsence absence;
    absence.therapistId = therapist;
    absence.officeId = officeId;
    absence.createdAt = daysBefore(today, 1, 18);
    // Both dates count from this week's Monday, so the leave runs from Monday to Friday three
    // weeks on, whatever day the seeding happens. If that Monday is the 1st, it lasts from the
    // 22nd to the 26th.
    absence.startDate = monday.addDays(21);
    absence.endDate = monday.addDays(25);
    absence.reason = QStringLiteral("Urlaub");
    absence.status = QStringLiteral("requested");
    // The stored row is not needed here; requireStored is called so that a failed Result becomes
    // an exception and is logged.
    requireStored(co_await c_.children->addOrError<TherapistAbsence>(absence));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Demo-Urlaubsantrag nicht angelegt: ") + seederError(e));
  }
}

// ---- step 17 ----
QCoro::Task<void> DemoPracticeSeeder::seedWaitlist(qint64 officeId, QList<qint64> patientIds,
                                                   QList<qint64> therapistIds) {
  // Fewer than three patients give no waitlist, which includes the empty list left by a failed
  // patient step. The therapists are not checked and may be an empty list.
  if (patientIds.size() < 3) co_return;
  if (!live(c_.entities->getAll<WaitlistEntry>()).isEmpty()) co_return;
  try {
    co_await c_.entities->addAll<WaitlistEntry>(buildDemoWaitlist(officeId, patientIds, therapistIds, c_.now()));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Demo-Warteliste nicht angelegt: ") + seederError(e));
  }
}

}  // namespace tolvane::onboarding::demo
