#pragma once
// The therapy report as a PDF letter to the prescribing doctor in the
// practice's letter layout, and its way out: printed (filed among the
// patient's documents once the paper left the application) or saved
// through the save dialog (then filed). A filing that fails is said, never
// hidden behind a success. UI thread only.

#include "core/DateTime.h"
#include "documents/PdfPrinting.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "data/readmodels/PrescriptionReadModel.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::examinations {

struct TherapyReportData {
  Patient patient;
  PrescriptionWithDetails prescription;
  QString salutation;
  // (label, text) in the letter's order, only those with a text.
  QList<QPair<QString, QString>> sections;
  QString therapistName;
};

struct TherapyReportLetter {
  Office office;
  QByteArray logo;
  QStringList recipientLines;
  QString fax;
  QString placeAndDate;
  QString title;
  QString salutation;
  QStringList introLines;
  QList<QPair<QString, QString>> sections;  // labels without the colon
  QString therapistName;
};

// "Wir arbeiten mit Tolvane Praxissoftware · " and the product's address
// (the setting TOLVANE_PRODUCT_WEB_ADDRESS); without one, the name alone.
QString productFooterLine();

TherapyReportLetter therapyReportLetter(const TherapyReportData& data, const Office& office, QByteArray logo,
                                        const DateTime& at);
// A saved file always carries the letterhead and the footer; a print keeps
// the practice's choice of its own stationery.
QByteArray writeTherapyReportPdf(const TherapyReportLetter& letter, bool forPrint);

enum class TherapyReportSaveOutcome { notSaved, savedAndFiled, savedNotFiled };

// What the service reaches outside (the page hands in the application's).
struct TherapyReportOutputs {
  std::function<std::optional<Office>()> office;
  std::function<QCoro::Task<QByteArray>(Office office)> loadLogo;
  std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget> context, QByteArray pdf, QString name)> printPdf;
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString fileName)> savePdf;
  // Files the PDF among the patient's documents; true when stored.
  std::function<QCoro::Task<bool>(qint64 officeId, qint64 patientId, QByteArray pdf, QString title, QString note)>
      fileDocument;
  std::function<DateTime()> now;
};

class TherapyReportPdfService {
 public:
  explicit TherapyReportPdfService(TherapyReportOutputs outputs);

  // None when no practice is known.
  QCoro::Task<std::optional<QByteArray>> buildPdf(TherapyReportData data, bool forPrint = false) const;
  // `unreadable` without a practice; files on a hand-over only.
  QCoro::Task<documents::FiledPrint> print(QPointer<QWidget> context, TherapyReportData data) const;
  // Throws when there is no practice to write the letter for.
  QCoro::Task<TherapyReportSaveOutcome> download(QPointer<QWidget> context, TherapyReportData data) const;
  QCoro::Task<bool> fileReport(QByteArray pdf, QString note, Patient patient) const;

 private:
  TherapyReportOutputs outputs_;
};

}  // namespace tolvane::examinations
