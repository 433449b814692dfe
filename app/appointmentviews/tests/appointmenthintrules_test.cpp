/*
 * Checks the rules that turn appointment hints into buttons, into a display order and into a row
 * colour, without building a widget. The button tests fill an AppointmentHintActions, change
 * single fields of it and compare what actionsFor returns for a hint kind. The order and colour
 * tests make their indicators by hand and pass them to orderedIndicators and
 * appointmentHintRowColor, so the results do not depend on how hints are derived from an
 * appointment. Times are fixed and handed in through the viewer, so the outcome does not change
 * with the day of the run.
 */
#include "appointmentviews/AppointmentHintRules.h"

#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::appointment;
using testrows::at;
using testrows::detailsOf;

// Handed to the rules as an argument, so an expected red proves that the caller's colour came
// through. The green and teal in the colour test are literal values instead.
const QColor kHintError(0xC3, 0x4A, 0x36);

// Fills the callbacks with an empty function that still counts as set, because the tests ask
// whether a callback is there and not what it does. Tests take a fresh copy and clear one field to
// see which button goes.
AppointmentHintActions allActions() {
  const auto noop = [] {};
  AppointmentHintActions actions;
  actions.release = noop;
  actions.scan = noop;
  actions.collectCoPayment = noop;
  actions.printCoPaymentRequest = noop;
  actions.sendCoPaymentRequest = noop;
  actions.markCompleted = noop;
  actions.changeStatus = noop;
  actions.confirmRequest = noop;
  actions.declineRequest = noop;
  actions.createReport = noop;
  actions.openQuestionnaire = noop;
  // A plain flag beside the callbacks. With false the documents row loses "Fragebogen", while the
  // anamnesis row keeps it although both use the same label.
  actions.questionnaireForDocuments = true;
  actions.completePrescription = noop;
  return actions;
}

// Keeps the order of the buttons, so comparing two label lists also checks their order.
QStringList labelsOf(const QList<ui::NoticeAction>& actions) {
  QStringList labels;
  for (const auto& action : actions) labels << action.label;
  return labels;
}

TEST(HintRowButtons, EachKindOffersItsButtonsInOrder) {
  using Kind = AppointmentIndicatorKind;
  // The last three kinds expect no button although the callbacks are set: they only inform.
  const struct {
    Kind kind;
    QStringList labels;
  } cases[] = {
      {Kind::emailPending, {"Freigeben"}},
      {Kind::prescriptionIncomplete, {"Scannen"}},
      {Kind::coPaymentOpen, {"Kassieren", "Drucken", "Senden"}},
      {Kind::statusMissing, {"Stattgefunden", "Status ändern"}},
      {Kind::onlineRequest, {"Bestätigen", "Ablehnen"}},
      {Kind::reportMissing, {"Erstellen"}},
      {Kind::documentsUnsigned, {"Fragebogen"}},
      {Kind::anamnesisMissing, {"Fragebogen"}},
      {Kind::missingBeforeStart, {"Ergänzen"}},
      {Kind::homeVisit, {}},
      {Kind::note, {}},
      {Kind::birthday, {}},
  };
  const AppointmentHintActions actions = allActions();
  for (const auto& c : cases) EXPECT_EQ(labelsOf(actions.actionsFor(c.kind, kHintError)), c.labels) << int(c.kind);
  // The indexes rely on the order checked above: 0 is "Stattgefunden", 1 is "Status ändern".
  const auto statusButtons = actions.actionsFor(Kind::statusMissing, kHintError);
  EXPECT_EQ(statusButtons[0].icon, (ui::IconGlyph{61630, ui::IconStyle::rounded}));
  EXPECT_EQ(statusButtons[1].icon, (ui::IconGlyph{59202, ui::IconStyle::outlined}));
}

TEST(HintRowButtons, AMissingCallbackRemovesItsButton) {
  using Kind = AppointmentIndicatorKind;
  AppointmentHintActions actions;  // nothing given
  // Without markCompleted "Stattgefunden" is gone, so "Status ändern" moves to index 0. It stays
  // in the list without a callback, unlike the buttons of the kinds in the loop below.
  EXPECT_EQ(labelsOf(actions.actionsFor(Kind::statusMissing, kHintError)), QStringList{"Status ändern"});
  EXPECT_FALSE(actions.actionsFor(Kind::statusMissing, kHintError)[0].onPressed);  // shown disabled
  EXPECT_EQ(labelsOf(actions.actionsFor(Kind::emailPending, kHintError)), QStringList{"Freigeben"});
  for (const auto kind : {Kind::prescriptionIncomplete, Kind::coPaymentOpen, Kind::onlineRequest, Kind::reportMissing,
                          Kind::anamnesisMissing, Kind::missingBeforeStart})
    EXPECT_TRUE(actions.actionsFor(kind, kHintError).isEmpty()) << int(kind);

  // A deleted patient: no "Ergänzen", the co-payment buttons stay.
  AppointmentHintActions deletedPatient = allActions();
  // Assigning nullptr empties the callback, which has the same effect as never setting it.
  deletedPatient.completePrescription = nullptr;
  EXPECT_TRUE(deletedPatient.actionsFor(Kind::missingBeforeStart, kHintError).isEmpty());
  EXPECT_EQ(deletedPatient.actionsFor(Kind::coPaymentOpen, kHintError).size(), 3);

  // A therapist user: no questionnaire on the documents row, still on the anamnesis row.
  AppointmentHintActions therapist = allActions();
  therapist.questionnaireForDocuments = false;
  EXPECT_TRUE(therapist.actionsFor(Kind::documentsUnsigned, kHintError).isEmpty());
  EXPECT_EQ(labelsOf(therapist.actionsFor(Kind::anamnesisMissing, kHintError)), QStringList{"Fragebogen"});

  // A free slot: no report to create.
  AppointmentHintActions freeSlot = allActions();
  freeSlot.createReport = nullptr;
  EXPECT_TRUE(freeSlot.actionsFor(Kind::reportMissing, kHintError).isEmpty());
}

TEST(HintRowButtons, ADecisionUnderWayDisablesConfirmAndDecline) {
  AppointmentHintActions actions = allActions();
  auto buttons = actions.actionsFor(AppointmentIndicatorKind::onlineRequest, kHintError);
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_TRUE(buttons[0].onPressed);
  EXPECT_EQ(buttons[1].color, kHintError);
  // Whether a button can be pressed is settled when the list is made, so the test asks for a new
  // list after setting the flag. The size stays 2: the buttons remain in the row and lose just
  // their onPressed.
  actions.decisionBusy = true;
  buttons = actions.actionsFor(AppointmentIndicatorKind::onlineRequest, kHintError);
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_FALSE(buttons[0].onPressed);
  EXPECT_FALSE(buttons[1].onPressed);
}

// The text serves as a name by which the order test recognises an entry after sorting.
AppointmentIndicator hintEntry(AppointmentIndicatorKind kind, AppointmentIndicatorPriority priority, const char* text) {
  return AppointmentIndicator{kind, priority, QString::fromUtf8(text)};
}

TEST(HintRowOrder, CriticalHintsComeFirstWhenBothKindsOccur) {
  using Kind = AppointmentIndicatorKind;
  const auto critical = AppointmentIndicatorPriority::critical;
  const auto normal = AppointmentIndicatorPriority::normal;
  const QList<AppointmentIndicator> mixed{hintEntry(Kind::homeVisit, normal, "a"), hintEntry(Kind::statusMissing, critical, "b"),
                                          hintEntry(Kind::note, normal, "c"), hintEntry(Kind::reportMissing, critical, "d")};
  // Critical entries move to the front and each group keeps its given order: a, b, c, d with b and
  // d critical becomes b, d, a, c.
  const QList<AppointmentIndicator> ordered = orderedIndicators(mixed);
  QStringList texts;
  for (const auto& indicator : ordered) texts << indicator.text;
  EXPECT_EQ(texts, (QStringList{"b", "d", "a", "c"}));
  const QList<AppointmentIndicator> onlyNormal{mixed[0], mixed[2]};
  EXPECT_EQ(orderedIndicators(onlyNormal), onlyNormal);
  // Given as d before b and expected back unchanged, so no second sort key may reorder entries of
  // equal priority.
  const QList<AppointmentIndicator> onlyCritical{mixed[3], mixed[1]};
  EXPECT_EQ(orderedIndicators(onlyCritical), onlyCritical);
}

TEST(HintRowColour, GreenForInformationRedWhenUrgentTealOtherwise) {
  using Kind = AppointmentIndicatorKind;
  const DateTime now = at(2026, 5, 4, 12);
  // No therapist id: this viewer is not tied to one therapist's appointments.
  const IndicatorViewer receptionist{now, std::nullopt};
  const AppointmentWithDetails past = detailsOf(appointment(5, at(2026, 5, 4, 9), at(2026, 5, 4, 10)));
  const AppointmentWithDetails tomorrow = detailsOf(appointment(6, at(2026, 5, 5, 9), at(2026, 5, 5, 10)));
  // The status and anamnesis hints are both critical, yet just the status hint of the appointment
  // that ended at 10:00, two hours before now, is expected in red. Critical priority alone
  // therefore does not make a row red.
  const auto status = hintEntry(Kind::statusMissing, AppointmentIndicatorPriority::critical, "");
  const auto anamnesis = hintEntry(Kind::anamnesisMissing, AppointmentIndicatorPriority::critical, "");
  const auto visit = hintEntry(Kind::homeVisit, AppointmentIndicatorPriority::normal, "");
  EXPECT_EQ(appointmentHintRowColor(status, past, receptionist, kHintError), kHintError);
  EXPECT_EQ(appointmentHintRowColor(anamnesis, tomorrow, receptionist, kHintError), QColor(0x00, 0x8E, 0xA8));
  EXPECT_EQ(appointmentHintRowColor(visit, past, receptionist, kHintError), QColor(0x31, 0x88, 0x43));
  // Another therapist's appointment is never urgent for a therapist user.
  const IndicatorViewer colleague{now, 99};
  // Hint, appointment and error colour are those of the first check. Just the viewer differs, so
  // the step from red to teal comes from the therapist id.
  EXPECT_EQ(appointmentHintRowColor(status, past, colleague, kHintError), QColor(0x00, 0x8E, 0xA8));
}

}  // namespace
}  // namespace tolvane
