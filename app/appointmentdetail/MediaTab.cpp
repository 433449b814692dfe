// The tab "Bilder / Videos": the patient's pictures, videos and documents
// as a grid; a picture opens the image viewer, a document the PDF viewer.

#include "appointmentdetail/DetailParts.h"
#include "model/FileCipher.h"
#include "shell/routing/RouteArgs.h"
#include "ui/cards/Cards.h"
#include "ui/cards/PatientUploadBadge.h"
#include "ui/images/CircularProgress.h"
#include "ui/images/StoredPdfThumbnail.h"
#include "ui/images/SupabaseImage.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::appointmentdetail {

namespace {

// A picture whose address is not known yet: a plain box in the primary
// colour at 20 %, with the picture symbol.
QWidget* noPictureTile(QWidget* parent) {
  auto* tile = new QWidget(parent);
  tile->setObjectName(QStringLiteral("media_no_picture"));
  tile->setAttribute(Qt::WA_StyledBackground);
  QColor fill = ui::primaryColor(parent);
  fill.setAlphaF(0.2);
  tile->setStyleSheet(QStringLiteral("#media_no_picture { background: %1; border-radius: 8px; }")
                          .arg(fill.name(QColor::HexArgb)));
  auto* column = new QVBoxLayout(tile);
  column->addWidget(new ui::AppIcon(ui::IconGlyph{0xE3F4}, 40, ui::primaryColor(parent), tile), 0, Qt::AlignCenter);
  return tile;
}

// Square tiles in rows, 12 apart: four columns from the gallery's own width
// of 900, three from 600, else two. The gallery sits in a card beside
// others, so its width, not the page's, decides.
// A tile's title over its lower edge: white, 12 high, one line cut with an
// ellipsis, on a shade from 87 % black at the edge fading out upwards.
class TileCaption final : public QLabel {
 public:
  TileCaption(const QString& title, QWidget* parent) : QLabel(title, parent) {
    setObjectName(QStringLiteral("media_title"));
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    setContentsMargins(8, 14, 8, 6);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(title);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient shade(0, height(), 0, 0);
    shade.setColorAt(0, QColor(0, 0, 0, 222));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(rect(), shade);
    p.setPen(Qt::white);
    const QRect area = contentsRect();
    p.drawText(area, Qt::AlignLeft | Qt::AlignBottom, fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
  }
};

int galleryColumns(int width) { return width >= 900 ? 4 : width >= 600 ? 3 : 2; }

class MediaGrid final : public QWidget {
 public:
  explicit MediaGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void addTile(QWidget* tile) {
    tile->setParent(this);
    tiles_ << tile;
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int columns = galleryColumns(width);
    const int rows = int((tiles_.size() + columns - 1) / columns);
    return rows > 0 ? rows * tileSide(width) + (rows - 1) * kGap : 0;
  }
  QSize sizeHint() const override {
    const int w = std::max(width(), 240);
    return {w, heightForWidth(w)};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const int columns = galleryColumns(width());
    const int side = tileSide(width());
    for (int i = 0; i < tiles_.size(); ++i)
      if (QWidget* tile = tiles_[i])
        tile->setGeometry((i % columns) * (side + kGap), (i / columns) * (side + kGap), side, side);
  }

 private:
  static constexpr int kGap = 12;
  static int tileSide(int width) {
    const int columns = galleryColumns(width);
    return std::max(0, (width - (columns - 1) * kGap) / columns);
  }
  QList<QPointer<QWidget>> tiles_;
};

bool isDocumentMedium(const PatientImage& item) {
  return item.mediaType == QLatin1String("document") || item.imagePath.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

bool isVideoMedium(const PatientImage& item) {
  if (item.mediaType == QLatin1String("video")) return true;
  for (const QString& extension : FileCipher::videoExtensions())
    if (item.imagePath.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive)) return true;
  return false;
}

// A video or a document is no picture: its tile says what it is (its
// symbol and its kind) instead of trying to decode it as one.
QWidget* kindTile(bool video, QWidget* parent) {
  auto* tile = new QWidget(parent);
  tile->setObjectName(video ? QStringLiteral("media_kind_video") : QStringLiteral("media_kind_document"));
  tile->setAttribute(Qt::WA_StyledBackground);
  tile->setStyleSheet(video ? QStringLiteral("background: #202124; border-radius: 8px;")
                            : QStringLiteral("background: rgba(0,0,0,0.06); border-radius: 8px;"));
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(8, 8, 8, 8);
  column->addStretch(1);
  const ui::IconGlyph glyph{video ? char32_t(0xE04B) : char32_t(0xE873)};  // videocam, description
  auto* icon = new QLabel(ui::iconText(glyph), tile);
  icon->setFont(ui::iconFont(glyph.style, 40));
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(video ? QStringLiteral("color: white; background: transparent;")
                            : QStringLiteral("color: #5F6368; background: transparent;"));
  column->addWidget(icon);
  auto* kind = new QLabel(video ? QStringLiteral("Video") : QStringLiteral("Dokument"), tile);
  kind->setObjectName(QStringLiteral("media_kind"));
  kind->setAlignment(Qt::AlignCenter);
  kind->setStyleSheet(video ? QStringLiteral("color: white; background: transparent;")
                            : QStringLiteral("color: #1C1B1F; background: transparent;"));
  column->addWidget(kind);
  column->addStretch(1);
  return tile;
}

}  // namespace

QWidget* mediaTab(AppointmentDetailPage& page) {
  const AppointmentDetailState& s = page.state();
  const Appointment& shown = s.shown();
  const bool patientKnown = !shown.blocker && shown.patientId > 0;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("patient-media"));
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  if (!patientKnown) {
    l->addWidget(text(QStringLiteral("Bitte zuerst den Patienten speichern."), box, 11, false, true));
    return box;
  }
  const QList<PatientImage>& media = s.patientImages;
  if (media.isEmpty() && !s.isImagesLoading && !s.isUploadingImage) {
    l->addWidget(text(QStringLiteral("Noch keine Bilder, Videos oder Dokumente vorhanden."), box, 11, false, true));
    return box;
  }
  if (s.isImagesLoading) {
    // The media are being read: the progress stands where the grid will.
    auto* progress = new ui::CircularProgress(0, std::nullopt, 4, box);
    progress->setObjectName(QStringLiteral("media_loading"));
    l->addWidget(progress, 0, Qt::AlignHCenter);
    if (s.isUploadingImage) l->addWidget(text(QStringLiteral("Wird hochgeladen..."), box, 10, false, true));
    return box;
  }
  auto* grid = new MediaGrid(box);
  grid->setObjectName(QStringLiteral("media_grid"));
  QPointer<AppointmentDetailPage> self(&page);
  for (int i = 0; i < media.size(); ++i) {
    const PatientImage& item = media[i];
    auto* tile = new QPushButton(grid);
    tile->setObjectName(QStringLiteral("media_%1").arg(i));
    tile->setFlat(true);
    // The face fills the tile; the title lies over its lower edge.
    auto* tl = new QGridLayout(tile);
    tl->setContentsMargins(0, 0, 0, 0);
    QWidget* face = nullptr;
    const QString address = item.imageUrl.value_or(QString()).trimmed();
    if (isDocumentMedium(item) && !isVideoMedium(item) && !address.isEmpty()) {
      // A stored PDF shows its first page, filling the tile.
      face = new ui::StoredPdfThumbnail(address, ui::ImageFit::cover, tile);
    } else if (isVideoMedium(item) || isDocumentMedium(item)) {
      face = kindTile(isVideoMedium(item), tile);
    } else if (item.imageUrl.value_or(QString()).trimmed().isEmpty()) {
      face = noPictureTile(tile);
    } else {
      ui::SupabaseImageParams params;
      params.url = item.imageUrl;
      params.borderRadius = 8;
      params.fallbackIcon = ui::IconGlyph{0xE3F4};
      face = new ui::SupabaseImage(std::move(params), tile);
    }
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    tl->addWidget(face, 0, 0);
    const QString title = item.title.value_or(QString()).trimmed();
    if (!title.isEmpty()) tl->addWidget(new TileCaption(title, tile), 0, 0, Qt::AlignBottom);
    // A medium the patient sent carries the mark in the tile's top left
    // corner, over its face.
    if (ui::Pill* badge = ui::makePatientUploadBadge(item, tile)) {
      badge->resize(badge->sizeHint());  // beside the tile's layout, sized by hand
      badge->move(6, 6);
      badge->raise();
    }
    QObject::connect(tile, &QPushButton::clicked, &page, [self, i] {
      if (!self) return;
      const AppointmentDetailState& st = self->state();
      if (i >= st.patientImages.size()) return;
      const PatientImage& item = st.patientImages[i];
      if (isDocumentMedium(item)) {
        // A document opens in the PDF viewer; one without address opens nothing.
        const QString url = item.imageUrl.value_or(QString()).trimmed();
        if (url.isEmpty()) return;
        shell::PdfViewerRouteArgs args;
        args.url = url;
        const QString title = item.title.value_or(QString()).trimmed();
        args.title = title.isEmpty() ? QStringLiteral("Dokument") : title;
        pushRoute(self, shell::PdfViewerRoute(std::move(args)));
        return;
      }
      shell::PatientImageViewerRouteArgs args;
      args.patientId = st.shown().patientId;
      args.initialIndex = i;
      args.initialImages = st.patientImages;
      pushRoute(self, shell::PatientImageViewerRoute(std::move(args)));
    });
    grid->addTile(tile);
  }
  l->addWidget(grid);
  if (s.isUploadingImage) l->addWidget(text(QStringLiteral("Wird hochgeladen..."), box, 10, false, true));
  return box;
}

}  // namespace tolvane::appointmentdetail
