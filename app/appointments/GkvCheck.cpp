#include "appointments/GkvCheck.h"

#include "appointments/CoPayment.h"
#include "appointments/CostCarrier.h"
#include "appointments/GkvDeadlines.h"
#include "appointments/PrescriptionCompleteness.h"
#include "data/readmodels/AppointmentFlags.h"
#include "model/DomainRules.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane {

namespace {

QString checkDayText(const QDate& day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }

GkvIssue error(const char* key, const QString& message) {
  return {GkvIssueSeverity::error, QString::fromLatin1(key), message};
}

}  // namespace

QList<GkvIssue> basicGkvIssues(const GkvPrescriptionBasics& b) {
  QList<GkvIssue> issues;
  if (!b.payerResolved) issues.append(error("insurer", QStringLiteral("Kein Kostenträger (Krankenkasse mit IK) verknüpft.")));
  if (!isFilledText(b.bsnr)) {
    issues.append(error("doctor_bsnr", QStringLiteral("Betriebsstättennummer (BSNR) des Arztes fehlt.")));
  }
  if (!isFilledText(b.lanr)) issues.append(error("doctor_lanr", QStringLiteral("Arztnummer (LANR) fehlt.")));
  if (!isFilledText(b.icd10Code) && !isFilledText(b.diagnosis)) {
    issues.append(error("diagnosis", QStringLiteral("ICD-10-Code fehlt (ersatzweise der Befund im Klartext).")));
  }
  if (!isFilledText(b.indicationKey)) {
    issues.append({GkvIssueSeverity::warning, QStringLiteral("indication_key"),
                   QStringLiteral("Diagnosegruppe fehlt — sie wird als „9999\" übermittelt. Vor der Abrechnung "
                                  "eintragen (später nachholbar, aber die Kasse kann nachfragen).")});
  }
  if (!b.prescriptionDate) issues.append(error("date", QStringLiteral("Verordnungsdatum fehlt.")));
  if (b.numberOfAppointments.value_or(0) < 1) {
    issues.append(error("number_of_appointments", QStringLiteral("Anzahl der Behandlungen fehlt.")));
  }
  if (!b.allPositionsNumbered) {
    issues.append(error("position_number", QStringLiteral("Mindestens einer Heilmittelposition fehlt die Positionsnummer.")));
  }
  if (b.prescriptionDate && b.firstTreatment) {
    const QDate deadline = treatmentStartDeadline(b.formType, localDay(*b.prescriptionDate), b.urgent);
    const QDate first = localDay(*b.firstTreatment);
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

QList<GkvBillingCandidate> checkGkvPrescription(const QSet<qint64>& alreadyBilledIds,
                                                const QList<AppointmentTreatment>& appointmentTreatments,
                                                const QList<Appointment>& appointments,
                                                const QList<HealthInsurer>& insurers, const QList<Patient>& patients,
                                                const QList<PrescriptionTreatment>& prescriptionTreatments,
                                                const QList<Prescription>& prescriptions,
                                                const QList<GkvTariff>& tariffs, const QList<Treatment>& treatments,
                                                const GkvCheckOptions& options) {
  QHash<qint64, const Patient*> patientsById;
  patientsById.reserve(patients.size());
  for (const Patient& p : patients) {
    if (p.id) patientsById.insert(*p.id, &p);
  }
  QHash<qint64, Treatment> treatmentsById;
  treatmentsById.reserve(treatments.size());
  for (const Treatment& t : treatments) {
    if (t.id) treatmentsById.insert(*t.id, t);
  }
  // The prescribed counts, put together only for the prescriptions that
  // become candidates: the links sorted by prescription (keeping their order,
  // so a later link of the same treatment still wins).
  std::vector<const PrescriptionTreatment*> links;
  links.reserve(size_t(prescriptionTreatments.size()));
  for (const PrescriptionTreatment& link : prescriptionTreatments) links.push_back(&link);
  std::stable_sort(links.begin(), links.end(), [](const PrescriptionTreatment* a, const PrescriptionTreatment* b) {
    return a->prescriptionId < b->prescriptionId;
  });
  auto countsOf = [&links](qint64 prescriptionId) {
    QHash<qint64, qint64> counts;
    auto it = std::lower_bound(links.cbegin(), links.cend(), prescriptionId,
                               [](const PrescriptionTreatment* link, qint64 id) { return link->prescriptionId < id; });
    for (; it != links.cend() && (*it)->prescriptionId == prescriptionId; ++it)
      counts.insert((*it)->treatmentId, (*it)->count);
    return counts;
  };
  // The rows themselves stay in `appointments`: a copy of every completed
  // appointment held to the end was most of the pass's memory, and past the
  // allocator's trim limit its pages faulted in anew on every run.
  QHash<qint64, QList<const Appointment*>> completedByPrescription;
  for (const Appointment& a : appointments) {
    if (!a.prescriptionId || a.deleted || a.nonBillable) continue;
    if (appointmentStatusFromName(a.status) != AppointmentStatus::completed) continue;
    completedByPrescription[*a.prescriptionId].append(&a);
  }

  // First the prescriptions that become candidates, with their payer, in
  // the prescriptions' order; they are sorted by payer name before the
  // candidates are built, so each heavy candidate is made once in its place.
  struct Chosen {
    const Prescription* rx = nullptr;
    std::optional<PrescriptionFormType> formType;
    const Patient* patient = nullptr;
    ResolvedPayer payer;
  };
  std::vector<Chosen> chosen;
  for (const Prescription& rx : prescriptions) {
    if (!rx.id || rx.deleted || isOrphanPrescription(rx)) continue;
    if (rx.insuredType != QStringLiteral("law")) continue;
    const auto formType = prescriptionFormTypeFromText(rx.formType);
    if (formType == PrescriptionFormType::bundeswehr) continue;
    if (alreadyBilledIds.contains(*rx.id)) continue;
    if (!rx.manuallyBillable) {
      int completedUnits = 0;
      for (const Appointment* a : completedByPrescription.value(*rx.id)) completedUnits += appointmentUnits(*a);
      const qint64 prescribed = rx.numberOfAppointments.value_or(0);
      if (prescribed < 1 || completedUnits < prescribed) continue;
    }
    const Patient* patient = rx.patientId ? patientsById.value(*rx.patientId, nullptr) : nullptr;
    chosen.push_back({&rx, formType, patient, resolvePayer(insurers, patient, options.payerIndex, rx)});
  }
  // The treatments of the candidates' completed appointments only: the
  // positions read no other, and most of a practice's appointments belong to
  // prescriptions long billed.
  QSet<qint64> candidateAppointments;
  for (const Chosen& choice : chosen)
    for (const Appointment* a : completedByPrescription.value(*choice.rx->id))
      if (a->id) candidateAppointments.insert(*a->id);
  QHash<qint64, QList<qint64>> treatmentIdsByAppointment;
  treatmentIdsByAppointment.reserve(candidateAppointments.size());
  for (const AppointmentTreatment& link : appointmentTreatments) {
    if (candidateAppointments.contains(link.appointmentId))
      treatmentIdsByAppointment[link.appointmentId].append(link.treatmentId);
  }
  std::stable_sort(chosen.begin(), chosen.end(), [](const Chosen& a, const Chosen& b) {
    return a.payer.name.compare(b.payer.name, Qt::CaseSensitive) < 0;
  });

  QList<GkvBillingCandidate> candidates;
  candidates.reserve(qsizetype(chosen.size()));
  for (const Chosen& choice : chosen) {
    const Prescription& rx = *choice.rx;
    const std::optional<PrescriptionFormType>& formType = choice.formType;
    const Patient* patient = choice.patient;
    const ResolvedPayer& payer = choice.payer;
    // The completed rows stay where they are; the checks below read them.
    const QList<const Appointment*> completed = completedByPrescription.value(*rx.id);

    GkvBillingCandidate candidate;
    candidate.prescription = rx;
    if (patient) candidate.patient = *patient;
    candidate.payerName = payer.name;
    candidate.payerIk = payer.ik;

    QList<DateTime> starts;
    starts.reserve(completed.size());
    for (const Appointment* a : completed) starts.append(a->start);
    const GkvDeadlineFinding deadline = checkInterruptionRule(rx, starts);
    QList<const Appointment*> kept = completed;
    if (!deadline.startMissed && deadline.cutoffDay) {
      kept.clear();
      for (const Appointment* a : completed) {
        if (localDay(a->start) < *deadline.cutoffDay) kept.append(a);
      }
    }
    const qsizetype cutOff = completed.size() - kept.size();

    candidate.positions = buildGkvPositions(kept, payer.ik, countsOf(*rx.id), tariffs,
                                            treatmentsById, treatmentIdsByAppointment);

    GkvPrescriptionBasics basics;
    basics.payerResolved = payer.ik.has_value() || !payer.name.isEmpty();
    basics.bsnr = rx.doctorBsnr;
    basics.lanr = rx.doctorLanr;
    basics.icd10Code = rx.icd10Code;
    basics.indicationKey = rx.indicationKey;
    basics.diagnosis = rx.diagnosis;
    basics.prescriptionDate = rx.issueDate ? rx.issueDate : rx.date;
    basics.numberOfAppointments = rx.numberOfAppointments;
    basics.allPositionsNumbered = std::all_of(candidate.positions.cbegin(), candidate.positions.cend(),
                                              [](const GkvBillingPosition& p) { return !p.positionNumber.isEmpty(); });
    for (const DateTime& start : starts) {
      if (!basics.firstTreatment || start.isBefore(*basics.firstTreatment)) basics.firstTreatment = start;
    }
    basics.urgent = rx.urgent;
    basics.formType = formType;
    candidate.issues = basicGkvIssues(basics);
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
    if (cutOff > 0 && deadline.cutoffDay) {
      const QString count = cutOff == 1 ? QStringLiteral("1 Termin") : QString::number(cutOff) + QStringLiteral(" Termine");
      candidate.issues.append({GkvIssueSeverity::warning, deadline.key.value_or(QStringLiteral("deadline")),
                               count + QStringLiteral(" ab dem ") + checkDayText(*deadline.cutoffDay) +
                                   QStringLiteral(" nicht abrechenbar: ") + deadline.text.value_or(QString()) +
                                   QLatin1Char(' ') +
                                   (cutOff == 1 ? QStringLiteral("Er fehlt") : QStringLiteral("Sie fehlen")) +
                                   QStringLiteral(" in der Abrechnung.")});
    }
    std::optional<QList<DateTime>> reports;
    if (options.therapyReportDates) {
      reports = rx.patientId ? options.therapyReportDates->value(*rx.patientId) : QList<DateTime>();
    }
    for (const GkvCrossCheckFinding& finding : checkHomeVisitPrescribed(rx, completed, reports)) {
      candidate.issues.append({finding.severity == GkvCrossCheckSeverity::info ? GkvIssueSeverity::info
                                                                                 : GkvIssueSeverity::warning,
                               finding.key, finding.explanation});
    }

    qint64 total = 0;
    qint64 share = 0;
    std::optional<DateTime> firstPositionDate;
    for (const GkvBillingPosition& position : candidate.positions) {
      total += position.unitPriceCents * position.dates.size();
      share += position.coPaymentPerUnitCents * position.dates.size();
      if (!position.dates.isEmpty() && (!firstPositionDate || position.dates.first().isBefore(*firstPositionDate))) {
        firstPositionDate = position.dates.first();
      }
    }
    if (options.coPaymentPercent) {
      share = total < 0 ? 0 : qint64(std::llround(double(total) * double(*options.coPaymentPercent) / 100.0));
    }
    const bool exempt = rx.coPaymentStatus == QStringLiteral("exempt") || (patient && patient->coPaymentExempt);
    const std::optional<DateTime> birthDate = patient && patient->birthDate ? patient->birthDate : rx.birthDate;
    const DateTime reference = rx.issueDate ? *rx.issueDate : rx.date ? *rx.date : options.now;
    const bool under18 = isUnder18On(birthDate, reference);
    const std::optional<DateTime> feeDate = firstPositionDate ? firstPositionDate : rx.issueDate ? rx.issueDate : rx.date;
    candidate.coPaymentDueCents =
        coPaymentDueCents(exempt, feeDate.value_or(options.now), under18, share, total, options.prescriptionFeeCents);

    if (rx.coPaymentStatus) {
      if (exempt || under18) {
        candidate.coPaymentMark = 1;
      } else if (candidate.coPaymentDueCents <= 0) {
        candidate.coPaymentMark = 0;
      } else if (rx.coPaymentCollectedCents.value_or(0) >= 1) {
        candidate.coPaymentMark = 3;
      } else if (rx.coPaymentReminderSentAt && options.now.isAfter(rx.coPaymentReminderSentAt->addDays(14))) {
        candidate.coPaymentMark = 2;
      }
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
    candidate.collectedCoPaymentCents = candidate.coPaymentMark == 3 ? rx.coPaymentCollectedCents.value_or(0) : 0;
    candidates.append(std::move(candidate));
  }
  return candidates;
}

}  // namespace tolvane
