// The finder page's texts and the pure steps of creating its appointments:
// durations, card labels, the series panel, the title and buttons, the zoom
// steps, the booked lengths, the occupancy check and the hints.
#include "planning/finder/FinderCreation.h"
#include "planning/finder/FinderPage.h"
#include "planning/finder/FinderPlanCards.h"
#include "planning/finder/FinderTexts.h"

#include "../../data/tests/ReadModelRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Days are in March 2026, and expected texts depend on it: the 24th is a Tuesday, which gives the
// "Di." in the question about removing a slot.
DateTime textsAt(int day, int hour, int minute = 0) { return DateTime::local(2026, 3, day, hour, minute); }

// The default date is the source of every 02.03.2026 in the expected texts. An empty count stands
// for a prescription that does not say how many appointments it has, which is not the same as 0.
PrescriptionWithDetails textsRx(qint64 id, std::optional<qint64> count, std::optional<DateTime> date = textsAt(2, 9)) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = id;
  p.prescription.edit().therapyType = QStringLiteral("physiotherapie");
  p.prescription.edit().numberOfAppointments = count;
  p.prescription.edit().date = date;
  p.prescription.edit().unitsPerAppointment = 2;
  return p;
}

// Only the first name is given; the surname Berg in the refusal text comes from the shared row
// helper. The roles matter for the overlap check, which treats sport therapists differently.
SharedTherapist textsTherapist(qint64 id, const char* name, const char* roles = "physiotherapist") {
  Therapist t = testing::therapistRow(id, QString::fromUtf8(name));
  t.roles = QString::fromUtf8(roles);
  return std::make_shared<const Therapist>(t);
}

TEST(FinderTexts, DurationsUnitsAndTreatmentNames) {
  EXPECT_EQ(formatDurationMinutes(0), QStringLiteral("0 Min."));
  EXPECT_EQ(formatDurationMinutes(60), QStringLiteral("1 Std."));
  EXPECT_EQ(formatDurationMinutes(125), QStringLiteral("2 Std. 5 Min."));
  // Two times 25 is exactly 50, so the split is spelled out. With a unit of 30 the product would
  // be 60, and the label names only the number of units.
  EXPECT_EQ(durationWithUnitsLabel(50, 2, 25), QStringLiteral("50 Min. (2× 25 Min.)"));
  EXPECT_EQ(durationWithUnitsLabel(50, 2, 30), QStringLiteral("50 Min. (2 Einheiten)"));
  // 45 is no multiple of 20, so the 2 units passed in are not used and one is returned. The label
  // for one unit then has no bracket.
  EXPECT_EQ(unitsForDuration(20, 45, 2), 1);
  EXPECT_EQ(durationWithUnitsLabel(45, unitsForDuration(20, 45, 2), 20), QStringLiteral("45 Min."));
  // With a duration of 0 the number passed in is what counts, but it is limited: 7 comes back as
  // 4.
  EXPECT_EQ(unitsForDuration(30, 0, 7), 4);

  Treatment kg;
  kg.name = QStringLiteral(" Krankengymnastik ");
  kg.shortName = QStringLiteral("KG");
  kg.duration = 20;
  // The spaces around the stored name are trimmed before it is joined to the short name.
  EXPECT_EQ(treatmentChoiceName(kg), QStringLiteral("KG – Krankengymnastik"));
  EXPECT_EQ(treatmentOptionLabel(kg), QStringLiteral("20 Min. KG – Krankengymnastik"));
  // A short name that differs from the name only in upper and lower case adds nothing and is left
  // out.
  kg.shortName = QStringLiteral("krankengymnastik");
  EXPECT_EQ(treatmentChoiceName(kg), QStringLiteral("Krankengymnastik"));
  EXPECT_EQ(amountLabel({1}), QStringLiteral("1 Termin"));
  EXPECT_EQ(frequencyLabel(AppointmentFrequency::weeklyTwice), QStringLiteral("2× pro Woche"));
}

TEST(FinderTexts, TheSeriesPanelSentence) {
  // The three numbers are kept apart by the sentences: a prescription just created mentions the 5
  // preselected appointments, an existing one the 10 of 10 still open.
  SeriesPanelInput one{QDate(2026, 3, 2), 10, 10, 5, {textsRx(1, 10)}, true};
  EXPECT_EQ(seriesPanelText(one), QStringLiteral("Rezept angelegt vom 02.03.2026 — die 5 Termine sind unten schon "
                                                 "vorausgewählt."));
  one.justCreated = false;
  // Without a date the sentence has to read on without the "vom" part rather than show an empty
  // date.
  one.prescriptionDate.reset();
  EXPECT_EQ(seriesPanelText(one), QStringLiteral("Es besteht bereits ein aktives Rezept — der Rezept-Schritt wurde "
                                                 "übersprungen. Davon sind noch 10 von 10 Terminen offen, daher ist "
                                                 "die Anzahl bereits vorausgewählt."));
  // With two prescriptions each is described from its own record. The second has no count, so its
  // bracket with the open appointments is missing while its date still appears.
  SeriesPanelInput two{QDate(2026, 3, 2), 10, 10, 5, {textsRx(1, 10), textsRx(2, std::nullopt)}, false};
  EXPECT_EQ(seriesPanelText(two),
            QStringLiteral("Es bestehen 2 aktive Rezepte — Physiotherapie vom 02.03.2026 (10 von 10 Terminen offen) "
                           "und Physiotherapie vom 02.03.2026. Der Rezept-Schritt wurde übersprungen; Je Rezept gibt "
                           "es unten eine eigene Kontrollleiste, die offenen Termine sind vorausgewählt."));
  // Nothing open gives an empty label, so a card shows no "0 offen".
  EXPECT_EQ(openCountLabel(textsRx(2, 0)), QString());
  EXPECT_EQ(openCountLabel(textsRx(2, 6)), QStringLiteral("6 offen"));
}

TEST(FinderTexts, FieldsPerRowFollowTheCardWidth) {
  EXPECT_EQ(planCardFieldsPerRow(499), 1);
  // 799 and 800 lie on both sides of one step, where the row goes from two fields straight to
  // four.
  EXPECT_EQ(planCardFieldsPerRow(799), 2);
  EXPECT_EQ(planCardFieldsPerRow(800), 4);
  EXPECT_EQ(planCardFieldsPerRow(1100), 5);
}

TEST(FinderTexts, TitleButtonsAndTheRemoveQuestion) {
  // Without patient and prescription the title is only the word with its trailing space, which the
  // following parts otherwise build on.
  EXPECT_EQ(finderTitle(nullptr, nullptr), QStringLiteral("Termine "));
  Patient eva;
  eva.firstName = QStringLiteral("Eva");
  eva.lastName = QStringLiteral("Roth");
  const auto rx = textsRx(1, 10);
  EXPECT_EQ(finderTitle(&eva, &rx), QStringLiteral("Termine für Eva Roth für das Rezept vom 02.03.2026"));
  // The singular needs exactly one in the first number and none in the second. 1 and 2 give the
  // plural, and so do 0 and 0; while saving, the numbers play no part.
  EXPECT_EQ(finderPrimaryButtonLabel(false, 1, 0), QStringLiteral("Termin erstellen"));
  EXPECT_EQ(finderPrimaryButtonLabel(false, 1, 2), QStringLiteral("Termine erstellen"));
  EXPECT_EQ(finderPrimaryButtonLabel(false, 0, 0), QStringLiteral("Termine erstellen"));
  EXPECT_EQ(finderPrimaryButtonLabel(true, 1, 0), QStringLiteral("Wird gespeichert…"));
  EXPECT_EQ(removeSlotQuestion({textsAt(24, 9), textsAt(24, 9, 30)}),
            QStringLiteral("Di., 24.03. 09:00 – 09:30 wird aus der Auswahl genommen."));
  // This checks Qt's German month name and not the finder's own code, so a change in the locale
  // data shows up here.
  EXPECT_EQ(QLocale(QLocale::German).toString(QDate(2026, 3, 24), QStringLiteral("MMM")), QStringLiteral("März"));
}

TEST(FinderTexts, ZoomStepsAndTheStoredValue) {
  // The ends hold: 2.0 cannot grow and 0.75 cannot shrink. A value between two steps, such as 1.1,
  // goes to the next lower step and not down by a fixed amount.
  EXPECT_DOUBLE_EQ(zoomedIn(1.0), 1.25);
  EXPECT_DOUBLE_EQ(zoomedIn(2.0), 2.0);
  EXPECT_DOUBLE_EQ(zoomedOut(1.1), 1.0);
  EXPECT_DOUBLE_EQ(zoomedOut(0.75), 0.75);
  EXPECT_FALSE(canZoomIn(2.0));
  EXPECT_FALSE(canZoomOut(0.75));
  // 1.1 is not one of the steps and gives 1.0, the same as when nothing was stored; 1.5 is a step
  // and is kept.
  EXPECT_DOUBLE_EQ(storedZoomOrDefault(1.1), 1.0);
  EXPECT_DOUBLE_EQ(storedZoomOrDefault(1.5), 1.5);
  EXPECT_DOUBLE_EQ(storedZoomOrDefault(std::nullopt), 1.0);
}

TEST(FinderCreation, OpenUnitsLowerTheEarlierSlotAndCustomLengthsBookOneUnit) {
  Office office;
  office.appointmentDurationPreset = QStringLiteral("always_half_hour");
  // One appointment of two units is far less than the two full hours selected below, so one of the
  // slots has to be booked shorter.
  auto rx = std::make_shared<const PrescriptionWithDetails>(textsRx(1, 1));
  const auto ina = textsTherapist(1, "Ina");
  // The later slot first in the selection: lengths follow the starts.
  const QList<ConfirmedSlot> slots{{{textsAt(25, 10), textsAt(25, 11)}, ina, rx}, {{textsAt(24, 10), textsAt(24, 11)}, ina, rx}};
  // Results stand at the index of their slot, though they are worked out by start time. Index 1,
  // the 24th, is cut to one unit and 30 minutes; index 0, the 25th, keeps its hour with 2 units.
  const auto lengths = appointmentLengthsForSlots(slots, 30, &office);
  EXPECT_EQ(lengths[1], (BookedLength{{textsAt(24, 10), textsAt(24, 10, 30)}, 1}));
  EXPECT_EQ(lengths[0], (BookedLength{{textsAt(25, 10), textsAt(25, 11)}, 2}));

  auto open = std::make_shared<const PrescriptionWithDetails>(textsRx(2, 10));
  // 45 minutes is no multiple of the 30 minute unit. The chosen length is kept as it is and counts
  // as one unit, even though the prescription has 2 per appointment.
  const auto custom = appointmentLengthsForSlots({{{textsAt(24, 10), textsAt(24, 10, 45)}, ina, open}}, 30, &office);
  EXPECT_EQ(custom[0], (BookedLength{{textsAt(24, 10), textsAt(24, 10, 45)}, 1}));
}

// Prices are in cents. The self-pay price is optional, and a treatment without one is charged at
// its normal price.
Treatment textsTreatment(qint64 id, qint64 cents, std::optional<qint64> selfPayCents = std::nullopt) {
  Treatment t;
  t.id = id;
  t.priceCents = cents;
  t.selfPayPriceCents = selfPayCents;
  return t;
}

TEST(FinderCreation, TheWriteOfTheSelectionRowsLinksAndRevenue) {
  auto rx = std::make_shared<const PrescriptionWithDetails>(textsRx(1, 10));
  auto other = std::make_shared<const PrescriptionWithDetails>(textsRx(2, 10));
  const auto ina = textsTherapist(4, "Ina");
  AddAppointmentState st;
  st.selectedPrescription = rx;
  // These add up to 2500 cents, or 3500 for a self-payer, because the second treatment has no
  // self-pay price and stays at 500. The revenue at the end is built on these sums.
  st.selectedTreatments = {textsTreatment(10, 2000, 3000), textsTreatment(11, 500)};
  FinderPlan plan;
  plan.prescription = other;
  plan.selectedTreatments = {textsTreatment(12, 900)};
  st.plans = {plan};
  // The selected prescription, another plan's, none (twice: this year and the next), no therapist.
  const QList<ConfirmedSlot> slots{{{textsAt(24, 9), textsAt(24, 10)}, ina, rx},
                                   {{textsAt(25, 9), textsAt(25, 10)}, ina, other},
                                   {{textsAt(26, 9), textsAt(26, 10)}, ina, nullptr},
                                   {{DateTime::local(2027, 1, 5, 9), DateTime::local(2027, 1, 5, 10)}, nullptr, nullptr}};
  // Lengths belong to slots by index, so both lists must have the same size and order.
  const QList<BookedLength> lengths{{slots[0].range, 2}, {slots[1].range, 1}, {slots[2].range, 7}, {slots[3].range, 1}};

  // 30 is the patient, 40 the office and 99 the prescription for slots that bring none of their
  // own. A slot without a therapist is written with therapist id 0.
  const QList<Appointment> rows = appointmentRowsForSlots(slots, lengths, 30, 40, 99);
  ASSERT_EQ(rows.size(), 4);
  const struct {
    std::optional<qint64> prescription;
    qint64 therapist;
    int units;
  } expected[] = {{1, 4, 2}, {2, 4, 1}, {99, 4, 7}, {99, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].prescriptionId, expected[i].prescription) << i;
    EXPECT_EQ(rows[i].therapistId, expected[i].therapist) << i;
    EXPECT_EQ(rows[i].units, expected[i].units) << i;
    EXPECT_EQ(rows[i].start, slots[i].range.start) << i;
    EXPECT_EQ(rows[i].patientId, 30) << i;
    EXPECT_EQ(rows[i].officeId, 40) << i;
    EXPECT_EQ(rows[i].status, QStringLiteral("planned")) << i;
  }

  QList<Appointment> stored = rows;
  // Ids are given here as storage would, 100 plus the index, so each link below can be traced back
  // to its slot.
  for (int i = 0; i < stored.size(); ++i) stored[i].id = 100 + i;
  stored[3].id.reset();  // not stored: links nothing
  // The slot of the selected prescription gets the state's treatments 10 and 11, that of the other
  // plan its own 12. The third slot has no prescription and falls back to the state's.
  EXPECT_EQ(treatmentLinksOfStored(st, slots, stored),
            (QList<QPair<qint64, qint64>>{{100, 10}, {100, 11}, {101, 12}, {102, 10}, {102, 11}}));

  // Only the slot without prescription of this year counts, its 7 units as 4.
  const DateTime now = textsAt(20, 8);
  // The slot decides, not the stored row: row 102 carries prescription 99 but its slot had none,
  // so it counts. That makes 4 times 2500, or 10000 cents.
  EXPECT_EQ(revenueOfStoredWithoutPrescription(st, slots, stored, std::nullopt, now), 4 * 2500);
  EXPECT_EQ(revenueOfStoredWithoutPrescription(st, slots, stored, QStringLiteral("selfPayer"), now), 4 * 3500);
}

TEST(FinderPlanCards, TheActivePlanShowsTheLiveChoicesTheOthersTheirOwn) {
  const auto ina = textsTherapist(1, "Ina");
  const auto sven = textsTherapist(2, "Sven");
  AddAppointmentState st;
  st.therapists = {*ina, *sven};
  st.selectedTherapists = {*ina};
  st.selectedDuration = 45;
  st.selectedTreatments = {textsTreatment(10, 100)};
  // Records which plans were asked about, so the test can tell that the active one was not.
  QList<const FinderPlan*> asked;
  const auto eligible = [&asked, sven](const FinderPlan& plan) {
    asked << &plan;
    return QList<Therapist>{*sven};
  };
  // Without any plans there is still one card. It has no index, takes its choices from the state
  // and offers all the state's therapists.
  const QList<FinderPlanCard> single = finderPlanCards(st, eligible);
  ASSERT_EQ(single.size(), 1);
  EXPECT_FALSE(single[0].index);
  EXPECT_EQ(single[0].offered.size(), 2);
  EXPECT_EQ(single[0].duration, 45);

  FinderPlan first;
  first.prescription = std::make_shared<const PrescriptionWithDetails>(textsRx(1, 10));
  first.selectedDuration = 20;
  // Copied from the first plan, so it has a duration of 20 as well; prescription, therapists and
  // treatments are replaced below.
  FinderPlan second = first;
  second.prescription = std::make_shared<const PrescriptionWithDetails>(textsRx(2, 10));
  second.selectedTherapists = {*sven};
  second.selectedTreatments = {textsTreatment(11, 200)};
  st.plans = {first, second};
  st.activePlanIndex = 0;
  const QList<FinderPlanCard> cards = finderPlanCards(st, eligible);
  ASSERT_EQ(cards.size(), 2);
  // The live choices sit in the state while a plan is active, so its stored record may lag behind
  // and must not be shown.
  EXPECT_EQ(cards[0].duration, 45);  // the state's, not the stored 20
  EXPECT_EQ(cards[0].selected.size(), 1);
  EXPECT_EQ(cards[0].selectedTreatments.value(0).id, 10);
  EXPECT_EQ(cards[1].index, 1);
  EXPECT_EQ(cards[1].duration, 20);
  EXPECT_EQ(cards[1].offered.value(0).id, sven->id);
  EXPECT_EQ(cards[1].selectedTreatments.value(0).id, 11);
  // This counts over both calls so far, so the single card did not ask either. It has to stand
  // before the key checks, which build the cards again and would add to the list.
  ASSERT_EQ(asked.size(), 1);  // only the inactive plan asks for its therapists

  // The key moves with a shown choice, not with a value the cards do not show.
  const QString key = finderPlanCardsKey(cards, st, 2);
  AddAppointmentState later = st;
  later.selectedDuration = 60;
  EXPECT_NE(finderPlanCardsKey(finderPlanCards(later, eligible), later, 2), key);
  EXPECT_NE(finderPlanCardsKey(cards, st, 3), key);
  later = st;
  later.selectedFrequency = AppointmentFrequency::weeklyTwice;
  EXPECT_NE(finderPlanCardsKey(finderPlanCards(later, eligible), later, 2), key);
  later = st;
  later.suggestions = {TimeRange{textsAt(24, 9), textsAt(24, 10)}};
  EXPECT_EQ(finderPlanCardsKey(finderPlanCards(later, eligible), later, 2), key);
}

TEST(FinderCreation, OverlapsAreFoundInTheSelectionAndTheCalendarButNotForSportOnly) {
  auto rx = std::make_shared<const PrescriptionWithDetails>(textsRx(1, 10));
  const auto ina = textsTherapist(1, "Ina");
  // One slot ends at 10:00 and the next begins at 10:00. Touching ends are no overlap, so
  // back-to-back appointments remain possible.
  const QList<ConfirmedSlot> touching{{{textsAt(24, 9), textsAt(24, 10)}, ina, rx}, {{textsAt(24, 10), textsAt(24, 11)}, ina, rx}};
  EXPECT_FALSE(findOccupancyConflict(touching, {}));
  const QList<ConfirmedSlot> overlapping{{{textsAt(24, 9), textsAt(24, 10)}, ina, rx},
                                         {{textsAt(24, 9, 30), textsAt(24, 10, 30)}, ina, rx}};
  const auto conflict = findOccupancyConflict(overlapping, {});
  ASSERT_TRUE(conflict);
  // Of the two overlapping slots the later one, starting at 09:30, is reported, and the refusal
  // text names its time.
  EXPECT_EQ(conflict->range.start, textsAt(24, 9, 30));
  EXPECT_EQ(occupancyRefusalText(*conflict),
            QStringLiteral("24.03.2026, 09:30–10:30 ist bei Ina Berg schon belegt. Bitte einen anderen Zeitraum "
                           "wählen."));
  // With only the sport role, two slots at the very same time are accepted for one therapist.
  const auto sven = textsTherapist(2, "Sven", "sport_therapist");
  EXPECT_FALSE(findOccupancyConflict({{{textsAt(24, 9), textsAt(24, 10)}, sven, nullptr}, {{textsAt(24, 9), textsAt(24, 10)}, sven, nullptr}}, {}));

  Appointment existing;
  existing.therapistId = 1;
  existing.start = textsAt(24, 10, 30);
  existing.end = textsAt(24, 11, 30);
  existing.type = QStringLiteral("physiotherapie");
  // The calendar is looked up by therapist id. The booking from 10:30 hits only the second slot,
  // and the conflict gives that slot's start at 10:00, not the start of the booking.
  EXPECT_EQ(findOccupancyConflict(touching, {{1, {existing}}})->range.start, textsAt(24, 10));
}

TEST(FinderCreation, MessagesCountTheWholeSelection) {
  // The number of created appointments picks between "Der Termin wurde" and "Die Termine wurden".
  EXPECT_EQ(prescriptionHintText(QStringLiteral("Zu spät."), 1),
            QStringLiteral("Hinweis zum Rezept: Zu spät. Der Termin wurde trotzdem angelegt."));
  EXPECT_EQ(prescriptionHintText(QStringLiteral("Zu spät."), 3),
            QStringLiteral("Hinweis zum Rezept: Zu spät. Die Termine wurden trotzdem angelegt."));
  EXPECT_EQ(openProposalsQuestion(1, 2), QStringLiteral("Sie haben 1 Termin ausgewählt. 2 weitere Vorschläge sind noch "
                                                        "offen."));
  EXPECT_EQ(openProposalsQuestion(2, 1), QStringLiteral("Sie haben 2 Termine ausgewählt. 1 weitere Vorschlag ist noch "
                                                        "offen."));
  EXPECT_EQ(appointmentsCreatedText(1), QStringLiteral("1 Termin erstellt."));
  // A refusal for overlap gets its own explanation; another failure such as a timeout gets the
  // general sentence, and the raw message is not shown in either.
  EXPECT_EQ(createAppointmentsErrorText(QStringLiteral("new row violates: overlapping appointment")),
            QStringLiteral("Termine konnten nicht erstellt werden — mindestens ein Zeitraum ist beim Therapeuten "
                           "bereits belegt."));
  EXPECT_EQ(createAppointmentsErrorText(QStringLiteral("timeout")), QStringLiteral("Termine konnten nicht erstellt werden."));
  // Without a patient the question uses a general wording in place of the name.
  EXPECT_EQ(deleteWaitlistEntryQuestion(nullptr), QStringLiteral("Der Warteeintrag von diesem Patienten wird gelöscht."));
}


TEST(FinderCreation, TheCreatedSeriesReturnsToThePrescriptionOrThePatientElseToTheStart) {
  // The last route is the finder itself. Two pops land on the prescription, although the patient
  // page lies nearer.
  EXPECT_EQ(popsToCaller({"MainScaffold", "PrescriptionDetailRoute", "PatientDetailRoute", "AddAppointmentFinderRoute"}), 2);
  EXPECT_EQ(popsToCaller({"MainScaffold", "PatientDetailRoute", "AddAppointmentFinderRoute"}), 1);
  // The waitlist is no place to return to: both it and the finder are popped, which leaves the
  // start page.
  EXPECT_EQ(popsToCaller({"MainScaffold", "WaitlistRoute", "AddAppointmentFinderRoute"}), 2);
}

}  // namespace
}  // namespace tolvane
