/*
 * Shows one letter in a widget and runs its print, save, mark and discard actions through
 * replaceable ports. Patient updates arrive in setPatient, which redraws the header, banner and
 * buttons and restarts the PDF preview when the letter's patient data changed. The preview and the
 * actions are coroutines: each holds a QPointer to the view and tests it after a suspension before
 * touching members again. The actions share busy_, which turns away a second one while a document
 * is being built, printed, saved or a row is being written. A successful mark or discard emits
 * closeRequested, which open() connects to closing the dialog.
 */
#include "communication/letters/LetterDispatchDialog.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/DomainRules.h"
#include "model/Salutations.h"
#include "hooks/TherapistOpening.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/ErrorReporter.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/PatientHeaderCard.h"
#include "ui/components/SmallViews.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/Toast.h"
#include "ui/images/CircularProgress.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::communication {

namespace {

// Pages are rendered at two thirds of this, 600 pixels wide.
constexpr int kMaxPageWidth = 900;

// Returns a borrowed pointer that may be null, so users of the toast port test it before showing
// anything.
ui::ToastService* letterToastsOf(ServiceLocator& locator) {
  if (locator.isRegistered<ui::ToastService>()) return locator.get<ui::ToastService>().get();
  return ui::toastServiceOrNull();
}

// The loaded PDF with the buffer it reads from; shared by the page renderer.
struct LoadedPdf {
  // The order of these three matters: members are destroyed in reverse, so the document goes
  // before the buffer it reads from.
  QByteArray bytes;
  QBuffer buffer;
  QPdfDocument document;
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Keeps Qt from detecting markup: a text such as "<b>A</b>" appears literally instead of being
  // formatted.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

QString letterSaveFileName(const QString& name) {
  return ui::fileNameWithExtension(ui::sanitizeFileName(name), QStringLiteral("pdf"));
}

LetterDispatchPorts defaultLetterDispatchPorts(ServiceLocator& locator) {
  LetterDispatchPorts ports;
  ports.documents = defaultLetterDocumentPorts(locator);
  ports.update = defaultLetterRowUpdate(locator);
  // Without a patient repository the port stays empty, and the view's constructor then treats the
  // patient as loaded instead of waiting.
  if (locator.isRegistered<PatientRepository>()) {
    std::weak_ptr<PatientRepository> weak = locator.get<PatientRepository>();
    ports.watchPatient = [weak](qint64 id) -> Stream<std::optional<PatientWithDetails>> {
      if (const auto patients = weak.lock()) return patients->watchPatientWithDetails(id);
      // If the repository is gone by the time the view subscribes, a "no patient" value takes the
      // place of the row, so the preview does not stay on its spinner.
      return Stream<std::optional<PatientWithDetails>>::value(std::nullopt);
    };
  }
  ports.toasts = letterToastsOf(locator);
  ports.print = [](QPointer<QWidget> context, QByteArray pdf, QString name) {
    return documents::printPdf(std::move(context), std::move(pdf), std::move(name));
  };
  ports.save = [](QPointer<QWidget> context, QByteArray pdf, QString title, QString name) {
    return ui::saveBytesWithDialog(std::move(context), std::move(pdf), std::move(title), std::move(name),
                                   {QStringLiteral("pdf")});
  };
  ports.ask = [](QPointer<QWidget> context, ui::AppDialogParams params) -> QCoro::Task<bool> {
    // Context and parameters are passed as arguments so that they live in the coroutine frame
    // while the dialog is open, independent of the lambda stored in the port.
    return [](QPointer<QWidget> c, ui::AppDialogParams p) -> QCoro::Task<bool> {
      if (!c) co_return false;
      QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(c.data(), std::move(p));
      const std::optional<bool> answer = co_await std::move(asking);
      // A dialog that closes without an answer counts as no, so dismissing the question never
      // confirms an action.
      co_return answer.value_or(false);
    }(std::move(context), std::move(params));
  };
  ports.openPatient = [](QPointer<QWidget> context, PatientWithDetails patient) {
    // The port is called with a guarded pointer; once the widget is gone there is neither a
    // navigator to look up nor an owner for the launched task.
    if (!context) return;
    shell::PatientDetailRouteArgs args;
    args.patientWithDetails = std::make_shared<const PatientWithDetails>(std::move(patient));
    if (shell::Navigator* nav = shell::navigatorOf(context)) ui::launch(nav->push(shell::PatientDetailRoute(std::move(args))), context.data());
  };
  ports.openTherapist = [](QPointer<QWidget> context, qint64 therapistId) {
    if (context) ui::launch(showTherapistDetailById(context, therapistId), context.data());
  };
  return ports;
}

// A free coroutine that owns copies of the letter and ports, so building can go on after the view
// is destroyed. It yields a renderer for the pages, or nullopt when the build fails, the view is
// gone, or the bytes are empty or do not open as a PDF with at least one page.
static QCoro::Task<std::optional<ui::PdfPageRenderer>> loadLetterPreview(QPointer<LetterDispatchView> view, SentEmail letter,
                                                              LetterDocumentPorts ports) {
  std::optional<LetterDocument> document;
  try {
    QCoro::Task<std::optional<LetterDocument>> building = buildSentItemDocument(std::move(letter), true, std::move(ports));
    document = co_await std::move(building);
  } catch (const std::exception& e) {
    // Shown as no document, never as an error dialog; reported as a warning.
    const QString why = QString::fromUtf8(e.what());
    log(QStringLiteral("⚠️ Brief-Vorschau nicht erstellt: ") + why);
    if (const std::shared_ptr<ui::ErrorReporter> reporter = ui::installedErrorReporter())
      reporter->captureMessage(QStringLiteral("Brief-Vorschau nicht erstellt: ") + why, ui::ReportLevel::Warning);
  } catch (...) {
    log(QStringLiteral("⚠️ Brief-Vorschau nicht erstellt."));
    if (const std::shared_ptr<ui::ErrorReporter> reporter = ui::installedErrorReporter())
      reporter->captureMessage(QStringLiteral("Brief-Vorschau nicht erstellt."), ui::ReportLevel::Warning);
  }
  // The view is tested here because it may have been closed during the build; the next line calls
  // into it.
  if (!view || !document || document->bytes.isEmpty()) co_return std::nullopt;
  // Reported before the PDF is opened for drawing, so the page count does not depend on whether
  // rendering succeeds.
  view->notePreviewBytes(document->bytes);
  if (!containsPdfHeader(document->bytes)) co_return std::nullopt;
  // Allocated once and shared, because QBuffer and QPdfDocument cannot be copied while the
  // renderer, a copyable function, can. Copies of the renderer all draw from this one document.
  auto pdf = std::make_shared<LoadedPdf>();
  pdf->bytes = document->bytes;
  pdf->buffer.setData(pdf->bytes);
  pdf->buffer.open(QIODevice::ReadOnly);
  pdf->document.load(&pdf->buffer);
  // The status is read straight after load, so a document that is not ready at this point is
  // treated as one that cannot be shown.
  if (pdf->document.status() != QPdfDocument::Status::Ready || pdf->document.pageCount() < 1) co_return std::nullopt;
  co_return ui::PdfPageRenderer([pdf](int index, int width) -> QImage {
    // A null image is the end signal: the page loop in rebuildPreview asks for 0, 1, 2 and so on,
    // and stops at the first index past the last page.
    if (index < 0 || index >= pdf->document.pageCount()) return {};
    const QSizeF points = pdf->document.pagePointSize(index);
    // Also protects the division below. The height follows the page's proportions: a page of 595
    // by 842 points at width 600 is drawn 600 by 849.
    if (points.isEmpty() || width <= 0) return {};
    // Keep the document alive as long as the renderer: the pages widget asks it.
    const QImage drawn = pdf->document.render(index, QSize(width, int(width * points.height() / points.width())));
    if (drawn.isNull()) return {};
    // The pages are drawn without paper; put them on white as they print.
    QImage paper(drawn.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, drawn);
    return paper;
  });
}

// The layout and previewBox_ are created before the subscription, because a stream that delivers
// during listen() runs setPatient at once, and that inserts widgets into both.
LetterDispatchView::LetterDispatchView(SentEmail letter, QString recipientName, QString subtitle,
                                       LetterDispatchPorts ports, QWidget* parent)
    : QWidget(parent),
      letter_(std::move(letter)),
      name_(std::move(recipientName)),
      subtitle_(std::move(subtitle)),
      ports_(std::move(ports)) {
  setObjectName(QStringLiteral("briefversand_%1").arg(letter_.id.value_or(0)));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  if (!subtitle_.trimmed().isEmpty()) column_->addWidget(plainLabel(subtitle_, this));
  previewBox_ = new QWidget(this);
  auto* box = new QVBoxLayout(previewBox_);
  box->setContentsMargins(0, 0, 0, 0);
  column_->addWidget(previewBox_, 1);
  if (!letter_.patientId) {
    patientLoaded_ = true;
  } else if (ports_.watchPatient) {
    QPointer<LetterDispatchView> self(this);
    patientSub_ = ports_.watchPatient(*letter_.patientId)
                      .listen(
                          [self](const std::optional<PatientWithDetails>& p) {
                            // An empty value does not erase a patient already shown; the last
                            // known one stays. It does end the waiting, so a letter whose patient
                            // is not found still gets its preview.
                            if (self) self->setPatient(p ? p : self->patient_, true);
                          },
                          [self](std::exception_ptr) {
                            // A failed stream is handled the same way: keep what is known and mark
                            // it loaded, which replaces the spinner with the letter.
                            if (self) self->setPatient(self->patient_, true);
                          });
  } else {
    patientLoaded_ = true;  // nothing to wait for
  }
  rebuild();
  // A spinner while the patient is awaited, else the letter at once.
  if (!preview_) rebuildPreview();
}

LetterDispatchView::~LetterDispatchView() = default;

ui::AppDialog* LetterDispatchView::open(QWidget* context, ServiceLocator& locator, const SentEmail& letter,
                                        const QString& recipientName, const QString& subtitle) {
  auto* view = new LetterDispatchView(letter, recipientName, subtitle, defaultLetterDispatchPorts(locator));
  ui::AppDialogParams params;
  params.title = recipientName;
  params.body = view;
  params.kind = DialogAlertKind::panel;
  params.width = 960;
  // The letter's own actions stand under the preview; the dialog's row only
  // closes it (as Escape does).
  params.showConfirm = false;
  params.cancelLabel = QStringLiteral("Schließen");
  params.trailKey = QStringLiteral("briefversand_%1").arg(letter.id.value_or(0));
  ui::AppDialog* dialog = ui::AppDialog::open(context, std::move(params));
  QPointer<ui::AppDialog> guard(dialog);
  // The dialog is the connection's context object, so the connection ends with it. The guard
  // covers the pointer held by the lambda itself.
  connect(view, &LetterDispatchView::closeRequested, dialog, [guard] {
    if (guard) guard->closeWith(true);
  });
  return dialog;
}

void LetterDispatchView::notePreviewBytes(const QByteArray& bytes) {
  // Reloading the same letter usually gives the same count, and listeners are then not notified.
  if (pageCount_.store(bytes)) Q_EMIT changed();
}

std::optional<LetterStatusChip> LetterDispatchView::statusChip() const {
  // Tested first because the next line dereferences patient_. rebuildHeader relies on this too: it
  // dereferences the chip after checking patient_ itself.
  if (!patient_) return std::nullopt;
  return letterStatusChip(letter_.status, isAddressIncomplete(&patient_->patient));
}

bool LetterDispatchView::showsAddressBanner() const {
  // Limited to pending letters, as the banner says the letter cannot be sent like this, which is
  // beside the point for one already sent or withdrawn.
  return letter_.status == QLatin1String("pending") && patient_ && isAddressIncomplete(&patient_->patient);
}

void LetterDispatchView::setPatient(std::optional<PatientWithDetails> patient, bool loaded) {
  // Read before the flag is overwritten, since the first arrival has to be told apart from later
  // ones.
  const bool wasLoaded = patientLoaded_;
  patient_ = std::move(patient);
  patientLoaded_ = loaded;
  const QString key = letterPreviewKey(patient_ ? &patient_->patient : nullptr);
  // The first arrival builds the preview even if the key is unchanged: with no patient the new key
  // is empty, just like the initial previewKey_, and the spinner would stay. Later, only a changed
  // key reloads. A new therapist, for example, redraws the header but leaves the PDF and its
  // scroll position alone.
  const bool reload = !wasLoaded || key != previewKey_;
  previewKey_ = key;
  rebuild();
  if (reload) rebuildPreview();
  Q_EMIT changed();
}

void LetterDispatchView::openPatientPage() {
  if (patient_ && ports_.openPatient) ports_.openPatient(this, *patient_);
}

// Deletes and recreates the parts around the preview but not the preview itself, which is costly
// to build. Deleting a widget also takes it out of the layout, so each part finds its own place
// again: header first, banner directly above previewBox_, actions last.
void LetterDispatchView::rebuild() {
  rebuildHeader();
  rebuildBanner();
  rebuildActions();
}

// The header: only while the patient is known.
void LetterDispatchView::rebuildHeader() {
  // The callbacks below capture this guarded pointer instead of the view, so one that fires after
  // the view is destroyed does nothing.
  QPointer<LetterDispatchView> self(this);
  delete header_;
  header_ = nullptr;
  if (patient_) {
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    const LetterStatusChip chip = *statusChip();
    auto* chipLabel = new QLabel(chip.label, trailing);
    chipLabel->setObjectName(QStringLiteral("letter_status_chip"));
    chipLabel->setToolTip(chip.explanation);
    // QColor::name() gives the "#rrggbb" form that the style sheet expects, for example "#318843"
    // for a sent letter.
    chipLabel->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 10px; padding: 2px 10px; }")
                                 .arg(chip.color.name()));
    row->addWidget(chipLabel);
    ui::ShareMenuSection section;
    section.title = QStringLiteral("Brief");
    section.actions << ui::ShareMenuAction::download([self] {
      if (self) ui::launch(self->saveAsPdf(), self.data());
    });
    section.actions << ui::ShareMenuAction::print([self] {
      if (self) ui::launch(self->print(), self.data());
    }, QStringLiteral("Selbst drucken und einwerfen"));
    row->addWidget(new ui::ShareMenuButton(ui::ShareMenu(QStringLiteral("Brief"), {}, QList<ui::ShareMenuSection>{section}),
                                           false, trailing));
    ui::PatientHeaderCardParams params;
    params.patient = *patient_;
    params.name = germanGenitive(name_) + QStringLiteral(" Brief");
    params.trailing = trailing;
    params.onPhotoTap = [self] {
      if (self) self->openPatientPage();
    };
    // The therapist gets a tap handler only when an id is present. The id is copied into the
    // lambda, so it does not depend on patient_, which the next update replaces.
    if (patient_->therapist && patient_->therapist->id) {
      const qint64 therapistId = *patient_->therapist->id;
      params.onTherapist = [self, therapistId] {
        if (self && self->ports_.openTherapist) self->ports_.openTherapist(self.data(), therapistId);
      };
    }
    header_ = new ui::PatientHeaderCard(std::move(params), this);
    header_->setObjectName(QStringLiteral("letter_header"));
    column_->insertWidget(0, header_);
  }
}

// The banner over the preview.
void LetterDispatchView::rebuildBanner() {
  QPointer<LetterDispatchView> self(this);
  delete banner_;
  banner_ = nullptr;
  if (showsAddressBanner()) {
    banner_ = new QWidget(this);
    banner_->setObjectName(QStringLiteral("letter_address_banner"));
    banner_->setAutoFillBackground(true);
    QPalette pal = banner_->palette();
    pal.setColor(QPalette::Window, QColor(0xC3, 0x4A, 0x36));
    pal.setColor(QPalette::WindowText, Qt::white);
    banner_->setPalette(pal);
    auto* row = new QHBoxLayout(banner_);
    row->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel(QStringLiteral("⚠"), banner_);
    row->addWidget(icon);
    row->addWidget(plainLabel(QStringLiteral("Der Patient hat keine vollständige Anschrift — der Brief kann so nicht "
                                             "verschickt werden."),
                              banner_),
                   1);
    ui::ButtonParams fix;
    fix.label = QStringLiteral("Adresse vervollständigen");
    fix.foregroundColor = Qt::white;
    fix.borderColor = Qt::white;
    if (patient_) fix.onPressed = [self] {
      if (self) self->openPatientPage();
    };
    row->addWidget(ui::makeOutlineButton(fix, banner_));
    // The index is looked up each time because it varies: with a header and a subtitle previewBox_
    // is at 2, with neither it is at 0. Inserting there pushes the preview down by one.
    column_->insertWidget(column_->indexOf(previewBox_), banner_);
  }
}

// The actions under the preview.
void LetterDispatchView::rebuildActions() {
  QPointer<LetterDispatchView> self(this);
  delete actions_;
  actions_ = new QWidget(this);
  actions_->setObjectName(QStringLiteral("letter_actions"));
  auto* row = new QHBoxLayout(actions_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  // Decides whether discard and mark are offered. Both methods test the status again themselves,
  // since they are public and can be called without these buttons.
  const bool pending = letter_.status == QLatin1String("pending");
  if (pending) {
    ui::ButtonParams discardButton;
    discardButton.label = QStringLiteral("Verwerfen");
    discardButton.icon = ui::icons::deleteIcon;
    discardButton.onPressed = [self] {
      if (self) ui::launch(self->discard(), self.data());
    };
    row->addWidget(ui::makeOutlineButton(discardButton, actions_));
  }
  if (!patient_) {
    // Without the header the output menu stands here.
    ui::ButtonParams save;
    save.label = QStringLiteral("Herunterladen");
    save.icon = ui::icons::download;
    save.onPressed = [self] {
      if (self) ui::launch(self->saveAsPdf(), self.data());
    };
    row->addWidget(ui::makeOutlineButton(save, actions_));
    ui::ButtonParams printButton;
    printButton.label = QStringLiteral("Drucken");
    printButton.icon = ui::icons::print;
    printButton.onPressed = [self] {
      if (self) ui::launch(self->print(), self.data());
    };
    row->addWidget(ui::makeOutlineButton(printButton, actions_));
  }
  // A sent letter shows only its preview and output.
  if (pending) {
    ui::ButtonParams mark;
    mark.label = QStringLiteral("Als verschickt markieren");
    mark.icon = ui::icons::check;
    mark.onPressed = [self] {
      if (self) ui::launch(self->markSent(), self.data());
    };
    row->addWidget(ui::makeFilledButton(mark, actions_));
  }
  column_->addWidget(actions_);
}

void LetterDispatchView::rebuildPreview() {
  delete preview_;
  preview_ = nullptr;
  // The cast relies on the constructor giving previewBox_ a QVBoxLayout; keep the two in step.
  auto* box = static_cast<QVBoxLayout*>(previewBox_->layout());
  // Building now would produce a letter that has to be rebuilt as soon as the patient arrives.
  // setPatient calls this again with patientLoaded_ set. A letter without a patient id skips the
  // wait.
  if (letter_.patientId && !patientLoaded_) {
    preview_ = new ui::CircularProgress(0, palette().color(QPalette::Highlight), 4, previewBox_);
    box->addWidget(preview_, 1, Qt::AlignCenter);
    return;
  }
  // Counted after the spinner's return, so the number covers real preview builds and not the
  // waiting state.
  ++previewBuilds_;
  QPointer<LetterDispatchView> self(this);
  const SentEmail letter = letter_;
  const LetterDocumentPorts documentPorts = ports_.documents;
  // The loader holds copies of the letter and ports and a guarded view pointer, so it does not
  // reach into the view's members while it runs. loadLetterPreview takes them by value into its
  // own frame.
  ui::SentItemPdfLoader loader = [self, letter, documentPorts]() { return loadLetterPreview(self, letter, documentPorts); };
  auto* view = new ui::SentItemPdfView(
      std::move(loader), palette().color(QPalette::Window), palette().color(QPalette::Highlight),
      [](QWidget* parent, ui::PdfPageRenderer render) -> QWidget* {
        auto* scroll = new QScrollArea(parent);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* pages = new QWidget;
        pages->setObjectName(QStringLiteral("letter_pdf_pages"));
        auto* column = new QVBoxLayout(pages);
        column->setSpacing(12);
        // Pages until the renderer has none left (a letter has few).
        for (int i = 0; i < 50; ++i) {
          const QImage image = render(i, kMaxPageWidth * 2 / 3);
          if (image.isNull()) break;
          auto* page = new QLabel(pages);
          page->setPixmap(QPixmap::fromImage(image));
          page->setAlignment(Qt::AlignHCenter);
          column->addWidget(page);
        }
        column->addStretch(1);
        // Called after the layout is filled, as QScrollArea expects. It also takes ownership of
        // pages, which was created without a parent.
        scroll->setWidget(pages);
        scroll->setMinimumHeight(420);
        return scroll;
      },
      previewBox_);
  view->setObjectName(QStringLiteral("letter_preview"));
  preview_ = view;
  box->addWidget(preview_, 1);
}

// Shared by print and saveAsPdf, which differ in the letterhead flag. Both leave busy_ set while
// they await this, so two builds for output do not overlap.
QCoro::Task<std::optional<LetterDocument>> LetterDispatchView::buildDocument(bool letterhead) {
  QPointer<LetterDispatchView> self(this);
  std::optional<LetterDocument> document;
  try {
    QCoro::Task<std::optional<LetterDocument>> building = buildSentItemDocument(letter_, letterhead, ports_.documents);
    document = co_await std::move(building);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Brief nicht erstellt: ") + QString::fromUtf8(e.what()));
  }
  // Has to come before the toast: ports_ belongs to the view and is gone with it. A closed view
  // therefore ends quietly, without an error message.
  if (!self) co_return std::nullopt;
  // Printing and saving alike: a letter that cannot be built says so.
  if (!document && ports_.toasts)
    ports_.toasts->showError(self.data(), QStringLiteral("Das Dokument konnte nicht erzeugt werden."));
  co_return document;
}

QCoro::Task<void> LetterDispatchView::print() {
  QPointer<LetterDispatchView> self(this);
  // A second click is dropped, not queued. Further down, the returns for a destroyed view leave
  // busy_ alone, because the flag no longer exists then.
  if (busy_) co_return;
  busy_ = true;
  // For the practice's own stationery when it prints on its paper.
  QCoro::Task<std::optional<LetterDocument>> building = buildDocument(false);
  const std::optional<LetterDocument> document = co_await std::move(building);
  if (!self) co_return;
  if (document && ports_.print) {
    QCoro::Task<documents::PrintResult> printing = ports_.print(self.data(), document->bytes, document->fileName);
    const documents::PrintResult result = co_await std::move(printing);
    if (!self) co_return;
    // Only ever set, never cleared: after one successful print, a second one that is cancelled
    // does not bring back the "not printed" question in markSent.
    if (countsAsPrinted(result)) printed_ = true;
  }
  busy_ = false;
  // Emitted even when printing was cancelled or the build failed, so a listener should read
  // printed() instead of taking the signal as success.
  Q_EMIT changed();
}

QCoro::Task<void> LetterDispatchView::saveAsPdf() {
  QPointer<LetterDispatchView> self(this);
  if (busy_) co_return;
  busy_ = true;
  // Built with the letterhead, like the preview and unlike print. Saving leaves printed_
  // untouched, so markSent still asks after a download.
  QCoro::Task<std::optional<LetterDocument>> building = buildDocument(true);
  const std::optional<LetterDocument> document = co_await std::move(building);
  if (!self) co_return;
  if (document && ports_.save) {
    QCoro::Task<bool> saving =
        ports_.save(self.data(), document->bytes, QStringLiteral("Brief speichern"), letterSaveFileName(document->fileName));
    co_await std::move(saving);
    if (!self) co_return;
  }
  busy_ = false;
}

QCoro::Task<bool> LetterDispatchView::confirm(ui::AppDialogParams question) {
  // Without an ask port the answer is no, so discard does nothing, and markSent goes ahead only
  // for a letter already printed in this view.
  if (!ports_.ask) co_return false;
  QCoro::Task<bool> asking = ports_.ask(this, std::move(question));
  co_return co_await std::move(asking);
}

QCoro::Task<void> LetterDispatchView::markSent() {
  QPointer<LetterDispatchView> self(this);
  // Also stops a repeat call after success, because the status is set to "sent" below.
  if (busy_ || letter_.status != QLatin1String("pending")) co_return;
  if (asksBeforeMarkingSent(printed_)) {
    ui::AppDialogParams question;
    question.title = QStringLiteral("Noch nicht gedruckt");
    question.message =
        QStringLiteral("Der Brief wurde in dieser Ansicht noch nicht gedruckt. Trotzdem als verschickt markieren?");
    question.confirmLabel = QStringLiteral("Trotzdem markieren");
    question.cancelLabel = QStringLiteral("Abbrechen");
    QCoro::Task<bool> asking = confirm(std::move(question));
    const bool confirmed = co_await std::move(asking);
    // The question can stay open for a long time, so the view is tested before its members are
    // used. Declining leaves the letter and busy_ unchanged.
    if (!self || !confirmed) co_return;
  }
  busy_ = true;
  // The letter and the update function are passed by value, so the write runs to its end even if
  // the view is closed meanwhile. The sent time is the default argument, taken at this call and so
  // after the question was answered.
  QCoro::Task<bool> marking = markLetterSent(self.data(), ports_.toasts, letter_, ports_.update);
  const bool marked = co_await std::move(marking);
  if (!self) co_return;
  busy_ = false;
  if (marked) {
    // The view does not watch the letter's row, so its own copy is brought up to date by hand.
    // This happens before the signal, so that listeners already read the new status. After a
    // failed write the letter stays pending and can be tried again.
    letter_.status = QStringLiteral("sent");
    Q_EMIT closeRequested();
  }
}

// Unlike markSent this asks every time, whether or not the letter was printed.
QCoro::Task<void> LetterDispatchView::discard() {
  QPointer<LetterDispatchView> self(this);
  if (busy_ || letter_.status != QLatin1String("pending")) co_return;
  ui::AppDialogParams question;
  question.title = QStringLiteral("Brief verwerfen?");
  question.message = QStringLiteral("Der Brief verschwindet aus dem Briefversand und wird nicht verschickt.");
  question.confirmLabel = QStringLiteral("Verwerfen");
  question.cancelLabel = QStringLiteral("Abbrechen");
  question.destructive = true;
  QCoro::Task<bool> asking = confirm(std::move(question));
  const bool confirmed = co_await std::move(asking);
  if (!self || !confirmed) co_return;
  busy_ = true;
  QCoro::Task<bool> discarding = discardLetter(self.data(), ports_.toasts, letter_, ports_.update);
  const bool discarded = co_await std::move(discarding);
  if (!self) co_return;
  busy_ = false;
  if (discarded) {
    // The local status remains "pending", matching the row, where discardLetter writes the deleted
    // flag and the reason but no status. The signal comes last, since its receiver closes the
    // dialog holding this view.
    letter_.deleted = true;
    Q_EMIT closeRequested();
  }
}

}  // namespace tolvane::communication
