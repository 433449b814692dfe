#pragma once
// The main window of the `tolvane` executable: created hidden with the
// title "Tolvane" at (10, 10) with 1280 × 720 logical pixels (fitted into
// the screen's available area where that is smaller), it shows
// itself when the first view is put on screen, so no empty frame flashes.
// It holds the registry of native channels, on which it registers the
// device channels (scanner, card reader, text recognition). UI thread only.

#include "core/NativeChannels.h"
#include "shell/ViewHost.h"

#include <QPointer>
#include <QWidget>

namespace tolvane::host {

class MainWindow : public QWidget, public shell::ViewHost {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  QWidget* window() override { return this; }
  void putOnScreen(QWidget* view) override;

  QWidget* view() const { return view_; }
  NativeChannels& channels() { return channels_; }

  // Brings the window to the front (a second start asked for it).
  void raiseToFront();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<QWidget> view_;
  NativeChannels channels_;
};

}  // namespace tolvane::host
