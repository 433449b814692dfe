/*
 * Leads the user through marked widgets one at a time. The marks are dynamic properties on the
 * widgets; the overlay collects the marked ones on screen and keeps them and their steps in two
 * lists under one index. Clicks and keys change only the tour state, whose change stream calls
 * follow(), which scrolls, places the bubble and asks for a repaint. Once the index is cleared,
 * follow() closes the overlay, and its destructor undoes the modal and hint registrations made in
 * the constructor.
 */
#include "ui/feedback/GuidedTour.h"

#include "ui/guide/FeatureHint.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace tolvane::ui {

namespace {
constexpr const char* kTitleProperty = "tourStepTitle";
constexpr const char* kTextProperty = "tourStepText";
constexpr int kBubbleWidth = 320;
constexpr int kPadding = 16;
constexpr int kGap = 12;  // between the framed widget and the text
}  // namespace

// An index outside the list gives none instead of an invalid access, so painting can rely on this
// result alone.
std::optional<TourStep> TourState::shown() const {
  if (!current || *current < 0 || *current >= steps.size()) return std::nullopt;
  return steps[*current];
}

void GuidedTourState::start(QList<TourStep> steps) {
  if (steps.isEmpty()) return;
  emit(TourState{std::move(steps), 0});
}

void GuidedTourState::next() {
  TourState s = state();
  if (!s.current) return;
  // With 3 steps, index 1 moves to 2, and from 2 the sum 3 reaches the size, so the index is
  // cleared and the tour counts as ended. The steps themselves stay in the state.
  if (*s.current + 1 >= s.steps.size())
    s.current.reset();
  else
    s.current = *s.current + 1;
  emit(std::move(s));
}

void GuidedTourState::end() {
  TourState s = state();
  s.current.reset();
  emit(std::move(s));
}

void markTourStep(QWidget* target, const TourStep& step) {
  target->setProperty(kTitleProperty, step.title);
  target->setProperty(kTextProperty, step.text);
}

QString tourStepBody(const TourStep& step) {
  const QString lead = step.title.trimmed() + QLatin1Char(':');
  // Title "Suche" with text "Suche: Hier filtern" gives "Hier filtern". Without the test for a
  // blank title the lead would be a bare ":" and could strip a colon that belongs to the text.
  if (step.title.trimmed().isEmpty() || !step.text.startsWith(lead)) return step.text;
  return step.text.mid(lead.size()).trimmed();
}

std::optional<TourStep> tourStepOf(const QWidget* target) {
  const QVariant title = target->property(kTitleProperty);
  // The presence of the title property is the mark, so a step with an empty title still counts.
  if (!title.isValid()) return std::nullopt;
  return TourStep{title.toString(), target->property(kTextProperty).toString()};
}

QList<QWidget*> tourTargets(const QWidget* root) {
  QList<QWidget*> out;
  const QWidget* window = root->window();
  for (QWidget* w : root->findChildren<QWidget*>())
    if (tourStepOf(w) && w->isVisibleTo(window) && w->isVisible()) out << w;
  // Any difference in height outranks the horizontal position: a widget at x 200, y 10 comes
  // before one at x 0, y 12. Equal positions keep the order in which they were found.
  std::stable_sort(out.begin(), out.end(), [window](const QWidget* a, const QWidget* b) {
    const QPoint pa = a->mapTo(window, QPoint(0, 0));
    const QPoint pb = b->mapTo(window, QPoint(0, 0));
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  return out;
}

GuidedTourOverlay* GuidedTourOverlay::start(QWidget* root, QWidget* over) {
  if (!root) return nullptr;
  const QList<QWidget*> targets = tourTargets(root);
  if (targets.isEmpty()) return nullptr;
  // A widget that is not a true ancestor of root, root itself included, is passed over for the
  // window. targetRect() needs this, as it maps each target to the overlay's parent.
  return new GuidedTourOverlay(over && over->isAncestorOf(root) ? over : root->window(), targets);
}

GuidedTourOverlay::GuidedTourOverlay(QWidget* window, QList<QWidget*> targets) : QWidget(window) {
  setObjectName(QStringLiteral("guided_tour"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  QList<TourStep> steps;
  for (QWidget* t : targets) {
    targets_ << t;
    // Dereferenced without a test because tourTargets() returns only marked widgets. Both lists
    // must grow together, since one index serves both.
    steps << *tourStepOf(t);
  }
  window->installEventFilter(this);
  pushModalOverlay(this);
  FeatureHints::instance().suppress();
  // Must precede follow(), which places the bubble by the overlay's own width and height.
  setGeometry(window->rect());
  changes_ = tour_.changes().listen([this](const TourState&) { follow(); });
  tour_.start(std::move(steps));
  follow();  // the first step at once, not only after the event loop turned
  show();
  raise();
  setFocus();
}

// Also runs when the window is destroyed with the tour still open, so the registrations are undone
// then too.
GuidedTourOverlay::~GuidedTourOverlay() {
  removeModalOverlay(this);
  FeatureHints::instance().release();
}

QWidget* GuidedTourOverlay::target() const {
  const std::optional<int> i = tour_.state().current;
  // Null as well when the step's widget has been deleted meanwhile; the step is then shown without
  // its widget.
  return i && *i < targets_.size() ? targets_[*i].data() : nullptr;
}

QRect GuidedTourOverlay::targetRect() const {
  QWidget* t = target();
  if (!t || !parentWidget()) return {};
  // The overlay fills its parent from (0, 0), so parent coordinates are also its own. A widget of
  // 80 by 30 at (100, 50) gives a frame of 92 by 42 at (94, 44).
  return QRect(t->mapTo(parentWidget(), QPoint(0, 0)), t->size()).adjusted(-6, -6, 6, 6);
}

void GuidedTourOverlay::follow() {
  if (!tour_.state().running()) {
    // Not from inside the click that ended the tour.
    QTimer::singleShot(0, this, &QWidget::close);
    hide();
    return;
  }
  const std::optional<TourStep> step = tour_.state().shown();
  if (QWidget* t = target()) {
    // A step scrolled out of its column is brought into view first.
    for (QWidget* w = t->parentWidget(); w; w = w->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(t, 0, 0);
  }
  // Read only after the scrolling above, which may have moved the widget.
  const QRect framed = targetRect();
  QTextDocument text;
  text.setTextWidth(kBubbleWidth - 2 * kPadding);
  text.setPlainText(step ? tourStepBody(*step) : QString());
  // The 28 is the strip for the title, the same offset at which paintEvent() starts the body. A
  // text 20 high gives 20 + 32 + 28 = 80.
  const int height = int(text.size().height()) + 2 * kPadding + 28;
  // Beside the widget where there is room, else below it.
  QPoint at(framed.right() + kGap, framed.top());
  // In an overlay 800 wide, a frame ending at 450 puts the bubble at 462, and 782 fits; one ending
  // at 500 would need 832, so the bubble goes below.
  if (at.x() + kBubbleWidth > width()) at = QPoint(std::max(0, framed.left()), framed.bottom() + kGap);
  // The inner max keeps the upper bound from going negative when the bubble is larger than the
  // overlay, as std::clamp requires ordered bounds.
  at.setY(std::clamp(at.y(), 0, std::max(0, this->height() - height)));
  at.setX(std::clamp(at.x(), 0, std::max(0, width() - kBubbleWidth)));
  bubble_ = QRect(at, QSize(kBubbleWidth, height));
  update();
}

void GuidedTourOverlay::paintEvent(QPaintEvent*) {
  const std::optional<TourStep> step = tour_.state().shown();
  if (!step) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect framed = targetRect();
  QPainterPath dim;
  dim.addRect(rect());
  QPainterPath hole;
  hole.addRoundedRect(framed, 12, 12);
  // Cutting the hole out of the dimming leaves the widget beneath visible at full brightness.
  p.fillPath(dim.subtracted(hole), QColor(0, 0, 0, 140));
  p.setPen(QPen(QColor(255, 255, 255, 230), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(framed, 12, 12);

  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(bubble_, 16, 16);
  const QRect inner = bubble_.adjusted(kPadding, kPadding, -kPadding, -kPadding);
  QFont title = font();
  title.setPixelSize(16);
  title.setBold(true);
  p.setFont(title);
  p.setPen(primaryColor(this));
  p.drawText(QRect(inner.topLeft(), QSize(inner.width(), 24)), Qt::AlignLeft | Qt::AlignVCenter, step->title);
  QFont body = font();
  body.setPixelSize(14);
  p.setFont(body);
  p.setPen(QColor(0x1d, 0x2b, 0x2e));
  p.drawText(inner.adjusted(0, 28, 0, 0), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, tourStepBody(*step));
}

void GuidedTourOverlay::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) tour_.next();
}

void GuidedTourOverlay::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    tour_.end();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
    tour_.next();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool GuidedTourOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    // The new size must be set before follow() measures against it. The event is then passed on,
    // so the window still handles its own resize.
    setGeometry(parentWidget()->rect());
    follow();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tolvane::ui
