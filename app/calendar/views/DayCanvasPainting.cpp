// The day canvas's painting: the tiles as they show while one is dragged
// or resized, the days over the hour lines, the kept picture of the canvas
// in bands, and the quiet columns painted side by side.

#include "calendar/views/CalendarTimeGridView.h"

#include "calendar/views/DayCanvasParts.h"
#include "calendar/views/DayColumnPictures.h"
#include "appointments/TimeFormats.h"
#include "ui/text/TextLines.h"
#include "daylist/ViewText.h"
#include "ui/theme/Theme.h"
#include "ui/timegrid/TimeGridLayout.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace tolvane {

using daycanvas::edgeOf;
using daycanvas::Jobs;
using daycanvas::resizedRect;
using daycanvas::runSideBySide;

namespace {

// The format the kept picture takes for a surface. The picture is opaque
// (white first, everything over it), so the 8-bit-per-channel formats with
// and without alpha hold and blend the same pixels (the raster engine draws
// text on them alike): one picture serves the window's backing store and an
// image rendered into, and turning from one to the other paints nothing
// again. Other 32-bit formats get a picture of their own.
QImage::Format layerFormatFor(QImage::Format surface) {
  switch (surface) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return QImage::Format_ARGB32_Premultiplied;
    default:
      return surface;
  }
}

// Copies `from` into `to` with its top-left pixel at `at`, pixel for pixel
// (both of one format, `from` lying wholly inside `to`).
void copyPixels(const QImage& from, QImage& to, const QPoint& at) {
  const qsizetype bytes = qsizetype(from.width()) * (from.depth() / 8);
  for (int y = 0; y < from.height(); ++y)
    std::memcpy(to.scanLine(at.y() + y) + qsizetype(at.x()) * (to.depth() / 8), from.constScanLine(y), size_t(bytes));
}

}  // namespace

CalendarDayCanvas::TileShown CalendarDayCanvas::tileShown(const CalendarDayTile& tile,
                                                         const TileDragController* activeDrag) {
  TileShown shown;
  const std::optional<qint64> id = tile.item ? tile.item->appointment->id : std::nullopt;
  shown.dragged = id && activeDrag && activeDrag->item() && activeDrag->item()->appointment->id == id;
  // A tile that may share its time steps into the left half while a
  // parallel booking of its therapist is previewed over it.
  shown.narrowed = tile.item && inputs_->notifiers &&
                   tileNarrowing(tile.item->appointment, inputs_->notifiers->modifierHeld.state(),
                                 inputs_->notifiers->parallelSlotPreview.state())
                       .leftHalf;
  if (shown.narrowed) return shown;
  shown.resizing = id && press_ && press_->resizingTop && press_->item && press_->item->appointment->id == id;
  if (shown.resizing) {
    shown.edge = std::make_pair(*press_->resizingTop, press_->liveDelta);
  } else if (id && pending_ && pending_->id == *id) {
    // The saved row has arrived once the tile's times differ.
    if (tile.item->appointment->start == pending_->start && tile.item->appointment->end == pending_->end)
      shown.edge = std::make_pair(pending_->top, pending_->delta);
    else
      pending_.reset();
  }
  return shown;
}

void CalendarDayCanvas::paintTile(QPainter& p, const CalendarDayTile& tile, const QSizeF& column,
                                  const TileDragController* activeDrag) {
  const TileShown shown = tileShown(tile, activeDrag);
  if (shown.narrowed) {
    AppointmentTilePainter half = tile.painter;
    half.model.rect.setWidth(half.model.rect.width() / 2);
    if (shown.dragged) half.model.opacity = 0.3;
    half.paint(p, column);
    return;
  }
  if (shown.asModel()) {
    tile.painter.paint(p, column);
    return;
  }
  const auto& edge = shown.edge;
  AppointmentTilePainter look = tile.painter;
  if (shown.dragged) look.model.opacity = 0.3;
  if (edge) look.model.rect = resizedRect(look.model.rect, edge->first, edge->second, pixelsPerMinute_);
  look.paint(p, column);
  if (!shown.resizing) return;
  // The live label: the new times and length.
  const auto times = resizedTimes(edgeOf(*tile.item, press_->bounds, edge->first, inputs_->slotLength), edge->second);
  if (!times) return;
  const int minutes =
      int((times->second.microsecondsSinceEpoch() - times->first.microsecondsSinceEpoch()) / 60000000);
  const QString text = formatTime(times->first) + QStringLiteral(" – ") + formatTime(times->second) +
                       QLatin1Char('\n') + QString::number(minutes) + QStringLiteral(" Min.");
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor accent = ui::appTheme().colors.primary;
  accent.setAlpha(230);
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawRoundedRect(look.model.rect, 16, 16);
  p.setPen(Qt::white);
  p.setFont(calendarViewFont(this, 11, 600));
  p.drawText(look.model.rect, Qt::AlignCenter, text);
  p.restore();
}

bool CalendarDayCanvas::columnIsLive(int index, const TileDragController* activeDrag) {
  if (!previewsOf(index).isEmpty()) return true;
  for (const CalendarDayTile& tile : dayModel(index).tiles)
    if (!tileShown(tile, activeDrag).asModel()) return true;
  return false;
}

QRect CalendarDayCanvas::columnSpan(int index) const {
  // A pixel more on either side: the column's edges are not whole pixels.
  const int x0 = int(std::floor(columnLeft(index))) - 1;
  const int x1 = int(std::ceil(columnLeft(index + 1))) + 1;
  return QRect(x0, 0, x1 - x0 + 1, height()).intersected(rect());
}

void CalendarDayCanvas::markLayerStale(const QRect& area) { layerStale_ += area.intersected(rect()); }

void CalendarDayCanvas::changeEvent(QEvent* event) {
  // The ruler's font and colours follow the widget's.
  const QEvent::Type t = event->type();
  // (The day columns' pictures do not follow them: their painters set the
  // fonts and colours of the day models.)
  if (t == QEvent::PaletteChange || t == QEvent::FontChange || t == QEvent::StyleChange) markLayerStale(rect());
  QWidget::changeEvent(event);
}

namespace {

// The lines and columns a canvas paints its days over.
struct DayGround {
  double ruler = 0;
  double columnWidth = 0;
  int days = 0;
  double pixelsPerMinute = 0;
  int rows = 1;
  int subLines = 0;
  QSizeF size;
};

// How one day shows in a paint: its model and previews, and a tile painter
// for tiles that show otherwise than their models (none: every tile shows
// as its model).
struct DayLook {
  const CalendarDayModel* model = nullptr;
  QList<SlotGridPreview> previews;
  std::function<bool(const CalendarDayTile&)> showsAsModel;
  std::function<void(QPainter&, const CalendarDayTile&, const QSizeF&)> paintTile;
};

// The white ground, the hour lines, the days that reach into `dirty` and
// the day separators; everything but the ruler. A day without a model is
// left out. Touches no widget, so that columns can be painted away from
// the UI thread.
void paintDays(QPainter& p, const QRect& dirty, const DayGround& g, const std::function<DayLook(int)>& lookOf) {
  p.fillRect(dirty, Qt::white);
  const ui::TimeGridPainter lines{g.ruler, g.columnWidth, g.days, g.pixelsPerMinute * 60, g.rows,
                                  QColor(0xEE, 0xEE, 0xEE), g.subLines};
  lines.paint(p, g.size);
  for (int i = 0; i < g.days; ++i) {
    const double x = g.ruler + i * g.columnWidth;
    if (x + g.columnWidth < dirty.left() || x > dirty.right() + 1) continue;
    const DayLook look = lookOf(i);
    if (!look.model) continue;
    p.save();
    p.translate(x, 0);
    const QSizeF column(g.columnWidth, g.size.height());
    // What lies outside the dirty part is left out (antialiased edges and
    // the highlight frame reach a pixel or two beyond a rectangle).
    const QRectF exposed = QRectF(dirty).translated(-x, 0).adjusted(-3, -3, 3, 3);
    DaySlotGridPainter grid{look.model->slotGrid, look.previews, Qt::white};
    grid.exposed = exposed;
    grid.paint(p, column);
    p.setClipRect(QRectF(QPointF(0, 0), column));
    for (const CalendarDayTile& tile : look.model->tiles) {
      const bool asModel = !look.showsAsModel || look.showsAsModel(tile);
      if (!tile.painter.model.rect.intersects(exposed) && asModel) continue;
      if (asModel || !look.paintTile) tile.painter.paint(p, column);
      else look.paintTile(p, tile, column);
    }
    p.restore();
  }
  if (g.days >= 2) ui::DaySeparatorPainter{g.ruler, g.columnWidth, g.days}.paint(p, g.size);
}

}  // namespace

void CalendarDayCanvas::paintContent(QPainter& p, const QRect& dirty) {
  const TileDragController* activeDrag = activeTileDrag(window());
  DayGround ground{ruler_, columnWidth_, int(days_.size()), pixelsPerMinute_, std::max(1, endHour_ - startHour_),
                   subLines_, QSizeF(size())};
  paintDays(p, dirty, ground, [&](int i) {
    DayLook look;
    look.model = &dayModel(i);
    look.previews = previewsOf(i);
    look.showsAsModel = [this, activeDrag](const CalendarDayTile& tile) {
      return tileShown(tile, activeDrag).asModel();
    };
    look.paintTile = [this, activeDrag](QPainter& painter, const CalendarDayTile& tile, const QSizeF& column) {
      paintTile(painter, tile, column, activeDrag);
    };
    return look;
  });
  // The ruler: white under the labels so that nothing shows through.
  if (dirty.left() < ruler_) {
    p.fillRect(QRectF(0, 0, ruler_, height()), Qt::white);
    const bool compact = inputs_->compact;
    const double side = hourLabelSideSpace(compact);
    p.setFont(calendarViewFont(this, compact ? 11 : 12, 500));
    p.setPen(ui::onPrimaryContainerOf(this));
    for (const RulerLabel& label : rulerLabels(startHour_, endHour_, pixelsPerMinute_, true)) {
      const QRectF box(side / 2, label.top, std::max(0.0, ruler_ - side), 20);
      drawTextLine(p, box, Qt::AlignRight | Qt::AlignTop, calendarHourLabel(label.hour, compact, windowWidth_));
    }
  }
}

namespace {
// The UI thread's mark behind CalendarDayCanvas::hasPaintedTiles.
bool paintedTiles = false;
}  // namespace

bool CalendarDayCanvas::hasPaintedTiles() { return paintedTiles; }

bool CalendarDayCanvas::showsTileIn(const QRect& area) const {
  if (area.isEmpty()) return false;
  for (int i = 0; i < models_.size(); ++i) {
    if (!models_[i] || !columnSpan(i).intersects(area)) continue;
    const QRectF inColumn = QRectF(area).translated(-columnLeft(i), 0);
    for (const CalendarDayTile& tile : models_[i]->tiles)
      if (tile.painter.model.rect.intersects(inColumn)) return true;
  }
  return false;
}

void CalendarDayCanvas::paintEvent(QPaintEvent* event) {
  // Looked at after the paint, whichever way it went: the models of the days
  // shown are built by then. Only the part that reaches the screen counts.
  // Once one paint has shown tiles, later paints (scrolls, drags) skip the
  // look: the visible region and the tiles' walk are not free.
  const auto mark = qScopeGuard([this, event] {
    if (!paintedTiles && showsTileIn(event->rect().intersected(visibleRegion().boundingRect()))) paintedTiles = true;
  });
  QPainter p(this);
  // The layer is kept for raster surfaces of 32 bits; other surfaces and
  // fractional scales are painted directly.
  const QPaintEngine* engine = p.paintEngine();
  const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  const QImage* surface =
      engine && engine->type() == QPaintEngine::Raster && device && device->devType() == QInternal::Image
          ? static_cast<const QImage*>(device)
          : nullptr;
  // Copied pixel for pixel only at a whole scale without turning, and at whole pixels.
  const qreal dpr = surface ? surface->devicePixelRatio() : 1;
  const QTransform placed = p.deviceTransform();
  const bool pixelForPixel = dpr == std::round(dpr) && placed.m11() == dpr && placed.m22() == dpr &&
                             placed.m12() == 0 && placed.m21() == 0 && placed.dx() == std::round(placed.dx()) &&
                             placed.dy() == std::round(placed.dy());
  if (!surface || surface->depth() != 32 || !pixelForPixel || width() <= 0 || height() <= 0) {
    paintContent(p, event->rect());
    return;
  }
  const int scale = int(dpr);
  resetLayerFor(layerFormatFor(surface->format()), dpr);
  const QRect exposed = event->rect().intersected(rect());
  if (exposed.isEmpty()) return;
  const int firstBand = exposed.top() / kLayerBandHeight;
  const int lastBand = exposed.bottom() / kLayerBandHeight;
  prepareBands(exposed, firstBand, lastBand, scale);
  const QList<bool> live = liveColumnsIn(exposed);
  const QRegion redo = layerStale_.intersected(exposed);
  KeptLookup kept{QList<const std::map<int, DayColumnPictures::Rows>*>(days_.size(), nullptr),
                  QList<bool>(days_.size(), false)};
  if (!redo.isEmpty()) {
    repaintBands(redo, firstBand, lastBand, live, kept, scale);
    // Columns are taken from and kept as whole pictures at a scale of one,
    // where a column's content covers whole pixels between its rounded edges.
    if (scale == 1) keepPaintedColumns(redo, firstBand, lastBand, live, kept);
  }
  // After this frame's lookups, whose pictures took the newer models they
  // were found with: the pictures of replaced lists go.
  DayColumnPictures::instance().letGoOfSuperseded();
  // A live column stays stale: the next paint shows it as it is then.
  for (int i = 0; i < days_.size(); ++i)
    if (live[i]) markLayerStale(columnSpan(i));
  liveColumns_ = live;
  for (int band = firstBand; band <= lastBand; ++band) {
    const QRect area = bandRect(band);
    const QRect part = exposed.intersected(area);
    p.drawImage(QRectF(part), layerBands_[band],
                QRectF(QPointF(part.left(), part.top() - area.top()) * dpr, QSizeF(part.size()) * dpr));
  }
}

void CalendarDayCanvas::resetLayerFor(QImage::Format format, qreal scale) {
  if (layerFormat_ == format && layerScale_ == scale) return;
  layerBands_.clear();
  layerFormat_ = format;
  layerScale_ = scale;
  layerStale_ = QRegion(rect());
  liveColumns_ = QList<bool>(days_.size(), false);
  for (auto& m : shownBefore_) m.reset();
}

void CalendarDayCanvas::prepareBands(const QRect& exposed, int firstBand, int lastBand, int scale) {
  // Bands far from what is shown are dropped; they are painted again when
  // they come back into view.
  const QRect shown = exposed | visibleRegion().boundingRect();
  const int keepFrom = shown.top() / kLayerBandHeight - 2;
  const int keepTo = shown.bottom() / kLayerBandHeight + 2;
  for (auto it = layerBands_.begin(); it != layerBands_.end();)
    it = it->first < keepFrom || it->first > keepTo ? layerBands_.erase(it) : std::next(it);
  for (int band = firstBand; band <= lastBand; ++band) {
    const QRect area = bandRect(band);
    QImage& image = layerBands_[band];
    if (image.size() == area.size() * scale) continue;
    image = QImage(area.size() * scale, layerFormat_);
    image.setDevicePixelRatio(layerScale_);
    markLayerStale(area);
  }
  // The days shown now whose models are to be built are built side by side.
  QList<int> unbuilt;
  for (int i = 0; i < days_.size(); ++i)
    if (!models_[i] && columnSpan(i).intersects(exposed)) unbuilt.append(i);
  buildDayModelsApart(unbuilt);
}

QList<bool> CalendarDayCanvas::liveColumnsIn(const QRect& exposed) {
  const TileDragController* activeDrag = activeTileDrag(window());
  // Columns that showed more than their model at the last paint, or do now,
  // are painted anew.
  QList<bool> live(days_.size(), false);
  for (int i = 0; i < days_.size(); ++i) {
    const QRect span = columnSpan(i);
    if (!span.intersects(exposed)) {
      live[i] = liveColumns_.value(i);
      if (shownBefore_[i]) {
        shownBefore_[i].reset();
        markLayerStale(span);
      }
      continue;
    }
    markChangedParts(i);
    live[i] = columnIsLive(i, activeDrag);
    if (live[i] || liveColumns_.value(i)) markLayerStale(span);
  }
  return live;
}

const std::map<int, DayColumnPictures::Rows>* CalendarDayCanvas::keptPicturesOf(int index, KeptLookup& kept) {
  if (!kept.looked[index]) {
    kept.looked[index] = true;
    kept.found[index] = DayColumnPictures::instance().find(columnGeometry(index), dayModel(index));
  }
  return kept.found[index];
}

QRegion CalendarDayCanvas::takeKeptPixels(int band, QRegion inBand, const QList<bool>& live, KeptLookup& kept) {
  const QRect area = bandRect(band);
  QImage& image = layerBands_[band];
  // A stale column whose model paints as one painted before on a canvas
  // like this one takes that picture's pixels.
  for (int i = 0; i < days_.size(); ++i) {
    const QRect strip = columnPixels(i).intersected(area);
    if (live[i] || strip.isEmpty() || !inBand.intersects(strip)) continue;
    const std::map<int, DayColumnPictures::Rows>* pictures = keptPicturesOf(i, kept);
    const DayColumnPictures::Rows* rows = nullptr;
    if (pictures) {
      const auto found = pictures->find(band);
      if (found != pictures->end()) rows = &found->second;
    }
    if (!rows) continue;
    const QRect keptRows(strip.left(), area.top() + rows->top, rows->pixels.width(), rows->pixels.height());
    if (rows->pixels.width() != strip.width() || !strip.contains(keptRows) ||
        rows->pixels.format() != image.format() || !inBand.intersects(keptRows))
      continue;
    copyPixels(rows->pixels, image, keptRows.topLeft() - area.topLeft());
    inBand -= keptRows;
    ++picturesTaken_;
  }
  return inBand;
}

void CalendarDayCanvas::repaintBands(const QRegion& redo, int firstBand, int lastBand, const QList<bool>& live,
                                     KeptLookup& kept, int scale) {
  const bool pictures = scale == 1;
  // What each band still needs after the kept pictures.
  std::map<int, QRegion> toPaint;
  for (int band = firstBand; band <= lastBand; ++band) {
    QRegion inBand = redo.intersected(bandRect(band));
    if (inBand.isEmpty()) continue;
    if (pictures) inBand = takeKeptPixels(band, std::move(inBand), live, kept);
    if (!inBand.isEmpty()) toPaint[band] = inBand;
  }
  // The stale rows of quiet columns are painted side by side on worker
  // threads, every band of a column by one.
  if (pictures) paintColumnsApart(toPaint);
  for (auto& [band, inBand] : toPaint) {
    if (inBand.isEmpty()) continue;
    const QRect area = bandRect(band);
    QImage& image = layerBands_[band];
    // Part by part, so that the days between two changed places are left
    // alone; many small parts are painted as one.
    const QList<QRect> parts = inBand.rectCount() > 16 ? QList<QRect>{inBand.boundingRect()}
                                                       : QList<QRect>(inBand.begin(), inBand.end());
    for (const QRect& part : parts) {
      // The part bounds the painting as the exposed area bounds a widget's,
      // set before the painter begins: a painter's own clip (which the
      // painters replace here and there) stays inside it.
      const QRect device(QPoint(part.left(), part.top() - area.top()) * scale, part.size() * scale);
      image.paintEngine()->setSystemClip(QRegion(device));
      {
        QPainter lp(&image);
        lp.translate(0, -area.top());
        lp.setPen(QPen(palette().brush(foregroundRole()), 1));
        lp.setFont(font());
        paintContent(lp, part);
      }
      image.paintEngine()->setSystemClip(QRegion());
    }
  }
  layerStale_ -= redo;
  ++layerPaints_;
}

void CalendarDayCanvas::keepPaintedColumns(const QRegion& redo, int firstBand, int lastBand, const QList<bool>& live,
                                           KeptLookup& kept) {
  // The columns painted now and shown as their models are kept as
  // pictures: in each band, the rows of the column that are painted now.
  for (int i = 0; i < days_.size(); ++i) {
    if (live[i]) continue;
    std::map<int, DayColumnPictures::Rows> fresh;
    for (int band = firstBand; band <= lastBand; ++band) {
      const QRect area = bandRect(band);
      const QRect strip = columnPixels(i).intersected(area);
      if (strip.isEmpty() || !redo.intersects(strip)) continue;
      const QRegion painted = QRegion(strip) - layerStale_;
      if (painted.rectCount() != 1) continue;
      const QRect rows = painted.boundingRect();
      if (rows.width() != strip.width()) continue;
      if (const std::map<int, DayColumnPictures::Rows>* pictures = keptPicturesOf(i, kept)) {
        const auto found = pictures->find(band);
        if (found != pictures->end() && found->second.pixels.height() >= rows.height()) continue;
      }
      fresh[band] = DayColumnPictures::Rows{rows.top() - area.top(),
                                            layerBands_[band].copy(rows.translated(0, -area.top()))};
    }
    // Keeping may evict what an earlier column found.
    if (!fresh.empty()) {
      DayColumnPictures::instance().keep(columnGeometry(i), dayModel(i), std::move(fresh));
      std::fill(kept.looked.begin(), kept.looked.end(), false);
    }
  }
}

void CalendarDayCanvas::paintColumnsApart(std::map<int, QRegion>& stale) {
  // A column's pixels, between its edges rounded as the raster engine
  // rounds its clip, show only its own day over the canvas's lines, so each
  // is painted with its day alone, into a picture of its own per band, and
  // copied in. Only columns that show their models are (the pointer's
  // previews and a moved tile read the canvas's state), and not the ruler.
  const TileDragController* activeDrag = activeTileDrag(window());
  struct Piece {
    int band = 0;
    QRect area;  // the band on the canvas
    QRegion region;
    QRect bounds;
    int left = 0;  // the picture's left edge on the canvas
    QImage pixels;
  };
  struct Column {
    int day = 0;
    const CalendarDayModel* model = nullptr;
    std::vector<Piece> pieces;
  };
  std::vector<Column> columns;
  for (int i = 0; i < days_.size(); ++i) {
    Column column{i, nullptr, {}};
    bool reachesRuler = false;
    for (const auto& [band, inBand] : stale) {
      const QRect area = bandRect(band);
      const QRegion region = inBand.intersected(columnPixels(i).intersected(area));
      if (region.isEmpty()) continue;
      const QRect bounds = region.boundingRect();
      reachesRuler = reachesRuler || bounds.left() < ruler_;
      // A whole multiple of the hatching's tile from the canvas's left.
      const int left = bounds.left() / 64 * 64;
      column.pieces.push_back(Piece{band, area, region, bounds, left, QImage()});
    }
    if (column.pieces.empty() || reachesRuler || columnIsLive(i, activeDrag)) continue;
    column.model = &dayModel(i);
    columns.push_back(std::move(column));
  }
  if (columns.size() < 2) return;
  const DayGround ground{ruler_, columnWidth_, int(days_.size()), pixelsPerMinute_, std::max(1, endHour_ - startHour_),
                         subLines_, QSizeF(size())};
  const QPen pen(palette().brush(foregroundRole()), 1);
  const QFont widgetFont = font();
  const QImage::Format format = layerFormat_;
  const auto paintPiece = [&](const Column& column, Piece& piece) {
    piece.pixels = QImage(piece.bounds.right() + 1 - piece.left, piece.area.height(), format);
    piece.pixels.paintEngine()->setSystemClip(piece.region.translated(-piece.left, -piece.area.top()));
    {
      QPainter lp(&piece.pixels);
      lp.translate(-piece.left, -piece.area.top());
      lp.setPen(pen);
      lp.setFont(widgetFont);
      paintDays(lp, piece.bounds, ground, [&](int j) {
        DayLook look;
        if (j == column.day) look.model = column.model;
        return look;
      });
    }
    piece.pixels.paintEngine()->setSystemClip(QRegion());
  };
  std::vector<std::function<void()>> work;
  for (Column& column : columns)
    work.emplace_back([&paintPiece, &column] {
      for (Piece& piece : column.pieces) paintPiece(column, piece);
    });
  runSideBySide(work, Jobs::painting);
  for (const Column& column : columns) {
    for (const Piece& piece : column.pieces) {
      QImage& band = layerBands_[piece.band];
      for (const QRect& r : piece.region) {
        const QImage rows = piece.pixels.copy(r.translated(-piece.left, -piece.area.top()));
        copyPixels(rows, band, r.topLeft() - piece.area.topLeft());
      }
      stale[piece.band] -= piece.region;
      ++columnsPaintedApart_;
    }
  }
}

QRect CalendarDayCanvas::columnPixels(int index) const {
  // Each column's content is clipped to its rectangle, whose edges the
  // raster engine rounds to whole pixels.
  const int left = qRound(columnLeft(index));
  int right = qRound(columnLeft(index) + columnWidth_);
  if (index + 1 < days_.size()) right = std::min(right, qRound(columnLeft(index + 1)));
  return QRect(left, 0, std::max(0, right - left), height()).intersected(rect());
}

DayColumnGeometry CalendarDayCanvas::columnGeometry(int index) const {
  DayColumnGeometry g;
  g.day = days_[index];
  g.index = index;
  g.canvas = size();
  g.ruler = ruler_;
  g.columnWidth = columnWidth_;
  g.pixelsPerMinute = pixelsPerMinute_;
  g.days = int(days_.size());
  g.startHour = startHour_;
  g.endHour = endHour_;
  g.subLines = subLines_;
  g.format = layerFormat_;
  g.scale = layerScale_;
  return g;
}

QRect CalendarDayCanvas::bandRect(int band) const {
  const int top = band * kLayerBandHeight;
  return QRect(0, top, width(), std::max(0, std::min(kLayerBandHeight, height() - top)));
}

QList<int> CalendarDayCanvas::layerBands() const {
  QList<int> bands;
  for (const auto& entry : layerBands_) bands.append(entry.first);
  return bands;
}

}  // namespace tolvane
