#pragma once
// The practice's print templates: PDFs it uploads to keep at hand. An
// upload never replaces a stored object (a name already taken gets the
// next one), only PDFs are taken, and the row keeps the object's storage
// address, which reads only with a session (or a signed link), never a
// public one. Deleting a row removes its object as well. The list shows
// the rows, opens one in the PDF viewer and asks before deleting.
// UI thread only.

#include "core/DateTime.h"
#include "model/Communication.h"
#include "ui/components/FilePickArea.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
namespace ui {
class ToastService;
}
}  // namespace tolvane

namespace tolvane::officedocs {

inline constexpr const char* kGeneralDocumentsBucket = "documents";

// The picked file's name without a final ".pdf" in any case, trimmed;
// "Dokument" when nothing is left.
QString generalDocumentTitle(const QString& fileName);
// "general_" + the milliseconds.
QString generalDocumentType(qint64 uploadMs);
// "<office>/documents/<type>.pdf".
QString generalDocumentPath(qint64 officeId, const QString& type);

struct GeneralDocumentPorts {
  std::shared_ptr<ui::ToastService> toast;
  std::function<std::optional<ui::PickedFile>(QWidget* context)> pickPdf;
  std::function<qint64()> currentOfficeId;  // throws without a practice
  // Stores without replacing: a taken path fails with StorageException 409.
  std::function<QCoro::Task<void>(QString bucket, QString path, QByteArray bytes)> upload;
  // The object's storage address as rows keep it (read with a session).
  std::function<QString(QString bucket, QString path)> objectAddress;
  std::function<QCoro::Task<void>(QString bucket, QString path)> removeObject;
  std::function<QCoro::Task<std::optional<OfficeDocument>>(OfficeDocument)> add;
  std::function<QCoro::Task<bool>(qint64 id)> softDelete;
  QUrl backendBase;
  std::function<qint64()> nowMs;
  std::function<DateTime()> now;

  static GeneralDocumentPorts from(ServiceLocator& locator);
};

// How many further names an upload tries when its path is taken.
inline constexpr int kGeneralDocumentNameAttempts = 5;

// Picks a PDF and stores it as a print template; tells the outcome by
// toast. Answers the row that was added, none otherwise.
QCoro::Task<std::optional<OfficeDocument>> createGeneralDocument(QPointer<QWidget> context, GeneralDocumentPorts ports);
// Soft-deletes the row, then removes its stored object; tells it by toast.
QCoro::Task<bool> deleteGeneralDocument(QPointer<QWidget> context, GeneralDocumentPorts ports, OfficeDocument document);

class GeneralDocumentList : public QWidget {
  Q_OBJECT
 public:
  // Opens a row in the viewer (unset: pushes PdfViewerRoute).
  using OpenDocument = std::function<void(QWidget* context, const OfficeDocument& document)>;
  explicit GeneralDocumentList(GeneralDocumentPorts ports, OpenDocument open = {}, QWidget* parent = nullptr);

  // The print templates, the newest first.
  void setDocuments(const QList<OfficeDocument>& documents);
  const QList<OfficeDocument>& documents() const { return documents_; }
  void open(const OfficeDocument& document);
  // Asks "Dokument löschen", then deletes.
  void askToDelete(const OfficeDocument& document);
  QCoro::Task<std::optional<OfficeDocument>> upload();

 private:
  void rebuild();

  GeneralDocumentPorts ports_;
  OpenDocument open_;
  QList<OfficeDocument> documents_;
  QVBoxLayout* rows_ = nullptr;
  bool built_ = false;
};

}  // namespace tolvane::officedocs
