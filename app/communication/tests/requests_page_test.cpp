// The booking requests page over a stream the test feeds: which
// appointments it lists and in which order, the card's texts and buttons,
// the narrow layout, the decline question, the stream's error and the
// click that opens the appointment.
#include "communication/requests/AppointmentRequestsPage.h"
#include "core/ServiceLocator.h"
#include "ui/buttons/Buttons.h"
#include "ui/tests/support/RecordingToasts.h"

#include "../../data/tests/RepositoryFixture.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane::communication {
namespace {

using testing::RecordingToasts;
using testing::Shown;

// Shows the booking requests page in a window, feeds it appointments through a stream and reads
// back its cards, toasts and opened routes. PageFixture replaces the clock, the decline question
// and the navigation with hooks, and deliver sends a whole list and lets the page take it in
// before anything is checked. This coroutine stands in for the question: it counts the call and
// gives the answer set beforehand. The card's layout is tested on a card without the page.
QCoro::Task<bool> answered(int* asked, bool answer) {
  ++*asked;
  co_return answer;
}

// A half-hour appointment whose patient carries the id in the first name, so the order of the
// cards can be read from their names.
AppointmentWithDetails requestAt(qint64 id, const DateTime& start, const char* status = "requested",
                                 bool deleted = false) {
  AppointmentWithDetails item;
  item.appointment.edit().id = id;
  item.appointment.edit().start = start;
  item.appointment.edit().end = start.addSeconds(1800);
  item.appointment.edit().status = QString::fromLatin1(status);
  item.appointment.edit().deleted = deleted;
  auto patient = std::make_shared<Patient>();
  patient->firstName = QStringLiteral("Eva%1").arg(id);
  patient->lastName = QStringLiteral("Roth");
  item.patient = patient;
  auto therapist = std::make_shared<Therapist>();
  therapist->firstName = QStringLiteral("Tina");
  item.therapist = therapist;
  return item;
}

struct PageFixture {
  PageFixture() {
    locator.registerSingleton<ui::ToastService>(toasts);
    booking::BookingDecisionServices services = booking::BookingDecisionServices::from(locator);
    // Noon on 2 March 2099 is "now" for the page; whether a request counts as past is measured
    // against it and not against the real clock.
    services.now = [] { return DateTime::local(2099, 3, 2, 12, 0); };
    // The answer is read when the question comes up, so a test can change it between two presses.
    services.confirmDecline = [this](QPointer<QWidget>) { return answered(&declineAsked, declineAnswer); };
    page = new AppointmentRequestsPage(locator, feed.stream(), services, &window);
    page->openRoute = [this](const shell::RouteObject& r) { opened << r; };
    window.resize(900, 700);
    window.show();
    page->resize(900, 700);
  }
  // Each call stands for a complete new state: appointments missing from the list are gone from
  // the page. The events must be drained, or the checks would still see the previous cards.
  void deliver(QList<AppointmentWithDetails> items) {
    feed.add(shareEach(items));
    tolvane::testing::drainEvents();
  }
  ServiceLocator locator;
  std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
  StreamController<AppointmentItems> feed;
  QWidget window;
  // Belongs to the window, its parent, which deletes it.
  AppointmentRequestsPage* page = nullptr;
  QList<shell::RouteObject> opened;
  int declineAsked = 0;
  bool declineAnswer = false;
};

TEST(AppointmentRequestsPage, ListsOpenRequestsEarliestFirstAndOnlyDeclinesAPastOne) {
  PageFixture f;
  // Nothing has been emitted yet, and the page already shows its empty text.
  tolvane::testing::drainEvents();
  EXPECT_EQ(f.page->emptyText(), QStringLiteral("Keine offenen Terminanfragen."));
  EXPECT_TRUE(f.page->cards().isEmpty());

  // Number 2 is planned and number 3 deleted, so neither is listed. Number 4 began at 10:30 on the
  // day of "now", an hour and a half ago, and stays in the list as past. By start time the order
  // is 4, 5, 1.
  f.deliver({requestAt(1, DateTime::local(2099, 3, 4, 9, 0)), requestAt(2, DateTime::local(2099, 3, 3, 9, 0), "planned"),
             requestAt(3, DateTime::local(2099, 3, 3, 8, 0), "requested", true),
             requestAt(4, DateTime::local(2099, 3, 2, 10, 30)), requestAt(5, DateTime::local(2099, 3, 3, 14, 15))});
  const QList<BookingRequestCard*> cards = f.page->cards();
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(f.page->emptyText(), QString());
  QStringList names;
  for (const BookingRequestCard* card : cards) names << card->nameText();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Eva4 Roth"), QStringLiteral("Eva5 Roth"), QStringLiteral("Eva1 Roth")}));
  EXPECT_EQ(cards[0]->detailText(), QStringLiteral("02.03.2099 10:30 · Tina · vergangen, nur Ablehnen"));
  // A button without a press handler is a disabled one: the past request can no longer be
  // confirmed, only declined.
  EXPECT_FALSE(cards[0]->confirmButton()->params().onPressed);
  EXPECT_TRUE(cards[0]->declineButton()->params().onPressed);
  EXPECT_EQ(cards[1]->detailText(), QStringLiteral("03.03.2099 14:15 · Tina"));
  EXPECT_TRUE(cards[1]->confirmButton()->params().onPressed);

  // A decided request leaves the list with the next emission.
  f.deliver({requestAt(1, DateTime::local(2099, 3, 4, 9, 0), "planned")});
  EXPECT_TRUE(f.page->cards().isEmpty());
  EXPECT_EQ(f.page->emptyText(), QStringLiteral("Keine offenen Terminanfragen."));
}

TEST(AppointmentRequestsPage, ANarrowCardPutsItsButtonsBelowTheText) {
  QWidget host;
  auto* card = new BookingRequestCard(requestAt(1, DateTime::local(2099, 3, 4, 9, 0)), false, false, false, {}, &host);
  host.show();
  // The switch lies at 520: at that width the buttons are still beside the text, at 519 below it.
  // The same card goes from wide to narrow and back, so the layout has to change in both
  // directions.
  for (const auto& [width, beside] : {std::pair{700, true}, std::pair{519, false}, std::pair{520, true}, std::pair{400, false}}) {
    card->setFixedWidth(width);
    tolvane::testing::drainEvents();
    EXPECT_EQ(card->buttonsBeside(), beside) << width;
  }
}

TEST(AppointmentRequestsPage, TheDeclineIsAskedFirstAndAClickOpensTheAppointment) {
  PageFixture f;
  f.deliver({requestAt(7, DateTime::local(2099, 3, 4, 9, 0))});
  BookingRequestCard* card = f.page->cards().value(0);
  // Asking for the first card of an empty list gives a null pointer, which ends the test here.
  ASSERT_TRUE(card);
  card->declineButton()->click();
  tolvane::testing::drainEvents();
  EXPECT_EQ(f.declineAsked, 1);
  EXPECT_TRUE(f.toasts->shown.empty());  // "Abbrechen": nothing happens

  // "Ablehnen": the decision runs; without the appointment in the local
  // table it is reported as handled elsewhere.
  f.declineAnswer = true;
  f.page->cards().value(0)->declineButton()->click();
  tolvane::testing::drainEvents();
  EXPECT_EQ(f.declineAsked, 2);
  ASSERT_EQ(f.toasts->shown.size(), 1u);
  EXPECT_EQ(f.toasts->last(), (Shown{"info", QString::fromUtf8(booking::kRequestAlreadyHandledText)}));

  card = f.page->cards().value(0);
  // Press and release at the same point make up a click. They are delivered directly to the card,
  // so the route has been recorded when the calls return.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(card, &press);
  QApplication::sendEvent(card, &release);
  ASSERT_EQ(f.opened.size(), 1);
  EXPECT_EQ(f.opened[0].name, QStringLiteral("AppointmentDetailRoute"));
  // The route carries the appointment with its details, not just an id; id 7 shows that it is the
  // one on the card.
  const auto* args = f.opened[0].argsAs<shell::AppointmentDetailRouteArgs>();
  ASSERT_TRUE(args && args->appointment);
  EXPECT_EQ(args->appointment->appointment->id, std::optional<qint64>(7));
}

TEST(AppointmentRequestsPage, AStreamErrorShowsItsToastAndKeepsTheList) {
  PageFixture f;
  // The list is filled before the error arrives, so the one card left afterwards shows that the
  // error did not clear it.
  f.deliver({requestAt(1, DateTime::local(2099, 3, 4, 9, 0))});
  f.feed.addError(std::make_exception_ptr(std::runtime_error("read failed")));
  tolvane::testing::drainEvents();
  EXPECT_EQ(f.toasts->last(), (Shown{"error", QStringLiteral("Fehler beim Laden der Terminanfragen.")}));
  EXPECT_EQ(f.page->cards().size(), 1);
}

}  // namespace
}  // namespace tolvane::communication
