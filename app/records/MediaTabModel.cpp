/*
 * Keeps the state behind a patient's media list and hands backend work to the media service. Rows
 * arrive only through the local stream, while a fetch contributes just its loading and failure
 * flags. Uploads pass through one queue that a single coroutine empties file by file, with a deque
 * of tickets kept in step so that a waiting scan can be found again. Captured files that fail, and
 * scans that wait too long, move to a kept list until they are retried.
 */
#include "records/MediaTabModel.h"

#include "core/Log.h"
#include "ui/Launch.h"
#include "ui/fields/DateRules.h"

#include <QTimer>

namespace tolvane::records {

// A medium must pass both tests. An empty kind set or a blank search lets everything through, and
// a missing title counts as empty: " Scan " becomes "scan" and finds "Scan 02.01.2027", but no
// untitled picture.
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
  const QString title = medium.title.value_or(QString()).trimmed();
  if (!title.isEmpty()) return title;
  return isDocument(medium) ? QStringLiteral("Dokument") : QStringLiteral("Ohne Titel");
}

MediaTabModel::MediaTabModel(PatientMediaService& service, Stream<QList<PatientImage>> localMedia, qint64 patientId,
                             std::function<qint64()> officeId, QObject* parent)
    : QObject(parent),
      service_(&service),
      localMedia_(std::move(localMedia)),
      patientId_(patientId),
      officeId_(std::move(officeId)) {}

// Coroutines still waiting on the service share this flag, so they can read false from it after
// the object is gone.
MediaTabModel::~MediaTabModel() { *alive_ = false; }

void MediaTabModel::setSearch(const QString& text) {
  if (search_ == text) return;
  search_ = text;
  Q_EMIT changed();
}

void MediaTabModel::toggleKind(const QString& key) {
  // QSet::remove returns false when the key was absent, so one call both tests and removes. Taking
  // out the last kind shows all kinds again.
  if (!kinds_.remove(key)) kinds_.insert(key);
  Q_EMIT changed();
}

void MediaTabModel::flipView() {
  listView_ = !listView_;
  Q_EMIT changed();
}

void MediaTabModel::start() {
  if (started_) return;
  started_ = true;
  QPointer<MediaTabModel> self(this);
  subscription_ = localMedia_.listen(
      [self](const QList<PatientImage>& rows) {
        if (!self) return;
        self->media_.clear();
        for (const PatientImage& row : rows)
          if (!row.deleted) self->media_ << row;
        Q_EMIT self->changed();
      },
      [](std::exception_ptr error) {
        logf(QStringLiteral("❌ Watching the patient's media failed: %1"), exceptionText(error));
      });
  ui::launch(reload(), this);
}

QCoro::Task<void> MediaTabModel::reload() {
  const std::shared_ptr<bool> alive = alive_;
  loading_ = true;
  Q_EMIT changed();
  const MediaFetch fetched = co_await service_->fetchMediaOfPatient(patientId_);
  // The model may have been destroyed during the fetch, and its members must not be touched then.
  if (!*alive) co_return;
  loading_ = false;
  loadFailed_ = fetched.failed;
  Q_EMIT changed();
}

void MediaTabModel::addUpload(MediaUpload upload) {
  queue_.push_back(std::move(upload));
  // The number is pushed and popped together with its queue entry, so both deques match index by
  // index.
  tickets_.push_back(nextTicket_++);
  Q_EMIT changed();
  // A running loop picks up the new entry by itself; a second loop would upload in parallel.
  if (!uploading_) ui::launch(runUploads(), this);
}

void MediaTabModel::uploadCapturedPhoto(QByteArray jpeg) {
  if (jpeg.isEmpty()) return;
  addUpload({UploadKind::picture, std::move(jpeg), QString(), true});
}

void MediaTabModel::storeScannedDocument(QByteArray pdf) {
  if (pdf.isEmpty()) return;
  const QDate today = today_ ? today_() : QDate::currentDate();
  // Read before addUpload, because that call sets uploading_ itself when it starts the loop. False
  // means the scan went out at once and needs no time limit.
  const bool waits = uploading_;
  addUpload({UploadKind::document, std::move(pdf), QStringLiteral("Scan ") + ui::formatDate(today), true});
  if (!waits) return;
  // Still waiting at the limit: out of the queue, kept for another try.
  const quint64 ticket = tickets_.back();
  QPointer<MediaTabModel> self(this);
  // Finds the scan by ticket, as positions shift while the queue drains: with tickets 4, 5 and 6,
  // scan 5 moves from index 1 to 0 once 4 is taken. A ticket that is no longer there means the
  // upload has begun, and nothing happens.
  auto giveUp = [self, ticket] {
    if (!self) return;
    for (std::size_t i = 0; i < self->tickets_.size(); ++i) {
      if (self->tickets_[i] != ticket) continue;
      self->kept_ << std::move(self->queue_[i]);
      self->queue_.erase(self->queue_.begin() + std::ptrdiff_t(i));
      self->tickets_.erase(self->tickets_.begin() + std::ptrdiff_t(i));
      Q_EMIT self->scanNotFiled();
      Q_EMIT self->changed();
      return;
    }
  };
  if (scheduler_)
    scheduler_(kScanWaitLimit, this, std::move(giveUp));
  else
    QTimer::singleShot(kScanWaitLimit, this, std::move(giveUp));
}

void MediaTabModel::retryKeptUploads() {
  // Emptied before the loop, since a retried upload that fails is appended to kept_ again.
  QList<MediaUpload> again = std::move(kept_);
  kept_.clear();
  for (MediaUpload& upload : again) addUpload(std::move(upload));
  Q_EMIT changed();
}

QCoro::Task<void> MediaTabModel::runUploads() {
  const std::shared_ptr<bool> alive = alive_;
  uploading_ = true;
  Q_EMIT changed();
  while (!queue_.empty()) {
    MediaUpload next = queue_.front();
    queue_.pop_front();
    tickets_.pop_front();
    const qint64 office = officeId_ ? officeId_() : 0;
    std::optional<PatientImage> stored;
    switch (next.kind) {
      case UploadKind::picture:
        stored = co_await service_->createImage(office, patientId_, next.bytes);
        break;
      case UploadKind::video: {
        // The text after the last dot is the extension: "clip.final.MOV" gives "MOV", while "clip"
        // falls back to "mp4".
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
    Q_EMIT uploadEnded(next, stored.has_value());
    Q_EMIT uploadFinished(next.kind, stored.has_value());
  }
  uploading_ = false;
  Q_EMIT changed();
}

QCoro::Task<bool> MediaTabModel::rename(PatientImage medium, QString title) {
  // A title of blanks only is passed on as no title at all.
  const QString trimmed = title.trimmed();
  co_return co_await service_->renameMedia(std::move(medium),
                                           trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
}

QCoro::Task<bool> MediaTabModel::remove(PatientImage medium) { co_return co_await service_->deleteMedia(std::move(medium)); }

QCoro::Task<QByteArray> MediaTabModel::thumbnailBytes(PatientImage medium) {
  try {
    co_return co_await service_->download(std::move(medium));
  } catch (...) {
    // No thumbnail: the tile keeps its symbol.
  }
  co_return QByteArray();
}

QCoro::Task<QString> MediaTabModel::videoLink(PatientImage medium) {
  co_return co_await service_->signedLink(std::move(medium));
}

QList<PatientImage> MediaTabModel::pendingUploads() const {
  QList<PatientImage> out;
  for (const PatientImage& m : media_)
    if (isPendingPatientUpload(m)) out << m;
  return out;
}

QCoro::Task<std::optional<bool>> MediaTabModel::acceptUpload(PatientImage medium) {
  if (!medium.id || accepting_.contains(*medium.id)) co_return std::nullopt;
  // Copied out before medium is moved into the service call, because the mark is cleared by this
  // id afterwards.
  const qint64 id = *medium.id;
  accepting_.insert(id);
  const std::shared_ptr<bool> alive = alive_;
  const bool taken = co_await service_->acceptPatientUpload(std::move(medium));
  if (*alive) accepting_.remove(id);
  co_return taken;
}

QCoro::Task<std::optional<MediaEmailResult>> MediaTabModel::send(PatientImage medium) {
  // Without an id the default result, failed, comes back; an empty optional means that a send of
  // this medium is already running.
  if (!medium.id) co_return MediaEmailResult{};
  const qint64 id = *medium.id;
  if (runningSends_.contains(id)) co_return std::nullopt;
  runningSends_.insert(id);
  const std::shared_ptr<bool> alive = alive_;
  const MediaEmailResult result = co_await service_->sendMediaByEmail(std::move(medium));
  if (*alive) runningSends_.remove(id);
  co_return result;
}

}  // namespace tolvane::records
