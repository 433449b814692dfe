/*
 * Checks how a view model's base, the page that hosts it and the toast service work together, with
 * a recording toast double and a small list state. Most tests build a view model from the
 * fixture's locator, count the `changed` signal and compare the state after an emit, a batch, a
 * listen or a dispose. Stream values arrive through posted events, so a test has to call
 * drainPostedEvents before it looks at what a listener received. The page tests go on to showing,
 * hiding, deleting and key presses, with a page that builds a ticking view model.
 */
#include "ui/BaseViewModel.h"

#include "core/ServiceLocator.h"
#include "ui/feedback/Toast.h"
#include "ui/ViewModelPage.h"
#include "ui/routes/Routes.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane::ui {
namespace {

using tolvane::testing::drainPostedEvents;

// One recorded toast. The guarded widget pointer is reduced to whether it was still set at the
// call, because the widget may be gone when the test looks.
struct ShownToast {
  bool withPage;
  QString text;
};

// All kinds of toast land in one list in call order, so a test can check text and page but not
// which kind was asked for.
class FakeToasts : public ToastService {
 public:
  void showInfo(QPointer<QWidget> c, const QString& t, std::optional<QColor>) override { shown.append({!c.isNull(), t}); }
  void showWarning(QPointer<QWidget> c, const QString& t) override { shown.append({!c.isNull(), t}); }
  void showError(QPointer<QWidget> c, const QString& t, std::exception_ptr) override { shown.append({!c.isNull(), t}); }
  void showPermissionDenied(QPointer<QWidget> c, const QString& t) override { shown.append({!c.isNull(), t}); }
  void showInfoWithAction(QPointer<QWidget> c, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    shown.append({!c.isNull(), t});
  }
  QList<ShownToast> shown;
};

// The route container the page sits in; counts the pops asked of it.
class CountingRoute : public QWidget, public RouteContainer {
 public:
  void closeTopRoute() override {}
  bool maybePopTopRoute() override {
    ++pops;
    return true;
  }
  int pops = 0;
};

struct ListState {
  QList<int> values;
  QString search;
  // Compares by content: two lists built apart with the same values are the same state, which is
  // what lets emit drop a repeat.
  bool operator==(const ListState&) const = default;
};

// Makes the base's Batch, emit and listen public, so that tests can drive them from outside.
class ListViewModel : public BaseViewModel<ListState> {
 public:
  // The toast service is fetched while the base is initialised, so a locator without one makes the
  // construction itself throw.
  explicit ListViewModel(ServiceLocator& locator) : BaseViewModel(ListState{{}, {}}, locator.get<ui::ToastService>()) {}
  using BaseViewModel::Batch;
  using BaseViewModel::emit;
  using BaseViewModel::listen;
  // What an action does when its awaited request failed.
  void saveFailed() {
    // Keeps the values and replaces only the search text, so a test can tell that the state
    // changed even when the toast had no page.
    emit(ListState{state().values, QStringLiteral("failed")});
    toast().showError(page(), QStringLiteral("Einstellung konnte nicht gespeichert werden."));
  }
};

// The same view model on the narrow form: only the toast service.
class NarrowListViewModel : public BaseViewModel<ListState> {
 public:
  explicit NarrowListViewModel(std::shared_ptr<ToastService> toasts) : BaseViewModel(ListState{}, std::move(toasts)) {}
  void failed() { toast().showError(page(), QStringLiteral("Nicht gespeichert.")); }
};

TEST(NarrowViewModelBase, TheGivenToastServiceShowsItsMessagesAndNoneIsRefused) {
  auto toasts = std::make_shared<FakeToasts>();
  NarrowListViewModel model(toasts);
  model.failed();
  ASSERT_EQ(toasts->shown.size(), 1);
  EXPECT_EQ(toasts->shown.first().text, QStringLiteral("Nicht gespeichert."));
  // A null service is turned down in the constructor, not at the first toast.
  EXPECT_THROW(NarrowListViewModel(nullptr), std::invalid_argument);
}

class ViewModelTest : public ::testing::Test {
 protected:
  // The body runs after the member initialisers, so `toasts` already holds the fake although it is
  // declared below `locator`. Tests read the same object that the view models get.
  ViewModelTest() {
    locator.registerSingleton<ToastService>(toasts);
  }
  ServiceLocator locator;
  std::shared_ptr<FakeToasts> toasts = std::make_shared<FakeToasts>();
};

TEST_F(ViewModelTest, AnEqualStateIsNotPublishedANewOneExactlyOnce) {
  ListViewModel model(locator);
  model.emit(ListState{{1, 2}, QStringLiteral("a")});
  // The address of the stored list's data. If it is the same after the equal emit, the old state
  // was kept and not swapped for an equal copy.
  const int* stored = model.state().values.constData();
  int told = 0;
  QObject::connect(&model, &ViewModelBase::changed, [&] { ++told; });

  EXPECT_FALSE(model.emit(ListState{QList<int>{1, 2}, QStringLiteral("a")}));  // equal content, another list
  EXPECT_EQ(told, 0);
  EXPECT_EQ(model.state().values.constData(), stored);

  EXPECT_TRUE(model.emit(ListState{{1, 2, 3}, QStringLiteral("a")}));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(model.state().values.size(), 3);
}

TEST_F(ViewModelTest, ABatchOfStepsIsToldOnceAndOnlyWhenTheStateEndsDifferent) {
  struct Case {
    QList<ListState> steps;
    int told;
  };
  const QList<Case> cases = {
      {{ListState{{1}, {}}, ListState{{1, 2}, {}}}, 1},  // two new states: one telling
      {{ListState{{1}, {}}, ListState{{}, {}}}, 0},      // back where it started: none
      {{}, 0},
  };
  for (const Case& c : cases) {
    // A new view model per case starts from the empty state, the one the second case has to return
    // to.
    ListViewModel model(locator);
    int told = 0;
    QObject::connect(&model, &ViewModelBase::changed, [&] { ++told; });
    {
      // The braces set the order: an inner batch closes at the end of its loop turn, the outer one
      // at the closing brace. In the first case `told` is therefore still 0 after {1} and {1, 2},
      // and becomes 1 only when the outer batch ends.
      ListViewModel::Batch outer(model);
      for (const ListState& step : c.steps) {
        ListViewModel::Batch inner(model);  // nested: only the outermost tells
        model.emit(step);
        EXPECT_EQ(model.state(), step);  // the steps see each other's states at once
      }
      EXPECT_EQ(told, 0);
    }
    EXPECT_EQ(told, c.told);
  }
}

TEST_F(ViewModelTest, EmitAfterDisposeChangesTheStateAndTellsNobody) {
  ListViewModel model(locator);
  int told = 0;
  QObject::connect(&model, &ViewModelBase::changed, [&] { ++told; });
  // The listener was connected before this, so its silence comes from the dispose and not from a
  // missing connection.
  model.dispose();
  model.emit(ListState{{7}, QStringLiteral("late")});
  EXPECT_EQ(told, 0);
  EXPECT_EQ(model.state().search, QStringLiteral("late"));
  EXPECT_TRUE(model.isDisposed());
}

TEST_F(ViewModelTest, EveryListenKeepsASubscriptionDisposeCancelsThemInOrder) {
  ListViewModel model(locator);
  QList<int> cancelled;
  int opened = 0;
  // The block runs anew for each listen: it takes the next number n, sends n * 10 and notes n when
  // cancelled. The first listener gets 10, the second 20, and `cancelled` shows the order in which
  // they ended.
  const auto stream = Stream<int>::create([&](StreamSink<int> sink) {
    const int n = ++opened;
    sink.add(n * 10);
    return Subscription([&cancelled, n] { cancelled.append(n); });
  });
  QList<int> data;
  model.listen<int>(stream, [&](const int& v) { data.append(v); });
  model.listen<int>(stream, [&](const int& v) { data.append(v); });
  EXPECT_EQ(model.subscriptionCount(), 2u);
  drainPostedEvents();
  EXPECT_EQ(data, (QList<int>{10, 20}));

  model.dispose();
  EXPECT_EQ(cancelled, (QList<int>{1, 2}));
  EXPECT_EQ(model.subscriptionCount(), 0u);

  // Opened after dispose, it would never end: closed at once.
  model.listen<int>(stream, [&](const int& v) { data.append(v); });
  // The late listen did open the stream, as number 3, and its 30 was sent, but the cancel came
  // before the drain, so `data` stays at two values.
  EXPECT_EQ(cancelled, (QList<int>{1, 2, 3}));
  drainPostedEvents();
  EXPECT_EQ(data, (QList<int>{10, 20}));
}

TEST_F(ViewModelTest, AnErrorWithoutOnErrorGoesToTheUncaughtHandlerAndDataGoesOn) {
  UncaughtErrorCapture uncaught;
  ListViewModel model(locator);
  StreamController<int> source;
  QList<int> data;
  model.listen<int>(source.stream(), [&](const int& v) { data.append(v); });
  // The error goes first and the value second: only a subscription that outlives the error can
  // deliver the 5.
  source.addError(std::make_exception_ptr(std::runtime_error("kaputt")));
  source.add(5);
  drainPostedEvents();
  EXPECT_EQ(data, (QList<int>{5}));
  ASSERT_EQ(uncaught.errors().size(), 1u);
  EXPECT_EQ(uncaught.messages().first(), QStringLiteral("kaputt"));
}

TEST_F(ViewModelTest, TheInitialStateIsThereBeforeAnyStreamDelivered) {
  StreamController<int> source;
  ListViewModel model(locator);
  model.listen<int>(source.stream(), [&](const int& v) { model.emit(ListState{{v}, {}}); });
  source.add(3);
  // The add has only queued the 3; the handler that emits it runs in the drain below.
  EXPECT_TRUE(model.state().values.isEmpty());
  drainPostedEvents();
  EXPECT_EQ(model.state().values, (QList<int>{3}));
}

// A plain TEST, because the ViewModelTest fixture would register a toast service.
TEST(ViewModelConstruction, AMissingToastServiceFailsWithTheLocatorsError) {
  ServiceLocator empty;
  EXPECT_THROW(ListViewModel{empty}, ServiceNotRegistered);
}

// Counts its activations and owns a timer that starts with them, as a
// view model with a refresh beat does.
class TickingViewModel : public ListViewModel {
 public:
  // The timer is created and given its interval here but not started, so it stays inactive until
  // the first activation.
  explicit TickingViewModel(ServiceLocator& locator) : ListViewModel(locator) {
    ownTimer(new QTimer)->setInterval(60000);
  }
  int activations = 0;

 protected:
  void onActivate() override {
    ++activations;
    timers().first()->start();
  }
};

class ListPage : public ViewModelPageOf<ListViewModel> {
 public:
  ListPage(ServiceLocator& locator, bool takesEscape) : ViewModelPageOf(nullptr), takesEscape_(takesEscape) {
    build([&locator] { return std::make_unique<TickingViewModel>(locator); });
  }
  // The cast holds because the factory in the constructor builds nothing else.
  TickingViewModel& ticking() { return static_cast<TickingViewModel&>(model()); }
  int renders = 0;
  int escapes = 0;

 protected:
  void render() override { ++renders; }
  // Counts the question whatever the answer. True keeps the key with the page, false lets it go on
  // to the route.
  bool handleEscape() override {
    ++escapes;
    return takesEscape_;
  }

 private:
  bool takesEscape_;
};

TEST_F(ViewModelTest, APageDrawsNothingBeforeItsFirstShowThenEveryChangeOnce) {
  StreamController<int> source;
  bool cancelled = false;
  // This stream sends nothing; it is there so that its cancel shows the page's end reaching the
  // view model's subscriptions.
  const auto stream = Stream<int>::create([&](StreamSink<int>) { return Subscription([&] { cancelled = true; }); });
  {
    // The page lives in the inner scope, so its destructor has run when `cancelled` is checked.
    ListPage page(locator, false);
    page.model().emit(ListState{{9}, {}});  // built, not shown: the state moves, nothing is drawn
    EXPECT_EQ(page.renders, 0);
    EXPECT_EQ(page.ticking().activations, 0);
    EXPECT_FALSE(page.ticking().timers().first()->isActive());

    page.show();
    EXPECT_EQ(page.renders, 1);  // the state as it stands at the first show
    EXPECT_EQ(page.ticking().activations, 1);
    EXPECT_TRUE(page.ticking().timers().first()->isActive());

    page.model().listen<int>(stream, [](const int&) {});
    page.model().emit(ListState{{1}, {}});
    page.model().emit(ListState{{1}, {}});  // equal: not drawn again
    EXPECT_EQ(page.renders, 2);
    page.hide();
    page.model().emit(ListState{{2}, {}});  // hidden after a show: kept current
    page.show();
    // Read after the second show: the {2} state adds one render and showing the page again adds
    // none.
    EXPECT_EQ(page.renders, 3);
    EXPECT_EQ(page.ticking().activations, 1);
    EXPECT_EQ(page.model().page(), &page);
  }
  EXPECT_TRUE(cancelled);
}

// A part of the page that tells the view model it goes, as the list of all
// appointments tells the calendar: the page's parts go before its view model.
TEST_F(ViewModelTest, ThePagesPartsGoWhileItsViewModelStillLives) {
  struct TellingPart : QWidget {
    TellingPart(QWidget* parent, ListViewModel& model) : QWidget(parent), model_(model) {}
    // Emits from the destructor, so the view model must still be alive while the page's children
    // are destroyed.
    ~TellingPart() override { model_.emit(ListState{{7}, QStringLiteral("gone")}); }
    ListViewModel& model_;
  };
  auto* page = new ListPage(locator, false);
  page->show();
  new TellingPart(page, page->model());
  // Copied out now, since the page can't be asked after the delete.
  const int renders = page->renders;
  delete page;  // the sanitizer build reports a use after free where the part went last
  EXPECT_EQ(renders, 1);
}

TEST_F(ViewModelTest, DisposeStopsTheTimersTheViewModelOwns) {
  TickingViewModel model(locator);
  model.activate();
  ASSERT_TRUE(model.timers().first()->isActive());
  model.dispose();
  // Dispose stops the timer but leaves it in timers(), so it can still be read here.
  EXPECT_FALSE(model.timers().first()->isActive());
  model.activate();  // not after dispose
  EXPECT_EQ(model.activations, 1);
}

TEST_F(ViewModelTest, AToastAfterThePageWentIsNotShownTheStateStillChanges) {
  ListViewModel model(locator);
  auto* page = new QWidget;
  model.setContext(page);
  model.saveFailed();
  // The view model's page pointer becomes null with the widget. The second saveFailed still calls
  // the service, hence two entries, but the second one has no page.
  delete page;
  model.saveFailed();
  ASSERT_EQ(toasts->shown.size(), 2);
  EXPECT_TRUE(toasts->shown[0].withPage);
  EXPECT_FALSE(toasts->shown[1].withPage);
  EXPECT_EQ(model.state().search, QStringLiteral("failed"));
}

TEST_F(ViewModelTest, EscapeAsksThePageFirstThenPopsThroughTheRouteInterface) {
  struct Case {
    bool takes;
    int key;
    int pops;
    bool accepted;
  };
  const QList<Case> cases = {
      {false, Qt::Key_Escape, 1, true},
      {true, Qt::Key_Escape, 0, true},
      {false, Qt::Key_A, 0, false},
  };
  for (const Case& c : cases) {
    // The route becomes the page's parent and so deletes it at the end of each turn.
    CountingRoute route;
    auto* page = new ListPage(locator, c.takes);
    page->setParent(&route);
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    // A key event starts out accepted. Without clearing the flag, the check below would pass even
    // if nobody had handled the key.
    press.setAccepted(false);
    QApplication::sendEvent(page, &press);
    EXPECT_EQ(route.pops, c.pops);
    EXPECT_EQ(page->escapes, c.key == Qt::Key_Escape ? 1 : 0);
    if (c.accepted) {
      EXPECT_TRUE(press.isAccepted());
    }
  }
}

}  // namespace
}  // namespace tolvane::ui
