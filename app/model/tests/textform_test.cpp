/*
 * Pins the exact text that records::TextForm and records::valueText produce. Two local records
 * print themselves through the builder, one nested in the other, so that the rules for
 * collections, optionals, pointers, enums and doubles run together. The later tests hand single
 * values and model types straight to valueText. Most comparisons are of whole strings, so a
 * changed separator, bracket or number format fails here.
 */
#include "model/TextForm.h"

#include "model/Appointment.h"
#include "model/Patient.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvane {
namespace {

// A state record shaped like the screens' ones, printed through the builder.
struct ShelfState {
  QList<Therapist> therapists;
  QSet<qint64> selectedIds;
  QMap<QString, QList<qint64>> idsByDay;
  std::optional<QString> note;
  // Printed through the pointer: null when it is empty, else the text of the patient it points to.
  std::shared_ptr<const Patient> patient;
  AppointmentStatus status = AppointmentStatus::planned;
  double level = 0;
  QString toString() const {
    return records::TextForm("ShelfState")
        .add("therapists", therapists)
        .add("selectedIds", selectedIds)
        .add("idsByDay", idsByDay)
        .add("note", note)
        .add("patient", patient)
        .add("status", status)
        .add("level", level)
        .done();
  }
};

// Holds a ShelfState both directly and in a list, so its toString has to be used at either depth.
// The braces argument replaces the round brackets for this record only; the nested ones keep
// theirs.
struct Holder {
  ShelfState shelf;
  QList<ShelfState> history;
  QString toString() const { return records::TextForm("Holder", records::TextForm::Brackets::braces)
        .add("shelf", shelf).add("history", history).done(); }
};

TEST(TextForm, EmptyCollectionsAndAbsentValues) {
  // An empty set and an empty map both print as {}, an empty list as []. The level of 0 still
  // shows a decimal, 0.0.
  EXPECT_EQ(ShelfState{}.toString(),
            QStringLiteral("ShelfState(therapists: [], selectedIds: {}, idsByDay: {}, note: null, patient: null, "
                           "status: AppointmentStatus.planned, level: 0.0)"));
}

TEST(TextForm, FilledValuesEntitiesAndNestedRecords) {
  Therapist t;
  t.id = 5;
  Patient p;
  p.id = 9;
  p.firstName = QStringLiteral("Erika");  // never in the text
  ShelfState s{.therapists = {t},
               .selectedIds = {4},
               .idsByDay = {{QStringLiteral("2025-03-03"), {1, 2}}},
               .note = QStringLiteral("Text ohne Anführung"),
               .patient = std::make_shared<const Patient>(p),
               .status = AppointmentStatus::canceledLate,
               .level = 2.5};
  const QString text = s.toString();
  EXPECT_EQ(text, QStringLiteral("ShelfState(therapists: [Therapist(id: 5)], selectedIds: {4}, "
                                 "idsByDay: {2025-03-03: [1, 2]}, note: Text ohne Anführung, "
                                 "patient: Patient(id: 9), status: AppointmentStatus.canceledLate, level: 2.5)"));
  EXPECT_FALSE(text.contains(QStringLiteral("Erika")));

  const Holder h{.shelf = {}, .history = {ShelfState{}}};
  EXPECT_TRUE(h.toString().startsWith(QStringLiteral("Holder{shelf: ShelfState(therapists: [], ")));
  // The closing marks come from three levels: the round bracket of the inner record, the square
  // one of the list, the brace of Holder.
  EXPECT_TRUE(h.toString().endsWith(QStringLiteral("level: 0.0)]}")));
}

TEST(TextForm, ValueRules) {
  struct Case {
    QString got;
    QString want;
  };
  // Bytes print as unsigned numbers, so 0xff gives 255 and not -1. Nested lists apply the same
  // rules again at each level, which is why an empty inner list still shows as [].
  const Case cases[] = {
      {records::valueText(3.0), QStringLiteral("3.0")},
      {records::valueText(-0.25), QStringLiteral("-0.25")},
      {records::valueText(1e21), QStringLiteral("1e+21")},
      {records::valueText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("nan")},
      {records::valueText(qint64(-12)), QStringLiteral("-12")},
      {records::valueText(true), QStringLiteral("true")},
      {records::valueText(QByteArray("\x01\xff", 2)), QStringLiteral("[1, 255]")},
      {records::valueText(QByteArray()), QStringLiteral("[]")},
      {records::valueText(std::optional<int>()), QStringLiteral("null")},
      {records::valueText(DateTime::utc(2025, 1, 1, 10, 15)), QStringLiteral("2025-01-01T10:15:00.000Z")},
      {records::valueText(QList<QList<int>>{{}, {1}}), QStringLiteral("[[], [1]]")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(TextForm, ReadModelsPrintTheirEntity) {
  PatientWithDetails details;
  details.patient.id = 7;
  EXPECT_EQ(records::valueText(details), QStringLiteral("PatientWithDetails(patient: Patient(id: 7))"));
  AppointmentWithDetails appointment;
  appointment.appointment.edit().id = 8;
  // A shared pointer to a read model prints the same way as the model itself would, without any
  // sign of the pointer.
  EXPECT_EQ(records::valueText(std::make_shared<const AppointmentWithDetails>(appointment)),
            QStringLiteral("AppointmentWithDetails(appointment: Appointment(id: 8))"));
}

TEST(TextForm, PrescriptionAppointmentPosition) {
  // When first and last unit are equal only one number is printed, 3/10. Otherwise both stand with
  // an en dash between them, as in the 3 to 4 case below. The printed type name differs from the
  // C++ one.
  EXPECT_EQ(records::valueText(UnitPosition{.firstUnit = 3, .lastUnit = 3, .total = 10, .prescriptionDate = std::nullopt}),
            QStringLiteral("PrescriptionAppointmentPosition(3/10)"));
  EXPECT_EQ(records::valueText(UnitPosition{.firstUnit = 3, .lastUnit = 4, .total = 10, .prescriptionDate = std::nullopt}),
            QStringLiteral("PrescriptionAppointmentPosition(3\u20134/10)"));
}

}  // namespace
}  // namespace tolvane
