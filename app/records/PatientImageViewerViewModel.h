#pragma once
// The state behind the media viewer: the patient's pictures and videos one
// at a time, paged within the list's bounds, following the local rows of
// the patient's media, and one file action (send, save, print) at a time.
// Everything the page draws is in the state record; the page asks the
// model, the model decides.

#include "core/ServiceLocator.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "records/MediaRules.h"
#include "records/PatientMediaService.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tolvane::records {

struct PatientImageViewerState {
  qint64 patientId = 0;
  QList<PatientImage> images;
  int index = 0;
  bool isLoading = false;
  bool isBusy = false;

  const PatientImage* current() const { return images.isEmpty() ? nullptr : &images[index]; }
  auto fields() const { return std::tie(patientId, images, index, isLoading, isBusy); }
  TOLVANE_STATE_RECORD(PatientImageViewerState)
};

// The index kept within 0 … count − 1 (0 for an empty list).
int clampViewerIndex(int index, int count);
// "Video 1 / 2 — 07.03.2025", "Bild 3 / 3"; "Bilder / Videos" for none.
QString viewerTitle(const PatientImageViewerState& state);

// What the viewer reads and writes; the default comes from the services.
struct ViewerSources {
  std::function<Stream<QList<PatientImage>>(qint64 patientId)> watchMedia;
  std::function<QCoro::Task<MediaFetch>(qint64 patientId)> fetchMedia;
  std::function<QCoro::Task<bool>(PatientImage, std::optional<QString>)> renameMedia;
  std::function<QCoro::Task<bool>(PatientImage)> deleteMedia;
  std::function<QCoro::Task<MediaEmailResult>(PatientImage)> sendMedia;
  std::function<QCoro::Task<QByteArray>(PatientImage)> download;
};
ViewerSources viewerSourcesFrom(ServiceLocator& locator);

class PatientImageViewerViewModel : public ui::BaseViewModel<PatientImageViewerState> {
  Q_OBJECT
 public:
  PatientImageViewerViewModel(ServiceLocator& locator, ViewerSources sources, qint64 patientId,
                          QList<PatientImage> initialImages, int initialIndex);

  void previous();
  void next();
  void goTo(int index);

  QCoro::Task<void> reload();
  // Where the player streams a video from; empty when no link was made.
  // The video's file as stored (unwrapped); none when it could not be fetched.
  QCoro::Task<std::optional<QByteArray>> videoBytes(PatientImage medium);
  // True when the title was stored (the list entry then carries it).
  QCoro::Task<bool> rename(std::optional<QString> title);
  // True when the current medium was deleted.
  QCoro::Task<bool> removeCurrent();
  // `failed` without a current medium or while another file action runs.
  QCoro::Task<MediaEmailResult> sendCurrent();
  // The current medium's file with the name and extension it is saved
  // under; none while another file action runs or without a medium.
  struct DownloadedFile {
    QByteArray bytes;
    QString baseName;
    QString extension;
  };
  // Runs `use` on the current medium's file as one busy file action; none
  // when refused (busy, or no medium). A failure passes on.
  QCoro::Task<std::optional<bool>> withCurrentFile(std::function<QCoro::Task<bool>(DownloadedFile)> use);

 protected:
  void onActivate() override;

 private:
  void onWatched(const QList<PatientImage>& media);
  // One file action at a time: set before it starts, cleared after it
  // ended, also after a failure.
  void setBusy(bool busy);

  ViewerSources sources_;
};

}  // namespace tolvane::records
