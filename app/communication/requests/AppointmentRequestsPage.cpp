/*
 * Lists the open booking requests as cards, each with a decline and a confirm button. render()
 * rebuilds the whole list from the view model's state, so cards keep no state that has to be
 * updated later. Confirming goes straight to the model's decide(), while declining first waits for
 * the answer to a question. The callbacks hold the page through a QPointer and do nothing once it
 * is gone.
 */
#include "communication/requests/AppointmentRequestsPage.h"

#include "appointments/TimeFormats.h"
#include "communication/page/MessageLists.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "shell/ProcessState.h"
#include "shell/ViewLog.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

namespace tolvane::communication {

namespace {

// Card width in pixels from which the buttons stand beside the text: 520 still puts them beside
// it, 519 puts them below.
constexpr int kButtonsBesideWidth = 520;
constexpr ui::IconGlyph kRequestsIcon{0xE878};  // a calendar page

}  // namespace

// The appointment must not be null, as its start is read unchecked; the therapist may be missing
// and is then left out. A past request with therapist Anna reads: the formatted start, " · Anna",
// " · vergangen, nur Ablehnen".
QString bookingRequestDetailLine(const AppointmentWithDetails& item, bool inPast) {
  QString line = formatDateTime(item.appointment->start);
  if (item.therapist) line += QStringLiteral(" · ") + item.therapist->firstName;
  if (inPast) line += QStringLiteral(" · vergangen, nur Ablehnen");
  return line;
}

// The parameter is moved into actions_ before the body runs, so the body has to read the handlers
// from the member. What busy and inPast say is fixed for the card's lifetime; a change shows when
// the page builds a new card.
BookingRequestCard::BookingRequestCard(const AppointmentWithDetails& item, bool busy, bool inPast, bool lastNameFirst,
                                       Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("booking_request_card"));
  setCursor(Qt::PointingHandCursor);
  layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  layout_->setContentsMargins(0, 8, 0, 8);
  layout_->setSpacing(12);
  auto* text = new QWidget(this);
  auto* lines = new QVBoxLayout(text);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(2);
  const QString first = item.patient ? item.patient->firstName : QString();
  const QString last = item.patient ? item.patient->lastName : QString();
  name_ = new QLabel(formatPersonName(first, last, lastNameFirst), text);
  QFont bold = name_->font();
  bold.setBold(true);
  name_->setFont(bold);
  detail_ = new QLabel(bookingRequestDetailLine(item, inPast), text);
  detail_->setWordWrap(true);
  lines->addWidget(name_);
  lines->addWidget(detail_);
  layout_->addWidget(text, 1);
  auto* buttons = new QWidget(this);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch();
  // A button without a handler is drawn disabled.
  ui::ButtonParams declining;
  declining.label = QStringLiteral("Ablehnen");
  // While a decision is running neither button gets its handler, which keeps a second click from
  // deciding the same request again. A past request loses just the confirm handler and can still
  // be declined.
  if (!busy) declining.onPressed = actions_.decline;
  ui::ButtonParams confirming;
  confirming.label = QStringLiteral("Bestätigen");
  if (!busy && !inPast) confirming.onPressed = actions_.confirm;
  decline_ = new ui::AppButton(ui::ButtonKind::outline, declining, buttons);
  decline_->setObjectName(QStringLiteral("booking_request_decline"));
  confirm_ = new ui::AppButton(ui::ButtonKind::filled, confirming, buttons);
  confirm_->setObjectName(QStringLiteral("booking_request_confirm"));
  row->addWidget(decline_);
  row->addWidget(confirm_);
  shell::noteRootView(confirm_);  // the window test finds the button by its name
  layout_->addWidget(buttons);
}

QString BookingRequestCard::nameText() const { return name_->text(); }
QString BookingRequestCard::detailText() const { return detail_->text(); }
bool BookingRequestCard::buttonsBeside() const { return layout_->direction() == QBoxLayout::LeftToRight; }

void BookingRequestCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const auto direction = width() >= kButtonsBesideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // Setting the direction invalidates the layout, so it is done just when the width crosses the
  // limit, not at every resize step.
  if (layout_->direction() != direction) layout_->setDirection(direction);
}

void BookingRequestCard::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // A press that is dragged off the card and released outside does not open the appointment. The
  // open handler is optional.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && actions_.open)
    actions_.open();
}

AppointmentRequestsPage::AppointmentRequestsPage(ServiceLocator& locator, Stream<AppointmentItems> appointments,
                                                 booking::BookingDecisionServices services, QWidget* parent)
    : ViewModelPageOf(parent) {
  setObjectName(QStringLiteral("AppointmentRequestsRoute"));
  // The factory below captures this pointer, not a copy of the locator, so the locator has to
  // outlive every use of the factory.
  ServiceLocator* l = &locator;
  build([l, appointments, services] {
    return std::make_unique<AppointmentRequestsViewModel>(*l, appointments, services);
  });
  QPointer<AppointmentRequestsPage> self(this);
  // Kept as a replaceable function; render() hands it the detail route and skips the call when it
  // is empty.
  openRoute = [self](const shell::RouteObject& route) {
    if (self) ui::launch(shell::pushRouteFrom(self, route), self);
  };

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto* listHost = new QWidget;
  list_ = new QVBoxLayout(listHost);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(0);
  empty_ = new QLabel(QStringLiteral("Keine offenen Terminanfragen."), listHost);
  empty_->setObjectName(QStringLiteral("booking_requests_empty"));
  // The empty label has to stay the first item of list_: render() removes everything from index 1
  // on and merely shows or hides this one.
  list_->addWidget(empty_);
  ui::AppCardParams card;
  card.title = QStringLiteral("Terminanfragen");
  card.subtitle = QStringLiteral("Offene Online-Buchungen bestätigen");
  card.titleIcon = kRequestsIcon;
  card.padding = QMargins(16, 12, 16, 16);
  column->addWidget(new ui::AppCard(std::move(card), listHost));
  column->addStretch();

  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("AppointmentRequestsRoute");
  config.pageTitle = QStringLiteral("Terminanfragen");
  config.pageBody = content;
  config.scrollBody = true;
  config.showBackgroundImage = true;
  config.backgroundImage = QStringLiteral("assets/images/background/therapist_male.webp");
  config.onBack = [self] {
    if (!self) return;
    if (shell::Navigator* navigator = shell::navigatorOf(self)) navigator->pop();
  };
  auto* frame = new shell::PageFrame(std::move(config), nullptr, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
}

QList<BookingRequestCard*> AppointmentRequestsPage::cards() const {
  return findChildren<BookingRequestCard*>(QString(), Qt::FindChildrenRecursively);
}

// isVisibleTo asks whether the label would show if the page did, so the answer is right even
// before the page itself is on screen.
QString AppointmentRequestsPage::emptyText() const { return empty_->isVisibleTo(this) ? empty_->text() : QString(); }

// The request is taken by value and so lives in the coroutine while the question is open, even if
// a render meanwhile replaces the card that started it.
QCoro::Task<void> AppointmentRequestsPage::confirmDecline(Shared<AppointmentWithDetails> item) {
  QPointer<AppointmentRequestsPage> self(this);
  const booking::BookingDecisionServices services = model().services();
  // Without a way to ask, nothing is declined.
  if (!services.confirmDecline) co_return;
  QCoro::Task<bool> asking = services.confirmDecline(QPointer<QWidget>(this));
  const bool yes = co_await std::move(asking);
  // The page may have been destroyed during the wait, so from here on it is reached through self
  // and no longer through this.
  if (!yes || !self) co_return;
  QCoro::Task<void> deciding = self->model().decide(std::move(item), false);
  co_await std::move(deciding);
}

void AppointmentRequestsPage::render() {
  model().setContext(this);
  // Two requests make four items: label, card, divider, card. Taking index 1 three times leaves
  // the label alone.
  while (list_->count() > 1) {
    QLayoutItem* item = list_->takeAt(1);
    // takeAt hands over the layout item but not its widget, so both need deleting. The widget goes
    // later, so that a card whose click handler is still running is not destroyed beneath it.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const AppointmentRequestsState& s = state();
  empty_->setVisible(s.requests.isEmpty());
  const bool lastFirst = shell::lastNameFirst().state();
  // Read once, so that all cards of one pass are judged against the same moment.
  const DateTime now = model().now();
  QPointer<AppointmentRequestsPage> self(this);
  bool first = true;
  for (const Shared<AppointmentWithDetails>& request : s.requests) {
    if (!first) {
      auto* divider = new QFrame;
      divider->setFrameShape(QFrame::HLine);
      list_->addWidget(divider);
    }
    first = false;
    BookingRequestCard::Actions actions;
    // Each handler holds its own share of the request, which therefore stays valid after the model
    // has replaced its list.
    actions.open = [self, request] {
      if (!self || !self->openRoute) return;
      shell::AppointmentDetailRouteArgs args;
      args.appointment = request;
      self->openRoute(shell::AppointmentDetailRoute(std::move(args)));
    };
    actions.confirm = [self, request] {
      if (self) ui::launch(self->model().decide(request, true), self);
    };
    actions.decline = [self, request] {
      if (self) ui::launch(self->confirmDecline(request), self);
    };
    // A request without an id cannot be looked up among the running decisions and counts as not
    // busy.
    const bool busy = request->appointment->id && model().isDeciding(*request->appointment->id);
    list_->addWidget(new BookingRequestCard(*request, busy, booking::isBookingRequestInPast(request->appointment, now),
                                            lastFirst, std::move(actions)));
  }
}

}  // namespace tolvane::communication
