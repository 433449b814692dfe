// Names, search and filters of patient lists.
#include "patients/PatientNames.h"
#include "patients/PatientSearch.h"

#include "shell/ProcessState.h"

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

Patient person(qint64 id, const QString& first, const QString& last) {
  Patient p;
  p.id = id;
  p.firstName = first;
  p.lastName = last;
  return p;
}

Shared<PatientWithDetails> searchItem(Patient p, std::optional<qint64> therapistId = std::nullopt,
                                std::optional<DateTime> next = std::nullopt) {
  PatientWithDetails d;
  d.patient = std::move(p);
  if (therapistId) {
    Therapist t;
    t.id = therapistId;
    t.firstName = QStringLiteral("Tina");
    d.therapist = std::make_shared<const Therapist>(t);
  }
  if (next) {
    Appointment a;
    a.start = *next;
    d.nextAppointment = std::make_shared<const Appointment>(a);
  }
  return std::make_shared<const PatientWithDetails>(std::move(d));
}

QList<qint64> foundIds(const PatientItems& list) {
  QList<qint64> out;
  for (const auto& p : list) out << p->patient.id.value_or(0);
  return out;
}

TEST(PersonNameTest, TrimsJoinsAndFollowsTheLastNameFirstSetting) {
  struct Case {
    std::optional<QString> first;
    std::optional<QString> last;
    bool lastFirst;
    QString shown;
  };
  const QList<Case> cases = {
      {QStringLiteral("  Anna "), QStringLiteral("Müller"), false, QStringLiteral("Anna Müller")},
      {QStringLiteral("  Anna "), QStringLiteral("Müller"), true, QStringLiteral("Müller, Anna")},
      {std::nullopt, QStringLiteral(" Müller"), false, QStringLiteral("Müller")},
      {QStringLiteral("   "), QStringLiteral("Müller"), true, QStringLiteral("Müller")},
      {QStringLiteral("Anna"), std::nullopt, true, QStringLiteral("Anna")},
      {std::nullopt, std::nullopt, true, QString()},
      {QStringLiteral(" "), QStringLiteral(" "), false, QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(formatPersonName(c.first, c.last, c.lastFirst), c.shown) << c.shown.toStdString();

  shell::lastNameFirst().emit(true);
  EXPECT_EQ(formatPersonName(QStringLiteral("Anna"), QStringLiteral("Müller")), QStringLiteral("Müller, Anna"));
  shell::lastNameFirst().emit(false);
  EXPECT_EQ(formatPersonName(QStringLiteral("Anna"), QStringLiteral("Müller")), QStringLiteral("Anna Müller"));
}

TEST(PatientAddressTest, AllFourPartsWithCommaElsePresentPartsWithBlanks) {
  Patient p = person(1, QStringLiteral("A"), QStringLiteral("B"));
  EXPECT_EQ(patientAddressLine(p), QString());
  p.street = QStringLiteral("Hauptstraße");
  p.houseNumber = QStringLiteral("5a");
  EXPECT_EQ(patientAddressLine(p), QStringLiteral("Hauptstraße 5a"));
  p.zip = QStringLiteral("12345");
  p.city = QStringLiteral("Berlin");
  EXPECT_EQ(patientAddressLine(p), QStringLiteral("Hauptstraße 5a, 12345 Berlin"));
  p.street = QString();  // present but empty: left out
  EXPECT_EQ(patientAddressLine(p), QStringLiteral("5a 12345 Berlin"));
}

// A small practice: the texts each query must find.
class PatientSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Patient mueller = person(1, QStringLiteral("Anna"), QStringLiteral("Müller"));
    mueller.street = QStringLiteral("Lindenstraße");
    mueller.houseNumber = QStringLiteral("3");
    mueller.zip = QStringLiteral("12045");
    mueller.city = QStringLiteral("Berlin");
    mueller.birthDate = DateTime::local(1980, 3, 12);
    mueller.phoneNumber = QStringLiteral("0171 2345678");
    mueller.email = QStringLiteral("anna@example.org");
    Patient weber = person(2, QStringLiteral("Jonas"), QStringLiteral("Weber"));
    weber.previousNames = QStringLiteral(R"([{"first_name":"Jonas","last_name":"Schmidt","changed_at":"2020-01-02T00:00:00Z"}])");
    weber.phoneNumber = QStringLiteral("030 12031980");
    Patient muller = person(3, QStringLiteral("Paul"), QStringLiteral("Muller"));
    muller.phoneNumber = QStringLiteral("089 71");
    list = PatientItems({searchItem(mueller, 7), searchItem(weber), searchItem(muller, 8)});
  }
  QList<qint64> find(const QString& query) const { return foundIds(filterPatients(list, query, false, false, {}, now)); }
  PatientItems list;
  DateTime now = DateTime::local(2025, 6, 1, 12);
};

TEST_F(PatientSearchTest, QueriesFindTheirPatients) {
  struct Case {
    const char* query;
    QList<qint64> found;
  };
  const QList<Case> cases = {
      {"mueller", {1}},
      {"Müller", {1}},
      {"muller", {3}},                 // no folding of u to ü
      {"STRASSE", {1}},                // ß folds to ss
      {"müller anna", {1}},            // tokens in any order
      {"anna berlin", {1}},            // tokens across texts
      {"anna jonas", {}},              // every token must match
      {"schmidt", {2}},                // an earlier last name
      {"12.03.1980", {1, 2}},          // the birth date with dots; its digits also in a phone number
      {"12031980", {2}},               // without dots only through the phone's digits
      {"0171/234", {1}},               // the digits rule
      {"0171-23", {1}},
      {"71", {1, 3}},                  // two digits: substring only ("0171 …", "089 71")
      {"ample.or", {1}},               // inside the e-mail
      {"  ", {1, 2, 3}},               // blank: everybody
  };
  for (const Case& c : cases) EXPECT_EQ(find(QString::fromUtf8(c.query)), c.found) << c.query;
}

TEST_F(PatientSearchTest, FilteredListSharesTheItems) {
  const PatientItems found = filterPatients(list, QStringLiteral("berlin"), false, false, {}, now);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].get(), list[0].get());
  // The texts are made once per item: the same object on the next keystroke.
  EXPECT_EQ(&patientSearchTexts(list[0]), &patientSearchTexts(list[0]));
}

TEST_F(PatientSearchTest, AChangedPatientIsSearchedByItsNewTexts) {
  Patient renamed = list[2]->patient;
  renamed.lastName = QStringLiteral("Zimmermann");
  const PatientItems next({list[0], list[1], searchItem(renamed, 8)});
  EXPECT_EQ(foundIds(filterPatients(next, QStringLiteral("zimmer"), false, false, {}, now)), (QList<qint64>{3}));
  EXPECT_EQ(foundIds(filterPatients(next, QStringLiteral("muller"), false, false, {}, now)), QList<qint64>{});
}

TEST_F(PatientSearchTest, TherapistFilterDropsUnassignedPatients) {
  EXPECT_EQ(foundIds(filterPatients(list, QStringLiteral(" "), false, false, {8}, now)), (QList<qint64>{3}));
  EXPECT_EQ(foundIds(filterPatients(list, QString(), false, false, {7, 8}, now)), (QList<qint64>{1, 3}));
  EXPECT_EQ(foundIds(filterPatients(list, QStringLiteral("weber"), false, false, {7, 8}, now)), QList<qint64>{});
}

TEST(PatientFilterTest, BirthdayAndNextAppointmentFilters) {
  Patient leap = person(1, QStringLiteral("Lea"), QStringLiteral("Lang"));
  leap.birthDate = DateTime::local(1992, 2, 29);
  Patient undated = person(2, QStringLiteral("Udo"), QStringLiteral("Ohne"));
  Patient feb28 = person(3, QStringLiteral("Fee"), QStringLiteral("Fink"));
  feb28.birthDate = DateTime::local(1970, 2, 28);
  const DateTime morning = DateTime::local(2025, 2, 28, 9);
  const PatientItems list({searchItem(leap, std::nullopt, morning.addSeconds(3600)), searchItem(undated),
                           searchItem(feb28, std::nullopt, morning.addSeconds(-60))});
  struct Case {
    DateTime today;
    QList<qint64> shown;
  };
  const QList<Case> birthdays = {
      {DateTime::local(2025, 2, 28, 9), {1, 3}},  // not a leap year: 29 February counts on the 28th
      {DateTime::local(2028, 2, 29, 9), {1}},
      {DateTime::local(2028, 2, 28, 9), {3}},
      {DateTime::local(2025, 3, 1, 9), {}},
  };
  for (const Case& c : birthdays)
    EXPECT_EQ(foundIds(filterPatients(list, QString(), true, false, {}, c.today)), c.shown) << c.today.toString().toStdString();
  // Only an appointment still ahead counts.
  EXPECT_EQ(foundIds(filterPatients(list, QString(), false, true, {}, morning)), (QList<qint64>{1}));
  EXPECT_EQ(foundIds(filterPatients(list, QStringLiteral("fink"), false, true, {}, morning)), QList<qint64>{});
  EXPECT_EQ(foundIds(filterPatients(list, QStringLiteral("   "), false, false, {}, morning)), (QList<qint64>{1, 2, 3}));
}

TEST(PatientDigitsTest, DigitsOnlyKeepsZeroToNine) {
  EXPECT_EQ(digitsOnly(QStringLiteral("+49 (0)171/23-4")), QStringLiteral("49017123" "4"));
  EXPECT_EQ(digitsOnly(QStringLiteral("abc")), QString());
}

}  // namespace
}  // namespace tolvane::patients
