#pragma once
// One letter of the letter dispatch: its PDF as it will be printed, whether
// the patient's address is complete, and the four actions — print it for
// the practice's own posting, save it, mark it sent, discard it. The view
// follows the patient's row, so a corrected address rebuilds the preview.
// Everything it reaches outside is a port; the defaults use the locator.

#include "communication/letters/LetterActions.h"
#include "communication/letters/LetterDocuments.h"
#include "core/Stream.h"
#include "documents/PdfPrinting.h"
#include "model/Communication.h"
#include "model/Patient.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
}
namespace tolvane::ui {
class AppDialog;
class ToastService;
struct AppDialogParams;
}  // namespace tolvane::ui

namespace tolvane::communication {

struct LetterDispatchPorts {
  LetterDocumentPorts documents;
  LetterRowUpdate update;
  std::function<Stream<std::optional<PatientWithDetails>>(qint64 patientId)> watchPatient;
  ui::ToastService* toasts = nullptr;
  std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget> context, QByteArray pdf, QString name)> print;
  // Saves under a title and a proposed name (already cleaned); true when written.
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString title, QString name)> save;
  // A yes/no question; true when confirmed.
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, ui::AppDialogParams params)> ask;
  // Opens the patient's page (and the therapist's details).
  std::function<void(QPointer<QWidget> context, PatientWithDetails patient)> openPatient;
  std::function<void(QPointer<QWidget> context, qint64 therapistId)> openTherapist;
};
LetterDispatchPorts defaultLetterDispatchPorts(ServiceLocator& locator);

// The offered file name: every \ / : * ? " < > | as "-", trimmed, ".pdf"
// unless it already ends so in any case.
QString letterSaveFileName(const QString& name);

class LetterDispatchView : public QWidget {
  Q_OBJECT
 public:
  LetterDispatchView(SentEmail letter, QString recipientName, QString subtitle, LetterDispatchPorts ports,
                     QWidget* parent = nullptr);
  ~LetterDispatchView() override;

  // Opens the view in a panel dialog over `context`'s window; it closes
  // after a successful mark or discard.
  static ui::AppDialog* open(QWidget* context, ServiceLocator& locator, const SentEmail& letter,
                             const QString& recipientName, const QString& subtitle);

  const SentEmail& letter() const { return letter_; }
  const std::optional<PatientWithDetails>& patient() const { return patient_; }
  bool patientLoaded() const { return patientLoaded_; }
  bool printed() const { return printed_; }
  std::optional<int> pageCount() const { return pageCount_.pages(); }
  // The chip shown in the header; none while no patient is known.
  std::optional<LetterStatusChip> statusChip() const;
  bool showsAddressBanner() const;
  QString previewKey() const { return previewKey_; }
  int previewBuilds() const { return previewBuilds_; }

  // The letter's bytes as the preview loaded them: the page count.
  void notePreviewBytes(const QByteArray& bytes);

  QCoro::Task<void> print();
  QCoro::Task<void> saveAsPdf();
  QCoro::Task<void> markSent();
  QCoro::Task<void> discard();

 Q_SIGNALS:
  void closeRequested();
  void changed();

 private:
  void setPatient(std::optional<PatientWithDetails> patient, bool loaded);
  void rebuild();
  void rebuildHeader();
  void rebuildBanner();
  void rebuildActions();
  void rebuildPreview();
  void openPatientPage();
  // The letter as a document, with the letterhead or for the practice's own
  // stationery; none when it cannot be built (logged and told as a toast) or
  // when the view went away.
  QCoro::Task<std::optional<LetterDocument>> buildDocument(bool letterhead);
  // The user's answer to `question`; no when there is nobody to ask.
  QCoro::Task<bool> confirm(ui::AppDialogParams question);

  SentEmail letter_;
  QString name_;
  QString subtitle_;
  LetterDispatchPorts ports_;
  std::optional<PatientWithDetails> patient_;
  bool patientLoaded_ = false;
  bool printed_ = false;
  bool busy_ = false;
  LetterPageCount pageCount_;
  QString previewKey_;
  int previewBuilds_ = 0;
  Subscription patientSub_;
  QVBoxLayout* column_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* banner_ = nullptr;
  QWidget* preview_ = nullptr;
  QWidget* previewBox_ = nullptr;
  QWidget* actions_ = nullptr;
};

}  // namespace tolvane::communication
