/*
 * Lets a practice pick a PDF, store it under a fresh name and record it as a row, and shows those
 * rows in a card with open and delete. The two coroutines do the storage and database work through
 * GeneralDocumentPorts, a struct of callbacks that the factory fills from whichever services are
 * registered. GeneralDocumentList starts both and hands them itself as context, so toasts stop
 * once the widget is gone. Neither coroutine touches the list's rows: the card changes when its
 * owner passes a new list to setDocuments. Uploading writes the object before the row, deleting
 * takes the row before the object.
 */
#include "officedocuments/lists/GeneralDocuments.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "officedocuments/viewer/PdfViewerLoad.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/theme/Theme.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Icons.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tolvane::officedocs {

namespace {

constexpr ui::IconGlyph kTemplateDeleteIcon{0xE872};
constexpr ui::IconGlyph kTemplateListIcon{0xE873};

// A row that opens its document on a click.
class ClickableRow : public QFrame {
 public:
  ClickableRow(std::function<void()> onClick, QWidget* parent) : QFrame(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QFrame::mouseReleaseEvent(event);
    // Fires on release and only while the pointer is still inside, so dragging off the row cancels
    // the click. The callback comes last because nothing of the row is needed after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

QString generalDocumentTitle(const QString& fileName) {
  QString title = fileName;
  // The suffix goes before the trim, so "Plan .PDF" gives "Plan" and ".pdf" alone falls through to
  // "Dokument". Only one suffix is cut: "a.pdf.pdf" keeps "a.pdf".
  if (title.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) title.chop(4);
  title = title.trimmed();
  return title.isEmpty() ? QStringLiteral("Dokument") : title;
}

QString generalDocumentType(qint64 uploadMs) { return QStringLiteral("general_") + QString::number(uploadMs); }

// Office 12 with type "general_1000" gives "12/documents/general_1000.pdf". deleteGeneralDocument
// tests for the front part of this form before it removes an object, so the two have to change
// together.
QString generalDocumentPath(qint64 officeId, const QString& type) {
  return QString::number(officeId) + QStringLiteral("/documents/") + type + QStringLiteral(".pdf");
}

// A service that is not registered leaves its ports empty. The picker, the toast and the two
// delete ports are tested before use; calling another empty port throws std::bad_function_call,
// which createGeneralDocument turns into its general upload error.
GeneralDocumentPorts GeneralDocumentPorts::from(ServiceLocator& locator) {
  GeneralDocumentPorts ports;
  if (locator.isRegistered<ui::ToastService>()) ports.toast = locator.get<ui::ToastService>();
  ports.pickPdf = [](QWidget* context) {
    return ui::pickFile(context, QStringLiteral("PDF-Dokument wählen"), {QStringLiteral("pdf")});
  };
  if (locator.isRegistered<BackendClient>()) {
    std::shared_ptr<BackendClient> shared = locator.get<BackendClient>();
    ports.backendBase = shared->settings().baseUrl;
    // The ports hold the client weakly and so do not keep it alive; each call checks again whether
    // it still exists.
    QPointer<BackendClient> client(shared.get());
    // A coroutine lambda reads its captures from the lambda object, not from the coroutine frame,
    // so that object has to outlive every suspended call.
    ports.upload = ownedCoroutine([client](QString bucket, QString path, QByteArray bytes) -> QCoro::Task<void> {
      if (!client) throw std::runtime_error("no backend");
      const StorageClient storage = client->storage();
      StorageUploadOptions options;
      options.contentType = QStringLiteral("application/pdf");
      options.cacheControlSeconds = 3600;
      // Without upsert a taken path fails with 409 instead of overwriting the object; the retry
      // loop in createGeneralDocument relies on that failure.
      options.upsert = false;
      co_await storage.upload(std::move(bucket), std::move(path), std::move(bytes), options);
    });
    ports.objectAddress = [client](QString bucket, QString path) {
      return client ? client->storage().authenticatedUrl(bucket, path) : QString();
    };
    ports.removeObject = ownedCoroutine([client](QString bucket, QString path) -> QCoro::Task<void> {
      if (!client) throw std::runtime_error("no backend");
      const StorageClient storage = client->storage();
      co_await storage.remove(std::move(bucket), std::move(path));
    });
  }
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    ports.add = ownedCoroutine([weak](OfficeDocument row) -> QCoro::Task<std::optional<OfficeDocument>> {
      // The locked pointer lives in the coroutine frame, so the repository stays alive until the
      // insert has finished. If it is already gone the answer is none, which the caller reports as
      // a row that could not be saved.
      auto e = weak.lock();
      if (!e) co_return std::nullopt;
      co_return co_await e->add<OfficeDocument>(std::move(row));
    });
    ports.softDelete = ownedCoroutine([weak](qint64 id) -> QCoro::Task<bool> {
      auto e = weak.lock();
      if (!e) co_return false;
      co_return co_await e->softDelete<OfficeDocument>(id);
    });
  }
  if (locator.isRegistered<OfficeService>()) {
    std::weak_ptr<OfficeService> weak = locator.get<OfficeService>();
    ports.currentOfficeId = [weak] {
      auto o = weak.lock();
      // Thrown rather than answered with a number, so no path or row is ever made for an invented
      // practice; createGeneralDocument catches it.
      if (!o) throw NoCurrentOfficeError();
      return o->currentOfficeId();
    };
  }
  ports.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  ports.now = [] { return DateTime::now(); };
  return ports;
}

// The parameters are taken by value, so they live in the coroutine frame across the awaits. The
// context may die meanwhile: the work still runs to its end, just without toasts. Every exception
// ends in the outer catch as a log line, a toast and an empty answer.
QCoro::Task<std::optional<OfficeDocument>> createGeneralDocument(QPointer<QWidget> context, GeneralDocumentPorts ports) {
  const auto toastError = [&](const QString& text, std::exception_ptr cause = nullptr) {
    if (ports.toast && context) ports.toast->showError(context, text, cause);
  };
  try {
    const std::optional<ui::PickedFile> picked = ports.pickPdf ? ports.pickPdf(context.data()) : std::nullopt;
    // A cancelled picker is no error, so it ends without a toast.
    if (!picked) co_return std::nullopt;
    if (picked->bytes.isEmpty()) {
      toastError(QStringLiteral("Datei konnte nicht gelesen werden."));
      co_return std::nullopt;
    }
    // A file named .pdf is not yet a PDF; the viewer would refuse it later.
    if (!containsPdfHeader(picked->bytes)) {
      toastError(QStringLiteral("Die Datei ist kein gültiges PDF."));
      co_return std::nullopt;
    }
    // Read once before the upload, so the path and the row carry the same practice even if the
    // current one changes during an await.
    const qint64 officeId = ports.currentOfficeId();
    const QString bucket = QString::fromLatin1(kGeneralDocumentsBucket);
    // The clock is read once and the attempt number added to it. Starting at 1000 the names run
    // general_1000, general_1001 and so on, so every attempt differs from the last.
    const qint64 firstMs = ports.nowMs();
    QString type;
    QString path;
    // A path already taken keeps its object: the upload takes the next name.
    for (int attempt = 0;; ++attempt) {
      type = generalDocumentType(firstMs + attempt);
      path = generalDocumentPath(officeId, type);
      try {
        QCoro::Task<void> uploading = ports.upload(bucket, path, picked->bytes);
        co_await std::move(uploading);
        break;
      } catch (const StorageException& e) {
        // Only a 409 moves on to the next name; any other status leaves at once. With the limit at
        // 5, attempts 0 to 4 run, and a 409 on the fifth name is thrown on to the outer catch.
        if (e.status() != 409 || attempt + 1 >= kGeneralDocumentNameAttempts) throw;
      }
    }
    OfficeDocument row;
    row.officeId = officeId;
    // Type and path still hold the values of the attempt that succeeded, so the row names the
    // object that was really stored.
    row.type = type;
    row.title = generalDocumentTitle(picked->name);
    row.fileUrl = ports.objectAddress(bucket, path);
    row.version = QStringLiteral("1");
    row.createdAt = ports.now();
    row.updatedAt = ports.now();
    row.deleted = false;
    QCoro::Task<std::optional<OfficeDocument>> adding = ports.add(std::move(row));
    std::optional<OfficeDocument> stored = co_await std::move(adding);
    if (!stored) {
      toastError(QStringLiteral("Dokument konnte nicht gespeichert werden."));
      co_return std::nullopt;
    }
    if (ports.toast && context) ports.toast->showInfo(context, QStringLiteral("Dokument hochgeladen."));
    co_return stored;
  } catch (...) {
    const std::exception_ptr cause = std::current_exception();
    log(QStringLiteral("❌ createGeneralDocument error: ") + exceptionText(cause));
    toastError(QStringLiteral("Dokument konnte nicht hochgeladen werden."), cause);
  }
  co_return std::nullopt;
}

// True means the row is gone, whatever became of the stored file. A missing id, an empty port, an
// exception and a false from the repository all count as not deleted and share one error toast.
QCoro::Task<bool> deleteGeneralDocument(QPointer<QWidget> context, GeneralDocumentPorts ports, OfficeDocument document) {
  bool deleted = false;
  if (document.id && ports.softDelete) {
    try {
      QCoro::Task<bool> deleting = ports.softDelete(*document.id);
      deleted = co_await std::move(deleting);
    } catch (...) {
      log(QStringLiteral("❌ deleteGeneralDocument error: ") + exceptionText(std::current_exception()));
      deleted = false;
    }
  }
  if (!deleted) {
    if (ports.toast && context)
      ports.toast->showError(context, QStringLiteral("Dokument konnte nicht gelöscht werden."));
    // Stopping here keeps the file whenever the row stays, so a row that is still listed can still
    // be opened.
    co_return false;
  }
  // The row is gone; its object goes too, but only one of this practice's
  // print templates (a row synced from elsewhere names nothing else).
  const std::optional<StoredObject> object =
      parseStorageObjectUrl(document.fileUrl.value_or(QString()), ports.backendBase);
  // The slash right after the number keeps practices apart: for office 1 the prefix is
  // "1/documents/general_", which "12/documents/general_5.pdf" does not start with.
  const QString ownFolder = QString::number(document.officeId) + QStringLiteral("/documents/general_");
  if (object && object->bucket == QLatin1String(kGeneralDocumentsBucket) && object->path.startsWith(ownFolder) &&
      ports.removeObject) {
    try {
      QCoro::Task<void> removing = ports.removeObject(object->bucket, object->path);
      co_await std::move(removing);
    } catch (const StorageException& e) {
      // A 404 means the object is already gone, which is the wanted result, so it is not logged.
      // Other failures are logged, and the deletion still counts as done.
      if (e.status() != 404)
        log(QStringLiteral("❌ deleteGeneralDocument: the stored file stays (%1 %2)").arg(e.status()).arg(e.error()));
    } catch (...) {
      log(QStringLiteral("❌ deleteGeneralDocument: the stored file stays: ") + exceptionText(std::current_exception()));
    }
  }
  if (ports.toast && context) ports.toast->showInfo(context, QStringLiteral("Dokument wurde gelöscht."));
  co_return true;
}

GeneralDocumentList::GeneralDocumentList(GeneralDocumentPorts ports, OpenDocument open, QWidget* parent)
    : QWidget(parent), ports_(std::move(ports)), open_(std::move(open)) {
  setObjectName(QStringLiteral("general-document-list"));
  // Without a handler from the owner, a row opens by pushing the PDF viewer route with its title
  // and storage address.
  if (!open_) {
    open_ = [](QWidget* context, const OfficeDocument& document) {
      shell::PdfViewerRouteArgs args;
      args.title = document.title;
      args.url = document.fileUrl;
      [[maybe_unused]] auto pushed = shell::pushRouteFrom(context, shell::PdfViewerRoute(std::move(args)));
    };
  }
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 16, 0, 16);
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("general-document-card"));
  // The page writes white on its teal band; on the white card the heading,
  // the titles and the empty note take the theme's dark ink.
  const ui::ColorScheme& colours = ui::themeOf(this).colors;
  const QString ink = colours.onPrimaryContainer.value_or(colours.primary).name();
  // The border rule names the card by its object name, because QLabel is itself a QFrame and a
  // rule for the bare type would draw a frame around each label too.
  card->setStyleSheet(QStringLiteral("#general-document-card { background: white; border: 1px solid #D8E2E0; "
                                     "border-radius: 12px; } #general-document-card QLabel { color: %1; }")
                          .arg(ink));
  rows_ = new QVBoxLayout(card);
  rows_->setContentsMargins(16, 12, 16, 12);
  rows_->setSpacing(0);
  outer->addWidget(card);
  outer->addStretch(1);
  // Shows the empty note right away, before the owner has passed any rows.
  rebuild();
}

void GeneralDocumentList::setDocuments(const QList<OfficeDocument>& documents) {
  const auto same = [](const QList<OfficeDocument>& a, const QList<OfficeDocument>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
      if (a[i].toJson() != b[i].toJson()) return false;
    return true;
  };
  // An unchanged list keeps its widgets, so a refresh does not replace a row under the pointer.
  // The comparison goes by position, so the same rows in another order do rebuild. An empty first
  // list returns here, since the constructor has already drawn the note.
  if (built_ && same(documents, documents_)) return;
  documents_ = documents;
  rebuild();
}

void GeneralDocumentList::open(const OfficeDocument& document) {
  // A row with no address or a blank one has nothing to show, so the click does nothing.
  if (document.fileUrl.value_or(QString()).trimmed().isEmpty()) return;
  if (open_) open_(this, document);
}

void GeneralDocumentList::askToDelete(const OfficeDocument& document) {
  // The dialog can outlive this call and even the list, so its callback owns copies of the ports
  // and the document and holds the list weakly. If the list is gone when the user confirms,
  // nothing is deleted.
  QPointer<GeneralDocumentList> self(this);
  const GeneralDocumentPorts ports = ports_;
  ui::AppDialogParams p = ui::confirmDeleteDialogParams(
      QStringLiteral("Dokument löschen"),
      QStringLiteral("Dokument \"") + document.title + QStringLiteral("\" wirklich löschen?"), [self, ports, document] {
        if (self) ui::launch(deleteGeneralDocument(self.data(), ports, document), self.data());
      });
  ui::AppDialog::open(this, std::move(p));
}

QCoro::Task<std::optional<OfficeDocument>> GeneralDocumentList::upload() {
  // The ports are copied into the coroutine, so it reads nothing from the list once started. The
  // new row is returned and not inserted here; it appears with the next setDocuments.
  return createGeneralDocument(this, ports_);
}

void GeneralDocumentList::rebuild() {
  built_ = true;
  // Deleting a layout item does not delete its widget, so the two are released separately. The
  // widget is hidden at once because deleteLater waits for the event loop, and that delay also
  // keeps a row alive whose own click handler led here.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QWidget* host = rows_->parentWidget();
  if (documents_.isEmpty()) {
    auto* empty = new QWidget(host);
    empty->setObjectName(QStringLiteral("general-documents-empty"));
    auto* line = new QHBoxLayout(empty);
    line->setContentsMargins(0, 12, 0, 12);
    auto* icon = new QLabel(ui::iconText(kTemplateListIcon), empty);
    icon->setFont(ui::iconFont(kTemplateListIcon.style, 24));
    // A widget's own style sheet wins over an ancestor's, so the icon stays grey despite the
    // card's ink rule for labels.
    icon->setStyleSheet(QStringLiteral("color: #5F6B6A;"));
    line->addWidget(icon);
    line->addWidget(new QLabel(QStringLiteral("Noch keine Dokumente hochgeladen."), empty), 1);
    rows_->addWidget(empty);
    return;
  }
  auto* header = new QWidget(host);
  auto* head = new QHBoxLayout(header);
  head->setContentsMargins(0, 4, 0, 8);
  auto* titleHead = new QLabel(QStringLiteral("Titel"), header);
  QFont bold = titleHead->font();
  bold.setWeight(QFont::DemiBold);
  titleHead->setFont(bold);
  head->addWidget(titleHead, 1);
  head->addSpacing(40);
  rows_->addWidget(header);
  QPointer<GeneralDocumentList> self(this);
  for (const OfficeDocument& document : documents_) {
    // Each row keeps its own copy of the document, so a click does not depend on documents_, which
    // setDocuments may have replaced by then.
    auto* row = new ClickableRow(
        [self, document] {
          if (self) self->open(document);
        },
        host);
    row->setObjectName(QStringLiteral("general-document-") + QString::number(document.id.value_or(0)));
    // Bound to the row's object name, such as "general-document-42", so the dividing line is drawn
    // on the row and not on the title label inside it.
    row->setStyleSheet(QStringLiteral("QFrame#%1 { border-top: 1px solid #E6ECEB; }").arg(row->objectName()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto* title = new QLabel(document.title, row);
    title->setObjectName(QStringLiteral("general-document-title"));
    line->addWidget(title, 1);
    ui::IconButtonParams remove;
    remove.icon = kTemplateDeleteIcon;
    remove.tooltip = QStringLiteral("Löschen");
    remove.color = QColor(0x5F, 0x6B, 0x6A);
    remove.onPressed = [self, document] {
      if (self) self->askToDelete(document);
    };
    auto* button = new ui::IconActionButton(remove, row);
    button->setObjectName(QStringLiteral("general-document-delete"));
    line->addWidget(button);
    rows_->addWidget(row);
  }
}

}  // namespace tolvane::officedocs
