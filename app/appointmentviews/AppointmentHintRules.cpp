/*
 * Maps a hint's kind to the buttons of its row, and hint priorities to row order and row colour.
 * The host fills in the callbacks once; each call then reads them afresh and builds a new list, so
 * a host whose callbacks or busy flag change has to ask again. An empty handler inside a button is
 * what marks it as disabled, while an empty callback in the struct normally keeps the button out
 * of the list.
 */
#include "appointmentviews/AppointmentHintRules.h"

namespace tolvane {

namespace {

ui::NoticeAction action(const char* label, char32_t codePoint, ui::IconStyle style, std::function<void()> onPressed,
                        std::optional<QColor> color = std::nullopt) {
  return ui::NoticeAction{QString::fromUtf8(label), ui::IconGlyph{codePoint, style}, std::move(onPressed), color};
}

constexpr auto kRounded = ui::IconStyle::rounded;
constexpr auto kOutlined = ui::IconStyle::outlined;

}  // namespace

QList<ui::NoticeAction> AppointmentHintActions::actionsFor(AppointmentIndicatorKind kind,
                                                           const QColor& errorColor) const {
  QList<ui::NoticeAction> actions;
  // The callback is tested apart from the button's own handler, so a button can be listed while
  // its handler is empty.
  const auto offer = [&actions](const std::function<void()>& callback, ui::NoticeAction button) {
    if (callback) actions << std::move(button);
  };
  using Kind = AppointmentIndicatorKind;
  switch (kind) {
    case Kind::emailPending: actions << action("Freigeben", 57699, kRounded, release); break;
    case Kind::prescriptionIncomplete: offer(scan, action("Scannen", 58874, kRounded, scan)); break;
    case Kind::coPaymentOpen:
      offer(collectCoPayment, action("Kassieren", 61283, kRounded, collectCoPayment));
      offer(printCoPaymentRequest, action("Drucken", 59565, kRounded, printCoPaymentRequest));
      offer(sendCoPaymentRequest, action("Senden", 57689, kRounded, sendCoPaymentRequest));
      break;
    case Kind::statusMissing:
      offer(markCompleted, action("Stattgefunden", 61630, kRounded, markCompleted));
      actions << action("Status ändern", 59202, kOutlined, changeStatus);
      break;
    case Kind::onlineRequest:
      // While decisionBusy is set, the real callback still passes the test in offer, but the
      // button receives an empty handler. Testing the emptied handler instead would make both
      // buttons vanish rather than stay in place disabled.
      offer(confirmRequest,
            action("Bestätigen", 58900, kRounded, decisionBusy ? std::function<void()>() : confirmRequest));
      offer(declineRequest, action("Ablehnen", 58901, kOutlined,
                                   decisionBusy ? std::function<void()>() : declineRequest, errorColor));
      break;
    case Kind::reportMissing: offer(createReport, action("Erstellen", 59205, kRounded, createReport)); break;
    case Kind::documentsUnsigned:
      // Needs the flag as well as the callback: a host that sets only openQuestionnaire gets this
      // button for anamnesisMissing but not here.
      if (questionnaireForDocuments) offer(openQuestionnaire, action("Fragebogen", 59507, kOutlined, openQuestionnaire));
      break;
    case Kind::anamnesisMissing:
      offer(openQuestionnaire, action("Fragebogen", 59507, kOutlined, openQuestionnaire));
      break;
    case Kind::missingBeforeStart:
      offer(completePrescription, action("Ergänzen", 63628, kRounded, completePrescription));
      break;
    default: break;
  }
  return actions;
}

QList<AppointmentIndicator> orderedIndicators(const QList<AppointmentIndicator>& indicators) {
  QList<AppointmentIndicator> critical, normal;
  for (const auto& indicator : indicators)
    (indicator.priority == AppointmentIndicatorPriority::critical ? critical : normal) << indicator;
  // With one group empty, joining the two would give the input again, so it is returned as it is.
  // With both present, normal A, critical B, normal C, critical D becomes B, D, A, C.
  if (critical.isEmpty() || normal.isEmpty()) return indicators;
  return critical + normal;
}

QColor appointmentHintRowColor(const AppointmentIndicator& indicator, const AppointmentWithDetails& appointment,
                               const IndicatorViewer& viewer, const QColor& errorColor) {
  // Priority decides first, so a normal hint stays green and isUrgentIndicator is asked about
  // critical hints only.
  if (indicator.priority != AppointmentIndicatorPriority::critical) return QColor(0x31, 0x88, 0x43);
  if (isUrgentIndicator(appointment, indicator, viewer)) return errorColor;
  return QColor(0x00, 0x8E, 0xA8);
}

}  // namespace tolvane
