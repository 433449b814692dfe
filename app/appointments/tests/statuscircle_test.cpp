/*
 * Checks how statusCircleLook turns an appointment and a StatusCircleFacts into icon, colours,
 * label and busy flag. The facts carry whether the circle is clickable, the current time, the ids
 * in flight and the billed prescriptions, so the result depends on no clock or store. Each table
 * row becomes an appointment before or after noon, and the whole look is compared at once.
 */
#include "appointments/StatusCircleLook.h"

#include "appointments/tests/TestRows.h"
#include "model/StoredEnums.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

const DateTime kCircleNow = at(2026, 1, 7, 12);

TEST(StatusCircleLook, LooksInTheirOrder) {
  using C = StatusCircleIconColor;
  using B = StatusCircleBackground;
  struct Case {
    const char* name;
    QString status;
    bool past;
    bool patientDeleted;
    bool billed;
    bool clickable;
    StatusCircleLook look;
  };
  const QString noShow = label(AppointmentStatus::didNotShowUp);
  // Several rows set competing facts to fix which one wins. The first is past, billed, clickable
  // and has a deleted patient: the deleted patient wins and the label offers no click. A billed
  // appointment likewise loses its click hint, although it is clickable.
  const Case cases[] = {
      {"deleted no-show", "didNotShowUp", true, true, true, true, {59694, C::white, "Patient gelöscht", B::error}},
      {"billed completed", "completed", true, false, true, true,
       {61294, C::onPrimary, "Abgerechnet — das Rezept dieses Termins ist abgerechnet", B::buttonDefault}},
      {"completed", "completed", true, false, false, true,
       {58984, C::onPrimary, "Stattgefunden · Klicken für nicht stattgefunden", B::buttonDefault}},
      {"completed, not clickable", "completed", true, false, false, false, {58984, C::onPrimary, "Stattgefunden", B::buttonDefault}},
      {"no-show", "didNotShowUp", true, false, false, true, {62822, C::white, noShow + " · Klicken für geplant", B::error}},
      {"late cancellation", "canceledLate", true, false, false, false,
       {62822, C::white, label(AppointmentStatus::canceledLate), B::error}},
      {"past without status", "planned", true, false, false, true,
       {std::nullopt, C::onPrimary, "Status fehlt · Klicken für stattgefunden", B::whiteTranslucent}},
      {"planned", "planned", false, false, false, false, {std::nullopt, C::onPrimary, "Geplant", B::whiteTranslucent}},
      {"request without decision", "requested", false, false, false, false, {std::nullopt, C::onPrimary, "Geplant", B::buttonDefault}},
  };
  for (const Case& c : cases) {
    // The current time is noon, so 08:00 to 09:00 is over and 14:00 to 15:00 is still to come.
    Appointment a = c.past ? appointment(5, at(2026, 1, 7, 8), at(2026, 1, 7, 9), c.status)
                           : appointment(5, at(2026, 1, 7, 14), at(2026, 1, 7, 15), c.status);
    a.prescriptionId = 70;
    AppointmentWithDetails item = detailsOf(a);
    // The flag is set on a fresh copy of the patient, which then replaces the one in the row.
    auto patient = std::make_shared<Patient>(*item.patient);
    patient->deleted = c.patientDeleted;
    item.patient = patient;
    // Billing is looked up by prescription id: the appointment's 70 is in the set only for billed
    // cases.
    StatusCircleFacts facts{c.clickable, kCircleNow, {}, c.billed ? QSet<qint64>{70} : QSet<qint64>{}};
    EXPECT_EQ(statusCircleLook(item, facts), c.look) << c.name << ": " << statusCircleLook(item, facts).label.toStdString();
  }
}

TEST(StatusCircleLook, BusyWhileTheIdIsInFlight) {
  const AppointmentWithDetails item = detailsOf(appointment(5, at(2026, 1, 7, 14), at(2026, 1, 7, 15)));
  // The third fact is the set of ids in flight. The appointment has id 5, so a set holding only 6
  // must leave it idle.
  EXPECT_TRUE(statusCircleLook(item, {true, kCircleNow, {5}, {}}).busy);
  EXPECT_FALSE(statusCircleLook(item, {true, kCircleNow, {6}, {}}).busy);
}

}  // namespace
}  // namespace tolvane
