/*
 * Builds the view tree and replaces it when one of two process-wide notifiers changes. AppRoot
 * turns such a change into a queued build, which puts up either the error surface or a new
 * ShellApp; ShellApp asks the factory table for its layers and stacks the widgets. Factories are
 * read during a build, so one that is set later shows only after the next build. AppRoot also
 * carries AppGeneration's signals over into the notifiers.
 */
#include "shell/AppRoot.h"

#include "core/ServiceLocator.h"
#include "shell/AppGeneration.h"
#include "shell/ViewLog.h"
#include "shell/WindowCaptionBar.h"
#include "shell/routing/RoutedContent.h"
#include "shell/version/AppVersionService.h"
#include "shell/version/UpdateNotices.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

namespace tolvane::shell {

namespace {

ErrorSurfaceFactory& errorSurfaceFactory() {
  static ErrorSurfaceFactory factory;
  return factory;
}

std::array<LayerFactory, kShellLayerCount>& layerFactories() {
  static std::array<LayerFactory, kShellLayerCount> factories = [] {
    // Layers not filled here stay empty functions, which ShellApp skips until setShellLayer
    // provides one.
    std::array<LayerFactory, kShellLayerCount> f;
    // The root navigator on the route table.
    f[int(ShellLayer::RoutedContent)] = [](QWidget* parent) { return buildRoutedContent(parent); };
    // The update-required page over everything while the version is blocked.
    f[int(ShellLayer::UpdateGate)] = [](QWidget* parent) -> QWidget* {
      // Without the version service there is nothing to gate on; null leaves the layer out of this
      // ShellApp.
      if (!ServiceLocator::instance().isRegistered<AppVersionService>()) return nullptr;
      return new UpdateRequiredGate(nullptr, nullptr, {}, parent);
    };
    f[int(ShellLayer::CaptionButtons)] = [](QWidget* parent) { return new WindowCaptionBar(parent); };
    return f;
  }();
  return factories;
}

}  // namespace

StateHolder<int>& appGeneration() {
  static StateHolder<int> generation(0);
  return generation;
}

StateHolder<bool>& crashScreenShown() {
  static StateHolder<bool> shown(false);
  return shown;
}

void setErrorSurfaceFactory(ErrorSurfaceFactory factory) { errorSurfaceFactory() = std::move(factory); }

void setShellLayer(ShellLayer layer, LayerFactory factory) { layerFactories()[int(layer)] = std::move(factory); }
LayerFactory shellLayer(ShellLayer layer) { return layerFactories()[int(layer)]; }

// ---------------------------------------------------------------------------

ShellApp::ShellApp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ShellApp"));
  for (int i = 0; i < kShellLayerCount; ++i) {
    // The index is the enum's value, so the order of ShellLayer is the stacking order: each later
    // layer is raised above those before it.
    const LayerFactory& factory = layerFactories()[i];
    if (!factory) continue;
    if (QWidget* w = factory(this)) {
      w->setParent(this);
      w->raise();  // built bottom to top
      layers_[i] = w;
    }
  }
  placeLayers();
}

void ShellApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeLayers();
}

void ShellApp::paintEvent(QPaintEvent*) {
  // The application's surface.
  QPainter p(this);
  p.fillRect(rect(), ui::themeOf(this).colors.surface);
}

void ShellApp::placeLayers() {
  for (int i = 0; i < kShellLayerCount; ++i) {
    QWidget* w = layers_[i];
    if (!w) continue;
    if (i == int(ShellLayer::CaptionButtons)) {
      // Only as large as its hint, so the layers below stay reachable beside it. At a width of
      // 1000 and a hint of 120 by 32 it starts at x 880.
      const QSize size = w->sizeHint();
      w->setGeometry(width() - size.width(), 0, size.width(), size.height());
    } else {
      w->setGeometry(rect());
    }
  }
}

// ---------------------------------------------------------------------------

AppRoot::AppRoot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AppRoot"));
  // The subscriptions are kept in lifetime_, so listening lasts as long as this object does.
  lifetime_.push_back(appGeneration().changes().listen([this](const int&) { scheduleBuild(); }));
  lifetime_.push_back(crashScreenShown().changes().listen([this](const bool&) { scheduleBuild(); }));
  // The error area's restart and crash switch: a restart raises its
  // generation twice but asks for one rebuild, after the second raise.
  AppGeneration& restarts = AppGeneration::instance();
  // Counts the notifier up by itself and ignores the number in the signal, so the two counters
  // need not agree.
  connect(&restarts, &AppGeneration::rebuildRequested, this,
          [](int) { appGeneration().emit(appGeneration().state() + 1); });
  connect(&restarts, &AppGeneration::crashScreenShownChanged, this, [](bool shown) { crashScreenShown().emit(shown); });
  build();
}

AppRoot::~AppRoot() = default;

void AppRoot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (current_) current_->setGeometry(rect());
}

void AppRoot::scheduleBuild() {
  // Further changes before the timer fires join the build already queued.
  if (buildPending_) return;
  buildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before building, so a change raised during the build queues another one instead of
    // being lost.
    buildPending_ = false;
    build();
  });
}

void AppRoot::build() {
  ++builds_;
  if (current_) {
    current_->hide();
    // Hidden at once but deleted from the event loop, so calls still running in the old tree can
    // return first.
    current_->deleteLater();
  }
  QWidget* next = nullptr;
  if (crashScreenShown().state()) {
    if (errorSurfaceFactory()) next = errorSurfaceFactory()(this);
    // Covers both cases: no factory set, and a factory that returned null.
    if (!next) {
      auto* label = new QLabel(QStringLiteral("Es ist ein Fehler aufgetreten."), this);
      label->setAlignment(Qt::AlignCenter);
      label->setObjectName(QStringLiteral("ErrorSurface"));
      next = label;
    }
  } else {
    next = new ShellApp(this);
  }
  next->setParent(this);
  next->setGeometry(rect());
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  next->show();
  current_ = next;
  noteRootView(next);
}

}  // namespace tolvane::shell
