/*
 * Takes strokes drawn on the body picture or a clock template and shows them. SinglePointerInput
 * reduces mouse, pen and touch events to the steps of one pointer at a time; DrawingPad and
 * ClockSectionDrawing turn these into points from 0 to 1 across the drawing, which therefore fit
 * any size. AnamnesisDrawingField builds one of the two surfaces and holds the data: finished
 * strokes, undo and clear all go through change, and refresh brings surface and buttons in line
 * with the result.
 */
#include "ui/drawing/DrawingControls.h"

#include "ui/buttons/Buttons.h"
#include "ui/drawing/BodySilhouette.h"
#include "ui/drawing/PenCursor.h"
#include "ui/fields/Choices.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

namespace {

// Stand beside the touch point ids in active_. They are negative so that the TouchCancel branch
// can tell a finger from the mouse or the pen.
constexpr qint64 kMouse = -1;
constexpr qint64 kPen = -2;

// Scales the colour's own alpha instead of replacing it: 0.5 with a factor of 0.06 gives 0.03.
QColor controlWithAlpha(QColor c, double alpha) {
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}

}  // namespace

// ---- one pointer ---------------------------------------------------------

std::optional<SinglePointerInput::Step> SinglePointerInput::read(QEvent* event) {
  // The first press sets active_ and the release of that same pointer clears it; a second finger,
  // or the mouse during a pen stroke, yields nullopt in between.
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      // The left button must be the only one down: a left press while the right button is held
      // starts nothing.
      if (active_ || e->button() != Qt::LeftButton || e->buttons() != Qt::LeftButton) return std::nullopt;
      active_ = kMouse;
      return Step{Phase::down, e->position()};
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (active_ != kMouse) return std::nullopt;
      return Step{Phase::move, e->position()};
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (active_ != kMouse || e->button() != Qt::LeftButton) return std::nullopt;
      active_.reset();
      return Step{Phase::up, e->position()};
    }
    case QEvent::TabletPress: {
      auto* e = static_cast<QTabletEvent*>(event);
      if (active_) return std::nullopt;
      active_ = kPen;
      // Qt sends a mouse event in place of a tablet event that nobody accepts, so the pen would
      // come in a second time as a mouse.
      e->accept();
      return Step{Phase::down, e->position()};
    }
    case QEvent::TabletMove: {
      auto* e = static_cast<QTabletEvent*>(event);
      if (active_ != kPen) return std::nullopt;
      e->accept();
      return Step{Phase::move, e->position()};
    }
    case QEvent::TabletRelease: {
      auto* e = static_cast<QTabletEvent*>(event);
      if (active_ != kPen) return std::nullopt;
      active_.reset();
      e->accept();
      return Step{Phase::up, e->position()};
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* e = static_cast<QTouchEvent*>(event);
      // Qt sends no updates and no end for a touch whose TouchBegin was not accepted.
      e->accept();
      if (event->type() == QEvent::TouchCancel) {
        if (!active_ || *active_ < 0) return std::nullopt;
        active_.reset();
        // A cancelled touch ends its stroke like a release. The empty position does no harm,
        // because both surfaces ignore the position of an up.
        return Step{Phase::up, QPointF()};
      }
      // One event yields at most one step: the first pressed point while no pointer is active, or
      // else the change of the active point. A point that is stationary yields none.
      for (const QEventPoint& p : e->points()) {
        if (!active_ && p.state() == QEventPoint::Pressed) {
          active_ = p.id();
          return Step{Phase::down, p.position()};
        }
        if (active_ && p.id() == *active_) {
          if (p.state() == QEventPoint::Released) {
            active_.reset();
            return Step{Phase::up, p.position()};
          }
          if (p.state() == QEventPoint::Updated) return Step{Phase::move, p.position()};
        }
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<QPointF> relativePoint(const QPointF& position, const QSizeF& area) {
  // Written as a negation so that a NaN size is refused along with zero and negative ones.
  if (!(area.width() > 0) || !(area.height() > 0)) return std::nullopt;
  // A pointer outside the area lands on its edge: x 250 over a width of 200 gives 1, and x -10
  // gives 0.
  return QPointF(std::clamp(position.x() / area.width(), 0.0, 1.0), std::clamp(position.y() / area.height(), 0.0, 1.0));
}

QColor penColor(FormDrawingPen pen, const QWidget* context) {
  return pen == FormDrawingPen::pain ? errorColor(context) : onPrimaryColor(context);
}

// ---- body-map pad --------------------------------------------------------

DrawingPad::DrawingPad(DrawingPadParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("body-map-drawing"));
  // Without onPoint the pad only displays: it asks for no touch events, keeps the normal cursor,
  // and event leaves everything to QWidget.
  setAttribute(Qt::WA_AcceptTouchEvents, bool(params_.onPoint));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // setPadHeight and sizeHint use the same sum; a change to one has to be made in all three.
  setFixedHeight(int(std::ceil(kTop + params_.height + kLabelRow + kBottom)));
  if (params_.onPoint) {
    setCursor(Qt::CrossCursor);
    cursor_ = new PenCursorBinding(this, errorColor(this));
  }
  // The pad becomes the parent of the action and places it by hand in resizeEvent, outside any
  // layout.
  if (params_.action) params_.action->setParent(this);
}

void DrawingPad::setPoints(FlatStrokePoints points) {
  params_.points = std::move(points);
  update();
}

void DrawingPad::setPadHeight(double height) {
  // The field calls this from its resizeEvent, and a new fixed height causes another layout pass;
  // an equal height ends that round here.
  if (qFuzzyCompare(height, params_.height)) return;
  params_.height = height;
  setFixedHeight(int(std::ceil(kTop + params_.height + kLabelRow + kBottom)));
  update();
}

// Painting and report both use this rectangle, which keeps a point under the pointer that drew it.
// At height 500 it is 500 * 800 / 1100 = 363.6 wide and centred.
QRectF DrawingPad::drawingArea() const {
  const double h = params_.height;
  const double w = h * kBodyPictureWidth / kBodyPictureHeight;
  return {(width() - w) / 2, kTop, w, h};
}

QSize DrawingPad::sizeHint() const {
  // Adds the same 48 that bodyPadHeight takes off the available width.
  return {int(std::ceil(drawingArea().width())) + 48, int(std::ceil(kTop + params_.height + kLabelRow + kBottom))};
}

void DrawingPad::resizeEvent(QResizeEvent*) {
  if (!params_.action) return;
  const QSize s = params_.action->sizeHint();
  params_.action->setGeometry((width() - s.width()) / 2, height() - 16 - s.height(), s.width(), s.height());
}

void DrawingPad::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  p.fillPath(card, controlWithAlpha(onPrimaryColor(this), 0.06));
  const QRectF area = drawingArea();
  const QSize pixels = area.size().toSize();
  if (!pixels.isEmpty()) {
    // The lower copy in red; the upper one in the foreground, with the
    // strokes cleared out of it so the red shows where the user drew.
    p.drawImage(area.topLeft(), bodySilhouetteImage(pixels, errorColor(this)));
    QImage upper = bodySilhouetteImage(pixels, controlWithAlpha(onPrimaryColor(this), 0.85));
    {
      // The image shares its pixels with the kept silhouette; painting on it makes a copy first,
      // so the kept one gets no strokes. The block ends this painter before the image is drawn
      // below.
      QPainter layer(&upper);
      BodyMapStrokePainter strokes;
      // Scales the relative points to the image's pixels and keeps each nullopt, which marks the
      // break between two strokes.
      for (const std::optional<QPointF>& pt : params_.points)
        strokes.points << (pt ? std::optional<QPointF>(QPointF(pt->x() * area.width(), pt->y() * area.height()))
                              : std::nullopt);
      strokes.color = errorColor(this);
      strokes.paint(layer, area.size());
    }
    p.drawImage(area.topLeft(), upper);
  }
  p.setPen(onPrimaryColor(this));
  QFont font = p.font();
  const double labelsY = area.bottom() + 2;
  // Grows with the pad so that the labels stay roughly under the two figures: 150 at height 500,
  // where the figures' axes are about 182 apart and half of each label adds to the gap.
  const double gap = 0.3 * params_.height;
  const QFontMetricsF fm(font);
  const double front = fm.horizontalAdvance(QStringLiteral("Vorne"));
  const double back = fm.horizontalAdvance(QStringLiteral("Hinten"));
  const double rowWidth = front + gap + back;
  const double x0 = (width() - rowWidth) / 2;
  p.drawText(QRectF(x0, labelsY, front, kLabelRow), Qt::AlignCenter, QStringLiteral("Vorne"));
  p.drawText(QRectF(x0 + front + gap, labelsY, back, kLabelRow), Qt::AlignCenter, QStringLiteral("Hinten"));
  if (!params_.label.isEmpty()) p.drawText(QPointF(24, 16 + fm.ascent()), params_.label);
}

void DrawingPad::report(const QPointF& position) {
  const QRectF area = drawingArea();
  if (const std::optional<QPointF> pt = relativePoint(position - area.topLeft(), area.size())) params_.onPoint(*pt);
}

bool DrawingPad::event(QEvent* e) {
  if (!params_.onPoint) return QWidget::event(e);
  const std::optional<SinglePointerInput::Step> step = pointer_.read(e);
  // Paint and resize events pass through here too, and reach their handlers only by way of
  // QWidget::event.
  if (!step) return QWidget::event(e);
  switch (step->phase) {
    case SinglePointerInput::Phase::down:
      // If the points do not end in a break, one is sent first; otherwise the new stroke would be
      // joined to the last one.
      if (!params_.points.isEmpty() && params_.points.last()) params_.onPoint(std::nullopt);
      report(step->position);
      break;
    case SinglePointerInput::Phase::move:
      report(step->position);
      break;
    case SinglePointerInput::Phase::up:
      params_.onPoint(std::nullopt);
      break;
  }
  return true;
}

// ---- clock sections ------------------------------------------------------

ClockSectionDrawing::ClockSectionDrawing(AnamnesisDrawingTemplate tmpl, DrawingData data,
                                         std::function<void(QList<QPointF>)> onStroke, FormDrawingPen pen,
                                         QWidget* parent)
    : QWidget(parent), template_(tmpl), data_(std::move(data)), onStroke_(std::move(onStroke)), pen_(pen) {
  setObjectName(QStringLiteral("drawing-clock-section"));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_AcceptTouchEvents, bool(onStroke_));
  if (onStroke_) {
    setCursor(Qt::CrossCursor);
    cursor_ = new PenCursorBinding(this, penColor(pen_, this));
  }
}

void ClockSectionDrawing::setData(DrawingData data) {
  data_ = std::move(data);
  update();
}

void ClockSectionDrawing::setPen(FormDrawingPen pen) {
  pen_ = pen;
  // The cursor exists only on a surface that takes strokes.
  if (cursor_) cursor_->setColor(penColor(pen_, this));
  update();
}

int ClockSectionDrawing::heightForWidth(int width) const {
  const double ratio = aspectRatio(template_);
  // A ratio of 1.5 makes a width of 420 give 280; a ratio that is not above 0 gives a square.
  return ratio > 0 ? int(std::lround(width / ratio)) : width;
}

QSize ClockSectionDrawing::sizeHint() const { return {420, heightForWidth(420)}; }

void ClockSectionDrawing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(card, controlWithAlpha(onPrimaryColor(this), 0.06));
  DrawingTemplateOverlayPainter overlay;
  overlay.tmpl = template_;
  overlay.color = controlWithAlpha(onPrimaryColor(this), 0.75);
  overlay.labelStyle = themeSmallBodyStyle(this);
  overlay.paint(p, size());
  // Works on copies, so the stroke under way can be added without entering data_. The two lists
  // run in parallel: colour i belongs to stroke i.
  auto strokes = std::make_shared<QList<StrokePoints>>(data_.strokes);
  auto colors = std::make_shared<QList<QColor>>();
  for (qsizetype i = 0; i < data_.strokes.size(); ++i) colors->append(penColor(data_.penAt(i), this));
  if (!current_.isEmpty()) {
    strokes->append(current_);
    colors->append(penColor(pen_, this));
  }
  DrawingStrokesPainter painter;
  painter.strokes = strokes;
  painter.colors = colors;
  painter.paint(p, size());
}

void ClockSectionDrawing::add(const QPointF& position) {
  if (const std::optional<QPointF> pt = relativePoint(position, size())) {
    current_ << *pt;
    update();
  }
}

bool ClockSectionDrawing::event(QEvent* e) {
  if (!onStroke_) return QWidget::event(e);
  const std::optional<SinglePointerInput::Step> step = pointer_.read(e);
  if (!step) return QWidget::event(e);
  switch (step->phase) {
    case SinglePointerInput::Phase::down:
    case SinglePointerInput::Phase::move:
      add(step->position);
      break;
    case SinglePointerInput::Phase::up: {
      // Emptied before the callback runs: the field answers it with setData, which already holds
      // this stroke, and a rest in current_ would be painted over it again.
      QList<QPointF> stroke = std::exchange(current_, {});
      update();
      if (!stroke.isEmpty()) onStroke_(std::move(stroke));
      break;
    }
  }
  return true;
}

// ---- drawing field -------------------------------------------------------

double AnamnesisDrawingField::bodyPadHeight(double availableWidth) {
  // A width of 300 gives (300 - 48) * 1100 / 800 = 346.5. From about 412 on the height stays at
  // 500, and below 48 it is 0.
  const double h = (availableWidth - 48) * kBodyPictureHeight / kBodyPictureWidth;
  if (!std::isfinite(h)) return 500;
  return std::clamp(h, 0.0, 500.0);
}

AnamnesisDrawingField::AnamnesisDrawingField(DrawingFieldParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(4);
  column->addWidget(new AppText(params_.label));
  const bool body = params_.tmpl == AnamnesisDrawingTemplate::body;
  // The callbacks below capture this guarded pointer and do nothing once the field is gone.
  QPointer<AnamnesisDrawingField> self(this);
  if (body) {
    DrawingPadParams pp;
    pp.points = padPoints();
    pp.height = 500;
    if (!params_.readOnly) {
      pp.onPoint = [self](std::optional<QPointF> pt) {
        if (!self) return;
        // The pad delivers single points. They gather in drawing_, and padPoints shows them after
        // the stored strokes until a nullopt ends the stroke.
        if (pt) {
          self->drawing_ << *pt;
          self->pad_->setPoints(self->padPoints());
          return;
        }
        // Emptied before change, whose refresh would otherwise show the stroke twice, once from
        // the data and once from drawing_. An end without points changes nothing.
        QList<QPointF> stroke = std::exchange(self->drawing_, {});
        if (stroke.isEmpty()) return;
        self->change(self->params_.data.withStroke(std::move(stroke), FormDrawingPen::pain));
      };
    }
    pad_ = new DrawingPad(std::move(pp));
    pad_->setObjectName(QStringLiteral("drawing-body-map"));
    column->addWidget(pad_);
  } else {
    std::function<void(QList<QPointF>)> onStroke;
    if (!params_.readOnly)
      onStroke = [self](QList<QPointF> stroke) {
        // Reads pen_ when the stroke ends, not when the callback is made, so the pen chosen last
        // applies.
        if (self) self->change(self->params_.data.withStroke(std::move(stroke), self->pen_));
      };
    // In a read-only field onStroke is still empty here, which makes the clock a plain display.
    clock_ = new ClockSectionDrawing(params_.tmpl, params_.data, std::move(onStroke), pen_);
    clock_->setMaximumWidth(420);
    column->addWidget(clock_, 0, Qt::AlignLeft);
  }
  if (!params_.readOnly) {
    buttons_ = new QWidget;
    auto* row = new FlowLayout(8, 4, buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    // The body map has no choice of pen, as its strokes are stored with the pain pen.
    if (!body) {
      for (FormDrawingPen pen : {FormDrawingPen::normal, FormDrawingPen::pain}) {
        ButtonParams bp;
        bp.label = pen == FormDrawingPen::normal ? QStringLiteral("Stift") : QStringLiteral("Rot · Schmerz");
        bp.icon = pen == FormDrawingPen::normal ? icons::pen : IconGlyph{0xE3AE};
        bp.compact = true;
        bp.onPressed = [self, pen] {
          if (self) self->selectPen(pen);
        };
        auto* b = new AppButton(ButtonKind::outline, bp);
        b->setObjectName(QStringLiteral("drawing-pen-") + penCode(pen));
        penButtons_.insert(pen, b);
        row->addWidget(b);
      }
    }
    ButtonParams undo;
    undo.label = QStringLiteral("Rückgängig");
    undo.icon = IconGlyph{0xE166};
    undo.compact = true;
    undo.onPressed = [self] {
      // Looks at the data at the moment of the press, so it works on the newest state and does not
      // report a change when there is nothing to undo.
      if (self && self->params_.data.hasContent()) self->change(self->params_.data.withoutLastStroke());
    };
    undo_ = new AppButton(ButtonKind::outline, undo);
    undo_->setObjectName(QStringLiteral("drawing-undo"));
    row->addWidget(undo_);
    ButtonParams clear;
    clear.label = QStringLiteral("Löschen");
    clear.icon = icons::deleteIcon;
    clear.compact = true;
    clear.onPressed = [self] {
      if (self && self->params_.data.hasContent()) self->change(DrawingData());
    };
    clear_ = new AppButton(ButtonKind::outline, clear);
    clear_->setObjectName(QStringLiteral("drawing-clear"));
    row->addWidget(clear_);
    column->addWidget(buttons_);
  }
  refresh();
}

// Ends each non-empty stroke with a nullopt: a stored stroke a, b and a current point c give a, b,
// nullopt, c, nullopt.
FlatStrokePoints AnamnesisDrawingField::padPoints() const {
  FlatStrokePoints flat;
  auto append = [&flat](const QList<QPointF>& stroke) {
    if (stroke.isEmpty()) return;
    for (const QPointF& p : stroke) flat << p;
    flat << std::nullopt;
  };
  for (const QList<QPointF>& s : params_.data.strokes) append(s);
  append(drawing_);
  return flat;
}

// Does not call onChanged, so an owner can answer a change with setData without a loop. Points in
// drawing_ are kept, and a stroke under way on the body map goes on.
void AnamnesisDrawingField::setData(DrawingData data) {
  params_.data = std::move(data);
  refresh();
}

void AnamnesisDrawingField::selectPen(FormDrawingPen pen) {
  pen_ = pen;
  if (clock_) clock_->setPen(pen);
  refresh();
}

void AnamnesisDrawingField::change(DrawingData next) {
  // The owner decides what is shown: the field shows its answer at once and
  // takes the owner's value when it comes back.
  params_.data = next;
  refresh();
  // Called last: if the owner calls setData from inside the callback, its value is the one that
  // stays.
  if (params_.onChanged) params_.onChanged(std::move(next));
}

void AnamnesisDrawingField::refresh() {
  // Only one of pad_ and clock_ exists, and a read-only field has no buttons, hence the null
  // checks.
  if (pad_) pad_->setPoints(padPoints());
  if (clock_) clock_->setData(params_.data);
  const bool content = params_.data.hasContent();
  if (undo_) undo_->setEnabled(content);
  if (clear_) clear_->setEnabled(content);
  for (auto it = penButtons_.begin(); it != penButtons_.end(); ++it)
    it.value()->setChosen(it.key() == pen_, penColor(it.key(), this));
}

void AnamnesisDrawingField::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The pad's height follows from the field's width, so it is worked out anew at each resize.
  if (pad_) pad_->setPadHeight(bodyPadHeight(width()));
}

}  // namespace tolvane::ui
