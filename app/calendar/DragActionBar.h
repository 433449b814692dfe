#pragma once
// The bar over the top edge of the calendar screen while a tile is dragged:
// two equal drop zones, "Abbrechen" (the drag ends without a move) and
// "Absagen" (the appointment goes to the calendar's cancel entry). It slides
// in from above while `tileDragActive` is true and lets every pointer event
// through while it is out of view. The drag controller hit-tests the zones
// with `zoneAt`, marks the one under the pointer with `hover` and hands the
// dropped appointment to `drop`. UI thread only.

#include "core/StateHolder.h"
#include "core/Stream.h"
#include "shell/ProcessState.h"
#include "ui/theme/Icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPropertyAnimation;
class QVariantAnimation;

namespace tolvane {

enum class DragZone { dismiss, cancelAppointment };

// One zone: icon and label centred side by side on black at 175/255; while
// an appointment hovers over it, its own colour at 230/255 (150 ms).
class DragDropZone : public QWidget {
  Q_OBJECT
 public:
  DragDropZone(QString label, ui::IconGlyph icon, QColor hoverColor, QWidget* parent = nullptr);
  const QString& label() const { return label_; }
  void setHovered(bool hovered);
  bool isHovered() const { return hovered_; }
  // The background now (animated between the two).
  QColor background() const;
  QSize sizeHint() const override { return {200, kHeight}; }
  static constexpr int kHeight = 64;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString label_;
  ui::IconGlyph icon_;
  QColor hoverColor_;
  bool hovered_ = false;
  double mix_ = 0;  // 0 idle, 1 hovered
  QVariantAnimation* fade_;
};

class DragActionBar : public QWidget {
  Q_OBJECT
 public:
  // `onCancelAppointment` runs the cancel entry (its guards first) for an
  // appointment dropped on "Absagen".
  DragActionBar(StateHolder<bool>& tileDragActive,
                std::function<void(const shell::SharedAppointment&)> onCancelAppointment, QWidget* parent);
  ~DragActionBar() override;

  // The zone under a point in global coordinates, none while out of view.
  std::optional<DragZone> zoneAt(const QPoint& globalPos) const;
  // Marks the zone under the dragged tile (none: neither).
  void hover(std::optional<DragZone> zone);
  // A drop at a global point: true when a zone took the appointment.
  bool drop(const QPoint& globalPos, const shell::SharedAppointment& item);
  // Whether the bar is in view (or sliding in).
  bool isActive() const { return active_; }
  DragDropZone* zone(DragZone zone) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setActive(bool active);
  void place(bool animate);

  std::function<void(const shell::SharedAppointment&)> onCancelAppointment_;
  DragDropZone* dismiss_;
  DragDropZone* cancel_;
  QPropertyAnimation* slide_;
  bool active_ = false;
  Subscription dragging_;
};

}  // namespace tolvane
