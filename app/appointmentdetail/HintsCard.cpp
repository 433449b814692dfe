// The overview's card "Hinweise": the appointment's hints as rows with
// their buttons, the open no-show fee, the missing consents and the count of
// open items. It decides nothing the rules do not; taps go to the page's
// actions or push a route.

#include "appointmentdetail/DetailParts.h"
#include "appointments/AppointmentDetailRules.h"
#include "appointments/AppointmentStatusRules.h"
#include "core/ServiceLocator.h"
#include "appointmentviews/AppointmentHintsPanel.h"
#include "mails/AppointmentMails.h"
#include "appointmentviews/CoPaymentTaskActions.h"
#include "hooks/QuestionnaireStart.h"
#include "shell/routing/RouteArgs.h"
#include "ui/Launch.h"
#include "ui/cards/DetailRows.h"
#include "ui/theme/Theme.h"

#include <QPointer>

#include <functional>

namespace tolvane::appointmentdetail {

namespace {

// "Ausfallhonorar offen" with its "Erstellen": the invoice editor opens with
// the no-show fee line of this appointment. The fee is weighed by the
// insurance the prescription names, as that invoice bills it; the
// patient's own insurance only without a prescription.
QWidget* noShowFeeHintRow(QPointer<AppointmentDetailPage> self, const AppointmentWithDetails& item,
                          std::optional<qint64> appointmentId, const Office* office,
                          const std::optional<QString>& insurance, const QColor& error) {
  ui::DetailRowParams p;
  p.icon = ui::icons::info;
  p.color = error;
  p.title = QStringLiteral("Ausfallhonorar offen");
  p.subtitle = noShowFeeCents(item, insurance, office ? std::optional<Office>(*office) : std::nullopt)
                   ? QStringLiteral("Ausfallrechnung stellen oder mit dem Rezept abrechnen")
                   : QStringLiteral("Kein Ausfallhonorar hinterlegt — Betrag von Hand");
  const auto createInvoice = [self, appointmentId] {
    if (!self || !appointmentId) return;
    shell::InvoiceEditorRouteArgs args;
    args.noShowAppointmentId = appointmentId;
    pushRoute(self, shell::InvoiceEditorRoute(std::move(args)));
  };
  p.actions << ui::DetailRowAction{QStringLiteral("Erstellen"), ui::IconGlyph{59205, ui::IconStyle::rounded},
                                   createInvoice, std::nullopt};
  auto* row = new ui::DetailRow(p);
  row->setObjectName(QStringLiteral("hint-no-show-fee"));
  return row;
}

// "Datenschutz & Einwilligungen" with the documents still to be signed and,
// when given, "Fragebogen", which hands the patient the questionnaire that
// carries them.
QWidget* consentsHintRow(const QStringList& consents, const QColor& colour, std::function<void()> questionnaire,
                         bool onDark) {
  ui::DetailRowParams p;
  p.inverted = onDark;
  p.icon = glyph(AppointmentIndicatorKind::documentsUnsigned);
  p.color = colour;
  p.title = QStringLiteral("Datenschutz & Einwilligungen");
  p.subtitle = QStringLiteral("Offen: ") + consents.join(QStringLiteral(", "));
  if (questionnaire)
    p.actions << ui::DetailRowAction{QStringLiteral("Fragebogen"), ui::IconGlyph{59507, ui::IconStyle::outlined},
                                     std::move(questionnaire), std::nullopt};
  auto* row = new ui::DetailRow(p);
  row->setObjectName(QStringLiteral("hint-consents"));
  return row;
}

// The hints the card lists, from the page's state.
QList<AppointmentIndicator> cardHints(const AppointmentDetailState& s, const DateTime& now) {
  const std::optional<Prescription> rx =
      s.prescription ? std::optional<Prescription>(s.prescription->prescription) : std::nullopt;
  return detailHints(*s.appointment, now, prescriptionScanComplete(rx),
                     s.prescription ? std::optional<QStringList>(s.appointment->missingPrescriptionFields())
                                    : std::nullopt);
}

QStringList cardConsents(const AppointmentDetailState& s) {
  return missingConsentNames(s.signatures, s.officeDocuments, s.office ? std::optional<Office>(*s.office) : std::nullopt,
                             consentTreatmentIds(*s.appointment));
}

}  // namespace

OpenHintInputs openHintInputsOf(const AppointmentDetailViewModel& m, const DateTime& now) {
  const AppointmentDetailState& s = m.state();
  OpenHintInputs open;
  open.therapistUser = m.therapistUser();
  open.ownAppointment = !m.signedInTherapistId() || s.shown().therapistId == *m.signedInTherapistId();
  open.reportText = m.reportText();
  open.appointment = s.appointment->appointment;
  open.anamnesisOutstanding =
      anamnesisOutstanding(bool(s.patientWithDetails), s.currentPrescriptionId(),
                           s.prescription ? std::optional<Prescription>(s.prescription->prescription) : std::nullopt);
  open.missingConsents = int(cardConsents(s).size());
  for (const AppointmentIndicator& h : cardHints(s, now))
    if (h.priority == AppointmentIndicatorPriority::critical) ++open.criticalHints;
  return open;
}

QWidget* hintsCard(AppointmentDetailPage& page) {
  const AppointmentDetailViewModel& m = page.model();
  const AppointmentDetailState& s = m.state();
  const AppointmentWithDetails& item = *s.appointment;
  const Appointment& shown = s.shown();
  const DateTime now = m.now();
  const QColor error = ui::errorColor(&page);
  const IndicatorViewer viewer{now, m.signedInTherapistId()};
  const std::optional<Prescription> rx =
      s.prescription ? std::optional<Prescription>(s.prescription->prescription) : std::nullopt;
  const bool scanComplete = prescriptionScanComplete(rx);
  const QList<AppointmentIndicator> hints = cardHints(s, now);
  const bool pastPlanned = isPastPlannedAppointment(shown, now);
  const bool requested = shown.status == QLatin1String("requested");
  const bool anamnesis = anamnesisOutstanding(bool(s.patientWithDetails), s.currentPrescriptionId(), rx);
  const QStringList consents = cardConsents(s);
  const NoShowFeeState fee = noShowFeeState(shown, s.noShowInvoice ? std::optional<Invoice>(*s.noShowInvoice) : std::nullopt,
                                            s.office ? std::optional<Office>(*s.office) : std::nullopt);
  const bool billFee = mayBillNoShowFee(fee, m.therapistUser(), shown);
  const bool reportMissing = page.model().reportText().trimmed().isEmpty() &&
                             (isPastPlannedAppointment(item.appointment, now) || item.appointment->status == QLatin1String("completed"));
  const bool incomplete = item.prescriptionIncomplete && !scanComplete;
  if (hints.isEmpty() && !incomplete && !reportMissing && !pastPlanned && !anamnesis && !requested && consents.isEmpty() &&
      !billFee)
    return nullptr;

  QPointer<AppointmentDetailPage> self(&page);
  AppointmentHintActions actions;
  actions.markCompleted = [self] {
    if (self) ui::launch(self->model().changeStatus(AppointmentStatus::completed, std::nullopt), self.data());
  };
  actions.changeStatus = [self] {
    if (self) self->openStatusChange();
  };
  // The release dialog of the held message that names this appointment.
  const std::optional<qint64> appointmentId = shown.id;
  actions.release = [self, appointmentId] {
    if (self) openHeldAppointmentEmail(ServiceLocator::instance(), self.data(), appointmentId);
  };
  actions.questionnaireForDocuments = true;
  // "Bestätigen" / "Ablehnen" of a request booked online.
  if (m.decidesBookingRequests()) {
    actions.confirmRequest = [self] {
      if (self) ui::launch(self->model().decideBookingRequest(true), self.data());
    };
    actions.declineRequest = [self] {
      if (self) ui::launch(self->model().decideBookingRequest(false), self.data());
    };
  }
  actions.decisionBusy = s.bookingDecisionBusy;
  actions.createReport = [self] {
    if (self) self->runBarAction(BarAction::editReport);
  };
  if (incomplete)
    actions.scan = [self] {
      if (self) pushRoute(self, shell::AiScannerRoute());
    };
  const bool patientDeleted = item.patient && item.patient->deleted;
  // "Fragebogen": in the app or by QR code, for this appointment's patient.
  if (!patientDeleted && s.patientWithDetails && hasQuestionnaireStarter()) {
    QuestionnaireStartRequest start{s.patientWithDetails, shown.type, shown.prescriptionId, anamnesis};
    actions.openQuestionnaire = [self, start] {
      if (self) startQuestionnaire(self.data(), start);
    };
  }
  if (s.prescription && shown.prescriptionId && s.patientWithDetails) {
    const auto patient = s.patientWithDetails;
    const auto prescription = s.prescription;
    // A deleted patient's prescription is not edited any more; its
    // co-payment may still be collected, printed or sent.
    if (!patientDeleted)
      actions.completePrescription = [self, patient, prescription] {
        if (!self) return;
        shell::PrescriptionDetailRouteArgs args;
        args.patient = patient;
        args.prescriptionWithDetails = prescription;
        args.startInEditMode = true;
        pushRoute(self, shell::PrescriptionDetailRoute(std::move(args)));
      };
    // "Kassieren", "Drucken", "Senden" of an outstanding co-payment.
    offerCoPaymentTasks(actions, ServiceLocator::instance(), self.data(), patient->patient, *prescription);
  }
  // A card that needs attention keeps the cards' light ground; otherwise it
  // takes the deleted patient's accent like the other cards, and its rows
  // are drawn for that dark ground.
  const bool attention = openHintCount(openHintInputsOf(m, now), now) > 0 || incomplete || anamnesis || requested ||
                         billFee || (!consents.isEmpty() && unsignedDocumentsUrgent(item, viewer));
  const std::optional<QColor> accent = attention ? std::nullopt : page.deletedAccent();
  const bool onDark = accent.has_value();
  const auto hintRow = [&](const AppointmentIndicator& indicator, std::optional<QString> subtitle) -> QWidget* {
    return new ui::DetailRow(appointmentHintRow(actions, indicator, item, viewer, onDark, error, std::move(subtitle)));
  };
  QList<QWidget*> rows;
  bool hasRequestRow = false;
  for (const AppointmentIndicator& h : hints) {
    hasRequestRow = hasRequestRow || h.kind == AppointmentIndicatorKind::onlineRequest;
    rows << hintRow(h, std::nullopt);
  }
  const auto critical = [](AppointmentIndicatorKind kind, const QString& t) {
    return AppointmentIndicator{kind, AppointmentIndicatorPriority::critical, t};
  };
  if (pastPlanned) rows << hintRow(critical(AppointmentIndicatorKind::statusMissing, QString()), std::nullopt);
  if (requested && !hasRequestRow)
    rows << hintRow(critical(AppointmentIndicatorKind::onlineRequest, QString()), std::nullopt);
  if (reportMissing)
    rows << hintRow(critical(AppointmentIndicatorKind::reportMissing, QString()),
                    QStringLiteral("Vergangener Termin ohne Bericht"));
  if (anamnesis)
    rows << hintRow(critical(AppointmentIndicatorKind::anamnesisMissing, QString()),
                    QStringLiteral("In der App oder per QR-Code ausfüllen"));
  if (billFee) {
    const std::optional<QString> insurance =
        s.prescription ? std::optional<QString>(s.prescription->prescription->insuredType) : std::nullopt;
    rows << noShowFeeHintRow(self, item, shown.id, s.office.get(), insurance, error);
  }
  if (!consents.isEmpty()) {
    // A therapist at the device leaves handing out the questionnaire to the
    // front desk.
    const std::function<void()> questionnaire = m.therapistUser() ? std::function<void()>() : actions.openQuestionnaire;
    rows << consentsHintRow(consents, unsignedDocumentsUrgent(item, viewer) ? error : kBlue, questionnaire, onDark);
  }
  const int count = openItemCount(openHintInputsOf(m, now), now);
  const bool due = isAppointmentDue(item.appointment, m.signedInTherapistId(), now);
  auto* group = new ui::DetailRowGroup(rows, onDark);
  return card(QStringLiteral("Hinweise"), kHintsIcon, group, accent, count, due ? error : kBlue);
}

}  // namespace tolvane::appointmentdetail
