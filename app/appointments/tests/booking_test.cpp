/*
 * Checks the rules applied when an appointment is booked: how long it is and how many units it
 * takes, how far it must stay from its neighbours, and which prescription receives it. Office
 * settings feed the first two steps; the prescription's booked units then limit the new
 * appointment and give the place named in the German booking texts. Small builders make the rows,
 * and a test then changes the fields its case is about. The current time is passed in as an
 * argument, so results do not depend on the day the tests run. The tests share no changing state
 * and can run in any order.
 */
#include "appointments/AppointmentLength.h"
#include "appointments/BookingFollowUps.h"
#include "appointments/SpacingRules.h"
#include "appointments/tests/TestRows.h"
#include "data/client/BackendErrors.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane {
namespace {

using namespace testrows;

// Sets the two fields that decide length and units and leaves the others at their defaults, so the
// switches for gaps, travel and asking are unset until a test sets them.
Office officeWith(std::optional<QString> preset, std::optional<qint64> defaultUnits = {}) {
  Office office;
  office.appointmentDurationPreset = preset;
  office.defaultUnitsPerAppointmentSetting = defaultUnits;
  return office;
}

// Patient 100 is the one the overlap and co-payment tests ask for. Without a number of
// appointments the prescription has no known total, which is a different case from a total of 0.
Prescription prescriptionRow(qint64 id, std::optional<qint64> appointments, std::optional<DateTime> date = {}) {
  Prescription row;
  row.id = id;
  row.patientId = 100;
  // A row without a date still gets a creation time. Tests in which the creation time matters,
  // such as the one on co-payments, overwrite it.
  row.createdAt = date.value_or(at(2025, 1, 1));
  row.date = date;
  row.numberOfAppointments = appointments;
  return row;
}

// Takes the row by value, so the caller's appointment stays unchanged. An empty value means that
// no units are stored, which the count reads as one.
Appointment withUnits(Appointment appointment, std::optional<qint64> units) {
  appointment.units = units;
  return appointment;
}

// The plain row is assigned to a member that is read with -> and changed through edit(). Tests
// that alter a finished prescription must therefore go through edit().
PrescriptionWithDetails withAppointments(const Prescription& prescription, const QList<Appointment>& appointments) {
  PrescriptionWithDetails details;
  details.prescription = prescription;
  details.appointments = appointments;
  return details;
}

// n booked single-unit appointments, a day apart from `first`.
QList<Appointment> bookedSeries(int n, const DateTime& first, const QString& status = QStringLiteral("completed")) {
  QList<Appointment> out;
  // Ids run from 1 to n in each series, so two series share ids and should not be put into one
  // list where ids matter. With n = 0 the list is empty, which the length cases use for a
  // prescription nothing is booked on.
  for (int i = 0; i < n; ++i) {
    const DateTime start = first.addDays(i);
    // 1800 seconds make each appointment half an hour long.
    out.append(appointment(i + 1, start, start.addSeconds(1800), status));
  }
  return out;
}

// ---- Length and units

TEST(AppointmentLength, ReadsThePresetCodeExactly) {
  // The code is compared as it stands: a capital letter or a blank at the end makes it unknown,
  // and unknown codes fall back to 30 minutes just like a missing one.
  const std::pair<std::optional<QString>, int> cases[] = {
      {QStringLiteral("always_15_minutes"), 15}, {QStringLiteral("always_20_minutes"), 20},
      {QStringLiteral("always_25_minutes"), 25}, {QStringLiteral("always_half_hour"), 30},
      {QStringLiteral("always_hour"), 60},       {QStringLiteral("Always_Hour"), 30},
      {QStringLiteral("always_hour "), 30},      {std::nullopt, 30},
  };
  for (const auto& [code, minutes] : cases) {
    const Office office = officeWith(code);
    EXPECT_EQ(defaultAppointmentMinutes(&office), minutes) << code.value_or(QStringLiteral("none")).toStdString();
  }
  // Without an office the default applies as well, so callers need no check of their own before
  // the settings are loaded.
  EXPECT_EQ(defaultAppointmentMinutes(nullptr), 30);
}

TEST(AppointmentLength, DefaultUnitsAreOneToFour) {
  // Values are pulled into the range 1 to 4: nothing, 0 and -2 become 1, and 7 becomes 4.
  const std::pair<std::optional<qint64>, int> cases[] = {{std::nullopt, 1}, {0, 1}, {-2, 1}, {2, 2}, {4, 4}, {7, 4}};
  for (const auto& [setting, units] : cases) {
    const Office office = officeWith(QStringLiteral("always_half_hour"), setting);
    EXPECT_EQ(defaultUnitsPerAppointment(&office), units);
  }
  const Office doubled = officeWith(QStringLiteral("always_half_hour"), 2);
  // The calendar's default is the preset times the default units: 30 minutes times 2 gives 60.
  // Without an office it is 30 times 1.
  EXPECT_EQ(calendarDefaultMinutes(&doubled), 60);
  EXPECT_EQ(calendarDefaultMinutes(nullptr), 30);
}

TEST(AppointmentLength, AsksForUnitsOnlyForTheDefaultLengthWithSeveralUnits) {
  Office office = officeWith(QStringLiteral("always_half_hour"), 2);
  office.askUnitsOnSlotClick = true;
  // The second argument is the default length and the third the length of the chosen slot. The
  // question comes up when both are equal, the office works with several units and its switch is
  // on.
  EXPECT_TRUE(askUnitsOnSlotClick(office, 60, 60));
  EXPECT_FALSE(askUnitsOnSlotClick(office, 60, 90));  // a slot dragged open
  office.defaultUnitsPerAppointmentSetting = 1;
  // The length fits and the switch is on, but with one unit there is nothing to choose.
  EXPECT_FALSE(askUnitsOnSlotClick(office, 30, 30));
  office.defaultUnitsPerAppointmentSetting = 2;
  // A switch that was never set counts as off. The units go back to 2 first, so that the switch
  // alone explains the result.
  office.askUnitsOnSlotClick = std::nullopt;
  EXPECT_FALSE(askUnitsOnSlotClick(office, 60, 60));
}

TEST(AppointmentLength, TypeAndUnitsFollowThePrescriptionElseTheTherapist) {
  const Office office = officeWith(QStringLiteral("always_half_hour"), 3);
  Prescription sport = prescriptionRow(1, 10);
  // The blank in front and the capital letter are deliberate: unlike the preset code, the therapy
  // type is recognised in spite of both.
  sport.therapyType = QStringLiteral(" Sporttherapie");
  sport.unitsPerAppointment = 3;
  Prescription physio = prescriptionRow(2, 10);
  physio.therapyType = QStringLiteral("physiotherapie");
  physio.unitsPerAppointment = 2;
  Prescription untyped = prescriptionRow(3, 10);
  // The role list names two kinds of therapy. Booking without a typed prescription settles on
  // heilpraktiker for this therapist.
  const Therapist healer = therapist(1, {}, {}, QStringLiteral("heilpraktiker,physiotherapist"));

  // The prescription's type wins over the therapist's roles. The roles count if the prescription
  // has no type, and with neither the result is physiotherapie.
  EXPECT_EQ(therapyKindForBooking(&sport, &healer), AppointmentType::sporttherapie);
  EXPECT_EQ(therapyKindForBooking(&untyped, &healer), AppointmentType::heilpraktiker);
  EXPECT_EQ(therapyKindForBooking(&untyped, nullptr), AppointmentType::physiotherapie);
  EXPECT_EQ(appointmentTypeForRoles({}), AppointmentType::physiotherapie);

  // Sport therapy takes one unit, although the row says 3 and the office default is 3 as well.
  EXPECT_EQ(unitsPerAppointment(&sport, &office), 1);
  // The prescription has no type, so the kind comes from the therapist. Heilpraktiker also means
  // one unit, in spite of the office default of 3. Leaving the therapist out, as two lines further
  // down, changes the result to 3.
  EXPECT_EQ(unitsPerAppointment(&untyped, &office, &healer), 1);
  EXPECT_EQ(unitsPerAppointment(&physio, &office), 2);
  EXPECT_EQ(unitsPerAppointment(&untyped, &office), 3);  // the practice's default
  // The prescription's own number is limited to 1 to 4 like the office setting. A stored 0 becomes
  // 1 and does not fall back to the office default of 3.
  physio.unitsPerAppointment = 6;
  EXPECT_EQ(unitsPerAppointment(&physio, &office), 4);
  physio.unitsPerAppointment = 0;
  EXPECT_EQ(unitsPerAppointment(&physio, &office), 1);
  EXPECT_EQ(unitsPerAppointment(&untyped, nullptr), 1);
}

TEST(AppointmentLength, CountsUnitsOfAppointmentsThatAreNotCancelled) {
  // Start and end are the same for these rows, as the count looks at status and units and not at
  // the length.
  const DateTime day = at(2025, 3, 3, 9);
  const QList<Appointment> appointments{
      withUnits(appointment(1, day, day, QStringLiteral("completed")), 6),        // counts as 4
      withUnits(appointment(2, day, day, QStringLiteral("planned")), std::nullopt),  // counts as 1
      withUnits(appointment(3, day, day, QStringLiteral("didNotShowUp")), 2),    // a no-show uses its units
      withUnits(appointment(4, day, day, QStringLiteral("canceledLate")), 2),
      withUnits(appointment(5, day, day, QStringLiteral("canceledByPatient")), 1),
  };
  const PrescriptionWithDetails prescription = withAppointments(prescriptionRow(1, 10), appointments);
  // 4 + 1 + 2 = 7: the completed appointment is capped at 4, the planned one without units counts
  // 1 and the no-show 2. The two cancelled ones add nothing.
  EXPECT_EQ(bookedUnitsOf(prescription), 7);
  EXPECT_EQ(remainingAppointmentCount(prescription), 3);
  const PrescriptionWithDetails allCancelled =
      withAppointments(prescriptionRow(1, 10), {appointments[3], appointments[4]});
  EXPECT_EQ(remainingAppointmentCount(allCancelled), 10);
  // Seven units on a prescription of five would leave -2. The result stops at 0, so callers can
  // use it as a count.
  EXPECT_EQ(remainingAppointmentCount(withAppointments(prescriptionRow(1, 5), appointments)), 0);
}

// The units come from the explicit length where there is one: 50 / 25 gives 2, and 30 minutes are
// enough for one unit only. An explicit 0 counts as no length given. Otherwise the prescription's
// 2 units apply, limited by what is left: with 9 of 10 booked one unit remains, which makes 25
// minutes. With nothing left the limit is lifted, since an appointment of 0 units and 0 minutes
// could not be booked.
TEST(AppointmentLength, LengthAndUnitsOfANewAppointment) {
  struct Case {
    int booked;
    std::optional<int> explicitMinutes;
    AppointmentLength length;
  };
  // Preset 25 minutes, a prescription of 10 appointments with 2 units each.
  const Case cases[] = {
      {9, std::nullopt, {25, 1}},
      {0, 50, {50, 2}},
      {0, 30, {30, 1}},
      {0, std::nullopt, {50, 2}},
      {0, 0, {50, 2}},
      {10, std::nullopt, {50, 2}},  // a full prescription still gives the full units
  };
  const Office office = officeWith(QStringLiteral("always_25_minutes"));
  for (const Case& c : cases) {
    Prescription row = prescriptionRow(1, 10);
    row.unitsPerAppointment = 2;
    // The booked appointments are single units, so the number booked is also the number of units
    // used up.
    const PrescriptionWithDetails prescription = withAppointments(row, bookedSeries(c.booked, at(2025, 3, 3, 9)));
    EXPECT_EQ(newAppointmentLength(c.explicitMinutes, &office, prescription), c.length) << c.booked;
  }
}

// ---- Spacing

TEST(SlotSettings, ReadsTheGapAndTravelSwitches) {
  // One office is changed step by step and each check builds on the settings before it, so the
  // order of the lines matters.
  Office office;
  EXPECT_EQ(SlotSettings::fromOffice(&office), (SlotSettings{0, 0}));
  office.appointmentGapEnabled = true;
  // The gap is on but no slot length is set, so the grid is 60 minutes. A slot length of 0 gives
  // the same grid and is not taken literally.
  EXPECT_EQ(SlotSettings::fromOffice(&office).breakGridMinutes, 60);
  office.slotLength = 0;
  EXPECT_EQ(SlotSettings::fromOffice(&office).breakGridMinutes, 60);
  office.slotLength = 30;
  EXPECT_EQ(SlotSettings::fromOffice(&office).breakGridMinutes, 30);
  office.homeVisitTravelMinutes = 15;
  // Travel minutes have no effect while home visits are off, so a leftover number in the settings
  // does not block any time.
  EXPECT_EQ(SlotSettings::fromOffice(&office).travelMinutes, 0);
  office.homeVisitsEnabled = true;
  EXPECT_EQ(SlotSettings::fromOffice(&office).travelMinutes, 15);
  office.homeVisitTravelMinutes = -5;
  // A negative travel time becomes 0. Otherwise it would pull the padded ends inward and let
  // appointments overlap.
  EXPECT_EQ(SlotSettings::fromOffice(&office).travelMinutes, 0);
  EXPECT_EQ(SlotSettings::fromOffice(nullptr), (SlotSettings{0, 0}));
}

TEST(SpacingRules, GridLinesAreExactToTheSecond) {
  struct Case {
    DateTime time;
    DateTime ceil;
    DateTime floor;
  };
  // With a grid of 30, 9:25 goes up to 9:30 and down to 9:00, and a time on a line stays where it
  // is in both directions. One second after 9:30 already goes up to 10:00, so seconds must not be
  // cut off before rounding. 23:50 goes up to midnight of the next day.
  const Case cases[] = {
      {at(2025, 3, 3, 9, 30), at(2025, 3, 3, 9, 30), at(2025, 3, 3, 9, 30)},
      {at(2025, 3, 3, 9, 25), at(2025, 3, 3, 9, 30), at(2025, 3, 3, 9, 0)},
      {at(2025, 3, 3, 9, 30, 1), at(2025, 3, 3, 10, 0), at(2025, 3, 3, 9, 30)},
      {at(2025, 3, 3, 23, 50), at(2025, 3, 4, 0, 0), at(2025, 3, 3, 23, 30)},
      // Grid lines keep their clock time on both days of a clock change.
      {at(2025, 3, 30, 3, 10), at(2025, 3, 30, 3, 30), at(2025, 3, 30, 3, 0)},
      {at(2025, 10, 26, 4, 10), at(2025, 10, 26, 4, 30), at(2025, 10, 26, 4, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ceilToGridLine(c.time, 30), c.ceil) << c.time.toString().toStdString();
    EXPECT_EQ(floorToGridLine(c.time, 30), c.floor) << c.time.toString().toStdString();
  }
  // A grid of 0 means that there is no grid, and the time comes back unchanged.
  EXPECT_EQ(ceilToGridLine(at(2025, 3, 3, 9, 25), 0), at(2025, 3, 3, 9, 25));
}

TEST(SpacingRules, TheBreakRunsToTheNextGridLine) {
  const SlotSettings grid30{30, 0};
  const Appointment existing = appointment(1, at(2025, 3, 3, 9, 0), at(2025, 3, 3, 9, 25));
  // The appointment ends at 9:25 and its break fills up the time to the line at 9:30. One that
  // ended on a line would get no break.
  EXPECT_EQ(paddedEndOf(existing, grid30), at(2025, 3, 3, 9, 30));
  struct Case {
    int startH, startM, endH, endM;
    bool conflict;
  };
  // 9:25 falls into the existing break, while 9:30 is the first free start. 8:35-8:55 gets a break
  // to 9:00 and merely touches the existing start, so it fits. 8:40-9:05 runs into the appointment
  // itself.
  const Case cases[] = {{9, 25, 9, 50, true}, {9, 30, 10, 0, false}, {8, 35, 8, 55, false}, {8, 40, 9, 5, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(spacingConflict(at(2025, 3, 3, c.startH, c.startM), at(2025, 3, 3, c.endH, c.endM), existing, false,
                              grid30),
              c.conflict)
        << c.startH << ":" << c.startM;
  }
  // The new appointment's own break to 09:00 reaches into one starting at
  // 08:58; without the break (a free slot) it does not.
  const Appointment next = appointment(2, at(2025, 3, 3, 8, 58), at(2025, 3, 3, 9, 20));
  EXPECT_TRUE(spacingConflict(at(2025, 3, 3, 8, 40), at(2025, 3, 3, 8, 55), next, false, grid30));
  EXPECT_FALSE(spacingConflict(at(2025, 3, 3, 8, 40), at(2025, 3, 3, 8, 55), next, false, grid30, false));
}

TEST(SpacingRules, BookingTextsNameTheAppointmentTooClose) {
  const QString breakText = QStringLiteral(
      "Nach jedem Termin bleibt bis zur nächsten Rasterlinie eine Pause frei — 10:00–10:20 ist zu nah.");
  const QString travelAfterVisit = QStringLiteral(
      "Vor und nach jedem Hausbesuch sind 15 Minuten Fahrzeit eingeplant — 10:00–10:30 ist zu nah.");
  const QString travelOfNewVisit = QStringLiteral(
      "Vor und nach jedem Hausbesuch sind 15 Minuten Fahrzeit eingeplant — 09:30–10:00 ist zu nah.");
  // Ends on a grid line, so the cases with this visit show travel time and not a break.
  Appointment visit = appointment(1, at(2025, 3, 3, 10, 0), at(2025, 3, 3, 10, 30));
  visit.homeVisit = true;
  // An empty text means that spacing has no objection to the booking.
  struct Case {
    const char* what;
    SlotSettings settings;
    Appointment existing;
    int startH, startM, endH, endM;
    bool newIsHomeVisit;
    std::optional<QString> text;
  };
  // Travel counts on both sides of a home visit. The existing visit ends at 10:30, so 10:45 is the
  // first start 15 minutes later. A new visit at 10:10 would need the time from 9:55, when the
  // appointment before it still runs until 10:00; at 10:15 it fits. The text names the existing
  // appointment in either case, not the new one. A direct overlap gives no text although both
  // rules are on: the refusal for it comes from the backend and is translated by mapOverlapError.
  const Case cases[] = {
      {"no rules", {0, 0}, appointment(1, at(2025, 3, 3, 10, 0), at(2025, 3, 3, 10, 20)), 10, 20, 10, 50, false,
       std::nullopt},
      {"grid 30, right after", {30, 0}, appointment(1, at(2025, 3, 3, 10, 0), at(2025, 3, 3, 10, 20)), 10, 20, 10,
       50, false, breakText},
      {"grid 30, on the next line", {30, 0}, appointment(1, at(2025, 3, 3, 10, 0), at(2025, 3, 3, 10, 20)), 10, 30,
       11, 0, false, std::nullopt},
      {"grid 30, end on a line leaves no break", {30, 0}, appointment(1, at(2025, 3, 3, 9, 0), at(2025, 3, 3, 9, 30)),
       9, 30, 10, 0, false, std::nullopt},
      {"travel after a home visit", {0, 15}, visit, 10, 30, 11, 0, false, travelAfterVisit},
      {"after the travel time", {0, 15}, visit, 10, 45, 11, 15, false, std::nullopt},
      {"a new home visit too close", {0, 15}, appointment(1, at(2025, 3, 3, 9, 30), at(2025, 3, 3, 10, 0)), 10, 10,
       10, 40, true, travelOfNewVisit},
      {"a new home visit far enough", {0, 15}, appointment(1, at(2025, 3, 3, 9, 30), at(2025, 3, 3, 10, 0)), 10, 15,
       10, 45, true, std::nullopt},
      {"a direct overlap is the backend's", {30, 15}, visit, 10, 15, 10, 45, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spacingConflictText(at(2025, 3, 3, c.startH, c.startM), at(2025, 3, 3, c.endH, c.endM),
                                  c.newIsHomeVisit, c.settings, nullptr, {c.existing}, AppointmentType::physiotherapie),
              c.text)
        << c.what;
  }
}

TEST(SpacingRules, FreeSlotsAndSportTherapyNeedNoSpacing) {
  // Both rules are on, and the new slot starts at the very minute the existing appointment ends,
  // so ordinary padding of either kind would object.
  const SlotSettings grid30{30, 15};
  const DateTime start = at(2025, 3, 3, 10, 20);
  const DateTime end = at(2025, 3, 3, 10, 50);
  Appointment blocker = appointment(1, at(2025, 3, 3, 10, 0), at(2025, 3, 3, 10, 20));
  blocker.blocker = true;
  // Marking the blocker as a home visit shows that the blocker flag goes first: neither a break
  // nor travel time is added to it.
  blocker.homeVisit = true;
  EXPECT_EQ(spacingConflictText(start, end, false, grid30, nullptr, {blocker}, AppointmentType::physiotherapie),
            std::nullopt);
  EXPECT_EQ(paddedEndOf(blocker, grid30), blocker.end);
  EXPECT_EQ(paddedStartOf(blocker, grid30), blocker.start);

  // Sport therapy needs no spacing in two cases: the therapist does nothing but sport, or the
  // existing and the new appointment are both sport. A therapist with both roles who books
  // physiotherapy after a sport appointment needs the break again.
  Appointment sport = appointment(1, at(2025, 3, 3, 10, 0), at(2025, 3, 3, 10, 20));
  sport.type = QStringLiteral("sporttherapie");
  const Therapist onlySport = therapist(1, {}, {}, QStringLiteral("sport_therapist"));
  const Therapist physioAndSport = therapist(1, {}, {}, QStringLiteral("physiotherapist,sport_therapist"));
  EXPECT_EQ(spacingConflictText(start, end, false, grid30, &onlySport, {sport}, AppointmentType::physiotherapie),
            std::nullopt);
  EXPECT_EQ(spacingConflictText(start, end, false, grid30, &physioAndSport, {sport}, AppointmentType::sporttherapie),
            std::nullopt);
  EXPECT_NE(spacingConflictText(start, end, false, grid30, &physioAndSport, {sport}, AppointmentType::physiotherapie),
            std::nullopt);
  // A cancelled appointment takes up no room, so it has no break to keep free either.
  Appointment cancelled = sport;
  cancelled.status = QStringLiteral("canceledByOffice");
  EXPECT_EQ(spacingConflictText(start, end, false, grid30, nullptr, {cancelled}, AppointmentType::physiotherapie),
            std::nullopt);
}

TEST(SpacingRules, PatientOverlapCountsOnlyPlannedAndRequestedAppointments) {
  const DateTime start = at(2025, 3, 3, 10, 0);
  const DateTime end = at(2025, 3, 3, 10, 30);
  // Runs 10:15-10:45 and so overlaps the new slot 10:00-10:30 by a quarter of an hour. It belongs
  // to therapist 2 because the patient's own overlap counts whichever therapist it is with.
  const auto overlapping = [&](qint64 id, const QString& status) {
    return appointment(id, at(2025, 3, 3, 10, 15), at(2025, 3, 3, 10, 45), status, 2, 100);
  };
  Appointment deleted = overlapping(5, QStringLiteral("planned"));
  deleted.deleted = true;
  // Completed, cancelled, missed and deleted appointments do not hold the patient. Number 4 starts
  // at the minute the new slot ends, and touching is no overlap.
  const QList<Appointment> ignored{overlapping(1, QStringLiteral("completed")),
                                   overlapping(2, QStringLiteral("canceledByPatient")),
                                   overlapping(3, QStringLiteral("didNotShowUp")),
                                   appointment(4, at(2025, 3, 3, 10, 30), at(2025, 3, 3, 11, 0)),  // touches
                                   deleted};
  EXPECT_EQ(findPatientOverlap(ignored, 100, start, end), std::nullopt);
  // The request is added at the end of the list, so it is found behind five entries that have to
  // be passed over.
  const QList<Appointment> withRequest = ignored + QList<Appointment>{overlapping(6, QStringLiteral("requested"))};
  // Stops here if nothing is found, as the next line reads through the result.
  ASSERT_TRUE(findPatientOverlap(withRequest, 100, start, end));
  EXPECT_EQ(findPatientOverlap(withRequest, 100, start, end)->id, 6);
  // The last argument leaves out one appointment by its id. Without it, moving an appointment
  // would collide with its own old place.
  EXPECT_EQ(findPatientOverlap(withRequest, 100, start, end, 6), std::nullopt);
  // Patient 0 stands for no patient and never overlaps.
  EXPECT_EQ(findPatientOverlap(withRequest, 0, start, end), std::nullopt);
  EXPECT_EQ(findPatientOverlap(withRequest, 101, start, end), std::nullopt);
}

TEST(SpacingRules, OnlyTheTableServicesOverlapRefusalIsTranslated) {
  const QString patientText =
      QStringLiteral("Der Patient hat zu dieser Zeit bereits einen Termin — auch bei einem anderen Therapeuten.");
  const QString therapistText =
      QStringLiteral("Der Zielzeitpunkt überschneidet sich mit einem anderen Termin dieses Therapeuten.");
  // 23P01 is PostgreSQL's code for a violated exclusion constraint. The message decides which text
  // is shown: with "for patient" in any spelling of upper and lower case it is the patient's,
  // otherwise the therapist's.
  EXPECT_EQ(mapOverlapError(PostgrestException(409, QStringLiteral("23P01"),
                                               QStringLiteral("OVERLAPPING appointment FOR PATIENT 12"))),
            patientText);
  EXPECT_EQ(mapOverlapError(PostgrestException(409, QStringLiteral("23P01"), QStringLiteral("Overlapping appointment"))),
            therapistText);
  // The same HTTP status with another database code is not an overlap. It stays untranslated, so
  // the caller can report it in its own way.
  EXPECT_EQ(mapOverlapError(PostgrestException(409, QStringLiteral("23505"), QStringLiteral("duplicate key"))),
            std::nullopt);
  // The words alone are not enough: an exception of another type is left alone even if its message
  // would fit.
  EXPECT_EQ(mapOverlapError(std::runtime_error("overlapping for patient")), std::nullopt);
}

TEST(SpacingRules, TherapistIsFreeOnlyInsideWorkingTimeWithoutAbsenceMeetingOrAppointment) {
  // Working hours come from the shared weekday schedule; the lines below add what can block time
  // inside them. 3 March 2025 is a Monday, weekday 0 for the meeting.
  TherapistWithDetails schedule = weekdaySchedule(1);
  // A meeting created after the date still counts here.
  schedule.meetings = {meeting(QStringLiteral("Team"), 0, hm(12), hm(12, 30), at(2030, 1, 1))};
  schedule.absences = {absence(at(2025, 3, 4), at(2025, 3, 5))};
  // A blocker needs no spacing, but it does occupy its own time, so 14:15 is refused.
  Appointment blocker = appointment(1, at(2025, 3, 3, 14, 0), at(2025, 3, 3, 14, 30));
  blocker.blocker = true;
  // The other two must not block: one is cancelled, and one belongs to therapist 2. Both start
  // times are asked for below and have to be free.
  const QList<Appointment> appointments{
      blocker, appointment(2, at(2025, 3, 3, 15, 0), at(2025, 3, 3, 15, 30), QStringLiteral("canceledByOffice")),
      appointment(3, at(2025, 3, 3, 16, 0), at(2025, 3, 3, 16, 30), QStringLiteral("planned"), 2)};
  struct Case {
    DateTime start;
    int minutes;
    bool free;
  };
  // 7:30 lies before working time, 12:15 in the meeting from 12:00 to 12:30 and 4 March in the
  // absence. 11:30 for 30 minutes ends as the meeting starts and is therefore free.
  const Case cases[] = {
      {at(2025, 3, 3, 9, 0), 30, true},   {at(2025, 3, 3, 7, 30), 60, false}, {at(2025, 3, 3, 12, 15), 30, false},
      {at(2025, 3, 3, 11, 30), 30, true}, {at(2025, 3, 3, 14, 15), 30, false}, {at(2025, 3, 3, 15, 0), 30, true},
      {at(2025, 3, 3, 16, 0), 30, true},  {at(2025, 3, 4, 9, 0), 30, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isTherapistFreeAt(schedule, c.start, c.start.addSeconds(c.minutes * 60), appointments,
                                SchedulingMode::fixed),
              c.free)
        << c.start.toString().toStdString();
  }
}

// ---- Booking follow-ups

TEST(BookingFollowUps, SubtractMonthsClampsTheDay) {
  // February 2025 has no 31st, so the last day of the month is taken instead of running over into
  // March. The result is the start of the day: 10:15 is dropped.
  EXPECT_EQ(subtractMonths(at(2025, 3, 31, 10, 15), 1), at(2025, 2, 28));
  // The clamp also applies across years, as 2023 has no 29 February.
  EXPECT_EQ(subtractMonths(at(2024, 2, 29), 12), at(2023, 2, 28));
  EXPECT_EQ(subtractMonths(at(2025, 4, 10), 12), at(2024, 4, 10));
}

TEST(BookingFollowUps, OpenPrescriptionsLeaveOutFullExpiredClosedAndBilledOnes) {
  const DateTime now = at(2025, 6, 1, 12);
  // The basis of most rows: 2 of 10 booked, dated 1 May 2025 and thus plainly open. Each variant
  // changes one thing, so that this change alone explains why it is left out.
  const auto open = [](qint64 id) {
    return withAppointments(prescriptionRow(id, 10, at(2025, 5, 1)), bookedSeries(2, at(2025, 5, 10)));
  };
  PrescriptionWithDetails full = open(1);
  full.appointments = bookedSeries(10, at(2025, 5, 2));
  // The last appointment, on 30 April 2024, is more than a year before now. The prescription
  // "recent" below has the same date but was last used on 2 June 2024, less than a year ago, and
  // stays open: the last appointment decides, not the date of the prescription.
  PrescriptionWithDetails expired = withAppointments(prescriptionRow(2, 10, at(2024, 1, 1)), bookedSeries(1, at(2024, 4, 30)));
  PrescriptionWithDetails closed = open(3);
  closed.prescription.edit().billingClosedAt = at(2025, 5, 20);
  // This row and the next are still plainly open. What sets them apart are the two invoices made
  // below.
  PrescriptionWithDetails invoiced = open(4);
  PrescriptionWithDetails drafted = open(5);
  PrescriptionWithDetails orphan = open(6);
  orphan.prescription.edit().type = QStringLiteral("orphan");
  PrescriptionWithDetails manual = open(7);
  manual.prescription.edit().manuallyBillable = true;
  PrescriptionWithDetails deleted = open(8);
  deleted.prescription.edit().deleted = true;
  PrescriptionWithDetails recent = withAppointments(prescriptionRow(9, 10, at(2024, 1, 1)), bookedSeries(1, at(2024, 6, 2)));
  // Without a total the prescription cannot become full, and it counts as open even with nothing
  // booked.
  PrescriptionWithDetails uncounted = withAppointments(prescriptionRow(10, std::nullopt, at(2025, 4, 1)), {});

  // An issued invoice closes prescription 4, while a draft leaves number 5 open, since a draft can
  // still change.
  Invoice issued;
  issued.prescriptionId = 4;
  issued.status = QStringLiteral("issued");
  Invoice draft;
  draft.prescriptionId = 5;
  draft.status = QStringLiteral("draft");

  // "recent" stands near the end here but comes first in the result, so the check also covers the
  // sorting by date.
  const QList<PrescriptionWithDetails> all{full, expired, closed, invoiced, drafted, orphan, manual, deleted, recent,
                                           uncounted};
  QList<qint64> ids;
  for (const PrescriptionWithDetails& p : openPrescriptions({issued, draft}, all, now)) ids.append(*p.prescription->id);
  // Oldest first: 9 (2024), 10 (April), 5 (May).
  EXPECT_EQ(ids, (QList<qint64>{9, 10, 5}));
}

TEST(BookingFollowUps, TheOldestOpenPrescriptionOfATypeIsTheActiveOne) {
  const DateTime now = at(2025, 6, 1, 12);
  PrescriptionWithDetails older = withAppointments(prescriptionRow(1, 10, at(2025, 3, 1)), {});
  PrescriptionWithDetails younger = withAppointments(prescriptionRow(2, 10, at(2025, 4, 1)), {});
  PrescriptionWithDetails sport = withAppointments(prescriptionRow(3, 10, at(2025, 5, 1)), {});
  sport.prescription.edit().therapyType = QStringLiteral("sporttherapie");
  // The list may hold shared items as well as plain ones.
  using Shared = std::shared_ptr<const PrescriptionWithDetails>;
  // Youngest first, so the expected order cannot come from the order of the list.
  QList<Shared> list{std::make_shared<const PrescriptionWithDetails>(sport),
                     std::make_shared<const PrescriptionWithDetails>(younger),
                     std::make_shared<const PrescriptionWithDetails>(older)};
  const auto idsOf = [](const QList<Shared>& items) {
    QList<qint64> ids;
    for (const Shared& p : items) ids.append(*p->prescription->id);
    return ids;
  };
  // One prescription per therapy type: number 1 is older than number 2, and number 3 is the single
  // one for sport.
  EXPECT_EQ(idsOf(openPrescriptionsPerTherapyType({}, list, now)), (QList<qint64>{1, 3}));

  // Activated explicitly, the younger one is listed for the wizard but the
  // older one stays the one that receives new appointments.
  younger.prescription.edit().activatedAt = at(2025, 5, 20);
  // The shared item is a copy made before the change, so the changed prescription has to be put
  // into the list again.
  list[1] = std::make_shared<const PrescriptionWithDetails>(younger);
  EXPECT_EQ(idsOf(openPrescriptionsPerTherapyType({}, list, now)), (QList<qint64>{1, 2, 3}));
  EXPECT_EQ((*activePrescriptionOfType({}, list, AppointmentType::physiotherapie, now))->prescription->id, 1);
  EXPECT_EQ((*activePrescriptionOfType({}, list, AppointmentType::sporttherapie, now))->prescription->id, 3);
  // Without a type the oldest open prescription of any type is taken.
  EXPECT_EQ((*activePrescriptionOfType({}, list, std::nullopt, now))->prescription->id, 1);
  // With no prescription of that type the result is empty. Callers must check it before reading
  // through it, as the lines above do without a check because their data guarantees a hit.
  EXPECT_FALSE(activePrescriptionOfType({}, list, AppointmentType::heilpraktiker, now));
}

TEST(BookingFollowUps, BookingLabelNamesTheUnitsTheAppointmentTakes) {
  // Two units are used up, so the next appointment is number 3 of 10.
  const PrescriptionWithDetails twoBooked =
      withAppointments(prescriptionRow(1, 10, at(2025, 3, 1)), bookedSeries(2, at(2025, 3, 3)));
  // One unit is named alone, two are joined with "und", and from three on first and last are
  // written with a dash. 0 units are read as 1, since an appointment takes at least one place.
  EXPECT_EQ(prescriptionBookingLabel(twoBooked, 2),
            QStringLiteral("Physiotherapie-Rezept vom 01.03.2025 — Termin 3 und 4 von 10."));
  EXPECT_EQ(prescriptionBookingLabel(twoBooked, 1),
            QStringLiteral("Physiotherapie-Rezept vom 01.03.2025 — Termin 3 von 10."));
  EXPECT_EQ(prescriptionBookingLabel(twoBooked, 0),
            QStringLiteral("Physiotherapie-Rezept vom 01.03.2025 — Termin 3 von 10."));
  EXPECT_EQ(prescriptionBookingLabel(twoBooked, 3),
            QStringLiteral("Physiotherapie-Rezept vom 01.03.2025 — Termin 3–5 von 10."));
  // Without a total there is no "von", and the place is left out entirely.
  PrescriptionWithDetails uncounted = withAppointments(prescriptionRow(2, std::nullopt, at(2025, 3, 1)), {});
  uncounted.prescription.edit().therapyType = QStringLiteral("heilpraktiker");
  EXPECT_EQ(prescriptionBookingLabel(uncounted, 1), QStringLiteral("Heilpraktiker-Rezept vom 01.03.2025."));
  // A total of 0 is treated like a missing one, and a missing date leaves out "vom" as well.
  EXPECT_EQ(prescriptionBookingLabel(withAppointments(prescriptionRow(3, 0), {}), 1),
            QStringLiteral("Physiotherapie-Rezept."));
  PrescriptionWithDetails orphan = twoBooked;
  // The type is recognised in spite of the blank and the capital letter. For an orphan the label
  // holds neither date nor place, although two units are booked and a total is known.
  orphan.prescription.edit().type = QStringLiteral(" Orphan");
  EXPECT_EQ(prescriptionBookingLabel(orphan, 2), QStringLiteral("Termine ohne Rezept."));
}

// The dialog names the place the new tile will show: an appointment booked
// before, between or at the same time as the booked ones counts only those
// starting no later.
TEST(BookingFollowUps, TheBookingLabelCountsTheAppointmentsBeforeTheNewStart) {
  // Booked on 3, 4 and 5 March at 9:00, one unit each; one more on 6 March cancelled.
  QList<Appointment> booked = bookedSeries(3, at(2025, 3, 3, 9));
  // Lies before the last start asked about, 10 March. If it counted, that case would say 5 instead
  // of 4.
  booked.append(appointment(4, at(2025, 3, 6, 9), at(2025, 3, 6, 9, 30), QStringLiteral("canceledByPatient")));
  const PrescriptionWithDetails rx = withAppointments(prescriptionRow(1, 6, at(2025, 3, 1)), booked);
  const struct {
    DateTime start;
    int units;
    const char* range;
  } cases[] = {
      {at(2025, 3, 2, 9), 1, "Termin 1 von 6."},      // before all
      {at(2025, 3, 3, 12), 1, "Termin 2 von 6."},     // between the first and the second
      {at(2025, 3, 4, 9), 1, "Termin 3 von 6."},      // at the second's start: after it
      {at(2025, 3, 4, 12), 2, "Termin 3 und 4 von 6."},
      {at(2025, 3, 10, 9), 1, "Termin 4 von 6."},     // after all; the cancelled one counts nothing
  };
  // The start is passed as a third argument here. The calls without it in the test above count all
  // booked units, whenever they take place.
  for (const auto& c : cases)
    EXPECT_EQ(prescriptionBookingLabel(rx, c.units, c.start),
              QStringLiteral("Physiotherapie-Rezept vom 01.03.2025 — ") + QString::fromUtf8(c.range))
        << c.start.toString().toStdString();
  const Office office = officeWith(QStringLiteral("always_half_hour"), 1);
  // The longer text has to pass the start on to the label. Otherwise it would count all three
  // booked units and name place 4.
  EXPECT_TRUE(addToActivePrescriptionText(30, &office, rx, at(2025, 3, 3, 12)).endsWith(QStringLiteral("Termin 2 von 6.")));
}

TEST(BookingFollowUps, AddToActivePrescriptionShowsTheHourWithoutZeroMinutes) {
  const Office office = officeWith(QStringLiteral("always_half_hour"), 2);
  Prescription row = prescriptionRow(1, 10, at(2025, 3, 1));
  // The booked appointments take one unit each, while a new one takes two by default, so the next
  // places are 3 and 4.
  row.unitsPerAppointment = 2;
  const PrescriptionWithDetails active = withAppointments(row, bookedSeries(2, at(2025, 3, 3)));
  // No length is given, so the prescription's two units decide. At the full hour the time is
  // written "14 Uhr".
  EXPECT_EQ(addToActivePrescriptionText(std::nullopt, &office, active, at(2025, 3, 10, 14, 0)),
            QStringLiteral("10.03.2025 um 14 Uhr.\n\nDer Termin wird dem aktiven Rezept hinzugefügt: "
                           "Physiotherapie-Rezept vom 01.03.2025 — Termin 3 und 4 von 10."));
  // 30 minutes are one unit at the office's half hour, so a single place is named. Minutes other
  // than zero are written with two digits.
  EXPECT_EQ(addToActivePrescriptionText(30, &office, active, at(2025, 3, 10, 14, 5)),
            QStringLiteral("10.03.2025 um 14:05 Uhr.\n\nDer Termin wird dem aktiven Rezept hinzugefügt: "
                           "Physiotherapie-Rezept vom 01.03.2025 — Termin 3 von 10."));
}

TEST(BookingFollowUps, CoPaymentWarningNamesTheOtherPrescriptionsStillOwingIt) {
  const DateTime now = at(2026, 12, 1, 12);
  Patient patient;
  patient.id = 100;
  // Date and creation time are set separately, so that a row can have no date and still a known
  // creation time. The one appointment on 2 November has already taken place by the time of the
  // check.
  const auto statutory = [&](qint64 id, std::optional<DateTime> date, const DateTime& created) {
    Prescription row = prescriptionRow(id, 10, date);
    row.createdAt = created;
    row.formType = QStringLiteral("statutory");
    return withAppointments(row, bookedSeries(1, at(2026, 11, 2)));
  };
  // The prescription that receives the new appointment owes the co-payment too. It is left out
  // because its id is passed in the last argument.
  const PrescriptionWithDetails receiving = statutory(1, at(2026, 10, 20), at(2026, 10, 20));
  const PrescriptionWithDetails owing = statutory(2, at(2026, 10, 15), at(2026, 10, 15));
  const PrescriptionWithDetails undated = statutory(3, std::nullopt, at(2026, 10, 13));
  PrescriptionWithDetails notStarted = statutory(4, at(2026, 11, 1), at(2026, 11, 1));
  // The first appointment is still two days ahead of now, so no co-payment is due yet.
  notStarted.appointments = bookedSeries(1, at(2026, 12, 3));
  // Differs from the owing rows in its older dates alone, which is enough to keep it out of the
  // warning.
  const PrescriptionWithDetails beforeCutoff = statutory(5, at(2026, 10, 1), at(2026, 10, 11));
  PrescriptionWithDetails collected = statutory(6, at(2026, 10, 14), at(2026, 10, 14));
  collected.prescription.edit().coPaymentCollectedAt = at(2026, 11, 3);
  const QList<PrescriptionWithDetails> all{receiving, owing, undated, notStarted, beforeCutoff, collected};

  // The first argument is an optional switch: unset, it behaves like true, and an explicit false
  // turns the warning off.
  const QList<PrescriptionWithDetails> open = openCoPaymentPrescriptions(std::nullopt, now, &patient, all, {1});
  // Two remain: 2 and 3. The others drop out as excluded, not started, too old or already
  // collected.
  ASSERT_EQ(open.size(), 2);
  EXPECT_EQ(open[0].prescription->id, 3);  // no date sorts first
  EXPECT_EQ(coPaymentWarningText(open),
            QStringLiteral("Für 2 frühere Rezepte ist die Zuzahlung (Rezeptgebühr + Zuzahlung) noch nicht erhalten: "
                           "ohne Datum, vom 15.10.2026."));
  // A single prescription gets a sentence of its own that names it directly, without a count or a
  // list.
  EXPECT_EQ(coPaymentWarningText(QList<PrescriptionWithDetails>{owing}),
            QStringLiteral("Für das Rezept vom 15.10.2026 ist die Zuzahlung (Rezeptgebühr + Zuzahlung) noch nicht "
                           "erhalten."));
  EXPECT_TRUE(openCoPaymentPrescriptions(false, now, &patient, all, {}).isEmpty());
  // Without a patient there is no one to ask for the co-payment, so the list is empty even with
  // the switch on.
  EXPECT_TRUE(openCoPaymentPrescriptions(true, now, nullptr, all, {}).isEmpty());
  // With nothing excluded, number 1 joins 2 and 3. This shows that the exclusion alone kept it out
  // above.
  EXPECT_EQ(openCoPaymentPrescriptions(true, now, &patient, all, {}).size(), 3);
}

}  // namespace
}  // namespace tolvane
