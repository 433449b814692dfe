#pragma once
// The root of the application's view tree. AppRoot holds ShellApp and
// builds it anew whenever the application generation changes; while the
// crash flag is set it shows the error surface in its place. Several
// changes in one turn of the event loop build once.
//
// ShellApp is the content area with a fixed order of full-window layers
// that later areas plug in without editing each other's code, bottom to
// top: routed content, onboarding gate, synchronisation card, update-required gate, lock
// gate, logout overlay, toasts, caption buttons (pinned to the top right).
//
// UI thread only.

#include "core/StateHolder.h"
#include "core/Stream.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace tolvane::shell {

// The notifiers of the whole view tree: a raise of the generation rebuilds
// it; the crash flag replaces it by the error surface.
StateHolder<int>& appGeneration();
StateHolder<bool>& crashScreenShown();

// What AppRoot shows while the crash flag is set (the error area plugs in
// its error surface; the default is a plain label).
using ErrorSurfaceFactory = std::function<QWidget*(QWidget* parent)>;
void setErrorSurfaceFactory(ErrorSurfaceFactory factory);

enum class ShellLayer {
  RoutedContent,
  OnboardingGate,
  DataTransferLock,
  PracticeKeyGate,
  SyncCard,
  UpdateGate,
  GuideOverlay,
  LockGate,
  LogoutOverlay,
  Toasts,
  CaptionButtons
};
inline constexpr int kShellLayerCount = 11;

// A layer's widget, built with every ShellApp. Full-window layers are sized
// to the whole view; a layer that must not catch the pointer where it is
// empty sets Qt::WA_TransparentForMouseEvents or a mask itself.
using LayerFactory = std::function<QWidget*(QWidget* parent)>;
void setShellLayer(ShellLayer layer, LayerFactory factory);
LayerFactory shellLayer(ShellLayer layer);

class ShellApp : public QWidget {
  Q_OBJECT
 public:
  explicit ShellApp(QWidget* parent = nullptr);
  // The widget of a layer, or null when no area provides it.
  QWidget* layer(ShellLayer which) const { return layers_[int(which)]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void placeLayers();
  std::array<QPointer<QWidget>, kShellLayerCount> layers_;
};

class AppRoot : public QWidget {
  Q_OBJECT
 public:
  explicit AppRoot(QWidget* parent = nullptr);
  ~AppRoot() override;

  QWidget* current() const { return current_; }
  int buildCount() const { return builds_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void scheduleBuild();
  void build();

  QPointer<QWidget> current_;
  int builds_ = 0;
  bool buildPending_ = false;
  std::vector<Subscription> lifetime_;
};

}  // namespace tolvane::shell
