/*
 * Draws one patient's pictures, videos and documents as tiles or as a table, and takes new ones
 * from files, the camera or the scanner. The view model holds the state: user actions go to it,
 * its changed signal runs rebuild, and rebuild copies the filtered rows into shown_, whose
 * positions are the tile and table rows. Thumbnails come in later, one at a time, and are matched
 * to their rows by storage path. Dialogs and uploads run as coroutines that check a QPointer to
 * the tab after each wait. At the end, the services and the shell's access to these views are
 * registered in the locator.
 */
#include "records/PatientMediaTab.h"
#include "capture/dialog/MediaCaptureDialog.h"
#include "capture/dialog/VideoCaptureDialog.h"
#include "records/anamnesis/AnamnesisCardHost.h"

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/ComplaintService.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "records/ComplaintsBodyMapCard.h"
#include "records/VideoStill.h"
#include "records/ProposalReviewPanel.h"
#include "shell/ProcessState.h"
#include "shell/ViewLog.h"
#include "shell/routing/RouteArgs.h"
#include "ui/Launch.h"
#include "ui/components/Badges.h"
#include "ui/components/FilePickArea.h"
#include "ui/components/ImageFilePicker.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/PointMenus.h"
#include "ui/feedback/Toast.h"
#include "ui/images/PictureProcessing.h"
#include "ui/images/StoredPdfThumbnail.h"
#include "ui/cards/Cards.h"
#include "ui/cards/PatientUploadBadge.h"
#include "ui/theme/Icons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace tolvane::records {

namespace {

// The first page of a stored PDF as PNG, rendered on a worker; empty when
// the bytes are no readable PDF.
QCoro::Task<QByteArray> firstPagePng(QByteArray pdf) {
  // The PDF is rendered off the GUI thread, so scrolling and typing go on meanwhile. The bytes are
  // a by-value parameter and so live in the coroutine until the worker is done.
  const std::optional<QByteArray> png = co_await QtConcurrent::run(&ui::rasterPdfFirstPagePng, pdf);
  co_return png.value_or(QByteArray());
}

// A picture cut to fill the tile: scaled until both sides cover it, the
// middle kept.
QImage coverImage(const QImage& picture, const QSize& box) {
  // Expanding makes the shorter side fit and lets the other run over. A square picture of 300 by
  // 300 for a box of 144 by 80 becomes 144 by 144, and the copy then starts at x 0 and y (144 -
  // 80) / 2 = 32.
  const QImage scaled = picture.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return scaled.copy((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2, box.width(), box.height());
}

QString dateText(const DateTime& at) {
  // The day is taken after the change to local time: a medium stored at 23:30 UTC shows the next
  // day in a zone one hour ahead. Day and month are padded to two digits, so 5 reads "05".
  const DateTime local = at.toLocal();
  return QStringLiteral("%1.%2.%3")
      .arg(local.day(), 2, 10, QLatin1Char('0'))
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.year(), 4, 10, QLatin1Char('0'));
}

// A tile's item knows whether its medium came from the patient, so a
// thumbnail arriving later is marked as well.
constexpr int kPatientUploadRole = Qt::UserRole + 1;

QString tileGlyph(const PatientImage& medium) {
  if (isVideo(medium)) return QStringLiteral("▶");
  if (isDocument(medium)) return QStringLiteral("PDF");
  return QStringLiteral("▣");
}

// The tab on the page's teal, as the other tabs of the patient page: white
// writing, light outlined buttons and fields, the tiles and the table on
// the page's colour with a light mark for the one under the pointer.
QString mediaTabStyle(const QString& name) {
  // A single arg call fills in every %1, so each rule is bound to the widget with this object name
  // and what lies inside it. Other tabs of the page keep their own look.
  return QStringLiteral(
             "#%1 QLabel, #%1 QCheckBox { color: white; }"
             "#%1 QLineEdit { background: white; color: #0b3b38; border: none; border-radius: 20px;"
             " padding: 8px 16px; min-height: 24px; }"
             "#%1 QPushButton { color: white; background: transparent; border: 1px solid rgba(255,255,255,150);"
             " border-radius: 20px; padding: 8px 18px; min-height: 22px; }"
             "#%1 QPushButton:hover { background: rgba(255,255,255,30); }"
             "#%1 QPushButton:checked { background: white; color: #0b3b38; }"
             "#%1 QPushButton::menu-indicator { width: 0; }"
             "#%1 QListWidget, #%1 QTableWidget { background: transparent; color: white; border: none; }"
             "#%1 QListWidget::item { border-radius: 16px; padding: 6px; }"
             "#%1 QListWidget::item:hover, #%1 QTableWidget::item:hover { background: rgba(255,255,255,30); }"
             "#%1 QListWidget::item:selected, #%1 QTableWidget::item:selected { background: rgba(255,255,255,55);"
             " color: white; }"
             "#%1 QTableWidget { gridline-color: rgba(255,255,255,40); }"
             "#%1 QHeaderView::section { background: transparent; color: white; border: none;"
             " border-bottom: 1px solid rgba(255,255,255,80); padding: 6px; font-weight: 600; }"
             "#%1 QTableCornerButton::section { background: transparent; border: none; }")
      .arg(name);
}

}  // namespace

// A light card with the kind's symbol, for a tile without a picture of its
// own: a PDF, or a picture whose thumbnail is not in yet.
QImage mediaKindTileImage(const QSize& size, bool document) {
  // A new QImage has undefined pixels, so it is filled before painting; otherwise the corners
  // outside the rounded card would show noise.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawRoundedRect(QRectF(image.rect()), 12, 12);
  const ui::IconGlyph glyph = document ? ui::IconGlyph{0xE415} : ui::IconGlyph{0xE3F4};  // picture_as_pdf, image
  // The symbol takes half the card's height, 40 for a tile of 144 by 80, so it follows the size
  // passed in.
  p.setFont(ui::iconFont(glyph.style, size.height() / 2));
  p.setPen(document ? QColor(0xC3, 0x4A, 0x36) : QColor(0x0B, 0x6B, 0x64));
  p.drawText(image.rect(), Qt::AlignCenter, ui::iconText(glyph));
  return image;
}

// The table's counterpart to the tile card, 40 by 40 like the table's icon size. A kind other than
// "video" or "document" gets the picture symbol, so an unknown key still yields an icon.
QImage mediaKindThumbnailImage(const QString& kind) {
  QImage image(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 31));  // the tab's white writing at 12 %
  p.drawRoundedRect(QRectF(image.rect()), 8, 8);
  const ui::IconGlyph glyph = kind == QLatin1String("video")      ? ui::IconGlyph{0xE04B}   // videocam
                              : kind == QLatin1String("document") ? ui::IconGlyph{0xE873}   // description
                                                                  : ui::IconGlyph{0xE3F4};  // image
  p.setFont(ui::iconFont(glyph.style, 20));
  p.setPen(Qt::white);
  p.drawText(image.rect(), Qt::AlignCenter, ui::iconText(glyph));
  return image;
}

QImage withPatientUploadMark(QImage tile) {
  // The status chip itself, drawn onto the tile: the list's tiles are
  // pictures, not widgets.
  const std::unique_ptr<ui::Pill> chip(
      ui::makeStatusChip(QStringLiteral("Vom Patienten"), ui::kPatientUploadColor, ui::icons::person));
  // The chip is never shown, so nothing has polished or laid it out yet. Its style has to be
  // applied before sizeHint is read, and the size set before render, or the chip would be drawn
  // with the wrong measures.
  chip->ensurePolished();
  chip->resize(chip->sizeHint());
  QPainter p(&tile);
  chip->render(&p, QPoint(6, 6), QRegion(), QWidget::DrawChildren);
  return tile;
}

// The mark goes onto a copy made from the base icon's pixmap. The icons in thumbnails_ and the
// cached placeholders are shared by many rows and by the table, so they stay unmarked.
QIcon PatientMediaTab::tileIcon(const QIcon& base, bool patientUpload) {
  if (!patientUpload) return base;
  const QList<QSize> sizes = base.availableSizes();
  // An icon that reports no sizes of its own is rendered at the tile's 144 by 80.
  const QSize size = sizes.isEmpty() ? QSize(144, 80) : sizes.first();
  return QIcon(QPixmap::fromImage(withPatientUploadMark(base.pixmap(size).toImage())));
}

PatientMediaTab::PatientMediaTab(ServiceLocator& locator, MediaTabViewModel* model, shell::PatientMediaTabParams params,
                                 QWidget* parent)
    : QWidget(parent), locator_(&locator), model_(model), params_(std::move(params)) {
  // The tab becomes the model's parent and deletes it when it goes, so the caller must not delete
  // the model itself.
  model_->setParent(this);
  // The name has to be set before the style sheet is built, because the sheet's rules select by
  // it. params_ is read here since the parameter has already been moved from.
  setObjectName(QStringLiteral("patient_images_%1").arg(params_.patientId));
  setStyleSheet(mediaTabStyle(objectName()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 16);

  pending_ = new QWidget;
  pending_->setObjectName(QStringLiteral("new_patient_uploads_section"));
  pending_->setAttribute(Qt::WA_StyledBackground);
  pending_->setStyleSheet(
      QStringLiteral("#new_patient_uploads_section { background: rgba(0,142,168,60); border-radius: 16px; }"));
  // The layout installs itself on pending_. rebuildPendingPanel casts it back to QVBoxLayout
  // without a check, so it has to keep this type.
  new QVBoxLayout(pending_);
  pending_->hide();  // no room while the patient sent nothing
  layout->addWidget(pending_);

  auto* bar = new QHBoxLayout;
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("mediaSearch"));
  search_->setPlaceholderText(QStringLiteral("Suchen"));
  search_->setToolTip(QStringLiteral("Filtert die Bilder, Videos und Dokumente des Patienten nach ihrem Titel. "
                                     "Der Filter-Knopf grenzt zusätzlich nach Art ein."));
  bar->addWidget(search_, 1);
  bar->addStretch(0);  // keeps the buttons right while the search is hidden
  filterButton_ = new QPushButton(QStringLiteral("Filter"));
  filterButton_->setObjectName(QStringLiteral("mediaFilterButton"));
  filterButton_->setCheckable(true);
  bar->addWidget(filterButton_);
  // Without the right to edit there is no add button at all. The same flag decides about the
  // table's action column, the title dialog and the keep and discard buttons.
  if (params_.editable) {
    auto* add = new QPushButton(QStringLiteral("Hinzufügen"));
    add->setObjectName(QStringLiteral("mediaAddButton"));
    auto* menu = new QMenu(add);
    menu->setObjectName(QStringLiteral("mediaAddMenu"));
    menu->setToolTipsVisible(true);
    // Each entry's action is bound to a context object, so the connection ends with the tab. The
    // subtitle is visible only because the menu was told to show tooltips, which QMenu does not do
    // by default.
    const auto entry = [menu](const QString& label, const QString& subtitle, auto&& action, QObject* context) {
      QAction* a = menu->addAction(label, context, std::forward<decltype(action)>(action));
      a->setToolTip(subtitle);
      a->setStatusTip(subtitle);
      return a;
    };
    entry(QStringLiteral("Fotografieren"), QStringLiteral("Foto mit der Kamera"),
          [this] { openCapture(capture::CaptureSource::camera); }, this);
    entry(QStringLiteral("Filmen"), QStringLiteral("Video mit der Kamera"), [this] { recordVideo(); }, this);
    entry(QStringLiteral("Hochladen"), QStringLiteral("Bild, Video oder PDF vom Gerät"), [this] { uploadFromDevice(); },
          this);
    entry(QStringLiteral("Scannen"), QStringLiteral("Dokument mit dem Scanner"),
          [this] { openCapture(capture::CaptureSource::scanner); }, this);
    add->setMenu(menu);
    // The button stands at the window's right edge: the menu opens inside it.
    ui::keepMenuInsideWindow(menu, add);
    bar->addWidget(add);
    shell::noteRootView(add);  // window tests find it by name
  }
  layout->addLayout(bar);

  filterRow_ = new QWidget;
  filterRow_->setObjectName(QStringLiteral("mediaFilterRow"));
  auto* row = new QHBoxLayout(filterRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(QStringLiteral("Filtern:")));
  const std::pair<const char*, const char*> chips[] = {{"Bilder", "image"}, {"Videos", "video"}, {"Dokumente", "document"}};
  for (const auto& [label, key] : chips) {
    auto* chip = new QPushButton(QString::fromUtf8(label));
    chip->setCheckable(true);
    // showControls cuts this prefix off again to learn the chip's kind, so the prefix must be the
    // same in both places.
    chip->setObjectName(QStringLiteral("mediaKind_") + QString::fromLatin1(key));
    const QString k = QString::fromLatin1(key);
    // The chip listens to clicked, not toggled: showControls sets the checked state from the model
    // on each rebuild, and toggled would fire then too and flip the kind back through toggleKind.
    connect(chip, &QPushButton::clicked, this, [this, k] { model_->toggleKind(k); });
    kindChips_ << chip;
    row->addWidget(chip);
  }
  row->addSpacing(16);
  row->addWidget(new QLabel(QStringLiteral("Ansicht:")));
  viewSwitch_ = new QPushButton;
  viewSwitch_->setObjectName(QStringLiteral("mediaViewSwitch"));
  connect(viewSwitch_, &QPushButton::clicked, this, [this] { model_->flipView(); });
  row->addWidget(viewSwitch_);
  row->addStretch(1);
  filterRow_->hide();
  layout->addWidget(filterRow_);
  connect(filterButton_, &QPushButton::toggled, filterRow_, &QWidget::setVisible);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->setSearch(text); });

  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("mediaStatus"));
  status_->setAlignment(Qt::AlignCenter);
  layout->addWidget(status_);

  // Captures whose upload failed wait here for another try.
  kept_ = new QWidget;
  kept_->setObjectName(QStringLiteral("mediaKeptUploads"));
  auto* keptRow = new QHBoxLayout(kept_);
  keptRow->setContentsMargins(0, 0, 0, 0);
  keptText_ = new QLabel;
  keptText_->setObjectName(QStringLiteral("mediaKeptText"));
  keptText_->setWordWrap(true);
  keptRow->addWidget(keptText_, 1);
  auto* retry = new QPushButton(QStringLiteral("Erneut versuchen"));
  retry->setObjectName(QStringLiteral("mediaKeptRetry"));
  connect(retry, &QPushButton::clicked, this, [this] { model_->retryKeptUploads(); });
  keptRow->addWidget(retry);
  // showStatus shows this row again as soon as the model holds at least one kept upload.
  kept_->hide();
  layout->addWidget(kept_);

  content_ = new QStackedWidget;
  tiles_ = new QListWidget;
  tiles_->setObjectName(QStringLiteral("mediaTiles"));
  tiles_->setViewMode(QListView::IconMode);
  tiles_->setResizeMode(QListView::Adjust);
  // Room for a signed form's name ("Einwilligungserklärung vom …") and
  // its date under the picture.
  tiles_->setGridSize(QSize(200, 176));
  // Placeholders, video stills, PDF pages and pictures are all produced for this 144 by 80 box. A
  // change here needs the same change where those images are made.
  tiles_->setIconSize(QSize(144, 80));
  tiles_->setMovement(QListView::Static);
  tiles_->setWordWrap(true);
  // Every tile has the grid's size: the view lays 500 tiles out without
  // measuring each one.
  tiles_->setUniformItemSizes(true);
  tiles_->setContextMenuPolicy(Qt::CustomContextMenu);
  content_->addWidget(tiles_);
  shell::noteRootView(tiles_);
  // The last column, without a label, holds each row's "Umbenennen oder
  // löschen" for a user who may change the record.
  table_ = new QTableWidget(0, params_.editable ? 4 : 3);
  table_->setObjectName(QStringLiteral("mediaTable"));
  table_->setIconSize(QSize(40, 40));
  // Four labels are given for both cases; with three columns Qt ignores the surplus one.
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("Titel"), QStringLiteral("Art"), QStringLiteral("Hinzugefügt"), QString()});
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  // The action column's settings are applied only when the table was created with it, since a
  // header section must exist before its resize mode can be set.
  if (params_.editable) {
    table_->horizontalHeader()->setSectionResizeMode(kActionColumn, QHeaderView::Fixed);
    table_->setColumnWidth(kActionColumn, 48);
  }
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  content_->addWidget(table_);
  layout->addWidget(content_, 1);
  // Below the media, which stay while a file is stored.
  uploading_ = new QLabel(QStringLiteral("Wird hochgeladen..."));
  uploading_->setObjectName(QStringLiteral("mediaUploading"));
  uploading_->setAlignment(Qt::AlignCenter);
  uploading_->setContentsMargins(0, 8, 0, 0);
  uploading_->hide();
  layout->addWidget(uploading_);

  connect(tiles_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    const int i = tiles_->row(item);
    // The row number is used directly as an index into shown_. That holds because rebuild replaces
    // shown_ and refills the view together; the bounds check covers a row outside the list.
    if (i >= 0 && i < shown_.size()) openMedium(shown_[i]);
  });
  // A tile's secondary action (the right button) is its edit action: the
  // title dialog with "Löschen", for a user who may change the record.
  connect(tiles_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right click between the tiles finds no item, and row then gives -1, which the check below
    // turns away.
    const int i = tiles_->row(tiles_->itemAt(at));
    if (params_.editable && i >= 0 && i < shown_.size()) openTitleDialog(shown_[i], true);
  });
  connect(table_, &QTableWidget::cellActivated, this, [this](int r, int) {
    if (r >= 0 && r < shown_.size()) openMedium(shown_[r]);
  });
  // Each change in the model leads to a full rebuild, so handlers elsewhere change the model and
  // leave the lists alone. Arriving thumbnails are the exception: applyThumbnail updates the
  // existing rows in place.
  connect(model_, &MediaTabViewModel::changed, this, &PatientMediaTab::rebuild);
  connect(model_, &MediaTabViewModel::uploadEnded, this, [this](const MediaUpload& upload, bool stored) {
    const QString word = upload.kind == UploadKind::document ? QStringLiteral("Dokument")
                         : upload.kind == UploadKind::video  ? QStringLiteral("Video")
                                                             : QStringLiteral("Bild");
    // A failed capture exists nowhere else, so its message adds that the recording is kept for
    // another try. A picked file is still on the device and gets the plain message.
    if (upload.captured) {
      if (stored)
        info(word + QStringLiteral(" hochgeladen."));
      else
        error(word + QStringLiteral(" konnte nicht hochgeladen werden. Die Aufnahme bleibt für einen neuen Versuch erhalten."));
      return;
    }
    if (stored)
      info(word + QStringLiteral(" hochgeladen."));
    else
      error(word + QStringLiteral(" konnte nicht hochgeladen werden."));
  });
  connect(model_, &MediaTabViewModel::scanNotFiled, this, [this] { error(QString::fromUtf8(kScanNotFiledText)); });
  // The first rebuild runs before the model is started, so controls and status line have their
  // state when the tab appears. queueThumbnail turns requests away until then.
  rebuild();
}

void PatientMediaTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_->start();  // the first showing loads; building the tab asks nothing
}

// Fills the panel of media the patient sent and nobody has decided on yet. It runs with each
// rebuild but touches the widgets only when the rows it shows have changed, so typing in the
// search does not replace buttons the user may be about to press.
void PatientMediaTab::rebuildPendingPanel() {
  const QList<PatientImage> pending = model_->pendingUploads();
  // Rows have no equality of their own: what the panel shows stands in.
  QStringList shape;
  // Each row is reduced to id, title and note: a medium with id 7, the title "Befund" and no note
  // gives "7|Befund|". Something else shown in the panel in future has to be added here too, or
  // its changes would not be drawn.
  for (const PatientImage& m : pending)
    shape << QStringLiteral("%1|%2|%3").arg(m.id.value_or(0)).arg(m.title.value_or(QString()), m.note.value_or(QString()));
  // pendingBuilt_ tells the first run apart from later ones. Without it an empty first list would
  // equal the empty pendingShown_ and skip the panel's first setup.
  if (pendingBuilt_ && shape == pendingShown_) return;
  pendingBuilt_ = true;
  pendingShown_ = shape;
  auto* l = static_cast<QVBoxLayout*>(pending_->layout());
  while (QLayoutItem* item = l->takeAt(0)) {
    // Widgets go with deleteLater because the rebuild may have been set off by a click on one of
    // these very buttons, whose handler is then still running.
    if (QWidget* w = item->widget()) w->deleteLater();
    // The headline is a nested layout, and taking it out does not remove its label and badge, so
    // they are cleared one by one. The media rows are widgets and take their contents with them.
    if (QLayout* inner = item->layout()) {
      while (QLayoutItem* sub = inner->takeAt(0)) {
        if (QWidget* w = sub->widget()) w->deleteLater();
        delete sub;
      }
    }
    // Frees the layout item itself. For the headline this is the nested layout, which was emptied
    // above.
    delete item;
  }
  pending_->setVisible(!pending.isEmpty());
  if (pending.isEmpty()) return;
  l->setContentsMargins(16, 12, 16, 12);
  auto* head = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Vom Patienten hochgeladen"));
  title->setStyleSheet(QStringLiteral("font-weight: 600;"));
  head->addWidget(title);
  auto* count = new ui::CountBadge(int(pending.size()), QColor(0, 142, 168));
  count->setObjectName(QStringLiteral("new_patient_uploads_count"));
  head->addWidget(count);
  head->addStretch(1);
  l->addLayout(head);
  l->addWidget(new QLabel(pending.size() == 1
                              ? QStringLiteral("Der Patient hat dieses Dokument geschickt. Behalten oder verwerfen?")
                              : QStringLiteral("Der Patient hat diese Dokumente geschickt. Behalten oder verwerfen?")));
  for (const PatientImage& medium : pending) {
    auto* rowBox = new QWidget;
    rowBox->setObjectName(QStringLiteral("new_patient_upload_%1").arg(medium.id.value_or(0)));
    auto* row = new QHBoxLayout(rowBox);
    row->setContentsMargins(0, 0, 0, 0);
    // A title that is none, empty or only spaces is replaced by the kind's label, so the button
    // has text to click on.
    auto* open = new QPushButton(tileGlyph(medium) + QStringLiteral("  ") +
                                 (medium.title.value_or(QString()).trimmed().isEmpty() ? kindLabel(medium)
                                                                                       : medium.title->trimmed()));
    open->setObjectName(QStringLiteral("pendingOpen"));
    open->setFlat(true);
    // The medium is captured by value: the local list is gone when the click comes, and the
    // handler must still act on the row it was built for.
    connect(open, &QPushButton::clicked, this, [this, medium] { openMedium(medium); });
    auto* texts = new QVBoxLayout;
    texts->addWidget(open, 0, Qt::AlignLeft);
    QString line = QStringLiteral("Vom Patienten hochgeladen am ") + dateText(medium.createdAt);
    if (const QString note = medium.note.value_or(QString()).trimmed(); !note.isEmpty())
      line += QStringLiteral(" · „") + note + QLatin1Char('"');
    texts->addWidget(new QLabel(line));
    row->addLayout(texts, 1);
    if (params_.editable) {
      auto* keep = new QPushButton(QStringLiteral("Behalten"));
      keep->setObjectName(QStringLiteral("pendingKeep"));
      connect(keep, &QPushButton::clicked, this, [this, medium] { acceptPatientUpload(medium); });
      auto* discard = new QPushButton(QStringLiteral("Verwerfen"));
      discard->setObjectName(QStringLiteral("pendingDiscard"));
      connect(discard, &QPushButton::clicked, this, [this, medium] { confirmDiscardPatientUpload(medium); });
      row->addWidget(keep);
      row->addWidget(discard);
    }
    l->addWidget(rowBox);
  }
}

// Each placeholder is drawn on first use and kept in its member. The reference makes the
// assignment below fill that member, so 500 documents share one icon.
QIcon PatientMediaTab::kindTile(bool document) {
  QIcon& tile = document ? documentTile_ : pictureTile_;
  if (tile.isNull()) tile = QIcon(QPixmap::fromImage(mediaKindTileImage(QSize(144, 80), document)));
  return tile;
}

QIcon PatientMediaTab::kindThumbnail(const QString& kind) {
  // The index operator adds a null icon for a kind not seen before, and the next line fills that
  // entry through the reference.
  QIcon& icon = kindThumbnails_[kind];
  if (icon.isNull()) icon = QIcon(QPixmap::fromImage(mediaKindThumbnailImage(kind)));
  return icon;
}

QIcon PatientMediaTab::blackVideoTile() {
  // A null still asks videoTileImage for the tile without a frame. The result is kept, as the same
  // placeholder serves every video still waiting.
  if (blackVideoTile_.isNull()) blackVideoTile_ = QIcon(QPixmap::fromImage(videoTileImage(QSize(144, 80), QImage())));
  return blackVideoTile_;
}

// Puts a medium into the thumbnail queue, once per storage path for as long as the tab lives. The
// path is remembered before the load and stays so after a failed one, so rebuilding on each typed
// letter does not download it again. Nothing is remembered before the model has started, so the
// first rebuild after that can still ask.
void PatientMediaTab::queueThumbnail(const PatientImage& medium) {
  // Pictures and videos have one, a document the picture of its first page.
  if (!model_->started() || medium.imagePath.isEmpty()) return;
  if (thumbnailsAsked_.contains(medium.imagePath)) return;
  thumbnailsAsked_.insert(medium.imagePath);
  thumbnailQueue_.push_back(medium);
  // A running load picks up the new entry when it ends; a new chain is started only when none is
  // under way. This keeps it to one download at a time.
  if (!thumbnailLoading_) loadNextThumbnail();
}

// Loads the thumbnail of the first medium in the queue and then calls itself for the next. Every
// way out while the tab lives, including empty bytes, a failed link and unreadable pictures, must
// reach that next call. Otherwise thumbnailLoading_ would stay true and no later thumbnail would
// load.
void PatientMediaTab::loadNextThumbnail() {
  if (thumbnailQueue_.empty()) {
    thumbnailLoading_ = false;
    return;
  }
  thumbnailLoading_ = true;
  // Copied, not referenced, because the next line removes the queue's element while the callbacks
  // still need its data.
  const PatientImage medium = thumbnailQueue_.front();
  thumbnailQueue_.pop_front();
  QPointer<PatientMediaTab> self(this);
  const QString path = medium.imagePath;
  if (isDocument(medium)) {
    // Uses self without a test, so each caller has to test it first. A PNG that cannot be read
    // leaves the placeholder in place.
    const auto show = [self, path](const QByteArray& png) {
      const QImage page = QImage::fromData(png, "PNG");
      if (page.isNull()) return;
      self->thumbnails_.insert(path, QIcon(QPixmap::fromImage(coverImage(page, QSize(144, 80)))));
      self->applyThumbnail(path);
    };
    // Scrolling back to a document neither downloads nor renders it again;
    // kept under its storage address, as every thumbnail of the program.
    const QString url = medium.imageUrl.value_or(QString()).trimmed();
    // The trimmed address in the row is the cache key; the storage path stands in when the row has
    // none.
    const QString address = url.isEmpty() ? path : url;
    // A hit is shown at once, within the same call. It can therefore happen while fillTiles or
    // fillTable is still running, which is why both add their item before they queue its
    // thumbnail.
    if (const std::optional<QByteArray> hit = ui::pdfThumbnailCache().lookup(address)) {
      show(*hit);
      loadNextThumbnail();
      return;
    }
    launch(model_->thumbnailBytes(medium), this, [self, address, show](QByteArray pdf) {
      if (!self) return;
      if (pdf.isEmpty()) {
        self->loadNextThumbnail();
        return;
      }
      // The tab can be closed during the download and again during the rendering, so self is
      // tested after each of the two waits.
      launch(firstPagePng(std::move(pdf)), self.data(), [self, address, show](QByteArray png) {
        if (!self) return;
        // Only a page that was really rendered goes into the cache. An empty entry would be found
        // by later lookups and block another try.
        if (!png.isEmpty()) {
          ui::pdfThumbnailCache().insert(address, png);
          show(png);
        }
        self->loadNextThumbnail();
      });
    });
    return;
  }
  if (isVideo(medium)) {
    // The still picture: the video's first frame through a signed link.
    launch(model_->videoLink(medium), this, [self, path](QString link) {
      if (!self) return;
      if (link.isEmpty()) {
        self->loadNextThumbnail();
        return;
      }
      // The reader belongs to the tab and goes with it if the tab closes first. After a result it
      // is removed with deleteLater, since its own signal is still being delivered at that point.
      auto* reader = new VideoStillReader(self);
      QObject::connect(reader, &VideoStillReader::finished, self, [self, path, reader](const QImage& still) {
        reader->deleteLater();
        if (!self) return;
        if (!still.isNull()) {
          self->thumbnails_.insert(path, QIcon(QPixmap::fromImage(videoTileImage(QSize(144, 80), still))));
          self->applyThumbnail(path);
        }
        self->loadNextThumbnail();
      });
      reader->read(QUrl(link));
    });
    return;
  }
  launch(model_->thumbnailBytes(medium), this, [self, path](QByteArray bytes) {
    if (!self) return;
    QImage picture = QImage::fromData(bytes);
    if (!picture.isNull()) {
      // A picture is shown whole, not cut as a PDF page is: 1600 by 800 becomes 144 by 72 and
      // leaves a margin in the tile.
      self->thumbnails_.insert(path, QIcon(QPixmap::fromImage(
                                         picture.scaled(QSize(144, 80), Qt::KeepAspectRatio, Qt::SmoothTransformation))));
      self->applyThumbnail(path);
    }
    self->loadNextThumbnail();
  });
}

// Puts a loaded thumbnail on each row with this path, in whichever view is filled. It goes by the
// path stored in the item and not by a row number, because the list may have been filtered or
// rebuilt while the file was loading.
void PatientMediaTab::applyThumbnail(const QString& path) {
  const auto thumbnail = thumbnails_.constFind(path);
  if (thumbnail == thumbnails_.constEnd()) return;
  for (int r = 0; r < table_->rowCount(); ++r)
    if (QTableWidgetItem* title = table_->item(r, 0); title && title->data(Qt::UserRole).toString() == path)
      title->setIcon(*thumbnail);
  for (int i = 0; i < tiles_->count(); ++i) {
    QListWidgetItem* item = tiles_->item(i);
    if (item->data(Qt::UserRole).toString() != path) continue;
    item->setIcon(tileIcon(*thumbnail, item->data(kPatientUploadRole).toBool()));
    QStringList lines = item->text().split(QLatin1Char('\n'));
    // With three lines, "PDF", title and date, the first is dropped and title and date stay. The
    // text then has two lines, so a second call changes nothing more.
    if (lines.size() == 3) item->setText(lines[1] + QLatin1Char('\n') + lines[2]);  // the picture replaces the symbol
  }
}

void PatientMediaTab::acceptPatientUpload(const PatientImage& medium) {
  QPointer<PatientMediaTab> self(this);
  launch(model_->acceptUpload(medium), this, [self](std::optional<bool> taken) {
    // No value means there is no outcome to report, and the tab stays silent; only a definite true
    // or false leads to a toast.
    if (!self || !taken) return;
    if (*taken)
      self->info(QStringLiteral("Dokument in die Akte übernommen."));
    else
      self->error(QStringLiteral("Dokument konnte nicht übernommen werden."));
  });
}

void PatientMediaTab::confirmDiscardPatientUpload(const PatientImage& medium) {
  QPointer<PatientMediaTab> self(this);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Dokument verwerfen?");
  p.message = QStringLiteral("Das Dokument vom Patienten wird gelöscht und nicht in die Akte übernommen.");
  p.confirmLabel = QStringLiteral("Verwerfen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.destructive = true;
  p.onConfirm = [self, medium] {
    // The dialog can be confirmed after the tab has gone, so self is tested before the model is
    // reached through it, and again once the removal has ended.
    if (!self) return;
    launch(self->model_->remove(medium), self.data(), [self](bool removed) {
      if (!self) return;
      if (removed)
        self->info(QStringLiteral("Dokument verworfen."));
      else
        self->error(QStringLiteral("Dokument konnte nicht verworfen werden."));
    });
  };
  ui::AppDialog::open(this, std::move(p));
}

// Redraws everything from the model. The order counts: shown_ must be set before showStatus, which
// reads it to choose the message and to decide whether the lists are visible.
void PatientMediaTab::rebuild() {
  rebuildPendingPanel();
  const bool list = model_->listView();
  showControls(list);

  shown_ = model_->filtered();
  const bool showContent = showStatus();

  // One layout pass for the whole list, not one per row.
  const QSignalBlocker quietTiles(tiles_);
  tiles_->setUpdatesEnabled(false);
  table_->setUpdatesEnabled(false);
  // The guard turns painting back on at each way out, including the early return below. Without it
  // an empty result would leave both views frozen.
  const auto resume = qScopeGuard([this] {
    tiles_->setUpdatesEnabled(true);
    table_->setUpdatesEnabled(true);
  });
  // Both views are emptied before the early return and before either is filled. The hidden view
  // thus keeps no old rows whose numbers would point to other media in the new shown_.
  tiles_->clear();
  table_->setRowCount(0);
  if (!showContent) return;
  if (!list) {
    fillTiles();
  } else {
    fillTable();
    applyColumnWidths();
  }
}

void PatientMediaTab::showControls(bool list) {
  // The text names the view now in use, while the tooltip names the one a click leads to.
  viewSwitch_->setText(list ? QStringLiteral("Liste") : QStringLiteral("Kacheln"));
  viewSwitch_->setToolTip(list ? QStringLiteral("Zur Kachelansicht wechseln") : QStringLiteral("Zur Listenansicht wechseln"));
  for (QPushButton* chip : kindChips_) {
    // Gets the model's key back out of the object name: "mediaKind_video" gives "video".
    const QString key = chip->objectName().mid(QStringLiteral("mediaKind_").size());
    chip->setChecked(model_->kinds().contains(key));
  }
  search_->setVisible(model_->filterBarShown());
  filterButton_->setVisible(model_->filterBarShown());
}

// Sets the status line, the upload note and the kept-uploads row, and returns whether there are
// media to draw. Failure goes before loading and loading before an empty result, so an empty list
// is not called empty while its rows may still arrive.
bool PatientMediaTab::showStatus() {
  QString status;
  if (model_->loadFailed())
    status = QStringLiteral("Bilder konnten nicht geladen werden.");
  else if (model_->loading())
    status = QStringLiteral("Wird geladen …");
  else if (shown_.isEmpty())
    status = QStringLiteral("Keine Medien gefunden.");
  uploading_->setVisible(model_->uploading());
  status_->setText(status);
  status_->setVisible(!status.isEmpty());
  const int kept = int(model_->keptUploads().size());
  kept_->setVisible(kept > 0);
  keptText_->setText(kept == 1 ? QStringLiteral("1 Aufnahme ist noch nicht gespeichert.")
                               : QStringLiteral("%1 Aufnahmen sind noch nicht gespeichert.").arg(kept));
  // A failed load does not hide the media: rows the model still has stay visible below the error
  // message.
  const bool showContent = !model_->loading() && !shown_.isEmpty();
  content_->setVisible(showContent);
  return showContent;
}

void PatientMediaTab::fillTiles() {
  content_->setCurrentWidget(tiles_);
  for (const PatientImage& medium : shown_) {
    const auto thumbnail = thumbnails_.constFind(medium.imagePath);
    const bool pictured = thumbnail != thumbnails_.constEnd();
    auto* item = new QListWidgetItem(mediaTileText(medium, dateText(medium.createdAt)));
    const bool patientUpload = isPatientUpload(medium);
    if (pictured)
      item->setIcon(tileIcon(*thumbnail, patientUpload));
    else if (isVideo(medium))
      item->setIcon(tileIcon(blackVideoTile(), patientUpload));  // until its first frame is in
    else
      item->setIcon(tileIcon(kindTile(isDocument(medium)), patientUpload));
    item->setData(Qt::UserRole, medium.imagePath);
    item->setData(kPatientUploadRole, patientUpload);
    item->setTextAlignment(Qt::AlignCenter);
    QString tip = mediaDisplayTitle(medium) + QStringLiteral(" · ") + kindLabel(medium);
    if (patientUpload) tip += QLatin1Char('\n') + patientUploadTooltip(medium);
    item->setToolTip(tip);
    // The item has to be in the list, with its path and upload role set, before its thumbnail is
    // queued. A cached page is applied within queueThumbnail and would otherwise not find its
    // tile.
    tiles_->addItem(item);
    queueThumbnail(medium);
  }
}

void PatientMediaTab::fillTable() {
  content_->setCurrentWidget(table_);
  // The rows must exist before setItem and setCellWidget can place anything in them.
  table_->setRowCount(int(shown_.size()));
  for (int r = 0; r < shown_.size(); ++r) {
    auto* title = new QTableWidgetItem(mediaDisplayTitle(shown_[r]));
    if (const auto thumbnail = thumbnails_.constFind(shown_[r].imagePath); thumbnail != thumbnails_.constEnd())
      title->setIcon(*thumbnail);
    else
      title->setIcon(kindThumbnail(kindKey(shown_[r])));  // until a picture's own is in
    title->setData(Qt::UserRole, shown_[r].imagePath);
    table_->setItem(r, 0, title);
    queueThumbnail(shown_[r]);
    table_->setItem(r, 1, new QTableWidgetItem(kindLabel(shown_[r])));
    table_->setItem(r, 2, new QTableWidgetItem(dateText(shown_[r].createdAt)));
    // The mark of a patient's upload stands at the title cell's right end.
    if (ui::Pill* badge = ui::makePatientUploadBadge(shown_[r])) {
      auto* cell = new QWidget;
      cell->setObjectName(QStringLiteral("mediaTitleBadge"));
      auto* row = new QHBoxLayout(cell);
      row->setContentsMargins(0, 0, 8, 0);
      row->addStretch(1);
      row->addWidget(badge, 0, Qt::AlignVCenter);
      table_->setCellWidget(r, 0, cell);
    }
    if (params_.editable) {
      auto* edit = new QPushButton;
      edit->setObjectName(QStringLiteral("mediaEdit"));
      edit->setFlat(true);
      edit->setFont(ui::iconFont(ui::icons::pen.style, 18));
      edit->setText(ui::iconText(ui::icons::pen));
      edit->setToolTip(QStringLiteral("Umbenennen oder löschen"));
      edit->setAccessibleName(edit->toolTip());
      // The icon font in the button's own sheet: a sheet without one gives
      // the button the text font back, which has no icon glyphs.
      edit->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 4px; min-height: 0; "
                                         "font-family: '%1'; font-size: 18px; }")
                              .arg(ui::iconFontFamily(ui::icons::pen.style)));
      // The button keeps its own copy of the medium, so it does not depend on its row number or on
      // shown_ when it is clicked.
      const PatientImage medium = shown_[r];
      connect(edit, &QPushButton::clicked, this, [this, medium] { openTitleDialog(medium, true); });
      table_->setCellWidget(r, kActionColumn, edit);
    }
  }
}

// The limits refer to the whole window, not to the tab. At 650 wide "Art" is shown and
// "Hinzugefügt" hidden; at exactly 700 both are shown. The title and the action column are left as
// they are.
void PatientMediaTab::applyColumnWidths() {
  // "Art" from a window 600 wide, "Hinzugefügt" from 700.
  const int width = window()->width();
  table_->setColumnHidden(1, width < 600);
  table_->setColumnHidden(2, width < 700);
}

void PatientMediaTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyColumnWidths();
}

namespace {

// The files "Hochladen" offers: pictures, videos and PDF documents.
const QStringList& deviceUploadExtensions() {
  static const QStringList extensions{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("heic"),
                                      QStringLiteral("heif"), QStringLiteral("mp4"),  QStringLiteral("mov"),
                                      QStringLiteral("webm"), QStringLiteral("avi"),  QStringLiteral("pdf")};
  return extensions;
}

// What a picked file is stored as, by the extension after its name's last ".".
UploadKind uploadKindOf(const QString& fileName) {
  // "befund.v2.MOV" gives "mov" and so a video. A name without a dot gives an empty extension and
  // counts as a picture; handInPicked then looks at the bytes and refuses a file that is no image.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
  if (extension == QLatin1String("pdf")) return UploadKind::document;
  static const QStringList videos{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                                  QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("m4v"),
                                  QStringLiteral("3gp")};
  return videos.contains(extension) ? UploadKind::video : UploadKind::picture;
}

// A PDF's title: its file name without the final ".pdf", in any letter case.
QString documentTitleOf(const QString& fileName) {
  // "Befund.PDF" becomes "Befund", and a name without that ending stays whole.
  return fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? fileName.chopped(4) : fileName;
}

}  // namespace

void PatientMediaTab::uploadFromDevice() {
  const std::optional<ui::PickedFile> picked =
      ui::pickFile(this, QStringLiteral("Bild, Video oder PDF auswählen"), deviceUploadExtensions());
  if (!picked) return;
  handInPicked(uploadKindOf(picked->name), *picked);
}

// Picks a file of one given kind. The capture dialogs come here when the user would rather choose
// a file than use the camera or scanner, so the kind is fixed by the caller and not read from the
// name.
void PatientMediaTab::pick(UploadKind kind) {
  if (kind == UploadKind::picture) {
    const std::optional<ui::PickedImageFile> picked = ui::pickImageFile(this);
    if (!picked) return;
    if (picked->bytes.isEmpty()) {
      error(QStringLiteral("Datei konnte nicht gelesen werden."));
      return;
    }
    // The name is left empty because a picture is handed to the model without one.
    handInPicked(kind, {QString(), picked->bytes});
    return;
  }
  const bool video = kind == UploadKind::video;
  const std::optional<ui::PickedFile> picked =
      ui::pickFile(this, video ? QStringLiteral("Video auswählen") : QStringLiteral("PDF auswählen"),
                   video ? videoExtensions() : QStringList{QStringLiteral("pdf")});
  if (!picked) return;
  handInPicked(kind, *picked);
}

// The common end of both ways to pick a file. It refuses empty or unsuitable content with a
// message before anything reaches the model. The last field of the upload differs by kind: empty
// for a picture, the full file name for a video, the title for a document.
void PatientMediaTab::handInPicked(UploadKind kind, const ui::PickedFile& picked) {
  if (picked.bytes.isEmpty()) {
    error(QStringLiteral("Datei konnte nicht gelesen werden."));
    return;
  }
  switch (kind) {
    case UploadKind::picture:
      if (!ui::isRecognisedImage(picked.bytes)) {
        error(QStringLiteral("Das Bild konnte nicht gelesen werden."));
        return;
      }
      // A picture is stored as a newly made, shrunk JPEG and not as the picked file, because the
      // service's createImage expects bytes that are already shrunk.
      model_->addUpload({kind, ui::resizeImageToJpeg(picked.bytes, 1600), QString()});
      return;
    case UploadKind::video:
      // A file only named like a video would be stored and never play.
      if (!isVideoContainer(picked.bytes)) {
        error(QStringLiteral("Die Datei ist kein Video, das sich abspielen lässt."));
        return;
      }
      model_->addUpload({kind, picked.bytes, picked.name});
      return;
    case UploadKind::document:
      model_->addUpload({kind, picked.bytes, documentTitleOf(picked.name)});
      return;
  }
}

// Opens the camera or the scanner and leads its results back into the tab. The callbacks can
// outlive the tab, so each goes through self and does nothing once the tab has gone.
void PatientMediaTab::openCapture(capture::CaptureSource source) {
  QPointer<PatientMediaTab> self(this);
  capture::MediaCaptureParams params;
  params.source = source;
  params.onPhoto = [self](QByteArray jpeg) {
    if (self) self->model_->uploadCapturedPhoto(std::move(jpeg));
  };
  params.onScan = [self](QByteArray pdf) {
    if (self) self->model_->storeScannedDocument(std::move(pdf));
  };
  params.pickPictureInstead = [self] {
    if (self) self->pick(UploadKind::picture);
  };
  params.pickDocumentInstead = [self] {
    if (self) self->pick(UploadKind::document);
  };
  capture::openMediaCapture(this, std::move(params), capture::capturePartsFrom(*locator_));
}

// Records a video and stores it directly through the service, past the model's upload queue. The
// model's uploadEnded handler is therefore not relied on here, and the success toast is shown at
// the end of this method.
void PatientMediaTab::recordVideo() {
  QPointer<PatientMediaTab> self(this);
  // The store function holds the service itself and does not use the tab, so a recording being
  // stored does not depend on the tab staying open.
  std::shared_ptr<PatientMediaService> service = locator_->get<PatientMediaService>();
  const qint64 patientId = params_.patientId;
  ServiceLocator* locator = locator_;
  // The recording is stored as every picked video is: a row of the
  // patient's media with its file in the patient's folder.
  capture::VideoStore store = [service, locator, patientId](QByteArray bytes, QString extension) -> QCoro::Task<bool> {
    // The office is looked up when the recording is stored, not when the camera opens. Without an
    // office service it is 0.
    const qint64 officeId =
        locator->isRegistered<OfficeService>() ? locator->get<OfficeService>()->currentOfficeId() : qint64(0);
    const std::optional<PatientImage> stored =
        co_await service->createVideo(officeId, patientId, std::move(bytes), std::move(extension));
    co_return stored.has_value();
  };
  QCoro::Task<bool> recording =
      capture::recordVideo(this, capture::videoCameraFacilityOf(*locator_), std::move(store), [self] {
        if (self) self->pick(UploadKind::video);
      });
  launch(std::move(recording), this, [self](bool stored) {
    if (self && stored) self->info(QStringLiteral("Video hochgeladen."));
  });
}

// Opens a medium in its viewer: documents in the PDF viewer, pictures and videos in the image
// viewer. Without a pushRoute from the page a click does nothing.
void PatientMediaTab::openMedium(const PatientImage& medium) {
  if (!params_.pushRoute) return;
  // A PDF opens in the PDF viewer whatever type its row names (the document
  // is tested first): the video player cannot show it.
  if (isDocument(medium)) {
    // A document row without an address is not opened at all.
    if (medium.imageUrl.value_or(QString()).isEmpty()) return;
    shell::PdfViewerRouteArgs args;
    args.title = medium.title.value_or(QString()).trimmed().isEmpty() ? QStringLiteral("Dokument")
                                                                      : medium.title->trimmed();
    PatientMediaService* service = locator_->get<PatientMediaService>().get();
    args.loadBytes = [service, medium]() { return service->download(medium); };
    QPointer<PatientMediaTab> self(this);
    args.onSendEmail = [self, medium] {
      if (self) self->sendByEmail(medium);
    };
    if (params_.editable) {
      // The text the viewer passes is ignored, since the tab's own dialog asks for the title. That
      // dialog comes without its delete button here because the viewer gets deletion as an action
      // of its own.
      args.onRename = [self, medium](QString) {
        if (self) self->openTitleDialog(medium, false);
      };
      args.onDelete = [self, medium] {
        if (self) self->confirmDeleteMedia(medium);
      };
    }
    params_.pushRoute(shell::PdfViewerRoute(std::move(args)));
    return;
  }
  shell::PatientImageViewerRouteArgs args;
  args.patientId = params_.patientId;
  // The viewer is given the viewable part of media(), not of the filtered shown_, so paging is not
  // bound to the search. The start index is therefore found by the medium's id and not by the
  // clicked row.
  args.initialImages = viewableMedia(model_->media());
  args.initialIndex = viewerStartIndex(args.initialImages, medium.id);
  params_.pushRoute(shell::PatientImageViewerRoute(std::move(args)));
}

namespace {

// The medium's word in its dialog and toasts, the document tested first: a
// PDF stored with the type "video" is still a document.
QString mediumWord(const PatientImage& medium) {
  if (isDocument(medium)) return QStringLiteral("Dokument");
  return isVideo(medium) ? QStringLiteral("Video") : QStringLiteral("Bild");
}

// Shows the title dialog and then deletes, renames or does nothing. The medium is taken by value
// because the caller's reference may be gone after the first wait, and the tab is tested again
// after each one.
QCoro::Task<void> renameFlow(QPointer<PatientMediaTab> tab, PatientImage medium, bool withDelete) {
  // The dialog gets only a raw pointer to this controller. The coroutine holds the owner until the
  // dialog has closed, and its text is read after that.
  auto input = std::make_shared<ui::TextController>(medium.title.value_or(QString()));
  auto deleteAsked = std::make_shared<bool>(false);
  auto saveAsked = std::make_shared<bool>(false);  // a panel closes without a result
  ui::AppDialogParams params;
  params.title = mediumWord(medium);
  params.kind = ui::DialogAlertKind::panel;
  params.inputLabel = QStringLiteral("Titel");
  params.inputController = input.get();
  params.confirmLabel = QStringLiteral("Speichern");
  params.onConfirm = [saveAsked] { *saveAsked = true; };
  if (withDelete && tab->editable()) {
    params.extraLabel = QStringLiteral("Löschen");
    params.extraIcon = ui::icons::deleteIcon;
    params.onExtra = [deleteAsked] { *deleteAsked = true; };
  }
  co_await ui::showAppDialog(tab.data(), std::move(params));
  if (!tab) co_return;
  // Deletion goes first: a title typed before pressing "Löschen" is not saved, and the deletion
  // still asks for its own confirmation.
  if (*deleteAsked) {
    tab->confirmDeleteMedia(medium);
    co_return;
  }
  if (!*saveAsked) co_return;
  const bool ok = co_await tab->model().rename(medium, input->text());
  if (!tab) co_return;
  // The new title in the list says it was stored; only a failure is told.
  if (!ok) tab->error(QStringLiteral("Titel konnte nicht gespeichert werden."));
}

QCoro::Task<void> deleteFlow(QPointer<PatientMediaTab> tab, PatientImage medium) {
  ui::AppDialogParams params;
  params.title = QStringLiteral("Wirklich löschen?");
  params.message = QStringLiteral("Die Datei wird endgültig aus der Akte entfernt.");
  params.confirmLabel = QStringLiteral("Löschen");
  params.destructive = true;
  const std::optional<bool> answer = co_await ui::showAppDialog(tab.data(), std::move(params));
  // A dialog closed without an answer gives none, which counts as no. Only an explicit true goes
  // on to the removal.
  if (!tab || answer != std::optional<bool>(true)) co_return;
  const bool ok = co_await tab->model().remove(medium);
  if (!tab) co_return;
  if (ok)
    tab->info(mediumWord(medium) + QStringLiteral(" gelöscht."));
  else
    tab->error(QStringLiteral("Löschen fehlgeschlagen."));
}

QCoro::Task<void> sendFlow(QPointer<PatientMediaTab> tab, PatientImage medium) {
  const QString word = mediumWord(medium);
  const std::optional<MediaEmailResult> result = co_await tab->model().send(medium);
  // Without a result there is nothing to report, so no toast appears.
  if (!tab || !result) co_return;
  const QString text = mediaEmailOutcomeText(result->outcome, word);
  switch (result->outcome) {
    case MediaEmailOutcome::held:
      // A held message with its row opens for review; without one the hint
      // says where it waits.
      if (const shell::HeldMailOpener& open = shell::heldMailOpener(); result->sentEmailId && open) {
        open(tab.data(), *result->sentEmailId, PendingMailMode::review);
        break;
      }
      tab->info(text);
      break;
    case MediaEmailOutcome::sent: tab->info(text); break;
    case MediaEmailOutcome::failed: tab->error(text); break;
    // Outcomes other than held, sent and failed appear as a warning, and so would one added to the
    // enum later.
    default: tab->warn(text); break;
  }
}

}  // namespace

void PatientMediaTab::openTitleDialog(const PatientImage& medium, bool withDelete) {
  ui::launch(renameFlow(this, medium, withDelete), this);
}

void PatientMediaTab::confirmDeleteMedia(const PatientImage& medium) { ui::launch(deleteFlow(this, medium), this); }

void PatientMediaTab::sendByEmail(const PatientImage& medium) {
  // A medium whose row has no id cannot be named to the backend, so nothing is sent and no message
  // appears.
  if (!medium.id) return;
  ui::launch(sendFlow(this, medium), this);
}

void PatientMediaTab::info(const QString& text) {
  // Toasts are optional: without a registered service the message is dropped and the action itself
  // goes on. The same holds for warn and error.
  if (locator_->isRegistered<ui::ToastService>()) locator_->get<ui::ToastService>()->showInfo(this, text);
}
void PatientMediaTab::warn(const QString& text) {
  if (locator_->isRegistered<ui::ToastService>()) locator_->get<ui::ToastService>()->showWarning(this, text);
}
void PatientMediaTab::error(const QString& text) {
  if (locator_->isRegistered<ui::ToastService>()) locator_->get<ui::ToastService>()->showError(this, text);
}

namespace {

// The row as the device holds it goes with its file; a row the device does
// not hold is only marked deleted.
QCoro::Task<bool> withdrawn(std::shared_ptr<PatientMediaService> service, std::shared_ptr<db::PatientImageDao> dao,
                            std::shared_ptr<EntityRepository> entities, qint64 id) {
  // Deleted rows are looked up too, so a medium already marked deleted on this device still goes
  // through deleteMedia, which also deals with its file.
  const QList<PatientImage> rows = dao->findByIdsIncludingDeleted({id});
  if (!rows.isEmpty()) co_return co_await service->deleteMedia(rows.first());
  co_return co_await entities->softDelete<PatientImage>(id);
}

// The service is held for the whole upload.
QCoro::Task<bool> storedVideo(std::shared_ptr<PatientMediaService> service, qint64 officeId, qint64 patientId,
                              QByteArray video, QString extension) {
  // Turns the stored row into a plain yes or no for callers outside the records code. No row means
  // the video was not stored.
  const std::optional<PatientImage> stored =
      co_await service->createVideo(officeId, patientId, std::move(video), std::move(extension));
  co_return stored.has_value();
}

// The service is held for the whole fetch.
QCoro::Task<bool> reloaded(std::shared_ptr<PatientMediaService> service, qint64 patientId) {
  const MediaFetch fetched = co_await service->fetchMediaOfPatient(patientId);
  co_return !fetched.failed;
}

// The shell's way into this code: it asks for widgets and uploads through this interface without
// knowing the classes behind it. Services are looked up at each call and not in the constructor,
// so one registered later is found as well. The widgets are created without a parent, and the
// caller has to place them.
class RecordViews : public shell::PatientRecordViews {
 public:
  explicit RecordViews(ServiceLocator& locator) : locator_(&locator) {}
  QWidget* createMediaTab(shell::PatientMediaTabParams params) override {
    PatientMediaService& service = *locator_->get<PatientMediaService>();
    db::PatientImageDao& dao = *locator_->get<db::PatientImageDao>();
    ServiceLocator* locator = locator_;
    // The tab shows its toasts itself and goes without them; the model needs one to exist.
    std::shared_ptr<ui::ToastService> toast = locator_->isRegistered<ui::ToastService>()
                                                  ? locator_->get<ui::ToastService>()
                                                  : std::make_shared<ui::AppToastService>();
    // The model is created without a parent and handed to the tab, whose constructor adopts it.
    // The patient's id is read from params here, before they are moved into the tab below.
    auto* model = new MediaTabViewModel(
        service, dao.watchByPatientId(params.patientId), params.patientId,
        [locator] {
          return locator->isRegistered<OfficeService>() ? locator->get<OfficeService>()->currentOfficeId() : qint64(0);
        },
        std::move(toast));
    return new PatientMediaTab(*locator_, model, std::move(params));
  }
  QWidget* createAnamnesisCard(shell::AnamnesisCardParams params) override {
    return createAnamnesisCardFor(*locator_, std::move(params));
  }
  QWidget* createComplaintsCard(shell::ComplaintsCardParams params) override {
    ComplaintsBodyMapCard::Params p;
    p.patientId = params.patientId;
    // Without the complaint service the card is still created, and its complaints field stays at
    // its default.
    if (locator_->isRegistered<ComplaintService>())
      p.complaints = locator_->get<ComplaintService>()->watchPatientComplaints(params.patientId);
    p.pushRoute = std::move(params.pushRoute);
    return new ComplaintsBodyMapCard(std::move(p));
  }
  shell::ProposalReviewView* createProposalReviewPanel() override { return new ProposalReviewPanel; }
  QCoro::Task<std::optional<QString>> uploadAvatar(qint64 officeId, qint64 patientId, QByteArray picture,
                                                   QString previousUrl) override {
    return locator_->get<PatientMediaService>()->uploadAvatar(officeId, patientId, std::move(picture),
                                                              std::move(previousUrl));
  }
  QCoro::Task<bool> removeAvatar(qint64 officeId, qint64 patientId, QString currentUrl) override {
    return locator_->get<PatientMediaService>()->removeAvatar(officeId, patientId, std::move(currentUrl));
  }
  QCoro::Task<std::optional<PatientImage>> storePicture(qint64 officeId, qint64 patientId, QByteArray jpeg) override {
    return locator_->get<PatientMediaService>()->createImage(officeId, patientId, std::move(jpeg));
  }
  QCoro::Task<bool> storeVideo(qint64 officeId, qint64 patientId, QByteArray video, QString extension) override {
    // The work goes through a free coroutine so that the shared pointer lies in its frame as a
    // parameter and holds the service until the upload has ended.
    return storedVideo(locator_->get<PatientMediaService>(), officeId, patientId, std::move(video), std::move(extension));
  }
  QCoro::Task<bool> reloadMedia(qint64 patientId) override {
    return reloaded(locator_->get<PatientMediaService>(), patientId);
  }
  QCoro::Task<bool> withdrawMedium(qint64 patientImageId) override {
    return withdrawn(locator_->get<PatientMediaService>(), locator_->get<db::PatientImageDao>(),
                     locator_->get<EntityRepository>(), patientImageId);
  }
  QCoro::Task<std::optional<PatientImage>> fileDocument(qint64 officeId, qint64 patientId, QByteArray pdf, QString title,
                                                        QString note) override {
    // The plain string becomes an optional that holds a value, so an empty note reaches
    // createDocument as an empty text and not as none.
    return locator_->get<PatientMediaService>()->createDocument(officeId, patientId, std::move(pdf), std::move(title),
                                                                std::move(note));
  }

 private:
  ServiceLocator* locator_;
};

}  // namespace

// Registers what the rest of the program uses from the records code. Backend client, entity
// repository and image table must be registered before this call; if one is not there, it returns
// without registering anything, and calling it later is the way to catch up.
void registerRecordsServices(ServiceLocator& locator) {
  if (!locator.isRegistered<BackendClient>() || !locator.isRegistered<EntityRepository>() ||
      !locator.isRegistered<db::PatientImageDao>())
    return;
  locator.registerSingleton<PatientMediaService>(std::make_shared<PatientMediaService>(
      *locator.get<BackendClient>(), *locator.get<EntityRepository>(), *locator.get<db::PatientImageDao>()));
  locator.registerSingleton<shell::PatientRecordViews>(std::make_shared<RecordViews>(locator));
  // An existing complaint service is kept, and a new one needs the pain area table. The media
  // services above are registered either way.
  if (!locator.isRegistered<ComplaintService>() && locator.isRegistered<db::PainAreaDao>())
    locator.registerSingleton<ComplaintService>(std::make_shared<ComplaintService>(
        *locator.get<BackendClient>(), *locator.get<EntityRepository>(), *locator.get<db::PainAreaDao>()));
}

}  // namespace tolvane::records
