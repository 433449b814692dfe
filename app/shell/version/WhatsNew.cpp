/*
 * Offers the notes of a newer version, as a hint where the hint service allows it and otherwise as
 * a dialog. WhatsNewHost starts offerWhatsNew after its first show; that task gets the notes from
 * whatsNewContent, waits for a running sync to end and then tries until a hint is accepted, found
 * suppressed or replaced by the dialog. The stored last-seen version links the steps and decides
 * whether the next start has anything to offer. Open dialogs are counted, and closing the last one
 * signals a change.
 */
#include "shell/version/WhatsNew.h"

#include "core/Launch.h"
#include "data/sync/SyncProgress.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "shell/version/AppVersionService.h"
#include "ui/feedback/Dialog.h"
#include "ui/guide/TolHint.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"

#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace tolvane::shell {

namespace {

int& modalCount() {
  static int count = 0;
  return count;
}

QCoro::Task<void> timerWait(std::chrono::milliseconds delay) {
  // The timer lives in the coroutine's frame and so survives the suspension.
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delay);
  co_await timer;
}

QCoro::Task<void> kitDialog(QWidget* context, QString title, QWidget* body) {
  ui::AppDialogParams p;
  p.title = std::move(title);
  p.body = body;
  p.kind = ui::DialogAlertKind::message;
  p.width = 940;
  p.confirmLabel = QStringLiteral("Alles klar");
  p.confirmIcon = ui::icons::check;
  p.cancelLabel = QString();  // no cancel button
  co_await ui::showAppDialog(context, std::move(p));
}

}  // namespace

std::optional<WhatsNewContent> whatsNewContent(PreferenceStore& preferences, const QString& runningVersion,
                                               const QList<ReleaseNote>& table) {
  // With no known running version nothing is stored either, so the last-seen mark is not lost.
  if (runningVersion.trimmed().isEmpty()) return std::nullopt;
  const QString lastSeen = preferences.text(QString::fromLatin1(kWhatsNewLastSeenKey)).value_or(QString());
  const QList<ReleaseNoteArea> notes = releaseNotesForDialog(table, runningVersion, lastSeen);
  // Nothing is stored while notes are waiting; a restart before the dialog opens offers them
  // again.
  if (!notes.isEmpty()) return WhatsNewContent{runningVersion, notes};
  // With nothing to list the mark moves along. A first start stores the running version as the
  // base for the next update, and going back from 1.5 to 1.4 stores 1.4, so 1.5 is announced again
  // later.
  if (lastSeen != runningVersion) preferences.setText(QString::fromLatin1(kWhatsNewLastSeenKey), runningVersion);
  return std::nullopt;
}

int openModalDialogs() { return modalCount(); }

void modalDialogOpened() { ++modalCount(); }

void modalDialogClosed() {
  // A close without a matching open is ignored, so the count cannot drop below zero.
  if (modalCount() <= 0) return;
  // Only the last of several nested dialogs signals. Adding 1 gives the counter a new value each
  // time.
  if (--modalCount() == 0) assistantOverlayChangeCounter().emit(assistantOverlayChangeCounter().state() + 1);
}

QWidget* releaseNotesList(const QList<ReleaseNoteArea>& notes, QWidget* parent) {
  auto* list = new QWidget(parent);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  for (const ReleaseNoteArea& area : notes) {
    column->addSpacing(8);
    column->addWidget(new ui::SmallTitleText(area.title));
    for (const QString& item : area.items) column->addWidget(new ui::BodyText(QStringLiteral("• ") + item));
  }
  return list;
}

QCoro::Task<void> showWhatsNewDialog(QPointer<QWidget> host, WhatsNewContent content, PreferenceStore& preferences,
                                     ShowDialog show) {
  // Stored first, so the notes are offered once whatever happens next.
  preferences.setText(QString::fromLatin1(kWhatsNewLastSeenKey), content.version);
  if (!host) co_return;
  if (!show) show = kitDialog;
  modalDialogOpened();
  std::exception_ptr failure;
  try {
    co_await show(host, QStringLiteral("Was ist neu in Version ") + content.version, releaseNotesList(content.notes));
  } catch (...) {
    // Held back until the count is lowered; otherwise a failing dialog would count as open for
    // good.
    failure = std::current_exception();
  }
  modalDialogClosed();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> offerWhatsNew(QPointer<QWidget> host, PreferenceStore* preferences, SyncProgressNotifier* progress,
                                WhatsNewSeams seams) {
  if (!preferences) co_return;
  const QString running = seams.runningVersion.isEmpty() ? runningAppVersion() : seams.runningVersion;
  const auto content = whatsNewContent(*preferences, running);
  if (!content || !host) co_return;
  if (!seams.wait) seams.wait = timerWait;
  // The guard ends the wait when the notifier is deleted; without a notifier there is no wait at
  // all.
  QPointer<SyncProgressNotifier> sync(progress);
  while (sync && sync->isActive()) {
    co_await seams.wait(std::chrono::milliseconds(300));
    if (!host) co_return;
  }
  // The guide offers the notes; without the guide, or with its hints off,
  // the dialog opens at once.
  const QString id = whatsNewHintId(content->version);
  while (true) {
    if (!host) co_return;
    // Looked up in each round, because the service or its level may change during the five seconds
    // between tries.
    ui::TolHintService* hints = ui::tolHintServiceOrNull();
    if (!hints || hints->level() == ui::TolHintLevel::off) {
      co_await showWhatsNewDialog(host, *content, *preferences, std::move(seams.show));
      co_return;
    }
    if (hints->isSuppressed(id)) {
      // A suppressed hint counts as seen, so the next start finds no notes to offer for this
      // version.
      preferences->setText(QString::fromLatin1(kWhatsNewLastSeenKey), content->version);
      co_return;
    }
    ui::TolHint hint;
    hint.kind = ui::TolHintKind::whatsNew;
    hint.text = QStringLiteral("Neue Version ") + content->version + QStringLiteral(" ist da. Sehen, was neu ist?");
    hint.id = id;
    hint.actionLabel = QStringLiteral("Was ist neu?");
    // The action can run long after this task has ended, so it owns copies of the content and of
    // show, and guards the host. The store is a plain pointer and must outlive the hint.
    hint.action = [host, content = *content, preferences, show = seams.show] {
      if (host) launch(showWhatsNewDialog(host, content, *preferences, show), host.data());
    };
    hint.displayMs = 600 * 1000;
    // An accepted hint ends the task without storing the version; that happens when its action
    // opens the dialog. A hint left unpressed can thus return at the next start.
    if (hints->show(hint)) co_return;
    // Refused while another hint is up or the gap since the last one has
    // not passed: asked again shortly.
    co_await seams.wait(std::chrono::seconds(5));
  }
}

WhatsNewHost::WhatsNewHost(QWidget* content, PreferenceStore* preferences, SyncProgressNotifier* progress,
                           QWidget* parent)
    : QWidget(parent), preferences_(preferences), progress_(progress) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  if (content) box->addWidget(content);
}

bool WhatsNewHost::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  if (e->type() == QEvent::Show && !started_) {
    started_ = true;
    // The zero delay lets the show event finish before the offer begins.
    QTimer::singleShot(0, this, [self = QPointer<WhatsNewHost>(this)] {
      if (!self) return;
      offerWhatsNew(self.data(), self->preferences_, self->progress_);  // not awaited: the task runs on by itself
    });
  }
  return handled;
}

}  // namespace tolvane::shell
