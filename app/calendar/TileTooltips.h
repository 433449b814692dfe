#pragma once
// The tooltips of painted appointment tiles: corner badges, the status
// circle, the position badge, a free slot's cut label and the counter of
// open hints. There is no widget per tile, so the kit's AppTooltip is
// attached to one hidden anchor on the host, moved over the part that
// explains itself and opened by code. Tooltips are on the tile's accent
// colour with white text and stay open up to 10 minutes. UI thread only.

#include "tiles/AppointmentTileModel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tolvane {

class TileTooltips : public QObject {
  Q_OBJECT
 public:
  static constexpr int kKeepOpenMs = 10 * 60 * 1000;

  explicit TileTooltips(QWidget* host);
  ~TileTooltips() override;

  // Opens `text` below `rect` (host coordinates) at once.
  void show(const QRectF& rect, const QString& text, const QColor& background, const QString& key);
  void closeAll();
  bool isShowing() const;
  QString shownKey() const { return shownKey_; }
  QString shownText() const { return shownText_; }

  // The pointer moved over `tile` (null: over none) at `position` in host
  // coordinates; `tileKey` tells tiles apart. Drives the counter's hover
  // zone and the parts' tooltips.
  void pointerMoved(const AppointmentTileModel* tile, qint64 tileKey, const QPointF& position, bool touch);
  void pointerLeft();
  // The counter's wait is over (the timer calls it; tests call it with
  // their own clock).
  void counterWaitOver();

  // Blocks the counter's tooltip while a resize or a tile drag runs.
  std::function<bool()> busyWithGesture;
  // Milliseconds of a monotonic clock.
  std::function<qint64()> clockMs;

 private:
  QPointer<QWidget> host_;
  QPointer<QWidget> anchor_;
  QString shownKey_;
  QString shownText_;
  TileHoverZone zone_;
  QTimer counterTimer_{this};
  std::optional<qint64> tileKey_;
  QRectF counterZone_;
  QString counterText_;
  QColor accent_;
  QString partKey_;
};

}  // namespace tolvane
