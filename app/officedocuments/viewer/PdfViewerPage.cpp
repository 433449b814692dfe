/*
 * Builds the viewer as a head row above a stack of three views (loading, error, pages) and moves
 * between them as the one load ends. The first show, print or save starts that load; its result is
 * kept in outcome_, and later outputs reuse it instead of loading again. showOutcome turns the
 * outcome into a visible view, and loadFinished wakes whoever waits in bytes(). The page can be
 * closed while a coroutine is suspended, so the coroutines hold a QPointer to it and test that
 * after waiting. Services come in through PdfViewerDependencies, which from() fills from the
 * locator.
 */
#include "officedocuments/viewer/PdfViewerPage.h"

#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageClient.h"
#include "officedocuments/CoverPage.h"
#include "officedocuments/viewer/PdfPagesView.h"
#include "documents/PdfPrinting.h"
#include "shell/WindowCaptionBar.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/ErrorReporter.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/routes/Routes.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/Toast.h"
#include "ui/images/CircularProgress.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QCoro/QCoroSignal>

namespace tolvane::officedocs {

namespace {
constexpr ui::IconGlyph kViewerDocumentIcon{0xE873};
}  // namespace

// A service that is not registered leaves its fields empty; print() and save() therefore test the
// toast before using it.
PdfViewerDependencies PdfViewerDependencies::from(ServiceLocator& locator) {
  PdfViewerDependencies deps;
  if (locator.isRegistered<ui::ToastService>()) deps.toast = locator.get<ui::ToastService>();
  if (locator.isRegistered<BackendClient>()) {
    std::shared_ptr<BackendClient> shared = locator.get<BackendClient>();
    deps.backendBase = shared->settings().baseUrl;
    // The download holds the client weakly. If the client is gone when a load starts, the
    // exception below reaches loadPdfViewerBytes, which classes it as other.
    QPointer<BackendClient> client(shared.get());
    deps.download = ownedCoroutine([client](StoredObject object) -> QCoro::Task<QByteArray> {
      if (!client) throw std::runtime_error("no backend");
      const StorageClient storage = client->storage();
      co_return co_await storage.download(object.bucket, object.path);
    });
  }
  deps.reportFailure = [](const QString& report) {
    if (auto reporter = ui::installedErrorReporter()) reporter->captureMessage(report, ui::ReportLevel::Warning);
  };
  deps.print = ownedCoroutine([](QPointer<QWidget> context, QByteArray pdf, QString name,
                                QPageLayout layout) -> QCoro::Task<bool> {
    QCoro::Task<documents::PrintResult> printing = documents::printPdf(
        std::move(context), std::move(pdf), std::move(name), documents::SavePdfFunction(), std::move(layout));
    const documents::PrintResult r = co_await std::move(printing);
    // Only these two results count as failures. Every other result is true, so print() shows no
    // error for it.
    co_return r != documents::PrintResult::unreadable && r != documents::PrintResult::failed;
  });
  deps.save = [](QPointer<QWidget> context, QByteArray pdf, QString fileName) {
    return ui::saveBytesAsFile(std::move(context), std::move(pdf), QStringLiteral("pdf"), std::move(fileName),
                               QStringLiteral("Dokument speichern"));
  };
  return deps;
}

PdfViewerPage::PdfViewerPage(shell::PdfViewerRouteArgs args, PdfViewerDependencies deps, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("pdf_viewer_") + args_.url.value_or(QString()));
  // Over the page it came from, on the colour the kit's buttons are made for.
  QVBoxLayout* outer = coverOnPrimary(this);
  addHead(outer);

  // The pages on the secondary colour: a spinner while loading, the
  // document icon over the error text after a failure.
  const ui::ColorScheme colors = ui::themeOf(this).colors;
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("pdf_viewer_body"));
  body->setAutoFillBackground(true);
  QPalette bodyColour = body->palette();
  bodyColour.setColor(QPalette::Window, colors.secondary);
  body->setPalette(bodyColour);
  // The stack must exist before the three add calls below, because each of them puts its view into
  // it.
  stack_ = new QStackedLayout(body);

  addLoadingView(body, colors);
  addErrorView(body, colors);
  addPagesView(body, colors);
  // Set explicitly, so the start view does not depend on the order in which the views were added.
  stack_->setCurrentWidget(loadingView_);
  outer->addWidget(body, 1);
}

// The way back, the title, renaming and deleting where offered, and the
// output menu.
void PdfViewerPage::addHead(QVBoxLayout* outer) {
  auto* head = new QHBoxLayout();
  // The way back to the page it came from (Escape goes the same way).
  auto* back = new ui::BackIconButton([this] { ui::maybePopCurrentRoute(this); }, this);
  back->setObjectName(QStringLiteral("pdf_viewer_back"));
  head->addWidget(back);
  head->addWidget(coverTitle(args_.title, this), 1);
  // Rename and delete appear only when the opener passed a callback, so the handlers can call it
  // without a test.
  if (args_.onRename) {
    ui::ButtonParams rename;
    rename.label = QStringLiteral("Umbenennen");
    rename.onPressed = [this] { args_.onRename(args_.title); };
    head->addWidget(ui::makeOutlineButton(rename, this));
  }
  if (args_.onDelete) {
    ui::ButtonParams remove;
    remove.label = QStringLiteral("Löschen");
    remove.onPressed = [this] { args_.onDelete(); };
    head->addWidget(ui::makeOutlineButton(remove, this));
  }
  // A menu action may run after the page is gone; with the guarded pointer it then does nothing.
  QPointer<PdfViewerPage> self(this);
  QList<ui::ShareMenuAction> actions;
  if (args_.onSendEmail) actions << ui::ShareMenuAction::email([self] {
    if (self) self->args_.onSendEmail();
  });
  actions << ui::ShareMenuAction::download([self] {
    if (self) ui::launch(self->save(), self.data());
  });
  actions << ui::ShareMenuAction::print(
      [self] {
        if (self) ui::launch(self->print(), self.data());
      },
      QStringLiteral("Dokument ausdrucken"));
  auto* menu = new ui::ShareMenuButton(ui::ShareMenu(args_.title, actions, std::nullopt, args_.title), false, this);
  menu->setObjectName(QStringLiteral("pdf_viewer_output"));
  head->addWidget(menu);
  head->setContentsMargins(0, 0, shell::captionClearance(this, outer->contentsMargins().right()), 0);
  outer->addLayout(head);
}

void PdfViewerPage::addLoadingView(QWidget* body, const ui::ColorScheme& colors) {
  loadingView_ = new QWidget(body);
  auto* loadingColumn = new QVBoxLayout(loadingView_);
  // Equal stretches above and below keep the spinner in the middle at any height.
  loadingColumn->addStretch(1);
  auto* spinner = new ui::CircularProgress(36, colors.onSecondary, 4, loadingView_);
  spinner->setObjectName(QStringLiteral("pdf_viewer_spinner"));
  loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
  loadingColumn->addStretch(1);
  stack_->addWidget(loadingView_);
}

void PdfViewerPage::addErrorView(QWidget* body, const ui::ColorScheme& colors) {
  errorView_ = new QWidget(body);
  auto* errorColumn = new QVBoxLayout(errorView_);
  errorColumn->setContentsMargins(32, 32, 32, 32);
  errorColumn->setSpacing(16);
  errorColumn->addStretch(1);
  auto* icon = new QLabel(ui::iconText(kViewerDocumentIcon), errorView_);
  icon->setFont(ui::iconFont(kViewerDocumentIcon.style, 48));
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("color: %1;").arg(colors.onSecondary.name()));
  errorColumn->addWidget(icon);
  // Left empty here; showOutcome sets the text before it brings this view to the front.
  error_ = new QLabel(errorView_);
  error_->setObjectName(QStringLiteral("pdf_viewer_error"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.onSecondary.name()));
  errorColumn->addWidget(error_);
  errorColumn->addStretch(1);
  stack_->addWidget(errorView_);
}

// White pages at most 900 wide, 114 of room above (with the format list)
// and 80 below.
void PdfViewerPage::addPagesView(QWidget* body, const ui::ColorScheme& colors) {
  pagesView_ = new QWidget(body);
  auto* pagesColumn = new QVBoxLayout(pagesView_);
  pagesColumn->setContentsMargins(0, 0, 0, 80);
  pagesColumn->setSpacing(0);
  auto* top = new QWidget(pagesView_);
  top->setFixedHeight(114);
  auto* formatRow = new QHBoxLayout(top);
  formatRow->setContentsMargins(24, 0, 24, 0);
  formatRow->addStretch(1);
  auto* formatLabel = new QLabel(QStringLiteral("Seitenformat"), top);
  formatLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colors.onSecondary.name()));
  formatRow->addWidget(formatLabel);
  formats_ = new QComboBox(top);
  formats_->setObjectName(QStringLiteral("pdf_viewer_format"));
  // Entries are added in list order, so the combo box index is also the index into
  // pdfViewerPageFormats().
  for (const PdfPageFormat& format : pdfViewerPageFormats()) formats_->addItem(format.name);
  // Connected after filling: the first addItem moves the current index from -1 to 0, which needs
  // no handling because format_ already starts at 0.
  connect(formats_, &QComboBox::currentIndexChanged, this, [this](int index) { setPageFormat(index); });
  formatRow->addWidget(formats_);
  formatRow->addStretch(1);
  pagesColumn->addWidget(top);
  auto* pagesRow = new QHBoxLayout();
  pagesRow->addStretch(1);
  // The document is still empty when the view gets it. showOutcome loads it later, and the view
  // follows the document it was given.
  document_ = new QPdfDocument(this);
  view_ = createPdfPagesView(pagesView_, document_);
  // Without the view's module the pages stay empty; printing, saving and
  // sharing the bytes still work.
  if (!view_) view_ = new QWidget(pagesView_);
  view_->setObjectName(QStringLiteral("pdf_viewer_pages"));
  view_->setMaximumWidth(900);
  view_->setStyleSheet(QStringLiteral("QPdfView { background: %1; }").arg(colors.secondary.name()));
  // Stretch 100 against 1 on each side gives the pages nearly the whole width until the maximum
  // stops them. In a body 1200 wide they take 900 and about 150 stays free on either side.
  pagesRow->addWidget(view_, 100);
  pagesRow->addStretch(1);
  pagesColumn->addLayout(pagesRow, 1);
  stack_->addWidget(pagesView_);
}

PdfViewerPage::~PdfViewerPage() = default;

void PdfViewerPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page can be shown more than once; startLoad ignores the repeats.
  startLoad();
}

void PdfViewerPage::startLoad() {
  // One load per page: a running load is not doubled, and a finished one is not repeated, even if
  // it failed.
  if (loading_ || outcome_) return;
  loading_ = true;
  PdfViewerSource source;
  source.url = args_.url.value_or(QString());
  source.loadBytes = args_.loadBytes;
  source.backendBase = deps_.backendBase;
  source.download = deps_.download;
  source.reportFailure = deps_.reportFailure;
  QPointer<PdfViewerPage> self(this);
  // The coroutine works on its own copy of the source, so the load does not touch the page until
  // the self test has passed.
  ui::launch(ownedCoroutine([self, source]() -> QCoro::Task<void> {
               PdfLoadOutcome outcome = co_await loadPdfViewerBytes(source);
               if (!self) co_return;
               // The outcome is stored and shown before the signal goes out, because bytes() reads
               // outcome_ as soon as loadFinished wakes it.
               self->outcome_ = std::move(outcome);
               self->loading_ = false;
               self->showOutcome();
               Q_EMIT self->loadFinished();
             })(),
             this);
}

void PdfViewerPage::showOutcome() {
  if (!outcome_) return;
  if (!outcome_->ok()) {
    error_->setText(pdfLoadErrorText(outcome_->failure));
    stack_->setCurrentWidget(errorView_);
    return;
  }
  // The document reads from the buffer without owning it, so the buffer has to stay open as long
  // as the document is used. As a child of the page it does.
  buffer_ = new QBuffer(this);
  buffer_->setData(*outcome_->bytes);
  buffer_->open(QIODevice::ReadOnly);
  document_->load(buffer_);
  // The loader checked only for a PDF header, so a damaged file can still fail here. outcome_
  // stays ok in that case, and save() can still write the bytes.
  if (document_->status() == QPdfDocument::Status::Error) {
    error_->setText(pdfLoadErrorText(PdfLoadFailure::notPdf));
    stack_->setCurrentWidget(errorView_);
    return;
  }
  stack_->setCurrentWidget(pagesView_);
}

QString PdfViewerPage::shownError() const {
  // The label keeps its text while another view is in front, hence the test of the current view.
  return stack_->currentWidget() == errorView_ ? error_->text() : QString();
}

// Read from the stack rather than from loading_ or outcome_, so it names what is really on screen.
QString PdfViewerPage::shownState() const {
  if (stack_->currentWidget() == errorView_) return QStringLiteral("error");
  if (stack_->currentWidget() == pagesView_) return QStringLiteral("pages");
  return QStringLiteral("loading");
}

void PdfViewerPage::setPageFormat(int index) {
  // Also turns away -1, which a combo box reports when nothing is selected.
  if (index < 0 || index >= pdfViewerPageFormats().size()) return;
  format_ = index;
  // Keeps the list in step when the call comes from code. setPageFormat(1) with the list at 0 sets
  // the list to 1, whose signal calls this method again; the indexes then agree and it ends.
  if (formats_->currentIndex() != index) formats_->setCurrentIndex(index);
}

QCoro::Task<PdfLoadOutcome> PdfViewerPage::bytes() {
  QPointer<PdfViewerPage> self(this);
  // Starts the load if nothing has yet, so printing works on a page that was never shown. With a
  // load already running this does nothing, and the wait below joins that one.
  startLoad();
  if (!outcome_) co_await qCoro(this, &PdfViewerPage::loadFinished);
  // The default outcome has no bytes and the kind other, so a caller sees an ordinary failed load.
  if (!self || !self->outcome_) co_return PdfLoadOutcome{};
  // A copy: a task's co_return of a non-const lvalue moves from it, which
  // would leave the held outcome without bytes for the next output.
  PdfLoadOutcome held = *self->outcome_;
  co_return held;
}

QCoro::Task<void> PdfViewerPage::print() {
  QPointer<PdfViewerPage> self(this);
  const PdfLoadOutcome loaded = co_await bytes();
  if (!self) co_return;
  if (!loaded.ok()) {
    if (self->deps_.toast) self->deps_.toast->showWarning(self.data(), pdfLoadErrorText(loaded.failure));
    co_return;
  }
  bool printed = false;
  try {
    // The format is read after the load has ended, so a choice made during the wait still counts.
    QCoro::Task<bool> printing = self->deps_.print(self.data(), *loaded.bytes, pdfPrintName(self->args_.title),
                                                   pdfViewerPageFormats().at(self->format_).pageLayout());
    printed = co_await std::move(printing);
  } catch (const FormatError&) {
    printed = false;
  }
  if (!self || printed) co_return;
  if (self->deps_.toast)
    self->deps_.toast->showError(self.data(),
                                 QStringLiteral("Das Dokument ist kein gültiges PDF und kann nicht gedruckt werden."));
}

QCoro::Task<void> PdfViewerPage::save() {
  QPointer<PdfViewerPage> self(this);
  std::exception_ptr cause;
  try {
    const PdfLoadOutcome loaded = co_await bytes();
    if (!self) co_return;
    // A failed load is thrown so that it takes the same way to the toast as a failed save.
    if (!loaded.ok()) throw std::runtime_error(pdfLoadErrorText(loaded.failure).toStdString());
    QCoro::Task<bool> saving = self->deps_.save(self.data(), *loaded.bytes, self->args_.title);
    // The returned flag is not used: a save that ends without an exception shows no message from
    // here.
    co_await std::move(saving);
    co_return;
  } catch (...) {
    cause = std::current_exception();
  }
  if (self && self->deps_.toast)
    self->deps_.toast->showError(self.data(), QStringLiteral("Das Dokument ließ sich nicht speichern."), cause);
}

}  // namespace tolvane::officedocs
