#pragma once
// The tab "Bilder / Videos / Dokumente" of a patient: the search and kind
// filter, the media as tiles or as a table, adding a picture, video or PDF,
// and per medium opening, renaming, deleting and sending by e-mail.

#include "capture/tabs/CaptureSources.h"
#include "records/MediaTabViewModel.h"
#include "shell/PatientRecordViews.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QSet>

#include <deque>
#include <QWidget>

namespace tolvane::ui {
struct PickedFile;
}

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::records {

// The card of a media tile without a picture of its own, with the kind's
// symbol (a PDF's, or a picture's).
QImage mediaKindTileImage(const QSize& size, bool document);
// A tile with the mark "Vom Patienten" in its top left corner, 6 from the
// edges, for media the patient sent through the patient app.
QImage withPatientUploadMark(QImage tile);
// The table's 40 × 40 thumbnail of a medium without a picture of its own:
// the symbol of its kind ("image", "video", "document") on a faint square.
QImage mediaKindThumbnailImage(const QString& kind);

class PatientMediaTab : public QWidget {
  Q_OBJECT
 public:
  PatientMediaTab(ServiceLocator& locator, MediaTabViewModel* model, shell::PatientMediaTabParams params,
                  QWidget* parent = nullptr);
  MediaTabViewModel& model() { return *model_; }

  void openMedium(const PatientImage& medium);
  // The title dialog; `withDelete` adds its "Löschen" (the tile's and the
  // table's edit action; the PDF viewer's rename goes without).
  void openTitleDialog(const PatientImage& medium, bool withDelete);
  void confirmDeleteMedia(const PatientImage& medium);
  // The patient-upload panel's "Behalten" and "Verwerfen" (after its question).
  void acceptPatientUpload(const PatientImage& medium);
  void confirmDiscardPatientUpload(const PatientImage& medium);
  QWidget* pendingPanel() const { return pending_; }
  QWidget* keptPanel() const { return kept_; }
  // "Fotografieren" and "Scannen" of the add menu: the capture dialog on that source.
  void openCapture(capture::CaptureSource source);
  // "Filmen": the recording dialog, which stores the video for the patient.
  void recordVideo();
  void sendByEmail(const PatientImage& medium);
  bool editable() const { return params_.editable; }
  void info(const QString& text);
  void warn(const QString& text);
  void error(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void rebuildPendingPanel();
  // The steps of rebuild: the view switch, kind chips and filter bar; the
  // status lines (true when the media themselves show); the tiles; the table.
  void showControls(bool list);
  bool showStatus();
  void fillTiles();
  void fillTable();
  // Pictures' thumbnails are read one at a time, each file once.
  void queueThumbnail(const PatientImage& medium);
  void loadNextThumbnail();
  void applyThumbnail(const QString& path);
  QIcon blackVideoTile();
  QIcon kindThumbnail(const QString& kind);
  // The card of a tile without a picture: a document's, or a picture's
  // until its thumbnail is in.
  QIcon kindTile(bool document);
  // The tile's picture, marked when the patient sent the medium.
  static QIcon tileIcon(const QIcon& base, bool patientUpload);
  void pick(UploadKind kind);
  // "Hochladen": one picture, video or PDF from the device, stored by its kind.
  void uploadFromDevice();
  void handInPicked(UploadKind kind, const ui::PickedFile& picked);
  // The table's columns of a minimum width show in a window that wide.
  void applyColumnWidths();
  static constexpr int kActionColumn = 3;

  ServiceLocator* locator_;
  MediaTabViewModel* model_;
  shell::PatientMediaTabParams params_;
  QLineEdit* search_ = nullptr;
  QPushButton* filterButton_ = nullptr;
  QWidget* filterRow_ = nullptr;
  QList<QPushButton*> kindChips_;
  QPushButton* viewSwitch_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* uploading_ = nullptr;
  QWidget* kept_ = nullptr;
  QLabel* keptText_ = nullptr;
  QWidget* pending_ = nullptr;
  QStringList pendingShown_;
  QHash<QString, QIcon> thumbnails_;  // by storage path
  QSet<QString> thumbnailsAsked_;
  std::deque<PatientImage> thumbnailQueue_;
  bool thumbnailLoading_ = false;
  QIcon blackVideoTile_;
  QHash<QString, QIcon> kindThumbnails_;
  QIcon documentTile_;
  QIcon pictureTile_;
  bool pendingBuilt_ = false;
  QStackedWidget* content_ = nullptr;
  QListWidget* tiles_ = nullptr;
  QTableWidget* table_ = nullptr;
  QList<PatientImage> shown_;
};

// Registers the media service and the record views the patient page hosts.
void registerRecordsServices(ServiceLocator& locator);

}  // namespace tolvane::records
