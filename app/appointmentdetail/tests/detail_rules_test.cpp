// The appointment page's plain decisions: tabs with their indices and
// badges, action bars, the card grid, durations, titles, the day position,
// the full prescription, room occupancy, the treatment offer and the
// therapist picker's entries.

#include "appointmentdetail/AppointmentDetailRules.h"

#include "DetailTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::appointmentdetail {
namespace {

using namespace testing;

// Keeps the tab order, so comparing the result with an expected list checks order as well as
// presence.
QStringList labelsOf(const QList<TabEntry>& tabs) {
  QStringList out;
  for (const auto& t : tabs) out << t.label;
  return out;
}

// Returns -1 for an absent tab, which can never equal an expected position, so a missing tab fails
// the comparison instead of passing as index 0.
int indexOf(const QList<TabEntry>& tabs, DetailTab tab) {
  for (int i = 0; i < tabs.size(); ++i)
    if (tabs[i].tab == tab) return i;
  return -1;
}

// Each case sets only the flags it is about and leaves the rest at their defaults. An orphan
// prescription gets "Weitere Termine" in place of both "Rezept" and "Berichte", while a report on
// its own is enough to bring up "Berichte".
TEST(AppointmentDetailTabs, TheListAndItsIndices) {
  struct Case {
    TabInputs in;
    QStringList labels;
    int media;
  };
  TabInputs none;
  TabInputs hp;
  hp.heilpraktikerType = true;
  TabInputs orphan;
  orphan.hasPrescription = true;
  orphan.orphan = true;
  TabInputs real;
  real.hasPrescription = true;
  TabInputs reportOnly;
  reportOnly.hasReport = true;
  // The media tab comes last in these cases, so its index is the label count minus one: five
  // labels for a real prescription put it at 4. Code that stored a fixed tab number would land on
  // the wrong tab as soon as an optional one appears.
  for (const Case& c : {
           Case{none, {"Übersicht", "Anamnese", "Bilder / Videos"}, 2},
           Case{hp, {"Übersicht", "Anamnese", "Heilpraktiker", "Bilder / Videos"}, 3},
           Case{orphan, {"Übersicht", "Weitere Termine", "Anamnese", "Bilder / Videos"}, 3},
           Case{real, {"Übersicht", "Rezept", "Berichte", "Anamnese", "Bilder / Videos"}, 4},
           Case{reportOnly, {"Übersicht", "Berichte", "Anamnese", "Bilder / Videos"}, 3},
       }) {
    const auto tabs = detailTabs(c.in);
    EXPECT_EQ(labelsOf(tabs), c.labels);
    EXPECT_EQ(indexOf(tabs, DetailTab::media), c.media);
  }
}

TEST(AppointmentDetailTabs, BadgesOnlyFromOneAndTheOverviewToneFollowsTheDueRule) {
  TabInputs in;
  in.hasPrescription = true;
  in.openItems = 2;
  in.due = false;
  // The open copayment counts as one more item: 1 missing detail + 2 deadlines + 1 = 4. That sum
  // goes into the tab inputs below and has to come back unchanged on the "Rezept" tab.
  const PrescriptionBadge rx = prescriptionBadge(1, 2, true);
  EXPECT_EQ(rx.count, 4);
  EXPECT_EQ(rx.text, QStringLiteral("1 fehlende Angabe · 2 Fristen · Zuzahlung offen"));
  in.prescriptionCount = rx.count;
  in.prescriptionText = rx.text;
  auto tabs = detailTabs(in);
  // ASSERT rather than EXPECT, because the next lines dereference the optional badge.
  ASSERT_TRUE(tabs[0].badge);
  EXPECT_EQ(tabs[0].badge->tone, ui::MainNavBadgeTone::medium);
  EXPECT_EQ(tabs[0].badge->tooltip, QStringLiteral("Offene Hinweise — der Termin liegt noch in der Zukunft"));
  EXPECT_EQ(tabs[1].badge->count, 4);
  EXPECT_FALSE(tabs[2].badge) << "no reports missing, no badge";
  // Being due does not create a badge by itself; with zero open items the overview tab has none.
  in.due = true;
  in.openItems = 0;
  tabs = detailTabs(in);
  EXPECT_FALSE(tabs[0].badge);
  // Covers the other grammatical forms, plural "Angaben" and singular "Frist", and shows that the
  // copayment part disappears together with its separator when nothing is owed.
  EXPECT_EQ(prescriptionBadge(2, 1, false).text, QStringLiteral("2 fehlende Angaben · 1 Frist"));
}

TEST(AppointmentDetailTabs, DueForTheViewer) {
  const DateTime now = fixedNow();
  const Appointment today = appointmentAt(1, DateTime::local(2025, 3, 10, 16, 0));
  const Appointment lastWeek = appointmentAt(2, DateTime::local(2025, 3, 3, 9, 0));
  const Appointment nextWeek = appointmentAt(3, DateTime::local(2025, 3, 17, 9, 0));
  // Without a viewer id the therapist is not compared and only the time decides. With an id, the
  // same appointment is due for therapist 3 and not for therapist 4.
  EXPECT_TRUE(isAppointmentDue(today, std::nullopt, now));
  EXPECT_TRUE(isAppointmentDue(lastWeek, std::nullopt, now));
  EXPECT_FALSE(isAppointmentDue(nextWeek, std::nullopt, now));
  EXPECT_TRUE(isAppointmentDue(today, 3, now));
  EXPECT_FALSE(isAppointmentDue(today, 4, now)) << "a colleague's appointment";
}

TEST(AppointmentDetailActions, TheBarPerTab) {
  struct Case {
    BarInputs in;
    QStringList labels;  // primary, second, third, status
  };
  // Starts from default inputs and applies one small change, so a case shows just the flags that
  // matter to it. The second parameter is auto because every lambda has its own type.
  const auto with = [](DetailTab tab, auto change) {
    BarInputs in;
    in.tab = tab;
    change(in);
    return in;
  };
  // An empty string means the slot has no label. On the overview, a past planned appointment makes
  // "Als stattgefunden" primary and pushes the status change to the fourth slot; otherwise the
  // status change is primary and the fourth slot stays empty. While a prescription is being
  // edited, save and cancel replace the usual buttons even if appointments could be cancelled.
  for (const Case& c : {
           Case{with(DetailTab::overview, [](BarInputs& i) { i.pastPlanned = true; }),
                {"Als stattgefunden", "Bericht erstellen", "", "Status ändern"}},
           Case{with(DetailTab::overview, [](BarInputs& i) { i.hasReport = true; i.moveAllowed = true; }),
                {"Status ändern", "Bericht bearbeiten", "Auf anderes Rezept", ""}},
           Case{with(DetailTab::overview, [](BarInputs& i) { i.narrow = true; i.pastPlanned = true; }),
                {"Als stattgefunden", "Bericht", "", "Status"}},
           Case{with(DetailTab::prescription, [](BarInputs& i) { i.cancellableAppointments = true; }),
                {"Im Detail öffnen", "Termine absagen", "", ""}},
           Case{with(DetailTab::prescription, [](BarInputs& i) { i.rxEditing = true; i.cancellableAppointments = true; }),
                {"Speichern", "Abbrechen", "", ""}},
           Case{with(DetailTab::moreAppointments, [](BarInputs&) {}), {"", "", "", ""}},
           Case{with(DetailTab::reports, [](BarInputs& i) { i.realPrescription = true; }),
                {"Therapiebericht erstellen", "", "Bericht erstellen", ""}},
           Case{with(DetailTab::anamnesis, [](BarInputs& i) { i.patientLoaded = true; }),
                {"Erstellen", "", "Anamnesebogen öffnen", ""}},
           Case{with(DetailTab::media, [](BarInputs&) {}), {"Fotografieren", "Filmen", "Hochladen", ""}},
       }) {
    const ActionBar bar = actionBarFor(c.in);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // arguments at the commas inside the braces.
    EXPECT_EQ((QStringList{bar.primary.label, bar.second.label, bar.third.label, bar.status.label}), c.labels);
  }
  // The table above compares labels only, so the enabled flags are checked separately from here
  // on.
  BarInputs media;
  media.tab = DetailTab::media;
  media.patientKnown = true;
  EXPECT_TRUE(actionBarFor(media).primary.enabled);
  media.uploading = true;
  EXPECT_FALSE(actionBarFor(media).third.enabled);
  BarInputs saving;
  saving.tab = DetailTab::prescription;
  saving.rxEditing = true;
  saving.rxSaving = true;
  EXPECT_FALSE(actionBarFor(saving).primary.enabled) << "no second save while one runs";
}

TEST(AppointmentDetailLayout, ColumnsByWidth) {
  // Both limits are inclusive: 1100 already gives three columns and 700 already gives two, with
  // one pixel less dropping a column.
  EXPECT_EQ(cardColumns(1100), 3);
  EXPECT_EQ(cardColumns(1099), 2);
  EXPECT_EQ(cardColumns(700), 2);
  EXPECT_EQ(cardColumns(699), 1);
}

TEST(AppointmentDetailLayout, Durations) {
  struct Case {
    qint64 minutes, units;
    int defaultMinutes;
    const char* text;
  };
  // The "n× m Min." form appears only when units times default length equals the duration: 2 × 30
  // = 60 fits, 2 × 30 against 50 does not and falls back to "2 Einheiten". Units are capped at 4
  // first, so 6 units in 120 minutes read as 4 × 30. A single unit gets no bracket.
  for (const Case& c : {Case{45, 1, 30, "45 Min."}, Case{60, 2, 30, "1 Std. (2× 30 Min.)"},
                        Case{50, 2, 30, "50 Min. (2 Einheiten)"}, Case{0, 1, 30, "0 Min."},
                        Case{90, 1, 30, "1 Std. 30 Min."}, Case{120, 6, 30, "2 Std. (4× 30 Min.)"}})
    EXPECT_EQ(formatAppointmentDuration(c.minutes, c.units, c.defaultMinutes), QString::fromUtf8(c.text)) << c.text;
}

TEST(AppointmentDetailLayout, TitlesAndPicture) {
  // An ordinary name takes an "s"; names ending in a sibilant, here "z" and "ß", take only an
  // apostrophe.
  EXPECT_EQ(headerTitle(QStringLiteral("Anna"), QStringLiteral("Müller")), QStringLiteral("Anna Müllers Termin"));
  EXPECT_EQ(headerTitle(QStringLiteral("Hans"), QStringLiteral("Schulz")), QStringLiteral("Hans Schulz' Termin"));
  EXPECT_EQ(germanGenitive(QStringLiteral("Grieß")), QStringLiteral("Grieß'"));
  EXPECT_EQ(pageTitle(appointmentAt(1, DateTime::local(2025, 3, 4, 8, 5))), QStringLiteral("Termin 04.03.2025 08:05"));
  EXPECT_EQ(backgroundPicture(QStringLiteral("female"), std::nullopt),
            QStringLiteral("assets/images/background/appointment_female_male.webp"));
}

TEST(AppointmentDetailLayout, TheDayPosition) {
  // Hours are added to the start of the day, so the three appointments fall at 8, 9 and 10 o'clock
  // in list order.
  const DateTime day = fixedNow().dateOnly();
  QList<Shared<AppointmentWithDetails>> today{withDetails(appointmentAt(1, day.addSeconds(8 * 3600))),
                                              withDetails(appointmentAt(2, day.addSeconds(9 * 3600))),
                                              withDetails(appointmentAt(3, day.addSeconds(10 * 3600)))};
  // The label counts from one, and the first entry has no predecessor.
  const auto first = dayPosition(today, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->label, QStringLiteral("Heute: Eva · 1 von 3"));
  EXPECT_FALSE(first->previous);
  EXPECT_EQ(first->next->appointment->id, 2);
  EXPECT_FALSE(dayPosition(today, 9)) << "not in the list";
  // A lone appointment gives no position even though its id is found, as there is nothing to step
  // to.
  EXPECT_FALSE(dayPosition({today[0]}, 1)) << "one appointment alone";
}

TEST(AppointmentDetailRulesTest, APrescriptionIsFullByItsLiveUnits) {
  PrescriptionWithDetails p;
  p.prescription.edit().numberOfAppointments = 10;
  for (int i = 0; i < 4; ++i) {
    Appointment a = appointmentAt(i + 1, DateTime::local(2025, 3, 1 + i, 9, 0));
    // The other three have no unit count and weigh 1 each.
    a.units = i == 0 ? std::optional<qint64>(9) : std::nullopt;  // 9 counts as 4
    p.appointments << a;
  }
  EXPECT_FALSE(prescriptionFull(p)) << "4 + 1 + 1 + 1 = 7";
  // Reaching the prescribed number exactly is already full: 7 of 7.
  p.prescription.edit().numberOfAppointments = 7;
  EXPECT_TRUE(prescriptionFull(p));
  // Index 1 is one of the entries without units, so cancelling it takes off 1 and leaves 6 of 7.
  p.appointments.edit(1).status = QStringLiteral("canceledLate");
  EXPECT_FALSE(prescriptionFull(p));
}

TEST(AppointmentDetailRulesTest, TheRoomLabelFallsBackToTheJoinedRoomOfADeletedOne) {
  Room live;
  live.id = 1;
  live.name = QStringLiteral("Raum 1");
  Room gone;
  gone.id = 2;
  gone.name = QStringLiteral("Alter Raum");
  gone.deleted = true;
  struct Case {
    std::optional<qint64> roomId;
    std::optional<Room> joined;
    const char* label;
  };
  // The live list is searched by id first. The joined room helps only if its id equals the
  // requested one, so room 2 resolves to "Alter Raum" but id 3 with the same joined room does not,
  // and neither does a missing id.
  const QList<Case> cases = {
      {1, std::nullopt, "Raum 1"},
      {2, gone, "Alter Raum"},
      {2, std::nullopt, "Kein Raum"},
      {3, gone, "Kein Raum"},
      {std::nullopt, gone, "Kein Raum"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(roomLabel({live}, c.roomId, c.joined), QString::fromUtf8(c.label)) << c.roomId.value_or(0);
}

TEST(AppointmentDetailRulesTest, RoomOccupancy) {
  const Appointment shown = appointmentAt(1, DateTime::local(2025, 3, 12, 9, 30));
  // Room id and appointment id are the same number, so a key in the result also tells which
  // appointment caused it. Each lasts 30 minutes and belongs to therapist 4.
  const auto inRoom = [](qint64 id, int hour, int minute, const char* status) {
    Appointment a = appointmentAt(id, DateTime::local(2025, 3, 12, hour, minute), 30, 4);
    a.roomId = id;
    a.status = QString::fromLatin1(status);
    return a;
  };
  // Room 10 is left at 09:30, just as the shown appointment starts, and room 11 is taken only from
  // 10:00; touching times do not collide. Rooms 12 and 14 do overlap, but a completed or
  // office-cancelled appointment does not hold its room. A merely requested one does, which leaves
  // 13.
  const QList<Appointment> others{inRoom(10, 9, 0, "planned"), inRoom(11, 10, 0, "planned"),
                                  inRoom(12, 9, 30, "completed"), inRoom(13, 9, 45, "requested"),
                                  inRoom(14, 9, 30, "canceledByOffice")};
  const auto taken = roomOccupancy(shown, others, {therapist(4, QStringLiteral("Jonas"))});
  EXPECT_EQ(taken.keys(), (QList<qint64>{13}));
  EXPECT_EQ(taken.value(13), QStringLiteral("Belegt 09:45–10:15 · Jonas Thera"));
}

TEST(AppointmentDetailRulesTest, TheTreatmentOffer) {
  const auto treatment = [](qint64 id, const char* name, bool initial = false) {
    Treatment t;
    t.id = id;
    t.name = QString::fromLatin1(name);
    t.initialConsultation = initial;
    return t;
  };
  // Dereferencing makes a local copy, whose treatments can then be set freely.
  AppointmentWithDetails a = *withDetails(appointmentAt(1, fixedNow()));
  a.treatments = {treatment(9, "Erstbefund", true)};
  PrescriptionWithDetails rx;
  rx.treatments = {treatment(1, "KG"), treatment(9, "Erstbefund", true)};
  QStringList names;
  // With a prescription, its own treatments form the offer and "MT" from the general list is left
  // out. "Erstbefund" is both prescribed and linked to the appointment, yet appears once.
  for (const Treatment& t : treatmentOffer(&rx, {treatment(5, "MT")}, a)) names << t.name;
  EXPECT_EQ(names, (QStringList{"KG", "Erstbefund"})) << "the linked one stays offered";
  names.clear();
  // Without a prescription the general list is used. The initial consultation "Befund" is dropped
  // because it is not linked, while "Erstbefund", absent from that list, is added from the
  // appointment.
  for (const Treatment& t : treatmentOffer(nullptr, {treatment(5, "MT"), treatment(6, "Befund", true)}, a))
    names << t.name;
  EXPECT_EQ(names, (QStringList{"MT", "Erstbefund"}));
}

TEST(AppointmentDetailRulesTest, TherapistPicker) {
  Therapist gone = therapist(5, QStringLiteral("Gone"));
  gone.deleted = true;
  Therapist inactive = therapist(6, QStringLiteral("Ina"));
  inactive.active = false;
  Therapist current = therapist(7, QStringLiteral("Cur"));
  current.active = false;
  QStringList names;
  // Id 7 is the therapist currently assigned, who stays selectable although inactive; the equally
  // inactive id 6 is filtered out, as is the deleted id 5.
  for (const Therapist& t : selectableTherapists({therapist(3, QStringLiteral("Eva")), gone, inactive, current}, 7))
    names << t.firstName;
  EXPECT_EQ(names, (QStringList{"Eva", "Cur"}));
}

}  // namespace
}  // namespace tolvane::appointmentdetail
