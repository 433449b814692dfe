/*
 * Drives the media tab by copying the current state record, changing the copy and emitting it. The
 * local stream fills the media list, and a fetch from the backend sets only the loading and
 * failure flags. Files to upload wait in a queue beside the record and are sent by one coroutine
 * at a time, which emits fresh counts as it goes. After each wait on the service, a coroutine
 * checks the shared alive flag before it uses members again.
 */
#include "records/MediaTabViewModel.h"

#include "core/Log.h"
#include "ui/Launch.h"
#include "ui/fields/DateRules.h"

#include <QTimer>

namespace tolvane::records {

// Keeps the input order. The kind test compares the keys from kindKey, not the German labels, so
// the set must hold values such as "image" or "video".
QList<PatientImage> filterMedia(const QList<PatientImage>& media, const QString& search, const QSet<QString>& kinds) {
  const QString needle = search.trimmed().toLower();
  QList<PatientImage> out;
  for (const PatientImage& medium : media) {
    if (!kinds.isEmpty() && !kinds.contains(kindKey(medium))) continue;
    if (!needle.isEmpty() && !medium.title.value_or(QString()).toLower().contains(needle)) continue;
    out << medium;
  }
  return out;
}

QString mediaDisplayTitle(const PatientImage& medium) {
  // A title of blanks only counts as missing, just like an absent one.
  const QString title = medium.title.value_or(QString()).trimmed();
  if (!title.isEmpty()) return title;
  return isDocument(medium) ? QStringLiteral("Dokument") : QStringLiteral("Ohne Titel");
}

// An untitled video added on "03.02.2027" reads "Video" above that day, while the title "Scan
// 03.02.2027" stays a single line. The day is matched as plain text, so it must be formatted the
// same way as in the title.
QString mediaTileText(const PatientImage& medium, const QString& day) {
  const QString title = medium.title.value_or(QString()).trimmed();
  const QString first = title.isEmpty() ? kindLabel(medium) : title;
  if (day.isEmpty() || first.contains(day)) return first;
  return first + QLatin1Char('\n') + day;
}

MediaTabViewModel::MediaTabViewModel(PatientMediaService& service, Stream<QList<PatientImage>> localMedia, qint64 patientId,
                             std::function<qint64()> officeId, std::shared_ptr<ui::ToastService> toast)
    : BaseViewModel(MediaTabState{}, std::move(toast)),
      service_(&service),
      localMedia_(std::move(localMedia)),
      patientId_(patientId),
      officeId_(std::move(officeId)) {}

// The flag outlives this object through the copies that suspended coroutines hold, which is what
// makes their check after a wait possible.
MediaTabViewModel::~MediaTabViewModel() { *alive_ = false; }

// The counts in the record are derived from queue_ and kept_. Whoever changes either container has
// to emit through here, or the tab shows old numbers.
MediaTabState MediaTabViewModel::counted(MediaTabState next) const {
  next.queuedUploads = int(queue_.size());
  next.keptUploads = int(kept_.size());
  return next;
}

void MediaTabViewModel::setSearch(const QString& text) {
  MediaTabState next = state();
  next.search = text;
  emit(std::move(next));
}

void MediaTabViewModel::toggleKind(const QString& key) {
  MediaTabState next = state();
  if (!next.kinds.remove(key)) next.kinds.insert(key);
  emit(std::move(next));
}

void MediaTabViewModel::flipView() {
  MediaTabState next = state();
  next.listView = !next.listView;
  emit(std::move(next));
}

void MediaTabViewModel::start() {
  if (state().started) return;
  // The local rows, the load's start and the mark: drawn once.
  Batch batch(*this);
  MediaTabState started = state();
  // Set before the listener and the fetch begin, so that a repeated call returns at the top
  // instead of subscribing twice.
  started.started = true;
  emit(std::move(started));
  listen<QList<PatientImage>>(
      localMedia_,
      [this](const QList<PatientImage>& rows) {
        MediaTabState next = state();
        next.media.clear();
        for (const PatientImage& row : rows)
          if (!row.deleted) next.media << row;
        emit(std::move(next));
      },
      [](std::exception_ptr error) {
        logf(QStringLiteral("❌ Watching the patient's media failed: %1"), exceptionText(error));
      });
  ui::launch(reload(), this);
}

QCoro::Task<void> MediaTabViewModel::reload() {
  const std::shared_ptr<bool> alive = alive_;
  MediaTabState loading = state();
  loading.loading = true;
  emit(std::move(loading));
  const MediaFetch fetched = co_await service_->fetchMediaOfPatient(patientId_);
  if (!*alive) co_return;
  // Taken afresh after the wait: a search typed or rows received during the fetch would be lost if
  // the copy from before it were emitted.
  MediaTabState next = state();
  next.loading = false;
  next.loadFailed = fetched.failed;
  emit(std::move(next));
}

void MediaTabViewModel::addUpload(MediaUpload upload) {
  queue_.push_back(std::move(upload));
  tickets_.push_back(nextTicket_++);
  emit(counted(state()));
  // With an upload running, the entry just waits, as the loop looks at the queue again after each
  // file.
  if (!state().uploading) ui::launch(runUploads(), this);
}

void MediaTabViewModel::uploadCapturedPhoto(QByteArray jpeg) {
  if (jpeg.isEmpty()) return;
  addUpload({UploadKind::picture, std::move(jpeg), QString(), true});
}

void MediaTabViewModel::storeScannedDocument(QByteArray pdf) {
  if (pdf.isEmpty()) return;
  const QDate today = today_ ? today_() : QDate::currentDate();
  // Must be read ahead of addUpload, which turns the uploading flag on when it starts the loop for
  // this very scan.
  const bool waits = state().uploading;
  addUpload({UploadKind::document, std::move(pdf), QStringLiteral("Scan ") + ui::formatDate(today), true});
  if (!waits) return;
  // Still waiting at the limit: out of the queue, kept for another try.
  const quint64 ticket = tickets_.back();
  QPointer<MediaTabViewModel> self(this);
  // Runs when the waiting time is over. If the ticket has left the queue, the upload has started
  // and the scan is left alone; otherwise file and ticket are removed at the same index, which
  // keeps the two deques aligned.
  auto giveUp = [self, ticket] {
    if (!self) return;
    for (std::size_t i = 0; i < self->tickets_.size(); ++i) {
      if (self->tickets_[i] != ticket) continue;
      self->kept_ << std::move(self->queue_[i]);
      self->queue_.erase(self->queue_.begin() + std::ptrdiff_t(i));
      self->tickets_.erase(self->tickets_.begin() + std::ptrdiff_t(i));
      Q_EMIT self->scanNotFiled();
      self->emit(self->counted(self->state()));
      return;
    }
  };
  if (scheduler_)
    scheduler_(kScanWaitLimit, this, std::move(giveUp));
  else
    QTimer::singleShot(kScanWaitLimit, this, std::move(giveUp));
}

void MediaTabViewModel::retryKeptUploads() {
  Batch batch(*this);
  // The files go back through addUpload and get new tickets, so a timer left from a scan's first
  // wait cannot match them. No new time limit is set for a retried scan.
  QList<MediaUpload> again = std::move(kept_);
  kept_.clear();
  for (MediaUpload& upload : again) addUpload(std::move(upload));
  emit(counted(state()));
}

QCoro::Task<void> MediaTabViewModel::runUploads() {
  const std::shared_ptr<bool> alive = alive_;
  // Checked again after each upload, so files added during a wait are sent by this same loop in
  // the order they came.
  while (!queue_.empty()) {
    // A copy that lives across the wait, since the bytes are needed again for the kept list and
    // the signal.
    MediaUpload next = queue_.front();
    queue_.pop_front();
    tickets_.pop_front();
    MediaTabState uploading = counted(state());
    uploading.uploading = true;
    emit(std::move(uploading));
    // Asked for each file in turn, so an office changed in the meantime applies to the files still
    // waiting. Without a callback the office is 0.
    const qint64 office = officeId_ ? officeId_() : 0;
    std::optional<PatientImage> stored;
    switch (next.kind) {
      case UploadKind::picture:
        stored = co_await service_->createImage(office, patientId_, next.bytes);
        break;
      case UploadKind::video: {
        const qsizetype dot = next.fileName.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot < 0 ? QStringLiteral("mp4") : next.fileName.mid(dot + 1);
        stored = co_await service_->createVideo(office, patientId_, next.bytes, extension);
        break;
      }
      case UploadKind::document:
        stored = co_await service_->createDocument(office, patientId_, next.bytes, next.fileName);
        break;
    }
    if (!*alive) co_return;
    // What was captured exists nowhere else: a failed one stays for another try.
    if (!stored && next.captured) kept_ << next;
    // Emitted ahead of the two signals, so their receivers already find the new count of kept
    // files in the state.
    emit(counted(state()));
    Q_EMIT uploadEnded(next, stored.has_value());
    Q_EMIT uploadFinished(next.kind, stored.has_value());
  }
  MediaTabState done = counted(state());
  done.uploading = false;
  emit(std::move(done));
}

QCoro::Task<bool> MediaTabViewModel::rename(PatientImage medium, QString title) {
  const QString trimmed = title.trimmed();
  co_return co_await service_->renameMedia(std::move(medium),
                                           trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
}

QCoro::Task<bool> MediaTabViewModel::remove(PatientImage medium) { co_return co_await service_->deleteMedia(std::move(medium)); }

QCoro::Task<QByteArray> MediaTabViewModel::thumbnailBytes(PatientImage medium) {
  // The co_await has to stay inside the try block, because a failed download throws when it is
  // resumed here.
  try {
    co_return co_await service_->download(std::move(medium));
  } catch (...) {
    log(QStringLiteral("⚠️ Media thumbnail not loaded: ") + exceptionText(std::current_exception()));
    // No thumbnail: the tile keeps its symbol.
  }
  co_return QByteArray();
}

QCoro::Task<QString> MediaTabViewModel::videoLink(PatientImage medium) {
  co_return co_await service_->signedLink(std::move(medium));
}

QList<PatientImage> MediaTabViewModel::pendingUploads() const {
  QList<PatientImage> out;
  for (const PatientImage& m : state().media)
    if (isPendingPatientUpload(m)) out << m;
  return out;
}

QCoro::Task<std::optional<bool>> MediaTabViewModel::acceptUpload(PatientImage medium) {
  // The mark in accepting_ is set before the wait, so a second tap during it ends here without
  // reaching the service.
  if (!medium.id || accepting_.contains(*medium.id)) co_return std::nullopt;
  const qint64 id = *medium.id;
  accepting_.insert(id);
  const std::shared_ptr<bool> alive = alive_;
  const bool taken = co_await service_->acceptPatientUpload(std::move(medium));
  // Only the clearing of the mark depends on the object being alive; the outcome in the local
  // variable is returned either way.
  if (*alive) accepting_.remove(id);
  co_return taken;
}

QCoro::Task<std::optional<MediaEmailResult>> MediaTabViewModel::send(PatientImage medium) {
  if (!medium.id) co_return MediaEmailResult{};
  const qint64 id = *medium.id;
  // The check goes by id, so sends of different media may overlap while the same medium goes out
  // once at a time.
  if (runningSends_.contains(id)) co_return std::nullopt;
  runningSends_.insert(id);
  const std::shared_ptr<bool> alive = alive_;
  const MediaEmailResult result = co_await service_->sendMediaByEmail(std::move(medium));
  if (*alive) runningSends_.remove(id);
  co_return result;
}

}  // namespace tolvane::records
