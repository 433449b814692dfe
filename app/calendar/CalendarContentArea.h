#pragma once
// The outline of the calendar's content area: its top corners rounded and
// its content clipped to them (the desktop's 32 px, the phone's 24 px; the
// nine-weeks view keeps the top-right corner square where it reaches the
// window edge). The shape follows the area's size. UI thread only.

#include <QObject>

class QWidget;

namespace tolvane {

class ContentAreaShape : public QObject {
  Q_OBJECT
 public:
  // The area's shape, made on first use; it dies with the area.
  static ContentAreaShape* of(QWidget* area);
  // Radius 0: a plain rectangle.
  void set(double radius, bool rightCornerRound = true);
  double radius() const { return radius_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ContentAreaShape(QWidget* area);
  void apply();

  QWidget* area_;
  double radius_ = 0;
  bool rightRound_ = true;
};

}  // namespace tolvane
