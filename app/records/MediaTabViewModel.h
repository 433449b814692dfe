#pragma once
// The state behind the media tab of a patient: the media as the local
// table holds them, the fetch from the backend (its failure shown, never an
// empty list in its place), the search and kind filter, and the uploads,
// which run one at a time; a file handed in while one runs waits its turn.
// What the tab draws is in the state record; the files waiting in the queue
// or kept for another try are work beside it, counted in the record.

#include "model/RecordEquality.h"
#include "records/PatientMediaService.h"
#include "ui/BaseViewModel.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include "core/Stream.h"

#include <QDate>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace tolvane::records {

// The filter of the tab: kinds ("image", "video", "document"; none = all)
// and a search over the title, case-insensitive.
QList<PatientImage> filterMedia(const QList<PatientImage>& media, const QString& search, const QSet<QString>& kinds);
// The title a row shows: the trimmed title, else "Dokument" for a
// document and "Ohne Titel" otherwise.
QString mediaDisplayTitle(const PatientImage& medium);
// A tile's two lines: the title (for a medium without one its kind, "Bild",
// "Video" or "Dokument") and the day it was added as `day` reads, the
// second line left out when the title already names that day (filed
// documents carry it: "Behandlungsbestätigung vom 02.01.2027").
QString mediaTileText(const PatientImage& medium, const QString& day);

enum class UploadKind { picture, video, document };
struct MediaUpload {
  UploadKind kind = UploadKind::picture;
  QByteArray bytes;
  QString fileName;  // the picked file's name (a document's title, a video's extension)
  bool captured = false;  // taken with the camera or the scanner, not picked
};

// How long a scan waits for the upload before it.
inline constexpr std::chrono::seconds kScanWaitLimit{120};
inline constexpr const char* kScanNotFiledText = "Scan konnte nicht abgelegt werden — es läuft noch ein Upload.";
// Runs `then` once after `delay` while `context` lives (a timer; tests run it by hand).
using MediaScheduler = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> then)>;

struct MediaTabState {
  QList<PatientImage> media;  // the patient's rows that are not deleted
  QString search;
  QSet<QString> kinds;
  bool listView = false;
  bool started = false;
  bool loading = false;
  bool loadFailed = false;
  bool uploading = false;
  int queuedUploads = 0;
  int keptUploads = 0;
  auto fields() const {
    return std::tie(media, search, kinds, listView, started, loading, loadFailed, uploading, queuedUploads,
                    keptUploads);
  }
  TOLVANE_STATE_RECORD(MediaTabState)
};

class MediaTabViewModel : public ui::BaseViewModel<MediaTabState> {
  Q_OBJECT
 public:
  // `officeId` is read when an upload starts.
  MediaTabViewModel(PatientMediaService& service, Stream<QList<PatientImage>> localMedia, qint64 patientId,
                std::function<qint64()> officeId, std::shared_ptr<ui::ToastService> toast);
  ~MediaTabViewModel() override;

  const QList<PatientImage>& media() const { return state().media; }
  QList<PatientImage> filtered() const { return filterMedia(state().media, state().search, state().kinds); }
  bool loading() const { return state().loading; }
  bool loadFailed() const { return state().loadFailed; }
  bool uploading() const { return state().uploading; }
  int queuedUploads() const { return state().queuedUploads; }
  // Uploads that failed or a scan that waited too long: kept until
  // `retryKeptUploads` hands them in again.
  const QList<MediaUpload>& keptUploads() const { return kept_; }
  void retryKeptUploads();

  const QString& search() const { return state().search; }
  void setSearch(const QString& text);
  const QSet<QString>& kinds() const { return state().kinds; }
  void toggleKind(const QString& key);
  bool listView() const { return state().listView; }
  void flipView();
  // The bar shows while something is searched or filtered, or media exist.
  bool filterBarShown() const {
    return !state().search.isEmpty() || !state().kinds.isEmpty() || !state().media.isEmpty();
  }

  // Starts listening to the local rows and fetches from the backend.
  void start();
  QCoro::Task<void> reload();
  // Runs now, or after the uploads handed in before it.
  void addUpload(MediaUpload upload);
  // The camera's photo as a picture of the patient, after the uploads
  // handed in before it.
  void uploadCapturedPhoto(QByteArray jpeg);
  // A scanned PDF as the document "Scan <today>"; it waits for the upload
  // that runs, at most kScanWaitLimit, then it is kept for another try and
  // `scanNotFiled` says so.
  void storeScannedDocument(QByteArray pdf);
  void setScheduler(MediaScheduler scheduler) { scheduler_ = std::move(scheduler); }
  void setToday(std::function<QDate()> today) { today_ = std::move(today); }
  QCoro::Task<bool> rename(PatientImage medium, QString title);
  QCoro::Task<bool> remove(PatientImage medium);
  // The patient's uploads the practice has not taken into the record yet,
  // in list order.
  QList<PatientImage> pendingUploads() const;
  // "Behalten": true when taken into the record; none while the same
  // medium is being taken (a second tap writes nothing) or without an id.
  QCoro::Task<std::optional<bool>> acceptUpload(PatientImage medium);
  // A picture's file for its thumbnail (envelope removed); empty when it
  // could not be read.
  QCoro::Task<QByteArray> thumbnailBytes(PatientImage medium);
  bool started() const { return state().started; }
  // A signed link (one hour) a player reads a video from; empty on failure.
  QCoro::Task<QString> videoLink(PatientImage medium);
  // None while a send of the same medium runs.
  QCoro::Task<std::optional<MediaEmailResult>> send(PatientImage medium);

 Q_SIGNALS:
  // An upload ended: the stored row, or none when it failed.
  void uploadFinished(UploadKind kind, bool stored);
  void uploadEnded(const MediaUpload& upload, bool stored);
  void scanNotFiled();

 private:
  QCoro::Task<void> runUploads();
  // The state with the queue's and the kept files' counts as they stand.
  MediaTabState counted(MediaTabState next) const;

  PatientMediaService* service_;
  Stream<QList<PatientImage>> localMedia_;
  qint64 patientId_;
  std::function<qint64()> officeId_;
  std::deque<MediaUpload> queue_;
  QList<MediaUpload> kept_;
  quint64 nextTicket_ = 1;
  std::deque<quint64> tickets_;  // one per queued upload, in queue order
  MediaScheduler scheduler_;
  std::function<QDate()> today_;
  QSet<qint64> runningSends_;
  QSet<qint64> accepting_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvane::records
