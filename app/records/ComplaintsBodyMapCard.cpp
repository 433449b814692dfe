/*
 * Shows a patient's open complaints on one body picture and sorts the pointer input on it into
 * hover, tap and long press. The stream hands rows to setComplaints, which rebuilds the whole
 * content when the list differs. Mouse events of the picture arrive in eventFilter, and
 * complaintsAt turns a global position into the complaints hit for the tooltip and the dialog. The
 * tooltip belongs to the window rather than the card, so a rebuild, a dialog, a tap and the
 * destructor each remove it explicitly.
 */
#include "records/ComplaintsBodyMapCard.h"

#include "shell/ViewLog.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/paper/BodyMapHoverCard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tolvane::records {

namespace {

constexpr int kLongPressMs = 500;
constexpr ui::IconGlyph kBodyIcon{0xE566};

QLabel* whiteLabel(const QString& text, const QString& style = {}) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  // The extra style comes last, so a colour given there overrides the white.
  l->setStyleSheet(QStringLiteral("color: white; background: transparent;") + style);
  return l;
}

// The complaints' lines as the tooltip and the dialog list them: the
// summary in the small title style, then each detail line, 16 apart.
QWidget* complaintLines(const QList<PainArea>& hits, const QString& colour) {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  for (int i = 0; i < hits.size(); ++i) {
    if (i > 0) col->addSpacing(16);
    auto* title = whiteLabel(complaintSummaryLine(hits[i]), QStringLiteral("font-weight: 600; color: %1;").arg(colour));
    col->addWidget(title);
    for (const QString& line : complaintDetailLines(hits[i]))
      col->addWidget(whiteLabel(line, QStringLiteral("color: %1;").arg(colour)));
  }
  return box;
}

}  // namespace

QString complaintsCardSummary(const QList<PainArea>& complaints) {
  if (complaints.isEmpty()) return {};
  int open = 0;
  int done = 0;
  // The conditional yields the counter itself, so the increment raises either done or open.
  for (const PainArea& c : complaints) (c.isCompleted ? done : open)++;
  QStringList parts;
  // One open complaint gives "1 aktive Beschwerde", two give "2 aktive Beschwerden". A count of
  // zero adds no part, so the dot appears only when both parts are there.
  if (open > 0) parts << QStringLiteral("%1 aktive Beschwerde%2").arg(open).arg(open > 1 ? QStringLiteral("n") : QString());
  if (done > 0) parts << QStringLiteral("%1 abgeschlossen").arg(done);
  return parts.join(QStringLiteral(" · "));
}

StrokePoints complaintsCardMarks(const QList<PainArea>& complaints) {
  StrokePoints marks;
  for (const PainArea& c : complaints) {
    if (c.isCompleted) continue;
    const StrokePoints strokes = complaintStrokes(c);
    if (strokes.isEmpty()) continue;
    // Without the separator the last stroke of one complaint would run on into the first of the
    // next. It goes in front of later complaints only: 3 points and 2 points make 6 entries.
    if (!marks.isEmpty()) marks << std::nullopt;
    marks << strokes;
  }
  return marks;
}

ComplaintsBodyMapCard::ComplaintsBodyMapCard(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("complaintsBodyMapCard"));
  setCursor(Qt::PointingHandCursor);
  // Without tracking, move events would come only while a button is held, and hovering would show
  // nothing.
  setMouseTracking(true);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  connect(&longPress_, &QTimer::timeout, this, [this] {
    // Set even when the dialog finds nothing at the spot, so the release after a long press does
    // not open the complaints page.
    longPressed_ = true;
    showComplaintsDialog(pressAt_);
  });
  // The listener holds a QPointer so that rows delivered after the card is gone are dropped.
  QPointer<ComplaintsBodyMapCard> self(this);
  subscription_ = params_.complaints.listen(
      [self](const QList<PainArea>& rows) {
        if (self) self->setComplaints(rows);
      },
      [](std::exception_ptr) {});
  // A delivery during listen has already built the content through setComplaints; otherwise the
  // empty card is built now.
  if (!built_) rebuild();
  shell::noteRootView(this);  // the window test finds the card by its name
}

ComplaintsBodyMapCard::~ComplaintsBodyMapCard() { removeTooltip(); }

QString ComplaintsBodyMapCard::summaryText() const {
  return complaints_.isEmpty() ? QStringLiteral("Noch keine Beschwerden vorhanden.") : complaintsCardSummary(complaints_);
}

void ComplaintsBodyMapCard::setComplaints(const QList<PainArea>& complaints) {
  // complaints_ starts empty, so an empty first list would compare equal; built_ makes sure it
  // still builds the card.
  if (built_ && complaints == complaints_) return;
  complaints_ = complaints;
  rebuild();
}

void ComplaintsBodyMapCard::rebuild() {
  built_ = true;
  removeTooltip();
  if (content_) {
    // Deletion waits for the event loop, because a rebuild may start from within the old content's
    // own event handling. Hiding takes it off the screen at once.
    content_->hide();
    content_->deleteLater();
  }
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  if (!complaints_.isEmpty()) {
    // Two layers of one size: the bare picture in the error colour below,
    // the picture with the marks erased out of it above.
    auto* stack = new QWidget;
    BodyMapCanvas::Params upper;
    upper.points = complaintsCardMarks(complaints_);
    upper.height = int(kCardPictureHeight);
    upper_ = new BodyMapCanvas(std::move(upper), stack);
    upper_->setCursor(Qt::PointingHandCursor);
    upper_->setMouseTracking(true);
    // Lets the card see the picture's mouse events first, without a canvas subclass.
    upper_->installEventFilter(this);
    upper_->setObjectName(QStringLiteral("complaintsCardPicture"));
    shell::noteRootView(upper_);
    // The stack has no layout to take a size from, so it gets the canvas's size directly.
    stack->setFixedSize(upper_->boxSize());
    col->addWidget(stack, 0, Qt::AlignHCenter);
    auto* sides = new QHBoxLayout;
    sides->addStretch(1);
    sides->addWidget(whiteLabel(QStringLiteral("Vorne")));
    sides->addSpacing(150);
    sides->addWidget(whiteLabel(QStringLiteral("Hinten")));
    sides->addStretch(1);
    col->addLayout(sides);
    col->addSpacing(16);
  } else {
    // The old canvas lives on until its deferred deletion runs, so the QPointer would not be null
    // yet; complaintsAt relies on it being cleared.
    upper_ = nullptr;
  }
  ui::AppCardParams card;
  card.title = QStringLiteral("Beschwerden");
  card.titleIcon = kBodyIcon;
  card.subtitle = summaryText();
  card.padding = QMargins(16, 16, 16, 16);
  QPointer<ComplaintsBodyMapCard> self(this);
  // Serves taps beside the picture. A left press on the picture is consumed in eventFilter, which
  // opens the page itself.
  card.onTap = [self] {
    if (!self) return;
    self->removeTooltip();
    self->openComplaints();
  };
  content_ = new ui::AppCard(std::move(card), body);
  layout()->addWidget(content_);
  content_->show();
}

QList<PainArea> ComplaintsBodyMapCard::complaintsAt(QPointF global) const {
  if (!upper_ || !upper_->isVisible()) return {};
  const QPointF local = upper_->mapFromGlobal(global);
  // The qualified name is needed because the member of the same name hides the free function.
  return records::complaintsAt(complaints_, local);
}

void ComplaintsBodyMapCard::showHoverTooltip(QPointF global) {
  const QList<PainArea> hits = complaintsAt(global);
  if (hits.isEmpty()) {
    removeTooltip();
    return;
  }
  // One card per hover, following the pointer over the window; it places
  // itself beside the pointer and eases between the spots.
  QWidget* host = window();
  auto* card = qobject_cast<ui::BodyMapHoverCard*>(tooltip_.data());
  // If the card has moved to another window, the old tooltip is a child of the wrong one and has
  // to be made anew.
  if (!card || card->parentWidget() != host) {
    removeTooltip();
    card = new ui::BodyMapHoverCard(host);
    tooltip_ = card;
  }
  card->show(hits, host->mapFromGlobal(global).toPoint());
}

void ComplaintsBodyMapCard::removeTooltip() {
  // A tooltip destroyed along with its window reads as null here, since tooltip_ is a QPointer.
  if (tooltip_) {
    tooltip_->hide();
    tooltip_->deleteLater();
  }
  tooltip_ = nullptr;
}

bool ComplaintsBodyMapCard::showComplaintsDialog(QPointF global) {
  removeTooltip();
  const QList<PainArea> hits = complaintsAt(global);
  if (hits.isEmpty()) return false;
  ui::AppDialogParams p;
  p.title = complaintsDialogTitle(int(hits.size()));
  p.kind = ui::DialogAlertKind::message;
  p.confirmLabel = QStringLiteral("Alles klar");
  p.cancelLabel = QString();
  p.body = complaintLines(hits, QStringLiteral("white"));
  ui::AppDialog::open(this, std::move(p));
  return true;
}

void ComplaintsBodyMapCard::openComplaints() {
  // Without a patient id or a router a tap does nothing.
  if (!params_.patientId || !params_.pushRoute) return;
  if (!complaints_.isEmpty())
    params_.pushRoute(shell::ComplaintsRoute(shell::ComplaintsRouteArgs{{}, *params_.patientId}));
  else
    params_.pushRoute(shell::CreateComplaintRoute(shell::CreateComplaintRouteArgs{{}, *params_.patientId}));
}

bool ComplaintsBodyMapCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == upper_) {
    switch (event->type()) {
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The distance is |dx| + |dy|: a move by (5, 3) makes 8 and keeps the press alive, (5, 4)
        // makes 9 and cancels it.
        if (longPress_.isActive() && (e->globalPosition() - pressAt_).manhattanLength() > 8) longPress_.stop();
        showHoverTooltip(e->globalPosition());
        break;
      }
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
          pressAt_ = e->globalPosition();
          longPressed_ = false;
          longPress_.start();
          // Consuming the press keeps it from the canvas and from the card's own tap handling.
          return true;
        }
        break;
      }
      case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
          // The timer is also inactive after it was cancelled by movement, so a drag counts as
          // long here and only a short, still press opens the page.
          const bool wasLong = longPressed_ || !longPress_.isActive();
          longPress_.stop();
          if (!wasLong) {
            removeTooltip();
            openComplaints();
          }
          return true;
        }
        break;
      }
      case QEvent::Leave: removeTooltip(); break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ComplaintsBodyMapCard::leaveEvent(QEvent* event) {
  removeTooltip();
  QWidget::leaveEvent(event);
}

}  // namespace tolvane::records
