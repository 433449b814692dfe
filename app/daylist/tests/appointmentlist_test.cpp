/*
 * Holds AppointmentListView, which builds just the rows in sight, against a reference widget that
 * builds the whole list with Qt's layouts. A Pair gives both views the same params, size and
 * scroll position and drains the posted events. The tests then compare scroll ranges, grabbed
 * pictures and the ids that clicks open. The clock in the params stands still at 7:00 on 18
 * December 2026, so labels such as "Heute" don't depend on the day of the run. After a change of
 * params, size or scroll position the events have to be drained before anything is compared.
 */
#include "daylist/AppointmentListView.h"

#include "appointments/tests/TestRows.h"
#include "daylist/DayHeaderWidget.h"
#include "daylist/ViewText.h"
#include "core/tests/EventDrain.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Lasts half an hour (1800 s) from `start`, and is shared as const, the form in which the list
// params hold their appointments.
Shared<AppointmentWithDetails> plannedEntry(qint64 id, const DateTime& start) {
  return std::make_shared<const AppointmentWithDetails>(detailsOf(appointment(id, start, start.addSeconds(1800))));
}

// The list as it was drawn with one widget per row, every row built and laid
// out by Qt's layouts: what the user saw, to compare the view against.
class EveryRowListView : public QWidget {
 public:
  // The first build happens here, at the width the widget has before it is sized; a later resize
  // across kListNarrowWidth builds the content again.
  explicit EveryRowListView(AppointmentListParams params) : params_(std::move(params)), scroll_(new QScrollArea(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_);
    rebuild();
  }
  void setParams(AppointmentListParams params) {
    params_ = std::move(params);
    rebuild();
  }
  QScrollArea* scroll() const { return scroll_; }

 protected:
  // Qt's layouts handle a resize by themselves as long as the width stays on one side of
  // kListNarrowWidth. Crossing it changes the width of the day column, which is set while
  // building, so the content has to be built anew.
  void resizeEvent(QResizeEvent*) override {
    if ((width() < kListNarrowWidth) != narrow_) rebuild();
  }

 private:
  // Draws a one pixel line along its top edge, for a day that follows another within the same
  // week.
  class Separated : public QWidget {
   public:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(QRect(0, 0, width(), 1), ui::withOpacity(ui::onPrimaryContainerOf(this), 0.15));
    }
  };
  // Turns a left click on a row into a call of `run_`. It is a child of the row it watches, so it
  // goes when the row goes and needs no other owner.
  class Click : public QObject {
   public:
    Click(QWidget* row, std::function<void()> run) : QObject(row), run_(std::move(run)) { row->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
      // The release has to lie inside the row: pressing on a row and letting go beside it opens
      // nothing.
      if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
          static_cast<QWidget*>(watched)->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
        run_();
      // False passes the event on, so the row still gets its own mouse events.
      return false;
    }
    std::function<void()> run_;
  };

  // One day: a column of fixed width with the day's head and facts on the left, the rows on the
  // right. `separator` is set for the days that get no week header above them.
  QWidget* block(const AppointmentDayGroup& group, bool separator) {
    QWidget* block = separator ? new Separated : new QWidget;
    const DateTime now = params_.now();
    const DateTime day = DateTime::local(group.date.year(), group.date.month(), group.date.day());
    // Today comes from the params' clock in local time, not from the system date, so it agrees
    // with the view under test.
    const QDate today(now.toLocal().year(), now.toLocal().month(), now.toLocal().day());
    const QString relative = relativeDayLabel(group.date, today);
    auto* row = new QHBoxLayout(block);
    // With a separator the top margin is 9: one pixel for the line and 8 of space below it.
    row->setContentsMargins(0, separator ? 9 : 0, 0, 8);
    row->setSpacing(12);
    auto* left = new QWidget;
    // A 1000 pixel wide list gets the 88 pixel column, a 700 pixel wide one the 64 pixel column,
    // which the last test checks on the real view.
    left->setFixedWidth(narrow_ ? 64 : 88);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(6);
    DayHeader header;
    header.date = day;
    auto* head = new DayHeaderWidget(std::move(header), params_.now);
    head->setFixedHeight(104);
    leftColumn->addWidget(head);
    auto* facts = new QLabel(relative + QLatin1Char('\n') + appointmentCountText(int(group.appointments.size())));
    facts->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    facts->setFont(calendarViewFont(block, 12, 500));
    leftColumn->addWidget(facts);
    leftColumn->addStretch(1);
    // Aligned to the top, so that the day's head stays beside the first row when the rows run
    // longer than the day column.
    row->addWidget(left, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    for (const Shared<AppointmentWithDetails>& item : group.appointments) {
      QWidget* w = params_.rowBuilder(item, false);
      // The lambda holds copies of the callback and of the shared item, so a click needs neither
      // `group` nor the list it came from, both of which are gone once the build ends.
      new Click(w, [open = params_.onOpen, item] { open(*item); });
      right->addWidget(w);
    }
    right->addStretch(1);
    row->addLayout(right, 1);
    return block;
  }

  // Builds the whole content from params_ and swaps it in. narrow_ has to be set first, because
  // block() reads it for the column width.
  void rebuild() {
    narrow_ = width() < kListNarrowWidth;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 96);
    column->setSpacing(0);
    const QList<AppointmentDayGroup> groups = groupAppointmentsByDay(params_.appointments);
    // An empty list has two looks: a busy bar while the appointments are still loading, and a text
    // once they have arrived and there are none.
    if (groups.isEmpty()) {
      column->addStretch(1);
      if (!params_.loaded) {
        auto* bar = new QProgressBar;
        // The range 0 to 0 makes a QProgressBar show a busy indicator instead of a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumWidth(200);
        column->addWidget(bar, 0, Qt::AlignCenter);
      } else {
        auto* label = new QLabel(emptyAppointmentListText(params_.filterActive));
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label, 0, Qt::AlignCenter);
      }
      column->addStretch(1);
    } else {
      for (int i = 0; i < groups.size(); ++i) {
        // A day gets either a week header above it or a separator line, never both.
        const bool opens = opensListWeek(groups, i);
        if (opens) column->addWidget(new ListWeekHeader(groups[i].isoWeek));
        column->addWidget(block(groups[i], !opens));
      }
      column->addStretch(1);
    }
    // takeWidget() hands the old content to the caller, so it is deleted here; on the first build
    // it is null and the delete does nothing. setWidget() then starts the new content at the top.
    delete scroll_->takeWidget();
    scroll_->setWidget(content);
  }

  AppointmentListParams params_;
  QScrollArea* scroll_;
  // The layout the present content was built for; resizeEvent() compares the new width with it.
  bool narrow_ = false;
};

// Rows like the list screen's: two lines on a coloured rounded card.
QWidget* cardRow(const Shared<AppointmentWithDetails>& item, bool) {
  // The appointment's id stands in the text, so two rows never look alike and a picture with a
  // wrong or shifted row differs. The id is dereferenced, so the item must have one.
  auto* row = new QLabel(QStringLiteral("%1 Lena Berg  ·  Eva Roth\nKG  ·  Geplant").arg(*item->appointment->id));
  row->setStyleSheet(QStringLiteral("background:#3f6fb5;color:white;border-radius:10px;padding:8px 12px;"));
  return row;
}

// `perDay` rows a day from Friday 18 December 2026 on (two weeks in sight),
// the clock on that day.
AppointmentListParams listParams(int days, int perDay, QList<qint64>* opened) {
  // Ids count up from 1 in list order: with two rows a day, the second day holds 3 and 4.
  AppointmentListParams params;
  qint64 id = 1;
  for (int d = 0; d < days; ++d) {
    for (int r = 0; r < perDay; ++r) params.appointments.append(plannedEntry(id++, at(2026, 12, 18 + d, 8 + r)));
  }
  params.loaded = true;
  params.rowBuilder = cardRow;
  // `opened` is kept as a bare pointer, so it must outlive the views that get these params. Tests
  // that don't look at clicks pass null, and nothing is recorded.
  params.onOpen = [opened](const AppointmentWithDetails& item) {
    if (opened) opened->append(*item.appointment->id);
  };
  params.now = [] { return at(2026, 12, 18, 7); };
  return params;
}

// The two views under comparison, built from the same params and so from the same shared
// appointments. Both are shown at the same size, since layouts and scroll ranges depend on it.
struct Pair {
  explicit Pair(const AppointmentListParams& params, QSize size) : lazy(params), everyRow(params) {
    for (QWidget* w : {static_cast<QWidget*>(&lazy), static_cast<QWidget*>(&everyRow)}) {
      w->resize(size);
      w->show();
    }
    settle();
  }
  // Deletions are run as well, so widgets that a rebuild discarded later than at once don't linger
  // into the comparison.
  void settle() { testing::drainPostedEvents(Deletions::run); }
  // A scroll bar clamps the value into its own range, so the two positions can differ if the
  // ranges do; a test should compare the maxima too.
  void scrollTo(int y) {
    lazy.verticalScrollBar()->setValue(y);
    everyRow.scroll()->verticalScrollBar()->setValue(y);
    settle();
  }
  QScrollBar* lazyBar() { return lazy.verticalScrollBar(); }
  QScrollBar* oldBar() { return everyRow.scroll()->verticalScrollBar(); }
  AppointmentListView lazy;
  EveryRowListView everyRow;
  using Deletions = testing::Deletions;
};

// Compares pixel by pixel, without tolerance. Both pictures are first brought to one format, since
// QImage's comparison is meant for the content and not for how it is stored. With
// TOLVANE_SCREENSHOTS set to a directory, both are saved there before the comparison, so a
// mismatch can be looked at.
bool samePicture(QWidget& a, QWidget& b, const QString& name) {
  const QImage left = a.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage right = b.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
    left.save(QString::fromLocal8Bit(shots) + QStringLiteral("/list_%1.png").arg(name));
    right.save(QString::fromLocal8Bit(shots) + QStringLiteral("/list_%1_every_row.png").arg(name));
  }
  return left == right;
}

TEST(AppointmentListView, LooksAsWhenEveryRowWasBuilt) {
  ui::loadApplicationFonts();
  struct Case {
    const char* name;
    int days, perDay;
    QSize size;
    int scroll;  // -1: to the end
  } cases[] = {
      {"wide", 4, 2, {1000, 800}, 0},
      {"narrow", 4, 2, {700, 800}, 0},
      {"one_row_days", 6, 1, {1000, 700}, 0},
      {"long_days_scrolled", 5, 9, {1000, 600}, 437},
      {"scrolled_to_end", 9, 3, {900, 500}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair(listParams(c.days, c.perDay, nullptr), c.size);
    // Equal maxima at equal size mean that the lazy view's reckoned content height matches the
    // height Qt's layouts arrive at, rows out of sight included.
    EXPECT_EQ(pair.lazyBar()->maximum(), pair.oldBar()->maximum());
    // The end is read from the reference and applied to both views, so a wrong range in the lazy
    // view can't hide itself.
    pair.scrollTo(c.scroll < 0 ? pair.oldBar()->maximum() : c.scroll);
    EXPECT_EQ(pair.lazyBar()->value(), pair.oldBar()->value());
    EXPECT_TRUE(samePicture(pair.lazy, pair.everyRow, QString::fromLatin1(c.name)));
  }
  // The empty states.
  for (const auto& [loaded, filtered] : {std::pair{false, false}, {true, false}, {true, true}}) {
    // No days at all; `loaded` and `filterActive` alone decide what the empty list shows.
    AppointmentListParams params = listParams(0, 0, nullptr);
    params.loaded = loaded;
    params.filterActive = filtered;
    Pair pair(params, {900, 500});
    EXPECT_EQ(pair.lazy.showsProgress(), !loaded);
    // The busy bar moves; only its place is compared.
    if (loaded) {
      EXPECT_TRUE(samePicture(pair.lazy, pair.everyRow, QStringLiteral("empty_%1").arg(filtered)));
    }
  }
}

TEST(AppointmentListView, NamesItsDaysAndWeeksAndOpensTheRowUnderAClick) {
  ui::loadApplicationFonts();
  QList<qint64> opened, openedBefore;
  AppointmentListParams params = listParams(4, 2, &opened);
  AppointmentListParams before = listParams(4, 2, &openedBefore);
  Pair pair(params, {1000, 800});
  // The reference was built with the params that record into `opened`. It now gets its own
  // recorder, else both views would write into one list and the comparison below would say
  // nothing.
  pair.everyRow.setParams(before);
  pair.settle();

  const QList<ListWeekHeader*> weeks = pair.lazy.weekHeaders();
  // Friday 18 to Sunday 20 December lie in week 51, and Monday 21 opens week 52, so four days need
  // two week headers.
  ASSERT_EQ(weeks.size(), 2);
  EXPECT_EQ(weeks[0]->text(), QStringLiteral("KW 51"));
  EXPECT_EQ(weeks[1]->text(), QStringLiteral("KW 52"));
  const QList<ListDayBlock*> days = pair.lazy.dayBlocks();
  ASSERT_EQ(days.size(), 4);
  // The first day and the Monday stand right under a week header and so have no separator.
  EXPECT_FALSE(days[0]->hasSeparator());
  EXPECT_TRUE(days[1]->hasSeparator());
  EXPECT_TRUE(days[2]->hasSeparator());  // Sunday shares Saturday's week
  EXPECT_FALSE(days[3]->hasSeparator());
  EXPECT_EQ(days[0]->relativeLabel(), QStringLiteral("Heute"));
  EXPECT_EQ(days[1]->relativeLabel(), QStringLiteral("Morgen"));
  EXPECT_EQ(days[1]->countText(), QStringLiteral("2 Termine"));
  // The 21st is three days after the clock's 18th.
  EXPECT_EQ(days[3]->relativeLabel(), QStringLiteral("in 3 Tagen"));

  // Clicks down the middle of the rows' column, and a few in the gaps and on
  // the day column, open what they opened before.
  const auto clickAt = [](QWidget* root, QPoint at) {
    QWidget* target = root->childAt(at);
    if (!target) return;
    const QPointF local = target->mapFrom(root, at);
    QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, target->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  };
  // Steps of 7 pixels are finer than the 8 pixel gap between rows, so gaps are hit as well. x = 60
  // lies in the day column (20 to 108), 500 amid the rows and 970 near their right edge.
  for (int y = 1; y < 800; y += 7) {
    for (int x : {60, 500, 970}) {
      clickAt(&pair.lazy, {x, y});
      clickAt(&pair.everyRow, {x, y});
      // The first point where the views disagree ends the test and is named in the message.
      ASSERT_EQ(opened, openedBefore) << x << "," << y;
      // Where a click opened something, asking for the appointment at that point has to give the
      // same one.
      if (!opened.isEmpty() && x == 500) {
        const Shared<AppointmentWithDetails> under = pair.lazy.appointmentAt({x, y});
        ASSERT_TRUE(under);
        EXPECT_EQ(*under->appointment->id, opened.last());
      }
      // Emptied after each point, so a click is judged by itself and not by what earlier ones
      // opened.
      opened.clear();
      openedBefore.clear();
    }
  }
  // The sweep would also pass if neither view opened anything. This click on the centre of the
  // first row shows that clicks do arrive.
  ASSERT_FALSE(pair.lazy.rows().isEmpty());
  clickAt(&pair.lazy, pair.lazy.viewport()->mapTo(&pair.lazy, pair.lazy.rows()[0]->geometry().center()));
  EXPECT_EQ(opened, (QList<qint64>{1}));
}

TEST(AppointmentListView, BuildsOnlyTheRowsInSightAndKeepsItsPlaceAcrossANewList) {
  ui::loadApplicationFonts();
  // 60 days of 20 rows: far more than a screen.
  Pair pair(listParams(60, 20, nullptr), {1000, 700});
  // The scroll range has to cover all 60 days although fewer than 15 rows exist as widgets.
  EXPECT_EQ(pair.lazyBar()->maximum(), pair.oldBar()->maximum());
  EXPECT_LT(pair.lazy.rows().size(), 15);
  EXPECT_LE(pair.lazy.dayBlocks().size(), 2);

  // The keys scroll as far as before.
  EXPECT_EQ(pair.lazy.focusPolicy(), pair.everyRow.scroll()->focusPolicy());
  // Each key starts from where the one before it left off, so the views must agree at every step,
  // also when paging up from the very end.
  for (int key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_PageUp}) {
    QKeyEvent lazyKey(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent oldKey(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&pair.lazy, &lazyKey);
    QApplication::sendEvent(pair.everyRow.scroll(), &oldKey);
    pair.settle();
    EXPECT_EQ(pair.lazyBar()->value(), pair.oldBar()->value()) << key;
  }
  pair.scrollTo(15'000);
  EXPECT_TRUE(samePicture(pair.lazy, pair.everyRow, QStringLiteral("far_down")));
  const QList<QWidget*> inSight = pair.lazy.rows();
  ASSERT_FALSE(inSight.isEmpty());
  EXPECT_LT(inSight.size(), 15);

  // A new list starts at its top, as it did when every row was built.
  for (const auto& [name, days] : {std::pair{"shorter", 10}, {"longer", 70}}) {
    SCOPED_TRACE(name);
    pair.scrollTo(15'000);
    pair.lazy.setParams(listParams(days, 20, nullptr));
    pair.everyRow.setParams(listParams(days, 20, nullptr));
    pair.settle();
    EXPECT_EQ(pair.lazyBar()->maximum(), pair.oldBar()->maximum());
    // Starting over at the top holds for a shorter and for a longer list alike.
    EXPECT_EQ(pair.lazyBar()->value(), 0);
    EXPECT_EQ(pair.oldBar()->value(), 0);
    EXPECT_TRUE(samePicture(pair.lazy, pair.everyRow, QStringLiteral("new_list_%1").arg(QLatin1String(name))));
  }
  // The same rows again (a render for a change beside the list) and a
  // resize keep the place, where the view with every row jumped to the top.
  AppointmentListParams again = listParams(70, 20, nullptr);
  // Set once beforehand, so that the second call below brings rows the view already shows.
  pair.lazy.setParams(again);
  pair.scrollTo(15'000);
  // A new list with the same shared pointers: the container differs, the appointments in it are
  // identical. The view has to recognise them by its elements to keep its place.
  QList<Shared<AppointmentWithDetails>> sameRows;
  for (const Shared<AppointmentWithDetails>& row : std::as_const(again.appointments)) sameRows.append(row);
  again.appointments = sameRows;
  pair.lazy.setParams(again);
  pair.settle();
  EXPECT_EQ(pair.lazyBar()->value(), 15'000);
  // Going from 1000 to 700 pixels also crosses into the narrow layout, so the place is kept even
  // though the day column shrinks from 88 to 64.
  pair.lazy.resize(700, 700);
  pair.settle();
  EXPECT_EQ(pair.lazyBar()->value(), 15'000);
  EXPECT_LT(pair.lazy.rows().size(), 15);
  ASSERT_FALSE(pair.lazy.dayBlocks().isEmpty());
  EXPECT_EQ(pair.lazy.dayBlocks()[0]->width(), 64);
}

}  // namespace
}  // namespace tolvane
