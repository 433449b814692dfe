/*
 * Keeps a sink informed of where a watched bar lies on the screen. Move, resize, show and layout
 * events on the bar, a colour change and switching on only queue a report; the queued call reads
 * the bar's state at that moment and hands over a record. Hiding, switching off and destruction
 * withdraw the record at once under the same key.
 */
#include "ui/guide/TolObstruction.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {

std::weak_ptr<TolObstructionSink>& installedSink() {
  static std::weak_ptr<TolObstructionSink> sink;
  return sink;
}

}  // namespace

void installTolObstructionSink(std::weak_ptr<TolObstructionSink> sink) { installedSink() = std::move(sink); }

TolObstructionSink* tolObstructionSinkOrNull() { return installedSink().lock().get(); }

TolObstructionReporter::TolObstructionReporter(TolObstructionKind kind, QWidget* bar)
    : QObject(bar), kind_(kind), bar_(bar) {
  if (bar_) bar_->installEventFilter(this);
  // A bar that is already visible sends no further Show event, so the first report is queued here.
  scheduleReport();
}

TolObstructionReporter::~TolObstructionReporter() { drop(); }

void TolObstructionReporter::drop() {
  if (TolObstructionSink* sink = tolObstructionSinkOrNull()) sink->unregisterObstruction(key());
}

void TolObstructionReporter::setColors(QColor fill, QColor edge) {
  fill_ = fill;
  edge_ = edge;
  scheduleReport();
}

void TolObstructionReporter::setReporting(bool on) {
  if (reporting_ == on) return;
  reporting_ = on;
  if (on)
    scheduleReport();
  else
    drop();
}

bool TolObstructionReporter::eventFilter(QObject* watched, QEvent* e) {
  if (watched == bar_) {
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::LayoutRequest:
        scheduleReport();
        break;
      case QEvent::Hide:
        // Covered or gone from the screen: the figure may use the place again.
        drop();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, e);
}

void TolObstructionReporter::scheduleReport() {
  // A burst such as Move, Resize and LayoutRequest in one pass ends in a single report.
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [self = QPointer<TolObstructionReporter>(this)] {
    if (self) self->report();
  });
}

void TolObstructionReporter::report() {
  // Cleared before the early return below, otherwise one skipped report would block all later
  // ones.
  pending_ = false;
  TolObstructionSink* sink = tolObstructionSinkOrNull();
  // Checked when the report runs, not when it is queued: a bar hidden in between has already
  // dropped its record, which must not come back.
  if (!sink || !bar_ || !reporting_ || !bar_->isVisible() || bar_->width() <= 0 || bar_->height() <= 0) return;
  TolObstruction record;
  record.kind = kind_;
  record.area = QRect(bar_->mapToGlobal(QPoint(0, 0)), bar_->size());
  record.fill = fill_;
  record.edge = edge_;
  sink->reportObstruction(key(), record);
}

TolObstructionScope::TolObstructionScope(TolObstructionKind kind, QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child_) layout->addWidget(child_);
  reporter_ = new TolObstructionReporter(kind, this);
}

}  // namespace tolvane::ui
