#pragma once
// The small Qt pieces the calendar's grid and hints panel use around the
// headless rules: a keyboard filter that reports Control and Meta without
// consuming anything, and the scroll step that brings a keyed row of a
// scroll area into view at a given height. UI thread only.

#include <QObject>

#include <functional>

class QScrollArea;
class QWidget;

namespace tolvane {

// Installed on the application: reports every press and release of every
// key (the grid picks out Control and Meta) and tells when the application
// loses the keyboard, since no release arrives then. Never consumes an event.
class GridKeyFilter : public QObject {
  Q_OBJECT

 public:
  using KeyHandler = std::function<void(int key, bool pressed)>;
  GridKeyFilter(KeyHandler onKey, std::function<void()> onKeyboardLost, QObject* parent = nullptr);
  ~GridKeyFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyHandler onKey_;
  std::function<void()> onKeyboardLost_;
};

// Scrolls `area` without animation so that `row` (a widget inside the
// area's content) lies at `alignment` of the visible height: its top at
// alignment × (visible height − row height), so 0 puts it at the top and 1
// at the bottom edge. False when the row is missing or not inside the area.
bool scrollRowToAlignment(QScrollArea& area, const QWidget* row, double alignment = 0.3);

}  // namespace tolvane
