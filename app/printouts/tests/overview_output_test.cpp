// The appointment overview's paper: a choice is kept as the practice's
// setting only for a user who may change the practice's settings, a
// failing store still prints on the chosen paper, and a missing practice
// row makes no paper.

#include "printouts/AppointmentOverviewDocument.h"
#include "printouts/AppointmentOverviewOutput.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace tolvane {
namespace {

// Sets no appointments; the tests still expect a PDF from this record.
documents::AppointmentOverviewData someOverview() {
  documents::AppointmentOverviewData d;
  d.office.name = QStringLiteral("Praxis am Markt");
  d.patientName = QStringLiteral("Anna Müller");
  d.createdAt = QDateTime(QDate(2025, 3, 10), QTime(8, 0));
  return d;
}

// What reached the store and the printer. A store that fails leaves no entry in `stored`, so an
// empty list alone does not tell whether keeping was refused or failed; `errors` tells the two
// apart.
struct PaperRun {
  std::vector<std::optional<QString>> stored;
  int printed = 0;
  QStringList errors;
};

// Runs the overview with the real paperFormatKeeper between a fake right and a fake store.
// `storedFormat` is the paper already in the settings; without one the chooser has to be asked.
PaperRun printOverview(bool may, bool storeFails, bool withData, std::optional<documents::PaperFormat> storedFormat) {
  PaperRun run;
  AppointmentOverviewOutputs o;
  // Answers A5, unlike the A4 used as the stored paper, so an unwanted question would show up as a
  // kept "a5".
  o.choosePaperFormat = [](QPointer<QWidget>, bool) -> QCoro::Task<std::optional<documents::PaperFormat>> {
    co_return documents::PaperFormat::a5;
  };
  o.printPdf = [&run](QPointer<QWidget>, QByteArray pdf, QString) -> QCoro::Task<documents::PrintResult> {
    // Counted when the bytes arrive, so a print that is then answered as cancelled still proves
    // that the paper was made.
    if (pdf.startsWith("%PDF")) ++run.printed;
    co_return documents::PrintResult::cancelled;
  };
  o.showError = [&run](const QString& text, std::exception_ptr) { run.errors << text; };
  o.keepPaperFormat = paperFormatKeeper([may] { return may; },
                                        [&run, storeFails](std::optional<QString> code) -> QCoro::Task<void> {
                                          // Throws before the code is recorded, so a failed store
                                          // leaves `stored` empty.
                                          if (storeFails) throw std::runtime_error("office row not written");
                                          run.stored.push_back(code);
                                          co_return;
                                        });
  std::optional<documents::AppointmentOverviewData> data;
  if (withData) data = someOverview();
  QCoro::waitFor(outputAppointmentOverview(nullptr, o, storedFormat, data, QStringLiteral("Termine.pdf"), false));
  return run;
}

// Keeping the choice and printing are checked separately: the paper must come out once in every
// case, whether or not the choice could be kept.
TEST(AppointmentOverviewPaper, AChosenPaperIsKeptOnlyForAUserWhoMayChangeTheSettings) {
  struct Case {
    const char* name;
    bool may;
    bool storeFails;
    std::optional<documents::PaperFormat> stored;
    std::vector<std::optional<QString>> kept;
    QStringList errors;
  };
  const QString notKept =
      QStringLiteral("Druckformat konnte nicht gespeichert werden — beim nächsten Drucken wird erneut gefragt.");
  // A user without the right gets no error, because not keeping the choice is the normal course
  // there. A failing store does report, since the user will be asked again next time.
  const QList<Case> cases = {
      {"may", true, false, std::nullopt, {QStringLiteral("a5")}, {}},
      {"may not", false, false, std::nullopt, {}, {}},
      {"already stored", true, false, documents::PaperFormat::a4, {}, {}},
      {"store fails", true, true, std::nullopt, {}, {notKept}},
  };
  for (const Case& c : cases) {
    const PaperRun run = printOverview(c.may, c.storeFails, true, c.stored);
    EXPECT_EQ(run.stored, c.kept) << c.name;
    EXPECT_EQ(run.errors, c.errors) << c.name;
    EXPECT_EQ(run.printed, 1) << c.name << ": printed on the chosen paper in any case";
  }
}

// The right is given, the store works and the paper is already stored, which leaves the missing
// record as the one reason for making nothing.
TEST(AppointmentOverviewPaper, WithoutThePracticesRowNoPaperIsMade) {
  const PaperRun run = printOverview(true, false, false, documents::PaperFormat::a4);
  EXPECT_EQ(run.printed, 0);
  EXPECT_EQ(run.errors, QStringList{QStringLiteral("Terminübersicht konnte nicht erstellt werden.")});
}

// "Termine ohne Rezept" (and no prescription date or doctor) belongs to the
// placeholder that gathers the appointments without a prescription; the
// patient page's overview of coming appointments has no prescription and is
// a plain "Terminübersicht", and so is a real prescription's.
TEST(AppointmentOverviewPaper, OnlyThePlaceholderPrescriptionMakesAPaperWithoutPrescription) {
  Office office;
  office.name = QStringLiteral("Praxis am Markt");
  Patient patient;
  patient.firstName = QStringLiteral("Anna");
  patient.lastName = QStringLiteral("Müller");
  Prescription placeholder;
  // Blanks and a capital letter are there on purpose: the placeholder has to be recognised in
  // spite of them.
  placeholder.type = QStringLiteral(" Orphan ");
  Prescription real;
  real.type = QStringLiteral("statutory");
  real.doctor = QStringLiteral("Dr. Berg");
  struct Case {
    const char* name;
    const Prescription* prescription;
    bool without;
  };
  const QList<Case> cases = {
      {"no prescription", nullptr, false},
      {"placeholder", &placeholder, true},
      {"prescription", &real, false},
  };
  const DateTime now = DateTime::utc(2025, 3, 10, 8);
  for (const Case& c : cases) {
    // The overview's record and the confirmation's must answer alike for the same prescription, so
    // both are built from the same input.
    EXPECT_EQ(appointmentOverviewData(office, &patient, c.prescription, {}, now).withoutPrescription, c.without)
        << c.name;
    EXPECT_EQ(treatmentConfirmationData(office, &patient, c.prescription, {}, now).withoutPrescription, c.without)
        << c.name;
  }
}


// An unset short name differs from a blank one; the tests use it for a treatment that has no name
// at all.
Treatment namedTreatment(const QString& name, std::optional<QString> shortName) {
  Treatment t;
  t.name = name;
  t.shortName = std::move(shortName);
  return t;
}

// Half an hour from the given hour, in UTC, so the data does not depend on the time zone of the
// machine.
std::shared_ptr<const AppointmentWithDetails> appointmentAt(int hour, QList<Treatment> treatments) {
  Appointment a;
  a.start = DateTime::utc(2025, 3, 10, hour);
  a.end = DateTime::utc(2025, 3, 10, hour, 30);
  AppointmentWithDetails item;
  item.appointment = a;
  item.treatments = std::move(treatments);
  return std::make_shared<const AppointmentWithDetails>(std::move(item));
}

// The confirmation names the treatments in full (the short name only where
// the name is blank) and lists the picked appointments by start, in
// whatever order they were picked; the overview keeps its short names.
TEST(TreatmentConfirmationPaper, NamesTheTreatmentsInFullAndListsTheAppointmentsByStart) {
  Office office;
  office.name = QStringLiteral("Praxis am Markt");
  const Treatment kg = namedTreatment(QStringLiteral("Krankengymnastik"), QStringLiteral("KG"));
  // The name is just blanks, so the short name steps in, and without its own blanks: " MT " is
  // expected as "MT".
  const Treatment blank = namedTreatment(QStringLiteral("  "), QStringLiteral(" MT "));
  // Has neither name and must drop out of the text without leaving a comma: the appointment at 11
  // reads "Krankengymnastik", although this treatment comes first in its list.
  const Treatment nameless = namedTreatment(QString(), std::nullopt);
  // Picked as 14, 9, 11, so a result in the order of picking would fail.
  const AppointmentRowsIn picked = {appointmentAt(14, {kg, blank}), appointmentAt(9, {}),
                                    appointmentAt(11, {nameless, kg})};
  const documents::TreatmentConfirmationData d =
      treatmentConfirmationData(office, nullptr, nullptr, picked, DateTime::utc(2025, 3, 10, 18));
  struct Row {
    int hour;
    const char* treatments;
  };
  // An appointment without treatments gets a dash in place of an empty cell.
  const QList<Row> expected = {{9, "-"}, {11, "Krankengymnastik"}, {14, "Krankengymnastik, MT"}};
  // Ends the test on a different number of rows, because the loop indexes both lists.
  ASSERT_EQ(d.rows.size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) {
    // The expected hour goes through the same conversion to local time, so the check holds in
    // whatever time zone the test runs.
    EXPECT_EQ(d.rows[i].start.time().hour(), DateTime::utc(2025, 3, 10, expected[i].hour).toLocal().hour()) << i;
    EXPECT_EQ(d.rows[i].treatments, QString::fromUtf8(expected[i].treatments)) << i;
  }
  // The appointment at 14, whose confirmation row reads "Krankengymnastik, MT", here keeps "KG".
  EXPECT_EQ(overviewTreatmentsText(*picked[0]), QStringLiteral("KG, MT"));
}

}  // namespace
}  // namespace tolvane
