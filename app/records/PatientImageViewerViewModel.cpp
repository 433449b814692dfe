/*
 * Keeps the viewer's state and changes it by copying the state record, editing the copy and
 * emitting it. The list comes from a watch on the local rows; a reload makes the media service
 * refresh those rows and leaves the list to the watch. File actions go out through the functions
 * in ViewerSources, by default forwarded to that service. Coroutines that touch the model after an
 * await hold a QPointer to it, because the viewer may be gone by then.
 */
#include "records/PatientImageViewerViewModel.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/Stream.h"
#include "core/ServiceLocator.h"
#include "db/TableDaos.h"

#include <QLocale>

#include <algorithm>

namespace tolvane::records {

int clampViewerIndex(int index, int count) {
  // std::clamp needs a lower bound not above the upper one, and an empty list would ask for 0 to
  // -1. With 3 media, -1 becomes 0 and 3 becomes 2.
  if (count <= 0) return 0;
  return std::clamp(index, 0, count - 1);
}

QString viewerTitle(const PatientImageViewerState& state) {
  const PatientImage* medium = state.current();
  if (!medium) return QStringLiteral("Bilder / Videos");
  QString title = (isVideo(*medium) ? QStringLiteral("Video") : QStringLiteral("Bild")) + QLatin1Char(' ') +
                  QString::number(state.index + 1) + QStringLiteral(" / ") + QString::number(state.images.size());
  if (!medium->createdAt.isAtSameMomentAs(DateTime())) {  // a row without its date reads as the epoch
    // The day is taken in local time: a picture made at 23:30 UTC on 6 March reads 07.03. where
    // the clock is an hour ahead.
    const DateTime local = medium->createdAt.toLocal();
    title += QStringLiteral(" — ") + QDate(local.year(), local.month(), local.day()).toString(QStringLiteral("dd.MM.yyyy"));
  }
  return title;
}

// The functions capture weak pointers, so they do not keep the DAO or the service alive. An
// unregistered type leaves its pointer empty and is handled like a destroyed one: the fetch
// reports failure, rename and delete answer false, and the download throws.
ViewerSources viewerSourcesFrom(ServiceLocator& locator) {
  ViewerSources s;
  std::weak_ptr<db::PatientImageDao> dao;
  if (locator.isRegistered<db::PatientImageDao>()) dao = locator.get<db::PatientImageDao>();
  s.watchMedia = [dao](qint64 patientId) {
    if (const auto d = dao.lock()) return d->watchByPatientId(patientId);
    return Stream<QList<PatientImage>>();
  };
  std::weak_ptr<PatientMediaService> service;
  if (locator.isRegistered<PatientMediaService>()) service = locator.get<PatientMediaService>();
  s.fetchMedia = ownedCoroutine([service](qint64 patientId) -> QCoro::Task<MediaFetch> {
    // The locked pointer is a local of the coroutine, so the service stays alive until the awaited
    // call has ended.
    const auto svc = service.lock();
    if (!svc) co_return MediaFetch{{}, true};
    QCoro::Task<MediaFetch> fetching = svc->fetchMediaOfPatient(patientId);
    co_return co_await std::move(fetching);
  });
  s.renameMedia = ownedCoroutine([service](PatientImage medium, std::optional<QString> title) -> QCoro::Task<bool> {
    const auto svc = service.lock();
    if (!svc) co_return false;
    QCoro::Task<bool> renaming = svc->renameMedia(std::move(medium), std::move(title));
    co_return co_await std::move(renaming);
  });
  s.deleteMedia = ownedCoroutine([service](PatientImage medium) -> QCoro::Task<bool> {
    const auto svc = service.lock();
    if (!svc) co_return false;
    QCoro::Task<bool> deleting = svc->deleteMedia(std::move(medium));
    co_return co_await std::move(deleting);
  });
  s.sendMedia = ownedCoroutine([service](PatientImage medium) -> QCoro::Task<MediaEmailResult> {
    const auto svc = service.lock();
    if (!svc) co_return MediaEmailResult{};
    QCoro::Task<MediaEmailResult> sending = svc->sendMediaByEmail(std::move(medium));
    co_return co_await std::move(sending);
  });
  s.download = ownedCoroutine([service](PatientImage medium) -> QCoro::Task<QByteArray> {
    const auto svc = service.lock();
    if (!svc) throw std::runtime_error("media service missing");
    QCoro::Task<QByteArray> loading = svc->download(std::move(medium));
    co_return co_await std::move(loading);
  });
  return s;
}

namespace {

PatientImageViewerState initialState(qint64 patientId, QList<PatientImage> images, int index) {
  PatientImageViewerState s;
  s.patientId = patientId;
  s.index = clampViewerIndex(index, int(images.size()));
  s.images = std::move(images);
  return s;
}

}  // namespace

// The start index is clamped to the list handed in, so current() is valid before the first watched
// rows arrive.
PatientImageViewerViewModel::PatientImageViewerViewModel(ServiceLocator& locator, ViewerSources sources, qint64 patientId,
                                                 QList<PatientImage> initialImages, int initialIndex)
    : BaseViewModel(initialState(patientId, std::move(initialImages), initialIndex), locator.get<ui::ToastService>()),
      sources_(std::move(sources)) {
  // The local rows are no request: the viewer follows them from the start.
  if (sources_.watchMedia)
    listen<QList<PatientImage>>(sources_.watchMedia(patientId),
                                [this](const QList<PatientImage>& media) { onWatched(media); });
}

void PatientImageViewerViewModel::onActivate() { launch(reload(), this); }

void PatientImageViewerViewModel::onWatched(const QList<PatientImage>& media) {
  PatientImageViewerState next = state();
  next.images = viewableMedia(media);
  // The position is kept by index, not by medium. When the last of 3 media goes at index 2, min(2,
  // 1) gives 1; an empty list would give -1 without its own case.
  next.index = next.images.isEmpty() ? 0 : std::min(state().index, int(next.images.size()) - 1);
  emit(std::move(next));
}

QCoro::Task<std::optional<QByteArray>> PatientImageViewerViewModel::videoBytes(PatientImage medium) {
  if (!sources_.download || medium.imagePath.isEmpty()) co_return std::nullopt;
  try {
    QCoro::Task<QByteArray> loading = sources_.download(std::move(medium));
    co_return co_await std::move(loading);
  } catch (...) {
    logf(QStringLiteral("⚠️ Loading a video failed: %1"), exceptionText(std::current_exception()));
    co_return std::nullopt;
  }
}

void PatientImageViewerViewModel::setBusy(bool busy) {
  PatientImageViewerState next = state();
  next.isBusy = busy;
  emit(std::move(next));
}

void PatientImageViewerViewModel::previous() { goTo(state().index - 1); }
void PatientImageViewerViewModel::next() { goTo(state().index + 1); }

void PatientImageViewerViewModel::goTo(int index) {
  if (state().images.isEmpty()) return;
  const int clamped = clampViewerIndex(index, int(state().images.size()));
  // At either end the clamped index equals the present one and nothing is emitted: next() on index
  // 2 of 3 asks for 3 and gets 2.
  if (clamped == state().index) return;
  PatientImageViewerState next = state();
  next.index = clamped;
  emit(std::move(next));
}

QCoro::Task<void> PatientImageViewerViewModel::reload() {
  if (state().isLoading || !sources_.fetchMedia) co_return;
  QPointer<PatientImageViewerViewModel> self(this);
  PatientImageViewerState loading = state();
  loading.isLoading = true;
  emit(std::move(loading));
  std::exception_ptr failure;
  try {
    QCoro::Task<MediaFetch> fetching = sources_.fetchMedia(state().patientId);
    co_await std::move(fetching);  // the rows arrive through the watch
  } catch (...) {
    failure = std::current_exception();
  }
  // isLoading is cleared before a failure is passed on; left set, it would block later reloads.
  // The state is read afresh because the watch may have replaced the list meanwhile.
  if (self) {
    PatientImageViewerState done = self->state();
    done.isLoading = false;
    self->emit(std::move(done));
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> PatientImageViewerViewModel::rename(std::optional<QString> title) {
  const PatientImage* current = state().current();
  if (!current || !sources_.renameMedia) co_return false;
  // Copied, because current points into the state's list, which an emit during the await can
  // replace.
  PatientImage medium = *current;
  if (title) {
    *title = title->trimmed();
    // A title of blanks counts as no title, which the service stores as null.
    if (title->isEmpty()) title.reset();
  }
  QPointer<PatientImageViewerViewModel> self(this);
  QCoro::Task<bool> renaming = sources_.renameMedia(medium, title);
  const bool stored = co_await std::move(renaming);
  // The title may have been stored although the viewer has closed; the answer is still true then.
  if (!stored || !self) co_return stored;
  PatientImageViewerState next = self->state();
  // Matched by id, since the user may have paged or the list changed while the request ran.
  for (PatientImage& row : next.images)
    if (row.id == medium.id) row.title = title.value_or(QString());
  self->emit(std::move(next));
  co_return true;
}

QCoro::Task<bool> PatientImageViewerViewModel::removeCurrent() {
  const PatientImage* current = state().current();
  if (!current || !sources_.deleteMedia) co_return false;
  QCoro::Task<bool> deleting = sources_.deleteMedia(*current);
  co_return co_await std::move(deleting);  // the list shrinks through the watch
}

QCoro::Task<MediaEmailResult> PatientImageViewerViewModel::sendCurrent() {
  const PatientImage* current = state().current();
  if (!current || state().isBusy || !sources_.sendMedia) co_return MediaEmailResult{};
  const PatientImage medium = *current;
  QPointer<PatientImageViewerViewModel> self(this);
  // No await lies between the busy check and this line, so a second action cannot slip in between.
  // The medium is copied first, as this emit replaces the state.
  setBusy(true);
  std::exception_ptr failure;
  MediaEmailResult result;
  try {
    QCoro::Task<MediaEmailResult> sending = sources_.sendMedia(medium);
    result = co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared before the rethrow; otherwise a failed mail would leave later file actions refused.
  if (self) self->setBusy(false);
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// None means refused; true or false is the answer of use. The callable is taken by value, so it
// and its captures live in this coroutine's frame until the task it returned has ended.
QCoro::Task<std::optional<bool>> PatientImageViewerViewModel::withCurrentFile(
    std::function<QCoro::Task<bool>(DownloadedFile)> use) {
  const PatientImage* current = state().current();
  if (!current || state().isBusy || !sources_.download) co_return std::nullopt;
  const PatientImage medium = *current;
  QPointer<PatientImageViewerViewModel> self(this);
  setBusy(true);
  std::exception_ptr failure;
  bool result = false;
  try {
    QCoro::Task<QByteArray> loading = sources_.download(medium);
    DownloadedFile file;
    file.bytes = co_await std::move(loading);
    file.baseName = downloadBaseName(medium);
    file.extension = downloadExtension(medium, file.bytes);
    QCoro::Task<bool> using_ = use(std::move(file));
    result = co_await std::move(using_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) self->setBusy(false);
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

}  // namespace tolvane::records
