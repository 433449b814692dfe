/*
 * Shows one picture or video of a patient at a time, with arrows through the list and actions to
 * rename, delete, send, save or print the current one. The constructor builds the fixed frame and
 * then the view model; render fills the header, the stage and the arrows from state(). The action
 * buttons lead to the start methods, which pass the current medium to a flow function; the flow
 * asks the view model to do the work and reports the outcome through info, warn or error. The page
 * can be closed while a flow waits, so the flows hold it by QPointer and test it again before
 * touching it. render replaces the stage only when the medium or its link changes, which lets a
 * running video survive other state changes.
 */
#include "records/PatientImageViewerPage.h"

#include "records/MediaVideoPlayer.h"

#include "core/Launch.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "documents/ImagePdf.h"
#include "documents/PdfPrinting.h"
#include "shell/ProcessState.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/SmallDialogs.h"
#include "ui/feedback/Toast.h"
#include "ui/feedback/TextController.h"
#include "ui/images/CircularProgress.h"
#include "ui/images/SupabaseImage.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvane::records {

namespace {

constexpr ui::IconGlyph kEditIcon{0xE3C9};
constexpr ui::IconGlyph kBrokenImageIcon{0xE3AD};

ui::AppButton* iconButton(ui::IconGlyph icon, const QString& name, std::function<void()> onPressed, QWidget* parent) {
  ui::ButtonParams p;
  p.icon = icon;
  p.onPressed = std::move(onPressed);
  auto* b = new ui::AppButton(ui::ButtonKind::icon, std::move(p), parent);
  b->setObjectName(name);
  b->setFixedSize(48, 48);
  return b;
}

ui::AppButton* textButton(ui::IconGlyph icon, const QString& label, const QString& name, std::function<void()> onPressed,
                          QWidget* parent) {
  ui::ButtonParams p;
  p.icon = icon;
  p.label = label;
  p.onPressed = std::move(onPressed);
  auto* b = new ui::AppButton(ui::ButtonKind::outline, std::move(p), parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

PatientImageViewerPage::PatientImageViewerPage(ServiceLocator& locator, ViewerSources sources, qint64 patientId,
                                               QList<PatientImage> initialImages, int initialIndex, QWidget* parent)
    : ViewModelPageOf(parent), locator_(&locator) {
  // keyPressEvent needs the keyboard focus; this policy lets the page take it by Tab and by click.
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  // The top band belongs to the window's own buttons.
  column->setContentsMargins(24, 48, 24, 16);
  auto* header = new QHBoxLayout;
  // The button callbacks capture this QPointer instead of `this`, so a call that arrives after the
  // page is gone does nothing.
  QPointer<PatientImageViewerPage> self(this);
  auto* back = new ui::BackIconButton([self] { if (self) ui::maybePopCurrentRoute(self.data()); }, this);
  back->setObjectName(QStringLiteral("viewer-back"));
  header->addWidget(back);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("viewer-title"));
  title_->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
  header->addWidget(title_, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  header->addLayout(actions_);
  column->addLayout(header);
  content_ = new QWidget(this);
  body_ = new QVBoxLayout(content_);
  body_->setContentsMargins(0, 16, 0, 0);
  column->addWidget(content_, 1);
  // The factory captures the parameters by reference and moves out of two of them, so it must run
  // during this call and not more than once. It comes last because render needs title_, actions_
  // and body_ to exist.
  build([&] {
    return std::make_unique<PatientImageViewerViewModel>(locator, std::move(sources), patientId, std::move(initialImages),
                                                     initialIndex);
  });
}

QString PatientImageViewerPage::titleText() const { return title_->text(); }

// Lists the outputs by the same rule as the menu in render, which is built separately: a video has
// no print entry. A change to one has to be made in the other.
QStringList PatientImageViewerPage::outputEntries() const {
  const PatientImage* medium = state().current();
  if (!medium) return {};
  QStringList entries{QStringLiteral("Per E-Mail senden"), QStringLiteral("Herunterladen")};
  if (!isVideo(*medium)) entries << QStringLiteral("Drucken");
  return entries;
}

QWidget* PatientImageViewerPage::stageFor(const PatientImage& medium) {
  if (isVideo(medium)) {
    auto* player = new MediaVideoPlayer(content_);
    player->setObjectName(QStringLiteral("viewer-video"));
    // The player is returned at once and shows its indicator while the bytes are still on their
    // way. If the user moves on in the meantime, render deletes the player and this pointer turns
    // null.
    QPointer<MediaVideoPlayer> target(player);
    // The player reads a copy on this device, never the backend's link (see MediaVideoPlayer.h).
    const QString extension = QFileInfo(medium.imagePath).suffix();
    // Two kinds of nothing are told apart here. No value means that the fetch failed and shows the
    // message about the connection; an empty byte array goes on to setVideoBytes, which reports an
    // unreadable video.
    launch(model().videoBytes(medium), player, [target, extension](std::optional<QByteArray> bytes) {
      if (!target) return;
      if (!bytes)
        target->showError(QStringLiteral("Das Video konnte nicht geladen werden. Bitte die Verbindung prüfen und das Video erneut öffnen."));
      else
        launch(target->setVideoBytes(std::move(*bytes), extension), target.data());
    });
    return player;
  }
  ui::SupabaseImageParams p;
  // A medium without a link passes an empty URL on to the image widget.
  p.url = medium.imageUrl.value_or(QString());
  p.fit = ui::ImageFit::contain;
  // Builds the replacement for a picture that cannot be shown; the widget takes the parent it is
  // given, which then owns it.
  p.errorBuilder = [](QWidget* parent, const QString&) -> QWidget* {
    auto* broken = new QLabel(QString::fromUcs4(&kBrokenImageIcon.codePoint, 1), parent);
    broken->setObjectName(QStringLiteral("viewer-broken"));
    broken->setFont(ui::iconFont(kBrokenImageIcon.style, 48));
    broken->setAlignment(Qt::AlignCenter);
    return broken;
  };
  auto* image = new ui::SupabaseImage(std::move(p), content_);
  image->setObjectName(QStringLiteral("viewer-image"));
  image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return image;
}

void PatientImageViewerPage::render() {
  const PatientImageViewerState& s = state();
  title_->setText(viewerTitle(s));

  // Header actions.
  while (QLayoutItem* item = actions_->takeAt(0)) {
    // deleteLater is needed because render can run as a result of a click on one of these very
    // buttons, and deleting it at once would destroy the sender in the middle of its signal.
    // takeAt hands over the layout item, and deleting that item does not delete its widget.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  QPointer<PatientImageViewerPage> self(this);
  // The header is rebuilt on every render. Renaming and deleting are offered without a medium as
  // well; startRename and startDelete then find no current one and do nothing.
  actions_->addWidget(textButton(kEditIcon, QStringLiteral("Umbenennen"), QStringLiteral("viewer-rename"),
                                 [self] { if (self) self->startRename(); }, this));
  actions_->addWidget(textButton(ui::icons::deleteIcon, QStringLiteral("Löschen"), QStringLiteral("viewer-delete"),
                                 [self] { if (self) self->startDelete(); }, this));
  if (const PatientImage* medium = s.current()) {
    QList<ui::ShareMenuAction> entries;
    entries << ui::ShareMenuAction::email([self] { if (self) self->startSend(); });
    entries << ui::ShareMenuAction::download([self] { if (self) self->startSave(); },
                                             QStringLiteral("Originaldatei speichern"));
    if (!isVideo(*medium))
      entries << ui::ShareMenuAction::print([self] { if (self) self->startPrint(); },
                                            kindLabel(*medium) + QStringLiteral(" ausdrucken"));
    // isBusy goes into the menu as it is now. The button is built anew with each render, so the
    // value does not need to be updated in place.
    auto* share = new ui::ShareMenuButton(ui::ShareMenu(kindLabel(*medium), entries, std::nullopt, kindLabel(*medium), s.isBusy),
                                          false, this);
    share->setObjectName(QStringLiteral("viewer-output"));
    actions_->addWidget(share);
  }

  // Body: the current medium (kept while it stays the same), or the
  // progress indicator, or the empty text.
  const PatientImage* medium = s.current();
  const QString url = medium ? medium->imageUrl.value_or(QString()) : QString();
  const std::optional<qint64> id = medium ? medium->id : std::nullopt;
  // The id and the link decide, not the title or the busy flag: after a rename both stay the same,
  // so the header changes while a video keeps playing. Without a medium this is false, and the
  // indicator or the empty text is rebuilt each time.
  const bool sameStage = medium && shownId_ == id && shownUrl_ == url && body_->count() > 0;
  if (!sameStage) {
    while (QLayoutItem* item = body_->takeAt(0)) {
      // When the old stage is a video, deleting it also runs the player's destructor, which
      // removes its temporary file.
      if (QWidget* w = item->widget()) w->deleteLater();
      delete item;
    }
    // The indicator is for the first load. With images already in the list the current medium
    // stays on screen while loading goes on.
    if (s.isLoading && s.images.isEmpty()) {
      body_->addWidget(new ui::CircularProgress(0, std::nullopt, 4, content_), 1, Qt::AlignCenter);
    } else if (medium) {
      body_->addWidget(stageFor(*medium), 1);
      auto* nav = new QWidget(content_);
      nav->setObjectName(QStringLiteral("viewer-nav"));
      auto* row = new QHBoxLayout(nav);
      row->setContentsMargins(0, 8, 0, 0);
      row->addStretch(1);
      // A missing button leaves its 48 px.
      if (s.index > 0)
        row->addWidget(iconButton(ui::icons::chevronLeft, QStringLiteral("viewer-previous"),
                                  [self] { if (self) self->model().previous(); }, nav));
      else
        row->addSpacing(48);
      row->addSpacing(16);
      // With three images the button shows for index 0 and 1 and its gap for index 2. The size is
      // signed in Qt 6, so subtracting 1 does not wrap around.
      if (s.index < s.images.size() - 1)
        row->addWidget(iconButton(ui::icons::chevronRight, QStringLiteral("viewer-next"),
                                  [self] { if (self) self->model().next(); }, nav));
      else
        row->addSpacing(48);
      row->addStretch(1);
      body_->addWidget(nav);
    } else {
      auto* empty = new QLabel(QStringLiteral("Keine Bilder oder Videos vorhanden."), content_);
      empty->setObjectName(QStringLiteral("viewer-empty"));
      empty->setAlignment(Qt::AlignCenter);
      body_->addWidget(empty, 1);
    }
    // Must describe what was just built, as the next render compares against it. Without this step
    // every state change would rebuild the stage and restart a video.
    shownId_ = id;
    shownUrl_ = url;
  }
}

void PatientImageViewerPage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_PageDown:
      // The keys do not check the ends of the list as the arrows in render do; they leave that to
      // the view model. Returning without the base class keeps the event from travelling on to the
      // parent.
      model().next();
      return;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
      model().previous();
      return;
    default:
      ViewModelPageOf::keyPressEvent(event);
  }
}

void PatientImageViewerPage::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);  // a click into the view gives it the keys
  ViewModelPageOf::mousePressEvent(event);
}

void PatientImageViewerPage::info(const QString& text) {
  // Without a registered toast service the text is dropped silently, so the page also works where
  // none is set up. warn and error do the same.
  if (locator_->isRegistered<ui::ToastService>()) locator_->get<ui::ToastService>()->showInfo(this, text);
}

void PatientImageViewerPage::warn(const QString& text) {
  if (locator_->isRegistered<ui::ToastService>()) locator_->get<ui::ToastService>()->showWarning(this, text);
}

void PatientImageViewerPage::error(const QString& text) {
  if (locator_->isRegistered<ui::ToastService>()) locator_->get<ui::ToastService>()->showError(this, text);
}

namespace {

// The page and the title come by value so that they live in the coroutine's frame; the dialog that
// supplied the title may be gone before the rename returns.
QCoro::Task<void> saveTitle(QPointer<PatientImageViewerPage> page, QString title) {
  if (!page) co_return;
  QCoro::Task<bool> renaming = page->model().rename(title);
  const bool ok = co_await std::move(renaming);
  // Tested again because the page may have been closed during the rename. The rename itself has
  // run by then, only its message is left out.
  if (!page) co_return;
  if (ok)
    page->info(QStringLiteral("Titel gespeichert."));
  else
    page->error(QStringLiteral("Titel konnte nicht gespeichert werden."));
}

// The shared title dialog: "Titel", "Speichern" (also Ctrl+S and Enter).
void renameFlow(QPointer<PatientImageViewerPage> page, const PatientImage& medium) {
  ui::TitleInputDialogParams params;
  params.title = isVideo(medium) ? QStringLiteral("Video umbenennen") : QStringLiteral("Bild umbenennen");
  params.initialText = medium.title.value_or(QString());
  // The dialog keeps this callback, so it holds the QPointer and not the reference to the medium,
  // which is not valid for that long.
  params.onSave = [page](const QString& title) {
    if (page) launch(saveTitle(page, title), page.data());
  };
  ui::openTitleInputDialog(page.data(), std::move(params));
}

// The medium is a copy: the state it came from changes when the deletion succeeds, yet the wording
// still depends on whether it was a video.
QCoro::Task<void> deleteFlow(QPointer<PatientImageViewerPage> page, PatientImage medium) {
  const bool video = isVideo(medium);
  ui::AppDialogParams params;
  params.title = video ? QStringLiteral("Video löschen?") : QStringLiteral("Bild löschen?");
  params.message = video ? QStringLiteral("Soll dieses Video wirklich gelöscht werden?")
                         : QStringLiteral("Soll dieses Bild wirklich gelöscht werden?");
  params.confirmLabel = QStringLiteral("Löschen");
  params.cancelLabel = QStringLiteral("Abbrechen");
  params.destructive = true;
  const std::optional<bool> answer = co_await ui::showAppDialog(page.data(), std::move(params));
  // The answer has three values. Closing the dialog without choosing gives an empty optional,
  // which is treated like "Abbrechen"; only an explicit true deletes.
  if (!page || answer != std::optional<bool>(true)) co_return;
  // Read before the deletion, since the list may have changed by the time it returns. A count of 1
  // here means that the page closes afterwards.
  const int countBefore = int(page->model().state().images.size());
  QCoro::Task<bool> deleting = page->model().removeCurrent();
  const bool ok = co_await std::move(deleting);
  if (!page) co_return;
  if (!ok) {
    page->error(QStringLiteral("Löschen fehlgeschlagen."));
    co_return;
  }
  page->info(video ? QStringLiteral("Video gelöscht.") : QStringLiteral("Bild gelöscht."));
  // The last medium gone: nothing is left to view.
  if (countBefore <= 1) ui::closeCurrentRoute(page.data());
}

QCoro::Task<void> sendFlow(QPointer<PatientImageViewerPage> page, PatientImage medium) {
  QCoro::Task<MediaEmailResult> sending = page->model().sendCurrent();
  const MediaEmailResult result = co_await std::move(sending);
  if (!page) co_return;
  const QString text = mediaEmailOutcomeText(result.outcome, kindLabel(medium));
  // Each outcome but failed leaves the function inside the switch, so the error message below it
  // belongs to failed alone. There is no default, which lets the compiler warn when a new outcome
  // is added.
  switch (result.outcome) {
    case MediaEmailOutcome::held:
      // A held message with its row opens for review; without one the hint
      // says where it waits.
      if (const shell::HeldMailOpener& open = shell::heldMailOpener(); result.sentEmailId && open) {
        open(page.data(), *result.sentEmailId, PendingMailMode::review);
        co_return;
      }
      page->info(text);
      co_return;
    case MediaEmailOutcome::sent: page->info(text); co_return;
    case MediaEmailOutcome::noEmail:
    case MediaEmailOutcome::tooLarge:
    case MediaEmailOutcome::messagingDisabled: page->warn(text); co_return;
    case MediaEmailOutcome::failed: break;
  }
  page->error(text);
}

QCoro::Task<void> saveFlow(QPointer<PatientImageViewerPage> page, PatientImage medium) {
  const QString word = kindLabel(medium);
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<bool>> saving = page->model().withCurrentFile(
        [page](PatientImageViewerViewModel::DownloadedFile file) -> QCoro::Task<bool> {
          // This lambda returns the task of saveBytesAsFile and is no coroutine itself, so its
          // captures need not outlive the call. The print flow below differs in this.
          return ui::saveBytesAsFile(QPointer<QWidget>(page.data()), std::move(file.bytes), std::move(file.extension),
                                     std::move(file.baseName));
        });
    // The result is not looked at: false or no value ends the flow without a message, and only an
    // exception leads to the error toast.
    co_await std::move(saving);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && page) page->error(word + QStringLiteral(" ließ sich nicht speichern."));
}

QCoro::Task<void> printFlow(QPointer<PatientImageViewerPage> page, PatientImage medium) {
  const QString word = kindLabel(medium);
  // Shared because two coroutines use it: the inner one sets it while it handles the file, and
  // this one reads it after the wait.
  auto unprintable = std::make_shared<bool>(false);
  std::exception_ptr failure;
  try {
    // The lambda is a coroutine, and its captures live in the closure object, not in the
    // coroutine's frame. The closure therefore has to stay alive until the last resumption, or
    // page and unprintable would dangle after the co_await inside.
    QCoro::Task<std::optional<bool>> printing = page->model().withCurrentFile(
        ownedCoroutine([page, unprintable](PatientImageViewerViewModel::DownloadedFile file) -> QCoro::Task<bool> {
          const Result<QByteArray> pdf = scanImageToPdf(file.bytes);
          // A file that cannot be turned into a PDF is marked and ends normally, without an
          // exception, so that it gets its own message.
          if (!pdf) {
            *unprintable = true;
            co_return false;
          }
          // Handed to printPdf as its way to save the document; a result of savedInstead counts as
          // success below, just like printed.
          const documents::SavePdfFunction save = [](QPointer<QWidget> context, QByteArray bytes, QString name) {
            return ui::saveBytesAsFile(std::move(context), std::move(bytes), QStringLiteral("pdf"), std::move(name),
                                       QStringLiteral("PDF speichern"));
          };
          QCoro::Task<documents::PrintResult> handing =
              documents::printPdf(QPointer<QWidget>(page.data()), pdf.value(), file.baseName + QStringLiteral(".pdf"), save);
          const documents::PrintResult printed = co_await std::move(handing);
          if (printed == documents::PrintResult::unreadable) *unprintable = true;
          // Turns a failed print into an exception, so it reaches the catch below in the same way
          // as an error while fetching the file.
          if (printed == documents::PrintResult::failed) throw std::runtime_error("print failed");
          co_return printed == documents::PrintResult::printed || printed == documents::PrintResult::savedInstead;
        }));
    co_await std::move(printing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!page) co_return;
  // The flag is tested before the exception, so the message about an unprintable file wins if both
  // are set. If neither is set, nothing is shown, as after a successful print.
  if (*unprintable)
    page->error(word + QStringLiteral(" lässt sich nicht drucken."));
  else if (failure)
    page->error(word + QStringLiteral(" ließ sich nicht laden."));
}

}  // namespace

void PatientImageViewerPage::startRename() {
  // current() points into the state, so the pointer is used right away. renameFlow reads what it
  // needs before it returns; the other flows take the medium by value.
  if (const PatientImage* medium = state().current()) renameFlow(QPointer<PatientImageViewerPage>(this), *medium);
}

void PatientImageViewerPage::startDelete() {
  if (const PatientImage* medium = state().current()) launch(deleteFlow(QPointer<PatientImageViewerPage>(this), *medium), this);
}

void PatientImageViewerPage::startSend() {
  if (const PatientImage* medium = state().current()) launch(sendFlow(QPointer<PatientImageViewerPage>(this), *medium), this);
}

void PatientImageViewerPage::startSave() {
  if (const PatientImage* medium = state().current()) launch(saveFlow(QPointer<PatientImageViewerPage>(this), *medium), this);
}

void PatientImageViewerPage::startPrint() {
  const PatientImage* medium = state().current();
  // The menu already leaves printing out for videos. The test is repeated because the current
  // medium can have changed since the menu was built.
  if (medium && !isVideo(*medium)) launch(printFlow(QPointer<PatientImageViewerPage>(this), *medium), this);
}

}  // namespace tolvane::records
