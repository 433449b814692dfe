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

documents::AppointmentOverviewData someOverview() {
  documents::AppointmentOverviewData d;
  d.office.name = QStringLiteral("Praxis am Markt");
  d.patientName = QStringLiteral("Anna Müller");
  d.createdAt = QDateTime(QDate(2025, 3, 10), QTime(8, 0));
  return d;
}

struct PaperRun {
  std::vector<std::optional<QString>> stored;
  int printed = 0;
  QStringList errors;
};

PaperRun printOverview(bool may, bool storeFails, bool withData, std::optional<documents::PaperFormat> storedFormat) {
  PaperRun run;
  AppointmentOverviewOutputs o;
  o.choosePaperFormat = [](QPointer<QWidget>, bool) -> QCoro::Task<std::optional<documents::PaperFormat>> {
    co_return documents::PaperFormat::a5;
  };
  o.printPdf = [&run](QPointer<QWidget>, QByteArray pdf, QString) -> QCoro::Task<documents::PrintResult> {
    if (pdf.startsWith("%PDF")) ++run.printed;
    co_return documents::PrintResult::cancelled;
  };
  o.showError = [&run](const QString& text, std::exception_ptr) { run.errors << text; };
  o.keepPaperFormat = paperFormatKeeper([may] { return may; },
                                        [&run, storeFails](std::optional<QString> code) -> QCoro::Task<void> {
                                          if (storeFails) throw std::runtime_error("office row not written");
                                          run.stored.push_back(code);
                                          co_return;
                                        });
  std::optional<documents::AppointmentOverviewData> data;
  if (withData) data = someOverview();
  QCoro::waitFor(outputAppointmentOverview(nullptr, o, storedFormat, data, QStringLiteral("Termine.pdf"), false));
  return run;
}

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
    EXPECT_EQ(appointmentOverviewData(office, &patient, c.prescription, {}, now).withoutPrescription, c.without)
        << c.name;
    EXPECT_EQ(treatmentConfirmationData(office, &patient, c.prescription, {}, now).withoutPrescription, c.without)
        << c.name;
  }
}

}  // namespace
}  // namespace tolvane
