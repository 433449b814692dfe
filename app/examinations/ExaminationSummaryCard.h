#pragma once
// The card of an appointment's or a patient's examinations: the latest one
// as its summary ("Letzte Untersuchung") with "Drucken" and "Öffnen", the
// further ones in a table under it; and what its buttons run: the review of
// a stored examination and the printed form. The appointment page and the
// patient page show it. UI thread only.

#include "core/Json.h"
#include "documents/PdfPrinting.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "shell/routing/RouteObject.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::examinations {

struct ExaminationSummaryCardParams {
  QList<Examination> examinations;  // newest first, as the stream gives them
  std::function<void(const Examination&)> onOpen;
  std::function<void(const Examination&)> onPrint;      // none: no "Drucken"
  std::function<void(const Examination&)> onSummarize;  // none: no "Zusammenfassen"
};

class ExaminationSummaryCard : public QWidget {
  Q_OBJECT
 public:
  explicit ExaminationSummaryCard(ExaminationSummaryCardParams params, QWidget* parent = nullptr);
  // The examination shown as the latest (none without examinations).
  std::optional<Examination> latest() const { return latest_; }
  QList<Examination> further() const { return further_; }

 private:
  ExaminationSummaryCardParams params_;
  std::optional<Examination> latest_;
  QList<Examination> further_;
};

// The latest by creation time (the earlier in the list on a tie) and the rest in list order.
std::pair<std::optional<Examination>, QList<Examination>> latestExamination(const QList<Examination>& examinations);

// The examination as the summary's input: "Bogen: " and the answers,
// without the patient's names.
QString examinationSummaryInput(const Examination& examination, const Patient& patient);

// What an examination is for, as the review and the recording take it.
Json examinationTargetJson(qint64 patientId, const Examination& examination);
// The review of a stored examination (view mode): fields rebuilt from its answers.
shell::RouteObject examinationReviewRoute(const Examination& examination, Json target);

// "Untersuchungsbogen vom 05.03.2024.pdf" (today's date without a creation date).
QString examinationPdfFileName(const Examination& examination, const QDate& today);

// Printing a stored examination's form: the office, the logo, the print
// dialog and the toasts are the caller's.
struct ExaminationPrintDeps {
  std::function<std::optional<Office>()> office;
  std::function<QCoro::Task<QByteArray>(Examination, Office, Patient)> buildPdf;
  std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget>, QByteArray, QString)> printPdf;
  std::function<void(QPointer<QWidget>, QString, std::exception_ptr)> showError;
  std::function<QDate()> today;
};
// The outcome as the printer gave it; none when no paper could be made.
QCoro::Task<std::optional<documents::PrintResult>> printExaminationForm(ExaminationPrintDeps deps,
                                                                        QPointer<QWidget> context,
                                                                        Examination examination, Patient patient);
ExaminationPrintDeps examinationPrintDeps(ServiceLocator& locator);

// The card's buttons for one patient: open pushes the review, print prints
// the form; nothing runs once `context` is gone.
ExaminationSummaryCardParams examinationCardActions(ServiceLocator& locator, QWidget* context, Patient patient,
                                                    QList<Examination> examinations);

}  // namespace tolvane::examinations
