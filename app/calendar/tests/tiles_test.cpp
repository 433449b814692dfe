/*
 * Checks which hints an appointment gives, how they are counted and coloured for a viewer, and the
 * German sentences that describe a tile. The hint tests build a row, let appointmentIndicators()
 * or its narrower form visibleAppointmentIndicators() derive the hints, and pass the visible list
 * with the row and a viewer to the badge functions. The description tests feed rows and tile facts
 * to the text functions and compare whole sentences, so a changed space or full stop fails them.
 * The current time is passed in as a value, and the tests share no mutable state.
 */
#include "appointments/AppointmentTileTexts.h"
#include "appointments/AppointmentIndicators.h"
#include "calendar/TileDescription.h"
#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;
using IndicatorKind = AppointmentIndicatorKind;

// Monday 3 March 2025, noon.
DateTime tilesNow() { return at(2025, 3, 3, 12, 0); }
// The second field is the therapist id of the viewer, and reception has none. Id 1 is the one
// tilesItemAt() gives its rows, so viewer 1 looks at an own appointment and viewer 2 at a
// colleague's.
IndicatorViewer kReceptionist() { return {tilesNow(), std::nullopt}; }
IndicatorViewer kOwnTherapist() { return {tilesNow(), 1}; }
IndicatorViewer kOtherTherapist() { return {tilesNow(), 2}; }

// Keeps order and duplicates, so comparing with a list also checks the sequence of the hints.
QList<IndicatorKind> kindsOf(const QList<AppointmentIndicator>& indicators) {
  QList<IndicatorKind> kinds;
  for (const AppointmentIndicator& indicator : indicators) kinds.append(indicator.kind);
  return kinds;
}

// The end is derived from the length: 11:29 with 30 minutes ends at 11:59. The last argument is
// the therapist id that kOwnTherapist() matches.
AppointmentWithDetails tilesItemAt(const DateTime& start, int minutes, const QString& status = QStringLiteral("planned")) {
  return detailsOf(appointment(7, start, start.addSeconds(minutes * 60), status, 1));
}

// All three viewers get the same count of 2; only the tone depends on who is looking. A colleague
// sees the calmer tone because the missing status and report are not theirs to enter.
TEST(AppointmentIndicators, APastPlannedAppointmentIsUrgentForItsOwnPeopleOnly) {
  const AppointmentWithDetails item = tilesItemAt(at(2025, 3, 3, 11, 29), 30);  // ended a minute ago
  const QList<AppointmentIndicator> visible = visibleAppointmentIndicators(item, tilesNow());
  EXPECT_EQ(kindsOf(visible), (QList<IndicatorKind>{IndicatorKind::statusMissing, IndicatorKind::reportMissing}));
  EXPECT_EQ(visible[0].text, QStringLiteral("Termin liegt in der Vergangenheit und hat noch keinen Status — bitte "
                                            "eintragen, ob er stattgefunden hat."));
  struct Case {
    IndicatorViewer viewer;
    int count;
    IndicatorBadgeTone tone;
  };
  const Case cases[] = {{kReceptionist(), 2, IndicatorBadgeTone::urgent},
                        {kOwnTherapist(), 2, IndicatorBadgeTone::urgent},
                        {kOtherTherapist(), 2, IndicatorBadgeTone::upcoming}};
  for (const Case& c : cases) {
    EXPECT_EQ(indicatorBadgeCount(visible, item, c.viewer), c.count);
    EXPECT_EQ(indicatorBadgeTone(visible, item, c.viewer), c.tone);
  }
}

// The appointment is today at 15:00, three hours ahead, so neither status nor report is missing
// and the open co-payment stands alone. It still counts as 1 for the therapist, but only reception
// gets the urgent tone.
TEST(AppointmentIndicators, ATherapistActsOnlyOnStatusAndReport) {
  AppointmentWithDetails item = tilesItemAt(at(2025, 3, 3, 15, 0), 30);
  item.coPaymentDue = true;
  const QList<AppointmentIndicator> visible = visibleAppointmentIndicators(item, tilesNow());
  ASSERT_EQ(kindsOf(visible), (QList<IndicatorKind>{IndicatorKind::coPaymentOpen}));
  EXPECT_EQ(indicatorBadgeCount(visible, item, kOwnTherapist()), 1);
  EXPECT_EQ(indicatorBadgeTone(visible, item, kOwnTherapist()), IndicatorBadgeTone::upcoming);
  EXPECT_EQ(indicatorBadgeTone(visible, item, kReceptionist()), IndicatorBadgeTone::urgent);
  // Next week nothing is due yet.
  AppointmentWithDetails laterDue = tilesItemAt(at(2025, 3, 10, 15, 0), 30);
  // The same debt a week ahead stays at the upcoming tone even for reception, so urgency depends
  // on the date as well as on the viewer.
  laterDue.coPaymentDue = true;
  EXPECT_EQ(indicatorBadgeTone(visibleAppointmentIndicators(laterDue, tilesNow()), laterDue, kReceptionist()),
            IndicatorBadgeTone::upcoming);
}

// Only the urgent tone takes the error colour handed in; the other two are fixed. QColor built
// from a plain RGB number is opaque, so the comparison needs no alpha.
TEST(AppointmentIndicators, BadgeColours) {
  const QColor error(0xC3, 0x4A, 0x36);
  EXPECT_EQ(indicatorBadgeColor(IndicatorBadgeTone::information, error), QColor(0x318843));
  EXPECT_EQ(indicatorBadgeColor(IndicatorBadgeTone::upcoming, error), QColor(0x008EA8));
  EXPECT_EQ(indicatorBadgeColor(IndicatorBadgeTone::urgent, error), error);
}

TEST(AppointmentIndicators, CancelledHideAllAndPastDaysKeepTheOverdueKinds) {
  for (const char* status : {"canceledByOffice", "canceledByPatient", "canceledLate", "didNotShowUp"}) {
    AppointmentWithDetails item = tilesItemAt(at(2025, 3, 3, 15, 0), 30, QString::fromUtf8(status));
    // A co-payment and a home visit would each give a hint, so the empty list shows that the
    // status suppresses them.
    item.coPaymentDue = true;
    item.appointment.edit().homeVisit = true;
    EXPECT_TRUE(visibleAppointmentIndicators(item, tilesNow()).isEmpty()) << status;
  }
  AppointmentWithDetails yesterday = tilesItemAt(at(2025, 3, 2, 10, 0), 30, QStringLiteral("completed"));
  yesterday.coPaymentDue = true;
  yesterday.anamnesisDue = true;
  yesterday.heldEmailPending = true;  // ended: no e-mail hint any more
  yesterday.appointment.edit().homeVisit = true;
  yesterday.appointment.edit().note = QStringLiteral("Treppe");
  // The full list still holds five kinds for a past day, while the visible one below keeps just
  // the two that remain to be settled. Home visit, note and anamnesis drop out there.
  EXPECT_EQ(kindsOf(appointmentIndicators(yesterday, tilesNow())),
            (QList<IndicatorKind>{IndicatorKind::reportMissing, IndicatorKind::coPaymentOpen, IndicatorKind::homeVisit, IndicatorKind::note, IndicatorKind::anamnesisMissing}));
  EXPECT_EQ(kindsOf(visibleAppointmentIndicators(yesterday, tilesNow())),
            (QList<IndicatorKind>{IndicatorKind::reportMissing, IndicatorKind::coPaymentOpen}));
  // Entering a report removes its own hint and leaves the co-payment, so the overdue kinds are
  // settled independently.
  yesterday.appointment.edit().report = QStringLiteral("Gut");
  EXPECT_EQ(kindsOf(visibleAppointmentIndicators(yesterday, tilesNow())), (QList<IndicatorKind>{IndicatorKind::coPaymentOpen}));
}

TEST(AppointmentIndicators, ARecentlyCreatedAppointmentCountsOneInGreenForLessThan180Minutes) {
  // Tomorrow's planned appointment has no other hint, so the count comes from the creation time
  // alone.
  AppointmentWithDetails item = tilesItemAt(at(2025, 3, 4, 9, 0), 30);
  struct Case {
    DateTime createdAt;
    int count;
  };
  // The limit is exact to the second: 179 min 59 s is 10799 s and still counts, 180 min is 10800 s
  // and does not. A creation time one hour ahead gives a negative age, which is below the limit
  // too.
  const Case cases[] = {{tilesNow().addSeconds(-179 * 60), 1},
                        {tilesNow().addSeconds(-179 * 60 - 59), 1},
                        {tilesNow().addSeconds(-180 * 60), 0},
                        {tilesNow().addSeconds(3600), 1}};  // a creation time ahead of the clock
  for (const Case& c : cases) {
    item.appointment.edit().createdAt = c.createdAt;
    const QList<AppointmentIndicator> visible = visibleAppointmentIndicators(item, tilesNow());
    EXPECT_EQ(indicatorBadgeCount(visible, item, kReceptionist()), c.count) << c.createdAt.toString().toStdString();
    // Holds for the case with count 0 as well: with nothing to act on, the tone is information.
    EXPECT_EQ(indicatorBadgeTone(visible, item, kReceptionist()), IndicatorBadgeTone::information);
  }
  // Never for one that ended before today.
  AppointmentWithDetails past = tilesItemAt(at(2025, 3, 1, 9, 0), 30, QStringLiteral("completed"));
  // The report is filled in so that a missing one cannot raise the count. What is left is a
  // creation one minute ago, which does not count here.
  past.appointment.edit().report = QStringLiteral("ok");
  past.appointment.edit().createdAt = tilesNow().addSeconds(-60);
  EXPECT_EQ(indicatorBadgeCount(visibleAppointmentIndicators(past, tilesNow()), past, kReceptionist()), 0);
}

TEST(AppointmentIndicators, NotesBlockersAndTheVisitsOfAPatient) {
  AppointmentWithDetails item = tilesItemAt(at(2025, 3, 4, 9, 0), 30);
  // A note of spaces alone is treated as no note. It stays on the row for the cases below, where
  // it must not add a hint.
  item.appointment.edit().note = QStringLiteral("   ");
  EXPECT_TRUE(appointmentIndicators(item, tilesNow()).isEmpty());

  AppointmentWithDetails blocker = item;
  blocker.appointment.edit().blocker = true;
  blocker.appointment.edit().note = QStringLiteral(" Orga ");
  blocker.appointment.edit().createdAt = tilesNow();
  // The co-payment and the fresh creation time would both give hints on a normal appointment. On a
  // blocker only the trimmed note is left, and it does not raise the badge count.
  blocker.coPaymentDue = true;
  const QList<AppointmentIndicator> blockerHints = appointmentIndicators(blocker, tilesNow());
  EXPECT_EQ(blockerHints, (QList<AppointmentIndicator>{{IndicatorKind::note, AppointmentIndicatorPriority::normal, QStringLiteral("Orga")}}));
  EXPECT_EQ(indicatorBadgeCount(blockerHints, blocker, kReceptionist()), 0);

  struct Case {
    bool first, last;
    QString text;
  };
  // With both flags set there is one hint, not two: its text says "Einziger" and it carries the
  // glyph of the first appointment.
  const Case cases[] = {{true, true, QStringLiteral("Einziger Termin dieses Patienten")},
                        {true, false, QStringLiteral("Erster Termin dieses Patienten")},
                        {false, true, QStringLiteral("Letzter Termin dieses Patienten")}};
  for (const Case& c : cases) {
    item.isFirstOfPatient = c.first;
    item.isLastOfPatient = c.last;
    const QList<AppointmentIndicator> hints = appointmentIndicators(item, tilesNow());
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0].text, c.text);
    EXPECT_EQ(hints[0].icon(), glyphOf(c.first ? IndicatorKind::firstAppointment : IndicatorKind::lastAppointment));
  }
}

TEST(AppointmentIndicators, MissingFieldsBirthdayAndLabels) {
  AppointmentWithDetails item = tilesItemAt(at(2025, 3, 10, 9, 0), 30);
  // The names of the missing fields are joined with a comma, both in the hint's text and in its
  // label.
  item.setPrescriptionValues(std::nullopt, std::nullopt, {QStringLiteral("Diagnose"), QStringLiteral("ICD-10")});
  // Changes a copy and then swaps the pointer, so the Patient object the row pointed to before
  // stays as it was.
  auto patient = std::make_shared<Patient>(*item.patient);
  // Day and month match the appointment on 10 March, not the current day, 3 March: the birthday
  // hint goes by the date of the visit.
  patient->birthDate = at(1990, 3, 10);
  item.patient = patient;
  const QList<AppointmentIndicator> hints = appointmentIndicators(item, tilesNow());
  ASSERT_EQ(kindsOf(hints), (QList<IndicatorKind>{IndicatorKind::birthday, IndicatorKind::missingBeforeStart}));
  EXPECT_EQ(hints[0].text, QStringLiteral("Hat an diesem Tag Geburtstag 🥳"));
  EXPECT_EQ(hints[1].text, QStringLiteral("Vor Behandlungsbeginn fehlt auf dem Rezept: Diagnose, ICD-10"));
  EXPECT_EQ(indicatorLabels(hints[1]),
            (IndicatorLabels{QStringLiteral("Diagnose, ICD-10"), QStringLiteral("Vor Behandlungsbeginn ergänzen")}));
  EXPECT_EQ(indicatorLabels(hints[0]), (IndicatorLabels{std::nullopt, hints[0].text}));
  // The hint is passed with an empty text and still gets both labels, so for this kind they come
  // from the kind itself.
  EXPECT_EQ(indicatorLabels({IndicatorKind::coPaymentOpen, AppointmentIndicatorPriority::critical, QString()}),
            (IndicatorLabels{QStringLiteral("Rezeptgebühr + Zuzahlung noch nicht erhalten"), QStringLiteral("Zuzahlung offen")}));
  // Cancelling drops the missing fields, since no treatment will start, but the birthday stays in
  // this unfiltered list.
  item.appointment.edit().status = QStringLiteral("canceledByOffice");
  EXPECT_EQ(kindsOf(appointmentIndicators(item, tilesNow())), (QList<IndicatorKind>{IndicatorKind::birthday}));
}

TEST(AppointmentIndicators, GlyphsAreCodePointAndStyle) {
  // Code point and style are compared together, so the right symbol in the wrong style fails too.
  EXPECT_EQ(glyphOf(IndicatorKind::statusMissing), (IndicatorGlyph{0xF1BB, GlyphStyle::outlined}));
  EXPECT_EQ(glyphOf(IndicatorKind::homeVisit), (IndicatorGlyph{0xE9B2, GlyphStyle::rounded}));
  EXPECT_EQ(glyphOf(IndicatorKind::recentlyCreated), (IndicatorGlyph{0xE05E, GlyphStyle::outlined}));
}

// ---- Tile description

TEST(TileDescription, TimesPositionsAndStatusSentences) {
  // Hours have no leading zero while minutes keep two digits, as in 9:00 and 14:05.
  EXPECT_EQ(formatTimeRange(at(2025, 3, 3, 9, 0), at(2025, 3, 3, 9, 30)), QStringLiteral("9:00 bis 9:30 Uhr"));
  EXPECT_EQ(formatClockTime(at(2025, 3, 3, 14, 5)), QStringLiteral("14:05 Uhr"));
  // Units 3 and 4 differ and give a range; equal ones, as in the next check, give a single number.
  // The date part appears only when a date is set.
  EXPECT_EQ(prescriptionPositionTooltip({3, 4, 10, at(2025, 3, 1)}),
            QStringLiteral("3.–4. von 10 Terminen des Rezepts vom 01.03.2025"));
  EXPECT_EQ(prescriptionPositionTooltip({3, 3, 10, std::nullopt}), QStringLiteral("3. von 10 Terminen des Rezepts"));

  const DateTime now = at(2025, 3, 3, 9, 10);
  // The times are chosen around 9:10. The request from 9:00 to 9:30 is already running, yet its
  // own sentence wins over "Findet gerade statt". The appointment that starts exactly at 9:10
  // counts as running, and the one that ended at 9:00 without a status is asked about.
  const std::pair<Appointment, const char*> cases[] = {
      {appointment(1, at(2025, 3, 3, 9), at(2025, 3, 3, 9, 30), QStringLiteral("requested")),
       "Online-Anfrage des Patienten: belegt die Zeit, ist aber erst verbindlich, wenn die Praxis sie bestätigt."},
      {appointment(1, at(2025, 3, 3, 8), at(2025, 3, 3, 9)),
       "Der Termin liegt zurück und hat noch keinen Status — stattgefunden oder nicht?"},
      {appointment(1, at(2025, 3, 3, 9, 10), at(2025, 3, 3, 9, 30)), "Findet gerade statt."},
      {appointment(1, at(2025, 3, 3, 10), at(2025, 3, 3, 11)), "Status: geplant."},
      {appointment(1, at(2025, 3, 3, 8), at(2025, 3, 3, 9), QStringLiteral("completed")), "Status: stattgefunden."},
      {appointment(1, at(2025, 3, 3, 8), at(2025, 3, 3, 9), QStringLiteral("canceledLate")),
       "Zu spät abgesagt — ein Ausfallhonorar kann fällig werden."},
      {appointment(1, at(2025, 3, 3, 8), at(2025, 3, 3, 9), QStringLiteral("didNotShowUp")),
       "Patient nicht erschienen — ein Ausfallhonorar kann fällig werden."},
  };
  for (const auto& [a, sentence] : cases) EXPECT_EQ(appointmentStatusSentence(a, now), QString::fromUtf8(sentence));
}

TEST(TileDescription, AnAppointmentInProgressOnAFullTile) {
  AppointmentWithDetails item = tilesItemAt(at(2025, 3, 3, 9, 0), 30);
  Treatment kg;
  kg.name = QStringLiteral(" KG ");
  Treatment blank;
  blank.name = QStringLiteral(" ");
  // " KG " is trimmed and the blank name is skipped, so the sentence names one treatment without a
  // stray comma.
  item.treatments = {kg, blank};
  const TileFacts facts{true, true, false, {QStringLiteral("Bearbeiten"), QStringLiteral("Absagen")}, false};
  EXPECT_EQ(appointmentTileDescription(item, facts, at(2025, 3, 3, 9, 10)),
            QStringLiteral("Termin von Lena Böhm bei Anna Berg, Montag, der 3. März, 9:00 bis 9:30 Uhr: KG. "
                           "Findet gerade statt. Klick öffnet den Termin; Ziehen verschiebt ihn; Rechtsklick: "
                           "Bearbeiten, Absagen."));
  // With no usable name left, the colon goes as well. Default facts offer no gestures, so the text
  // ends after the status sentence.
  item.treatments = {blank};
  EXPECT_EQ(appointmentTileDescription(item, TileFacts{}, at(2025, 3, 3, 9, 10)),
            QStringLiteral("Termin von Lena Böhm bei Anna Berg, Montag, der 3. März, 9:00 bis 9:30 Uhr. "
                           "Findet gerade statt."));
}

TEST(TileDescription, ACompletedHomeVisitWithNoteAndOpenHints) {
  AppointmentWithDetails item = tilesItemAt(at(2025, 3, 3, 9, 0), 30, QStringLiteral("completed"));
  item.appointment.edit().homeVisit = true;
  item.appointment.edit().note = QStringLiteral(" Klingeln ");
  // Unlike the hints, the position in the prescription gets a sentence of its own, worded like the
  // tooltip for the same values.
  item.unitPosition = UnitPosition{3, 4, 10, at(2025, 3, 1)};
  item.coPaymentDue = true;
  TileFacts facts;
  facts.canQuickView = true;
  facts.resizableAtBottom = true;
  // The list after "Offen" uses the short labels of the hints. The note is not repeated there
  // because it has its own sentence, trimmed, before it. The missing report comes from the
  // completed status without a report text.
  EXPECT_EQ(appointmentTileDescription(item, facts, at(2025, 3, 3, 10, 0)),
            QStringLiteral("Termin von Lena Böhm bei Anna Berg, Montag, der 3. März, 9:00 bis 9:30 Uhr. "
                           "Status: stattgefunden. 3.–4. von 10 Terminen des Rezepts vom 01.03.2025. "
                           "Findet als Hausbesuch beim Patienten statt. Notiz: Klingeln "
                           "Offen: Bericht fehlt, Zuzahlung offen, Hausbesuch — die Zahl oben rechts zählt diese "
                           "Hinweise. Umschalt + Klick die Schnellansicht; die Unterkante ändert die Dauer."));
}

// The row still carries a patient, but a blocker's text never names one. Although the slot ended
// before noon without a status, no sentence asks for it.
TEST(TileDescription, AFreeSlot) {
  AppointmentWithDetails blocker = tilesItemAt(at(2025, 3, 3, 9, 0), 30);
  blocker.appointment.edit().blocker = true;
  // Shared by both checks, because the note goes in before this part and the gestures after it.
  const QString tail = QStringLiteral(
      " bei Anna Berg, Montag, der 3. März, 9:00 bis 9:30 Uhr: Die Zeit ist ohne Patient geblockt (z. B. für Orga "
      "oder Pause) und nie abrechenbar.");
  EXPECT_EQ(appointmentTileDescription(blocker, TileFacts{}, tilesNow()), QStringLiteral("Freier Termin") + tail);
  blocker.appointment.edit().note = QStringLiteral("Orga");
  TileFacts facts;
  facts.canOpen = true;
  EXPECT_EQ(appointmentTileDescription(blocker, facts, tilesNow()),
            QStringLiteral("Freier Termin „Orga“") + tail + QStringLiteral(" Klick öffnet den Termin."));
}

}  // namespace
}  // namespace tolvane
