#pragma once
// The "Anwalts-Akte" of an invoice: collects what the dossier holds (the
// practice, the patient, the prescription, the e-mails about the invoice,
// the invoice with its reminder and dunning letters, the signed documents
// and the prescription scan) and lays it out with the dossier pages of
// documents/dossier. Files come only from the practice's own storage
// (bucket "images", or the scan's storage address); nothing is fetched
// from anywhere else. A part that cannot be had is left out; only a
// failure of the whole assembly reaches the caller. UI thread only.

#include "model/Invoice.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

class ServiceLocator;

// "Anwalts-Akte_" + the trimmed public number (the id without one) +
// ".pdf", made safe as a file name.
QString lawyerDossierFileName(const Invoice& invoice);

// The prescription's scan from the practice's storage: its stored path in
// "images", else the object its storage address names; any other address
// is not followed. None without one or when it cannot be read.
QCoro::Task<std::optional<QByteArray>> prescriptionScanBytes(ServiceLocator& locator, std::optional<QString> url,
                                                             std::optional<QString> path);

class LawyerDossierService {
 public:
  // The files the dossier embeds; each none when it cannot be had.
  struct Files {
    std::function<QCoro::Task<std::optional<QByteArray>>(qint64 invoiceId)> invoicePdf;
    std::function<QCoro::Task<std::optional<QByteArray>>(qint64 invoiceId)> reminderPdf;
    std::function<QCoro::Task<std::optional<QByteArray>>(qint64 invoiceId)> dunningPdf;
    // A stored object by bucket and path, envelope removed.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString bucket, QString path)> storedFile;
  };

  // The files from the locator's invoice documents and backend storage.
  explicit LawyerDossierService(ServiceLocator& locator);
  LawyerDossierService(ServiceLocator& locator, Files files);

  // The dossier's bytes; none when nothing could be laid out. Reading the
  // local rows or laying out may throw.
  QCoro::Task<std::optional<QByteArray>> build(Invoice invoice);

 private:
  ServiceLocator* locator_;
  Files files_;
};

}  // namespace tolvane
