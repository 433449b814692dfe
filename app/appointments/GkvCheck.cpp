/*
 * Selects the statutory prescriptions that are ready for billing and builds a candidate for each,
 * with its positions, issues and co-payment. checkGkvPrescription indexes the rows, lets
 * chooseCandidates pick and resolve payers, sorts by payer name and then builds in that order. The
 * indexes hold sorted rows or pointers into the caller's lists, so those lists must stay unchanged
 * during the pass. With a memo, a candidate from an earlier pass is reused if the inputs it was
 * made from compare equal; otherwise it is built anew and stored.
 */
#include "appointments/GkvCheck.h"

#include "appointments/CoPayment.h"
#include "appointments/CostCarrier.h"
#include "appointments/GkvDeadlines.h"
#include "appointments/PrescriptionCompleteness.h"
#include "data/readmodels/AppointmentFlags.h"
#include "model/DomainRules.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace tolvane {

namespace {

QString checkDayText(const QDate& day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }

GkvIssue error(const char* key, const QString& message) {
  return {GkvIssueSeverity::error, QString::fromLatin1(key), message};
}

}  // namespace

// Runs through the checks without stopping at the first finding, so one prescription can collect
// several issues, in the order of the checks. An empty list means none of them found anything.
QList<GkvIssue> basicGkvIssues(const GkvPrescriptionBasics& b) {
  QList<GkvIssue> issues;
  if (!b.payerResolved) issues.append(error("insurer", QStringLiteral("Kein Kostenträger (Krankenkasse mit IK) verknüpft.")));
  if (!isFilledText(b.bsnr)) {
    issues.append(error("doctor_bsnr", QStringLiteral("Betriebsstättennummer (BSNR) des Arztes fehlt.")));
  }
  if (!isFilledText(b.lanr)) issues.append(error("doctor_lanr", QStringLiteral("Arztnummer (LANR) fehlt.")));
  // Either the code or the written diagnosis is enough; the issue appears only when both are
  // blank.
  if (!isFilledText(b.icd10Code) && !isFilledText(b.diagnosis)) {
    issues.append(error("diagnosis", QStringLiteral("ICD-10-Code fehlt (ersatzweise der Befund im Klartext).")));
  }
  // A warning and not an error, unlike the other findings of this function.
  if (!isFilledText(b.indicationKey)) {
    issues.append({GkvIssueSeverity::warning, QStringLiteral("indication_key"),
                   QStringLiteral("Diagnosegruppe fehlt — sie wird als „9999\" übermittelt. Vor der Abrechnung "
                                  "eintragen (später nachholbar, aber die Kasse kann nachfragen).")});
  }
  if (!b.prescriptionDate) issues.append(error("date", QStringLiteral("Verordnungsdatum fehlt.")));
  // A missing count is treated like 0, and a negative one is reported as well.
  if (b.numberOfAppointments.value_or(0) < 1) {
    issues.append(error("number_of_appointments", QStringLiteral("Anzahl der Behandlungen fehlt.")));
  }
  if (!b.allPositionsNumbered) {
    issues.append(error("position_number", QStringLiteral("Mindestens einer Heilmittelposition fehlt die Positionsnummer.")));
  }
  // The start can be judged only with both dates known; a missing prescription date has its own
  // issue above.
  if (b.prescriptionDate && b.firstTreatment) {
    const QDate deadline = treatmentStartDeadline(b.formType, localDay(*b.prescriptionDate), b.urgent);
    const QDate first = localDay(*b.firstTreatment);
    // Whole days are compared, and a first treatment on the deadline day itself is still in time.
    if (first > deadline) {
      issues.append(error("treatment_start",
                          QStringLiteral("Behandlungsbeginn versäumt: Die erste Behandlung am ") + checkDayText(first) +
                              QStringLiteral(" liegt mehr als ") +
                              QString::number(treatmentStartDays(b.formType, b.urgent)) +
                              QStringLiteral(" Tage nach der Ausstellung") +
                              (b.urgent ? QStringLiteral(" (dringlicher Behandlungsbedarf)") : QString()) +
                              QStringLiteral(" — die Verordnung ist ungültig und wird nicht abgerechnet.")));
    }
  }
  return issues;
}

namespace {

// What stands in the way of billing the prescription, or is worth a look:
// its basics, the payer, the co-payment's status, the positions, the days cut
// off by an interruption and the home visits.
void appendCandidateIssues(GkvBillingCandidate& candidate, const Prescription& rx,
                           const std::optional<PrescriptionFormType>& formType, const ResolvedPayer& payer,
                           const QList<DateTime>& starts, const GkvDeadlineFinding& deadline, qsizetype cutOff,
                           const QList<const Appointment*>& completed, const GkvCheckOptions& options) {
  GkvPrescriptionBasics basics;
  basics.payerResolved = payer.ik.has_value() || !payer.name.isEmpty();
  basics.bsnr = rx.doctorBsnr;
  basics.lanr = rx.doctorLanr;
  basics.icd10Code = rx.icd10Code;
  basics.indicationKey = rx.indicationKey;
  basics.diagnosis = rx.diagnosis;
  // The issue date goes before the general date; applyCoPayment keeps the same order for its
  // reference day.
  basics.prescriptionDate = rx.issueDate ? rx.issueDate : rx.date;
  basics.numberOfAppointments = rx.numberOfAppointments;
  // all_of is true for an empty list, so a candidate without positions gets the "positions" issue
  // below and not a complaint about missing numbers.
  basics.allPositionsNumbered = std::all_of(candidate.positions.cbegin(), candidate.positions.cend(),
                                            [](const GkvBillingPosition& p) { return !p.positionNumber.isEmpty(); });
  // Takes the earliest of the completed starts, whatever their order. Appointments dropped by the
  // interruption rule are included, since `starts` was filled before the cut.
  for (const DateTime& start : starts) {
    if (!basics.firstTreatment || start.isBefore(*basics.firstTreatment)) basics.firstTreatment = start;
  }
  basics.urgent = rx.urgent;
  basics.formType = formType;
  // Assigns the list and does not append, so issues added to the candidate before this line would
  // be lost.
  candidate.issues = basicGkvIssues(basics);
  // A payer known by name only passes the basic check above, so the missing IK is reported here
  // separately.
  if (!payer.ik) {
    candidate.issues.append(error("insurer_ik", QStringLiteral("Kostenträger-IK unbekannt — Versicherung stimmt mit "
                                                               "keinem importierten Kostenträger überein.")));
  }
  if (!rx.coPaymentStatus) {
    candidate.issues.append(error("co_payment", QStringLiteral("Zuzahlungsstatus (pflichtig/befreit) fehlt.")));
  }
  if (candidate.positions.isEmpty()) {
    candidate.issues.append(error("positions", QStringLiteral("Keine abrechenbaren Behandlungen (Positionen) gefunden.")));
  }
  // The text follows the number: 1 gives "1 Termin" with "Er fehlt", 3 gives "3 Termine" with "Sie
  // fehlen".
  if (cutOff > 0 && deadline.cutoffDay) {
    const QString count = cutOff == 1 ? QStringLiteral("1 Termin") : QString::number(cutOff) + QStringLiteral(" Termine");
    candidate.issues.append({GkvIssueSeverity::warning, deadline.key.value_or(QStringLiteral("deadline")),
                             count + QStringLiteral(" ab dem ") + checkDayText(*deadline.cutoffDay) +
                                 QStringLiteral(" nicht abrechenbar: ") + deadline.text.value_or(QString()) +
                                 QLatin1Char(' ') +
                                 (cutOff == 1 ? QStringLiteral("Er fehlt") : QStringLiteral("Sie fehlen")) +
                                 QStringLiteral(" in der Abrechnung.")});
  }
  // Unset means the caller supplied no report dates at all; an empty list means dates were
  // supplied but this patient has none. The home visit check receives that difference.
  std::optional<QList<DateTime>> reports;
  if (options.therapyReportDates) {
    reports = rx.patientId ? options.therapyReportDates->value(*rx.patientId) : QList<DateTime>();
  }
  // Gets the completed appointments including the ones cut off, not just those that became
  // positions.
  for (const GkvCrossCheckFinding& finding : checkHomeVisitPrescribed(rx, completed, reports)) {
    // Info stays info and other severities become warnings, so these findings do not add errors.
    candidate.issues.append({finding.severity == GkvCrossCheckSeverity::info ? GkvIssueSeverity::info
                                                                               : GkvIssueSeverity::warning,
                             finding.key, finding.explanation});
  }
}

// The co-payment due, its mark and what was collected. `readNow` as for the
// candidate.
void applyCoPayment(GkvBillingCandidate& candidate, const Prescription& rx, const Patient* patient,
                    const GkvCheckOptions& options, bool* readNow) {
  // Sums price and share over the dates of each position: 6 dates at 2500 cents with 250 cents
  // co-payment add 15000 to the total and 1500 to the share.
  qint64 total = 0;
  qint64 share = 0;
  std::optional<DateTime> firstPositionDate;
  for (const GkvBillingPosition& position : candidate.positions) {
    total += position.unitPriceCents * position.dates.size();
    share += position.coPaymentPerUnitCents * position.dates.size();
    // Looks at the first date of each position only, which relies on a position's dates being in
    // ascending order.
    if (!position.dates.isEmpty() && (!firstPositionDate || position.dates.first().isBefore(*firstPositionDate))) {
      firstPositionDate = position.dates.first();
    }
  }
  // A given percentage replaces the summed share and is rounded once on the total. For 3 units at
  // 1234 cents, 10 percent of 3702 gives 370, whereas 123 per unit would add up to 369.
  if (options.coPaymentPercent) {
    share = total < 0 ? 0 : qint64(std::llround(double(total) * double(*options.coPaymentPercent) / 100.0));
  }
  // Either source is enough: the status on the prescription or the patient's own exemption.
  const bool exempt = rx.coPaymentStatus == QStringLiteral("exempt") || (patient && patient->coPaymentExempt);
  // The birth date on the prescription serves only when the patient is missing or has none.
  const std::optional<DateTime> birthDate = patient && patient->birthDate ? patient->birthDate : rx.birthDate;
  // Without either date both the age check and the fee may fall back to the pass's time, so the
  // result is tied to that time and must be flagged for the memo.
  if (!rx.issueDate && !rx.date) *readNow = true;
  const DateTime reference = rx.issueDate ? *rx.issueDate : rx.date ? *rx.date : options.now;
  const bool under18 = isUnder18On(birthDate, reference);
  // The fee follows the first billed treatment day and only then the prescription's dates; the age
  // above is judged on the prescription's date.
  const std::optional<DateTime> feeDate = firstPositionDate ? firstPositionDate : rx.issueDate ? rx.issueDate : rx.date;
  candidate.coPaymentDueCents =
      coPaymentDueCents(exempt, feeDate.value_or(options.now), under18, share, total, options.prescriptionFeeCents);

  // Without a status no mark is set; appendCandidateIssues has already reported that as an error.
  if (rx.coPaymentStatus) {
    // Must come before the test for a due amount of 0: exempt and under-age patients also owe 0
    // and would otherwise get mark 0 instead of 1.
    if (exempt || under18) {
      candidate.coPaymentMark = 1;
    } else if (candidate.coPaymentDueCents <= 0) {
      // Reached by patients who are liable in principle but owe nothing, for example when the
      // total is 0.
      candidate.coPaymentMark = 0;
    } else if (rx.coPaymentCollectedCents.value_or(0) >= 1) {
      // One collected cent is enough for mark 3; the amount is not compared with what is due.
      candidate.coPaymentMark = 3;
    } else if (rx.coPaymentReminderSentAt) {
      *readNow = true;
      // Mark 2 needs a time strictly later than the reminder plus 14 days. The time counts as read
      // even when the mark is not set, because a later pass can decide differently.
      if (options.now.isAfter(rx.coPaymentReminderSentAt->addDays(14))) candidate.coPaymentMark = 2;
    }
    // Reached without a mark when nothing was collected and either no reminder was sent or its 14
    // days are still running; the text tells the two cases apart.
    if (!candidate.coPaymentMark) {
      candidate.issues.append(
          {GkvIssueSeverity::warning, QStringLiteral("co_payment_open"),
           rx.coPaymentReminderSentAt
               ? QStringLiteral("Zahlungsfrist der Aufforderung läuft noch bis ") +
                     checkDayText(localDay(rx.coPaymentReminderSentAt->addDays(14))) +
                     QStringLiteral(" — danach ist die Abrechnung mit Kennzeichen 2 möglich.")
               : QStringLiteral("Zuzahlung offen — erst kassieren oder die schriftliche Zahlungsaufforderung "
                                "erstellen (Rezept-Detail, Section \"Zuzahlung\").")});
    }
  }
  // Collected money is carried over only with mark 3; with another mark, or none, it is 0 even if
  // the prescription holds an amount.
  candidate.collectedCoPaymentCents = candidate.coPaymentMark == 3 ? rx.coPaymentCollectedCents.value_or(0) : 0;
}

// One prescription's candidate. `readNow` is set when it read the pass's
// time (a candidate that did is only kept for the same time).
GkvBillingCandidate buildCandidate(const Prescription& rx, const std::optional<PrescriptionFormType>& formType,
                                   const Patient* patient, const ResolvedPayer& payer,
                                   const QList<const Appointment*>& completed,
                                   const QHash<qint64, qint64>& prescribedCounts, const QList<GkvTariff>& tariffs,
                                   const QHash<qint64, Treatment>& treatmentsById,
                                   const QHash<qint64, QList<qint64>>& treatmentIdsByAppointment,
                                   const GkvCheckOptions& options, bool* readNow) {
  // Puts one candidate together in a fixed order: the interruption rule first, then the positions
  // from the remaining appointments, then the issues and the co-payment, which both read those
  // positions.
  GkvBillingCandidate candidate;
  candidate.prescription = rx;
  if (patient) candidate.patient = *patient;
  candidate.payerName = payer.name;
  candidate.payerIk = payer.ik;

  QList<DateTime> starts;
  starts.reserve(completed.size());
  for (const Appointment* a : completed) starts.append(a->start);
  // The rule sees the starts of the completed appointments before anything is dropped.
  const GkvDeadlineFinding deadline = checkInterruptionRule(rx, starts);
  QList<const Appointment*> kept = completed;
  // Appointments are dropped only when treatment began in time and the rule names a cutoff day; a
  // missed start leaves the list whole.
  if (!deadline.startMissed && deadline.cutoffDay) {
    kept.clear();
    for (const Appointment* a : completed) {
      // The cutoff day itself is already out: with a cutoff on the 10th, an appointment on the 9th
      // stays and one on the 10th goes.
      if (localDay(a->start) < *deadline.cutoffDay) kept.append(a);
    }
  }
  const qsizetype cutOff = completed.size() - kept.size();

  candidate.positions =
      buildGkvPositions(kept, payer.ik, prescribedCounts, tariffs, treatmentsById, treatmentIdsByAppointment);

  // Has to run before applyCoPayment: it replaces candidate.issues, while applyCoPayment appends
  // to it.
  appendCandidateIssues(candidate, rx, formType, payer, starts, deadline, cutOff, completed, options);
  applyCoPayment(candidate, rx, patient, options, readNow);
  return candidate;
}

}  // namespace

namespace {

// The treatments of the candidates' appointments: (appointment id, treatment
// id) in the links' order within each appointment, sorted by appointment.
class AppointmentTreatmentIndex {
 public:
  using Pair = std::pair<qint64, qint64>;
  using It = std::vector<Pair>::const_iterator;

  // Sorts the wanted ids so each link is tested by binary search, and keeps only links of those
  // appointments. The stable sort then groups them by appointment without disturbing the links'
  // order within one.
  AppointmentTreatmentIndex(const QList<AppointmentTreatment>& links, std::vector<qint64> appointmentIds) {
    std::sort(appointmentIds.begin(), appointmentIds.end());
    for (const AppointmentTreatment& link : links)
      if (std::binary_search(appointmentIds.cbegin(), appointmentIds.cend(), link.appointmentId))
        pairs_.emplace_back(link.appointmentId, link.treatmentId);
    std::stable_sort(pairs_.begin(), pairs_.end(), [](const Pair& a, const Pair& b) { return a.first < b.first; });
  }

  // Returns the run of pairs for one appointment, empty when it has no id or no links. The
  // comparison looks at the first member alone, so the 0 in the search pair has no meaning.
  std::pair<It, It> of(const Appointment& a) const {
    if (!a.id) return {pairs_.cend(), pairs_.cend()};
    return std::equal_range(pairs_.cbegin(), pairs_.cend(), Pair(*a.id, 0),
                            [](const Pair& x, const Pair& y) { return x.first < y.first; });
  }
  QList<qint64> idsOf(const Appointment& a) const {
    const auto [first, last] = of(a);
    QList<qint64> ids;
    for (auto it = first; it != last; ++it) ids.append(it->second);
    return ids;
  }
  // Compares in place without building a list; the same treatments in another order count as
  // different.
  bool sameAs(const Appointment& a, const QList<qint64>& ids) const {
    const auto [first, last] = of(a);
    if (qsizetype(last - first) != ids.size()) return false;
    qsizetype i = 0;
    for (auto it = first; it != last; ++it, ++i)
      if (it->second != ids[i]) return false;
    return true;
  }
  // The treatments of the appointments by their ids, as the positions read them.
  QHash<qint64, QList<qint64>> byIdOf(const QList<const Appointment*>& appointments) const {
    // An appointment without treatments gets no entry, so readers must handle a missing key. A
    // repeated id is looked up once if it has treatments.
    QHash<qint64, QList<qint64>> byId;
    for (const Appointment* a : appointments)
      if (a->id && !byId.contains(*a->id))
        if (QList<qint64> ids = idsOf(*a); !ids.isEmpty()) byId.insert(*a->id, std::move(ids));
    return byId;
  }

 private:
  // Sorted by appointment id once the constructor is done; equal_range in `of` depends on it.
  std::vector<Pair> pairs_;
};

using CompletedRows = std::span<const Appointment* const>;

// One prescribed count, held beside the others of the pass.
struct PrescribedCount {
  qint64 prescriptionId = 0;
  qint64 treatmentId = 0;
  qint64 count = 0;
};

}  // namespace

// Holds finished candidates between passes, together with copies of the rows they were made from.
// A pass calls beginPass, then kept for each prescription and keep where that returned null, and
// finally endPass. Comparing copies instead of pointers lets the caller pass fresh lists each
// time.
struct GkvCandidateMemo::State {
  using LinkIt = std::vector<PrescribedCount>::const_iterator;

  // One candidate and the rows it was made from (the prescription, patient
  // and payer are the candidate's own).
  struct Entry {
    GkvBillingCandidate candidate;
    QList<Appointment> completed;
    QList<QList<qint64>> treatmentIds;  // per completed appointment
    QList<std::pair<qint64, qint64>> counts;  // the links' treatment and count, in their order
    std::optional<QList<DateTime>> reports;
    std::optional<DateTime> readNow;  // the time it read, if it read one
    quint64 pass = 0;  // the last pass that took or made it
  };

  void beginPass(const QList<Treatment>& treatments, const QList<GkvTariff>& tariffs, const GkvCheckOptions& options) {
    // These inputs can affect any candidate, so one difference empties the whole table. For the
    // report dates only their presence is compared here; each patient's dates are compared in
    // `kept`.
    const bool same = primed && treatments == treatments_ && tariffs == tariffs_ &&
                      options.coPaymentPercent == coPaymentPercent_ &&
                      options.prescriptionFeeCents == prescriptionFeeCents_ &&
                      options.therapyReportDates.has_value() == withReports_;
    if (!same) {
      entries_.clear();
      treatments_ = treatments;
      tariffs_ = tariffs;
      coPaymentPercent_ = options.coPaymentPercent;
      prescriptionFeeCents_ = options.prescriptionFeeCents;
      withReports_ = options.therapyReportDates.has_value();
      primed = true;
    }
    // The new number makes the existing entries stale until `kept` or `keep` stamps them, which is
    // how endPass finds the ones to drop.
    built.clear();
    ++pass_;
  }

  // The kept candidate when nothing it was made from changed, else null.
  const GkvBillingCandidate* kept(const Prescription& rx, const Patient* patient, const ResolvedPayer& payer,
                                  CompletedRows completed, LinkIt firstLink, LinkIt lastLink,
                                  const AppointmentTreatmentIndex& treatmentIds,
                                  const std::optional<QList<DateTime>>& reports, const DateTime& now,
                                  bool* readNow) {
    // rx.id must be set; chooseCandidates leaves out prescriptions without one.
    const auto found = entries_.constFind(*rx.id);
    if (found == entries_.cend()) return nullptr;
    Entry& e = **found;
    if (e.pass == pass_) return nullptr;  // the same id twice: the first took it
    const GkvBillingCandidate& c = e.candidate;
    // A candidate that depended on the time is valid only for exactly that time; one that did not
    // can be reused at a later time.
    if (e.readNow && !(*e.readNow == now)) return nullptr;
    // Comparing the resolved payer covers changes in the insurers and the payer index, which are
    // not compared themselves.
    if (c.payerName != payer.name || c.payerIk != payer.ik) return nullptr;
    // Equal sizes are a precondition for the indexed loops below, which would otherwise run past
    // the stored lists.
    if (e.completed.size() != qsizetype(completed.size()) || e.counts.size() != qsizetype(lastLink - firstLink))
      return nullptr;
    for (size_t i = 0; i < completed.size(); ++i)
      if (!(e.completed[qsizetype(i)] == *completed[i]) || !treatmentIds.sameAs(*completed[i], e.treatmentIds[qsizetype(i)]))
        return nullptr;
    qsizetype k = 0;
    // The order of the links counts, so the same counts in a different order lead to a rebuild.
    for (LinkIt it = firstLink; it != lastLink; ++it, ++k)
      if (e.counts[k].first != it->treatmentId || e.counts[k].second != it->count) return nullptr;
    if (e.reports != reports) return nullptr;
    // Patient present on one side only is a difference; the rows are compared only when both
    // exist.
    if (c.patient.has_value() != (patient != nullptr) || (patient && !(*c.patient == *patient))) return nullptr;
    if (!(c.prescription == rx)) return nullptr;
    // Stamping the entry keeps it through endPass and makes a second prescription with the same id
    // miss.
    e.pass = pass_;
    *readNow = e.readNow.has_value();
    // Points into the entry, so the caller has to copy it before the table changes.
    return &c;
  }

  void keep(const GkvBillingCandidate& candidate, CompletedRows completed, LinkIt firstLink, LinkIt lastLink,
            const AppointmentTreatmentIndex& treatmentIds,
            std::optional<QList<DateTime>> reports, std::optional<DateTime> readNow) {
    // The id is used as the key, so the candidate's prescription must have one.
    const qint64 id = *candidate.prescription.id;
    built.append(id);
    auto made = std::make_shared<Entry>();
    Entry& e = *made;
    e.candidate = candidate;
    e.completed.reserve(qsizetype(completed.size()));
    e.treatmentIds.reserve(qsizetype(completed.size()));
    for (const Appointment* a : completed) {
      // Copies the row, because the pointers end with the caller's list while the entry lives on
      // into later passes.
      e.completed.append(*a);
      e.treatmentIds.append(treatmentIds.idsOf(*a));
    }
    for (LinkIt it = firstLink; it != lastLink; ++it) e.counts.append({it->treatmentId, it->count});
    e.reports = std::move(reports);
    e.readNow = readNow;
    e.pass = pass_;
    // Replaces an entry already held under this id, such as one that `kept` has just rejected.
    entries_.emplace(id, std::move(made));
  }

  // The candidates of prescriptions that are none now are let go.
  void endPass() { entries_.removeIf([this](const auto& it) { return it.value()->pass != pass_; }); }

  bool primed = false;
  // Ids of the prescriptions built anew in the current pass, in building order; reused ones are
  // not listed.
  QList<qint64> built;

 private:
  // Each entry on its own: the table stays small to look through.
  QHash<qint64, std::shared_ptr<Entry>> entries_;
  quint64 pass_ = 0;
  QList<Treatment> treatments_;
  QList<GkvTariff> tariffs_;
  std::optional<int> coPaymentPercent_;
  std::optional<qint64> prescriptionFeeCents_;
  bool withReports_ = false;
};

GkvCandidateMemo::GkvCandidateMemo() : state_(std::make_unique<State>()) {}
// Defined here because deleting State through its unique_ptr needs the complete type.
GkvCandidateMemo::~GkvCandidateMemo() = default;
// The reference stays bound to the memo's own list, whose content is replaced when the next pass
// begins.
const QList<qint64>& GkvCandidateMemo::builtInLastPass() const { return state_->built; }

namespace {

// The prescribed counts, put together only for the prescriptions that
// become candidates: the links sorted by prescription (keeping their order,
// so a later link of the same treatment still wins).
class PrescribedCounts {
 public:
  using LinkIt = std::vector<PrescribedCount>::const_iterator;

  explicit PrescribedCounts(const QList<PrescriptionTreatment>& prescriptionTreatments) {
    links_.reserve(size_t(prescriptionTreatments.size()));
    for (const PrescriptionTreatment& link : prescriptionTreatments)
      links_.push_back({link.prescriptionId, link.treatmentId, link.count});
    std::stable_sort(links_.begin(), links_.end(), [](const PrescribedCount& a, const PrescribedCount& b) {
      return a.prescriptionId < b.prescriptionId;
    });
  }
  // Relies on the sorting done in the constructor. An unknown prescription gives an empty range,
  // with both iterators equal.
  std::pair<LinkIt, LinkIt> linksOf(qint64 prescriptionId) const {
    auto first = std::lower_bound(links_.cbegin(), links_.cend(), prescriptionId,
                                  [](const PrescribedCount& link, qint64 id) { return link.prescriptionId < id; });
    auto last = first;
    while (last != links_.cend() && last->prescriptionId == prescriptionId) ++last;
    return std::pair<LinkIt, LinkIt>(first, last);
  }
  static QHash<qint64, qint64> countsOf(LinkIt first, LinkIt last) {
    QHash<qint64, qint64> counts;
    // insert overwrites, so links for one treatment with counts 6 and then 10 leave 10; they are
    // not added up.
    for (; first != last; ++first) counts.insert(first->treatmentId, first->count);
    return counts;
  }

 private:
  std::vector<PrescribedCount> links_;
};

// The rows themselves stay in `appointments`: a copy of every completed
// appointment held to the end was most of the pass's memory, and past the
// allocator's trim limit its pages faulted in anew on every run.
// Sorted by prescription, in the appointments' order within each.
class CompletedByPrescription {
 public:
  // Keeps pointers into `appointments`, so that list must outlive this object and must not change
  // meanwhile.
  explicit CompletedByPrescription(const QList<Appointment>& appointments) {
    std::vector<std::pair<qint64, const Appointment*>> completedByPrescription;
    for (const Appointment& a : appointments) {
      // Deleted and non-billable appointments are dropped here, so they count neither towards the
      // completed units nor as positions.
      if (!a.prescriptionId || a.deleted || a.nonBillable) continue;
      if (appointmentStatusFromName(a.status) != AppointmentStatus::completed) continue;
      completedByPrescription.emplace_back(*a.prescriptionId, &a);
    }
    std::stable_sort(completedByPrescription.begin(), completedByPrescription.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    keys_.reserve(completedByPrescription.size());
    rows_.reserve(completedByPrescription.size());
    // Splits the sorted pairs into two parallel lists, so that `of` can hand out a contiguous run
    // of row pointers without copying.
    for (const auto& [key, row] : completedByPrescription) {
      keys_.push_back(key);
      rows_.push_back(row);
    }
  }
  CompletedRows of(qint64 prescriptionId) const {
    const auto [first, last] = std::equal_range(keys_.cbegin(), keys_.cend(), prescriptionId);
    // The position found among the keys is also the position among the rows. A prescription
    // without completed appointments gives an empty span.
    return CompletedRows(rows_.data() + (first - keys_.cbegin()), size_t(last - first));
  }

 private:
  // keys_[i] is the prescription id of rows_[i]; both lists have the same length and are sorted by
  // that id.
  std::vector<qint64> keys_;
  std::vector<const Appointment*> rows_;
};

// Borrows the prescription and the patient from the caller's lists; the patient is null when the
// prescription names none or an unknown one.
struct Chosen {
  const Prescription* rx = nullptr;
  std::optional<PrescriptionFormType> formType;
  const Patient* patient = nullptr;
  ResolvedPayer payer;
};

// The prescriptions that become candidates, with their payer, in the
// prescriptions' order.
std::vector<Chosen> chooseCandidates(const QSet<qint64>& alreadyBilledIds, const QList<Prescription>& prescriptions,
                                     const QList<HealthInsurer>& insurers, const QList<Patient>& patients,
                                     const CompletedByPrescription& completed, const GkvCheckOptions& options) {
  QHash<qint64, const Patient*> patientsById;
  patientsById.reserve(patients.size());
  for (const Patient& p : patients) {
    if (p.id) patientsById.insert(*p.id, &p);
  }
  std::vector<Chosen> chosen;
  for (const Prescription& rx : prescriptions) {
    // Requiring an id here is what allows the later steps to dereference rx.id without asking
    // again.
    if (!rx.id || rx.deleted || isOrphanPrescription(rx)) continue;
    if (rx.insuredType != QStringLiteral("law")) continue;
    const auto formType = prescriptionFormTypeFromText(rx.formType);
    if (formType == PrescriptionFormType::bundeswehr) continue;
    if (alreadyBilledIds.contains(*rx.id)) continue;
    // A manually released prescription skips the count. Otherwise the completed units must reach
    // the prescribed number: with 6 prescribed, four single appointments and one of two units are
    // enough, while five units are not.
    if (!rx.manuallyBillable) {
      int completedUnits = 0;
      for (const Appointment* a : completed.of(*rx.id)) completedUnits += appointmentUnits(*a);
      const qint64 prescribed = rx.numberOfAppointments.value_or(0);
      // A missing or zero number does not qualify, or a prescription without any completed
      // appointment would pass.
      if (prescribed < 1 || completedUnits < prescribed) continue;
    }
    const Patient* patient = rx.patientId ? patientsById.value(*rx.patientId, nullptr) : nullptr;
    // The payer is resolved here already because the sorting before the build needs its name.
    chosen.push_back({&rx, formType, patient, resolvePayer(insurers, patient, options.payerIndex, rx)});
  }
  return chosen;
}

}  // namespace

QList<GkvBillingCandidate> checkGkvPrescription(const QSet<qint64>& alreadyBilledIds,
                                                const QList<AppointmentTreatment>& appointmentTreatments,
                                                const QList<Appointment>& appointments,
                                                const QList<HealthInsurer>& insurers, const QList<Patient>& patients,
                                                const QList<PrescriptionTreatment>& prescriptionTreatments,
                                                const QList<Prescription>& prescriptions,
                                                const QList<GkvTariff>& tariffs, const QList<Treatment>& treatments,
                                                const GkvCheckOptions& options) {
  QHash<qint64, Treatment> treatmentsById;
  treatmentsById.reserve(treatments.size());
  for (const Treatment& t : treatments) {
    if (t.id) treatmentsById.insert(*t.id, t);
  }
  const PrescribedCounts links(prescriptionTreatments);
  const CompletedByPrescription completedRows(appointments);

  // First the prescriptions that become candidates; they are sorted by payer
  // name before the candidates are built, so each heavy candidate is made
  // once in its place.
  std::vector<Chosen> chosen =
      chooseCandidates(alreadyBilledIds, prescriptions, insurers, patients, completedRows, options);
  // The treatments of the candidates' completed appointments only: the
  // positions read no other, and most of a practice's appointments belong to
  // prescriptions long billed.
  std::vector<qint64> candidateAppointments;
  for (const Chosen& choice : chosen)
    for (const Appointment* a : completedRows.of(*choice.rx->id))
      if (a->id) candidateAppointments.push_back(*a->id);
  const AppointmentTreatmentIndex treatmentIds(appointmentTreatments, std::move(candidateAppointments));
  // Case-sensitive order puts upper-case letters before lower-case ones. Equal payer names keep
  // the order of the prescriptions, so the result is the same on each run with the same input.
  std::stable_sort(chosen.begin(), chosen.end(), [](const Chosen& a, const Chosen& b) {
    return a.payer.name.compare(b.payer.name, Qt::CaseSensitive) < 0;
  });

  // Kept candidates are taken only when everything they were made from is
  // as it was: the pass's tables and rates first, then each prescription's
  // own rows.
  GkvCandidateMemo::State* memo = options.memo ? &options.memo->state() : nullptr;
  // Must run before the first `kept`, since it discards entries made with other tables or rates.
  if (memo) memo->beginPass(treatments, tariffs, options);
  QList<GkvBillingCandidate> candidates;
  candidates.reserve(qsizetype(chosen.size()));
  for (const Chosen& choice : chosen) {
    const Prescription& rx = *choice.rx;
    // The completed rows stay where they are; the checks below read them.
    const CompletedRows completed = completedRows.of(*rx.id);
    const auto [firstLink, lastLink] = links.linksOf(*rx.id);
    std::optional<QList<DateTime>> reports;
    // Gathered only for the memo's comparison; appendCandidateIssues looks the dates up itself.
    if (memo && options.therapyReportDates)
      reports = rx.patientId ? options.therapyReportDates->value(*rx.patientId) : QList<DateTime>();
    bool readNow = false;
    if (memo)
      if (const GkvBillingCandidate* kept =
              memo->kept(rx, choice.patient, choice.payer, completed, firstLink, lastLink, treatmentIds,
                         reports, options.now, &readNow)) {
        // Reused candidates are reported too, so the caller's list covers both ways of obtaining a
        // time-dependent candidate.
        if (readNow && options.readTheTime) options.readTheTime->append(*rx.id);
        candidates.append(*kept);
        continue;
      }
    const QList<const Appointment*> rows(completed.begin(), completed.end());
    GkvBillingCandidate candidate =
        buildCandidate(rx, choice.formType, choice.patient, choice.payer, rows,
                       PrescribedCounts::countsOf(firstLink, lastLink), tariffs, treatmentsById,
                       treatmentIds.byIdOf(rows), options, &readNow);
    // readNow was filled by applyCoPayment and also decides below which time the memo stores.
    if (readNow && options.readTheTime) options.readTheTime->append(*rx.id);
    if (memo)
      memo->keep(candidate, completed, firstLink, lastLink, treatmentIds, std::move(reports),
                 readNow ? std::optional<DateTime>(options.now) : std::nullopt);
    // The move has to follow memo->keep, which still copies from the candidate.
    candidates.append(std::move(candidate));
  }
  // Runs after the loop, when the entries still in use carry this pass's number; the others are
  // removed.
  if (memo) memo->endPass();
  return candidates;
}

}  // namespace tolvane
