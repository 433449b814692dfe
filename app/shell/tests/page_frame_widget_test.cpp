// The page frame as a widget: the collapsed form under an on-screen
// keyboard, the selection mode's bar, the trail following the tracker, and
// the scroll-to-end button.

#include "shell/page/PageFrame.h"
#include "shell/page/PageFrameRules.h"
#include "ui/ActiveViewTracker.h"
#include "ui/page/PageFrame.h"
#include "ui/page/PageTabs.h"
#include "ui/keyboard/KeyboardToolbar.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include "ShellTestSupport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// Builds real PageFrames in a shown window and checks that the frame rules reach its widgets.
// Config and tracker go in through the constructor; the results are read from the header's params,
// the action bar or its compact form, and the tab strip. The frame both reads the tracker and
// registers its page there, so a tracker change alters the header. Sizes mean something only after
// the frame is in the window's layout and showWindow has drained the events, so the tests keep to
// that order.
class PageFrameWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tracker = std::make_shared<ui::ActiveViewTracker>();
    tracker->setCurrentSection(QStringLiteral("Patienten"));
    tracker->registerEntry({QStringLiteral("patient_selection"), QStringLiteral("Patientenliste"), {}});
    tracker->registerEntry({QStringLiteral("patient_42"), QStringLiteral("Anna Berg"), {}});
    window.resize(1200, 800);
    new QHBoxLayout(&window);
    // Without margins a lone frame is as wide as the window, which the width checks below depend
    // on.
    window.layout()->setContentsMargins(0, 0, 0, 0);
  }

  // A frame with a text field in its body, a trail and a trailing element.
  PageFrame* addFrame(QLineEdit** fieldOut) {
    PageFrameConfig config;
    config.pageId = QStringLiteral("patient-documents");
    config.pageTitle = QStringLiteral("Anna Berg");
    // Matches the last entry from SetUp, so the trail is Patienten, Patientenliste, Anna Berg.
    config.breadcrumbKey = QStringLiteral("patient_42");
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* field = new QLineEdit(body);
    // The field has no label of its own; this text is what the keyboard toolbar later shows as its
    // name.
    field->setPlaceholderText(QStringLiteral("Anrede"));
    column->addWidget(field);
    config.pageBody = body;
    // A plain widget is enough to take the trailing slot, which raises the header band from 88 to
    // 112.
    config.headerTrailing = new QLineEdit;
    config.actions = {{QStringLiteral("Abbrechen"), [] {}, ui::icons::close}};
    config.primaryLabel = QStringLiteral("Speichern");
    config.primaryIcon = ui::icons::save;
    config.onPrimary = [this] { ++saves; };
    auto* frame = new PageFrame(config, tracker, &window);
    window.layout()->addWidget(frame);
    *fieldOut = field;
    return frame;
  }

  void showWindow() {
    window.show();
    QApplication::setActiveWindow(&window);
    // Layout and focus changes arrive through events, so sizes and the collapsed state are read
    // after this.
    testing::drainEvents();
  }

  // The bottom `height` points of the frame, in global coordinates.
  static std::function<QRectF()> keyboardOver(PageFrame* frame, int height) {
    // Computed at each call, so the rectangle follows the frame when its size or place changes.
    // The frame is captured as a pointer and has to outlive the source.
    return [frame, height] {
      const QPoint origin = frame->mapToGlobal(QPoint(0, frame->height() - height));
      return QRectF(origin, QSizeF(frame->width(), height));
    };
  }

  std::shared_ptr<ui::ActiveViewTracker> tracker;
  QWidget window;
  int saves = 0;
};

TEST_F(PageFrameWidgetTest, AKeyboardOver150PointsCollapsesOnlyTheFocusedFrame) {
  QLineEdit *mine = nullptr, *other = nullptr;
  PageFrame* frame = addFrame(&mine);
  // Both frames share the tracker and the window, so the focus is what tells them apart.
  PageFrame* neighbour = addFrame(&other);
  showWindow();
  ASSERT_TRUE(frame->actionBar());
  EXPECT_EQ(frame->header()->params().breadcrumbs.size(), 3);
  ASSERT_TRUE(frame->header()->params().titleElement);
  // Trailing element and trail are both present: 170 in total.
  EXPECT_EQ(frame->headerBandHeight(), 112 + 32 + 26);
  EXPECT_EQ(frame->actionBarHeight(), 80);

  // Focus in the other frame: nothing changes here.
  QApplication::setActiveWindow(&window);
  other->setFocus();
  testing::drainEvents();
  ASSERT_EQ(QApplication::focusWidget(), other);
  frame->setKeyboardRectangleSource(keyboardOver(frame, 150));
  // Read without a drain: setting the source evaluates the rule at once. The keyboard is large
  // enough at 150, so the focus alone keeps the frame open.
  EXPECT_FALSE(frame->keyboardCollapsed());
  EXPECT_TRUE(frame->actionBar());

  // The kit's header briefly shows its back button as a window of its own
  // while it is built, which can take the activation away.
  QApplication::setActiveWindow(&window);
  mine->setFocus();
  testing::drainEvents();
  // The keyboard source has not changed since the check above; moving the focus into the frame was
  // enough.
  ASSERT_TRUE(frame->keyboardCollapsed());
  EXPECT_FALSE(frame->actionBar());
  ASSERT_TRUE(frame->compactBar());
  ASSERT_TRUE(frame->compactBar()->primaryWidget());  // the main action alone
  EXPECT_EQ(frame->actionBarHeight(), 56);
  EXPECT_EQ(frame->compactBar()->height(), 56);
  // The slim bar is the keyboard's toolbar: it names the focused field and
  // "Fertig" drops the focus (which closes the keyboard), saving nothing.
  ui::KeyboardToolbar* toolbar = frame->compactBar()->toolbar();
  ASSERT_TRUE(toolbar);
  EXPECT_TRUE(toolbar->isVisible());
  // The step buttons are found by object name, so renaming them in the kit would break this check.
  EXPECT_TRUE(toolbar->findChild<QWidget*>(QStringLiteral("keyboard_bar_previous")));
  EXPECT_TRUE(toolbar->findChild<QWidget*>(QStringLiteral("keyboard_bar_next")));
  QApplication::setActiveWindow(&window);  // (as above)
  mine->setFocus();
  testing::drainEvents();
  // Focusing the field again keeps the same toolbar object, so the pointer taken above is still
  // the one on screen.
  ASSERT_EQ(frame->compactBar()->toolbar(), toolbar);
  EXPECT_EQ(toolbar->label()->text(), QStringLiteral("Anrede"));
  EXPECT_EQ(toolbar->background(), ui::primaryColor(frame));
  mine->setText(QStringLiteral("Frau"));
  toolbar->done();
  testing::drainEvents();
  EXPECT_NE(QApplication::focusWidget(), mine);
  EXPECT_EQ(mine->text(), QStringLiteral("Frau"));
  EXPECT_EQ(saves, 0);
  QApplication::setActiveWindow(&window);
  // done() took the focus away, and the collapsed form needs it inside the frame, so it is put
  // back before the collapsed header is checked.
  mine->setFocus();
  testing::drainEvents();
  ASSERT_TRUE(frame->keyboardCollapsed());
  EXPECT_TRUE(frame->header()->params().breadcrumbs.isEmpty());
  EXPECT_FALSE(frame->header()->params().titleElement);
  // The trail's 26 and the trailing element's 24 are gone: 170 becomes 120.
  EXPECT_EQ(frame->headerBandHeight(), 88 + 32);
  EXPECT_FALSE(neighbour->keyboardCollapsed());

  // The keyboard goes: the full frame is back, trailing element included.
  frame->setKeyboardRectangleSource([] { return QRectF(); });
  EXPECT_FALSE(frame->keyboardCollapsed());
  ASSERT_TRUE(frame->actionBar());
  EXPECT_TRUE(frame->header()->params().titleElement);
  EXPECT_EQ(frame->header()->params().breadcrumbs.size(), 3);
}

TEST_F(PageFrameWidgetTest, SelectionModeClearsFromTheMainSlot) {
  int cleared = 0, deleted = 0;
  PageFrameConfig config;
  config.pageTitle = QStringLiteral("Dokumente");
  config.primaryLabel = QStringLiteral("Speichern");
  config.primaryIcon = ui::icons::save;
  config.onPrimary = [this] { ++saves; };
  // Set together with a complete save action, to show that the selection takes over the main slot
  // and does not sit beside it.
  config.selectionActions = SelectionActions{QStringLiteral("Auswahl aufheben (3)"),
                                             [&] { ++cleared; },
                                             {QStringLiteral("Löschen"), ui::icons::deleteIcon, [&] { ++deleted; }},
                                             std::nullopt};
  auto* frame = new PageFrame(config, tracker, &window);
  window.layout()->addWidget(frame);
  showWindow();
  ASSERT_TRUE(frame->actionBar());
  // Held by reference, so nothing may rebuild the bar before the last use below.
  const auto& params = frame->actionBar()->params();
  EXPECT_EQ(params.primaryLabel, QStringLiteral("Auswahl aufheben (3)"));
  EXPECT_EQ(params.primaryIcon, pageicons::deselect);
  EXPECT_TRUE(params.keepPrimaryLabelled);
  EXPECT_EQ(params.firstAction.label, QStringLiteral("Löschen"));
  // The main slot now runs the clearing callback; a save here would show up in the count checked
  // at the end.
  params.onPrimary();
  params.firstAction.onPressed();
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(saves, 0);
}

TEST_F(PageFrameWidgetTest, TheTrailFollowsTheTracker) {
  QLineEdit* field = nullptr;
  PageFrame* frame = addFrame(&field);
  showWindow();
  ASSERT_EQ(frame->header()->params().breadcrumbs.size(), 3);
  // The page's own key is now unknown to the tracker, so the entry for the patient list no longer
  // counts as an earlier step either.
  tracker->remove(QStringLiteral("patient_42"));
  testing::drainEvents();
  // The page's key left the trail: only the root would remain, so none.
  EXPECT_TRUE(frame->header()->params().breadcrumbs.isEmpty());
  // Losing the trail takes 26 off the band, 170 to 144, while the trailing element stays.
  EXPECT_EQ(frame->headerBandHeight(), 112 + 32);
}

TEST_F(PageFrameWidgetTest, TheScrollToEndButtonHidesWithin24PointsOfTheEnd) {
  PageFrameConfig config;
  config.pageTitle = QStringLiteral("Formular");
  config.scrollBody = true;
  config.showScrollToEnd = true;
  auto* body = new QWidget;
  // Much taller than the window's 800, so the body has a long way to scroll.
  body->setMinimumHeight(3000);
  config.pageBody = body;
  auto* frame = new PageFrame(config, tracker, &window);
  window.layout()->addWidget(frame);
  showWindow();
  QScrollBar* bar = frame->scrollArea()->verticalScrollBar();
  // The start, maximum - 25 and maximum - 24 have to be different positions on the right sides of
  // the limit, which a short range would not give.
  ASSERT_GT(bar->maximum(), 100);
  ASSERT_TRUE(frame->scrollToEndShown());
  EXPECT_FALSE(frame->scrollToEndButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
  bar->setValue(bar->maximum() - 24);
  testing::drainEvents();
  EXPECT_FALSE(frame->scrollToEndShown());
  // A hidden button lets clicks through to the body beneath it.
  EXPECT_TRUE(frame->scrollToEndButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
  bar->setValue(bar->maximum() - 25);
  testing::drainEvents();
  EXPECT_TRUE(frame->scrollToEndShown());
  // The button sits 16 from the right and 96 from the bottom (desktop).
  const QRect button = frame->scrollToEndButton()->geometry();
  const QWidget* canvas = frame->scrollToEndButton()->parentWidget();
  // QRect::right() is the last pixel inside the rectangle, so one more is taken off: on a canvas
  // 1200 wide, a right() of 1183 leaves 1200 - 1183 - 1 = 16.
  EXPECT_EQ(canvas->width() - button.right() - 1, 16);
  EXPECT_EQ(canvas->height() - button.bottom() - 1, 96);
}

TEST_F(PageFrameWidgetTest, TheFrameJoinsTheTrailUnderItsKeyWhileItLives) {
  PageFrameConfig config;
  config.pageTitle = QStringLiteral("Dokumente von Anna Berg");
  // SetUp registers no such key, so an entry found under it can only have come from the frame.
  config.breadcrumbKey = QStringLiteral("patient_documents_42");
  config.breadcrumbLabel = QStringLiteral("Dokumente");
  auto* frame = new PageFrame(config, tracker, &window);
  window.layout()->addWidget(frame);
  showWindow();
  const auto entry = tracker->find(QStringLiteral("patient_documents_42"));
  ASSERT_TRUE(entry);
  // The entry takes the breadcrumb label and not the longer page title.
  EXPECT_EQ(entry->label, QStringLiteral("Dokumente"));
  // Root, the two earlier steps, the page's own.
  const auto& trail = frame->header()->params().breadcrumbs;
  ASSERT_EQ(trail.size(), 4);
  EXPECT_EQ(trail.last().label, QStringLiteral("Dokumente"));
  delete frame;
  // Checked without a drain: the entry goes while the frame is being destroyed, not in a later
  // event.
  EXPECT_FALSE(tracker->find(QStringLiteral("patient_documents_42")));
}

TEST_F(PageFrameWidgetTest, TheHeaderTabSelectorTurnsCompactWhenTheLabelsDoNotFit) {
  const QSize screen = window.screen()->size();
  // The header selector exists only on a landscape screen (the test entry's).
  ASSERT_GT(screen.width(), screen.height());
  struct Case {
    int tabs;
    bool compact;
  };
  for (const Case c : {Case{3, false}, Case{14, true}}) {
    SCOPED_TRACE(c.tabs);
    PageFrameConfig config;
    config.pageTitle = QStringLiteral("Praxis");
    for (int i = 0; i < c.tabs; ++i) {
      config.pageTabs << PageTab{QStringLiteral("Bereich %1").arg(i + 1), ui::icons::save};
      config.tabViews << new QWidget;
    }
    auto* frame = new PageFrame(config, tracker, &window);
    window.layout()->addWidget(frame);
    showWindow();
    // Label widths depend on the font, so the test first makes sure that 3 and 14 tabs really fall
    // on the two sides of the rule 160 + labels + 96.
    ASSERT_EQ(160 + tabLabelsWidth(config.pageTabs, frame) + 96 > frame->width(), c.compact);
    ui::PageTabStrip* strip = frame->header()->params().tabStrip;
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->isCompact(), c.compact);
    if (c.compact) {
      // The width is cut to a whole number; a frame 1200 wide gives 480.
      EXPECT_EQ(strip->maximumWidth(), int(0.4 * frame->width()));
      // Icons alone; the label is the tooltip.
      EXPECT_EQ(strip->tabWidgets().first()->toolTip(), QStringLiteral("Bereich 1"));
    } else {
      // The width follows the laid-out frame, not the zero width it had
      // when built, and the labels are never cut.
      const double labels = tabLabelsWidth(config.pageTabs, frame);
      // The width left beside the labels can be smaller than the labels themselves, so the larger
      // of the two is the limit.
      EXPECT_EQ(strip->maximumWidth(), int(std::max(double(frame->width()) - labels - 96, labels)));
      EXPECT_GE(strip->width(), int(labels));
      // The right edge of the last tab is mapped into the frame's coordinates, since the tab's own
      // position is relative to its parent.
      const QWidget* last = strip->tabWidgets().last();
      EXPECT_LE(last->mapTo(frame, QPoint(last->width(), 0)).x(), frame->width());
    }
    strip->tap(2);
    // The tap starts a move; finishing it makes the index readable at once.
    frame->tabController()->finishMove();
    EXPECT_EQ(frame->tabController()->index(), 2);
    // Deleted at the end of the round, so that the next frame has the window's width to itself.
    delete frame;
  }
}

TEST_F(PageFrameWidgetTest, TheHeaderTabSelectorFollowsTheWindowsWidthNotTheScreens) {
  const QSize screen = window.screen()->size();
  ASSERT_GT(screen.width(), screen.height());
  PageFrameConfig config;
  config.pageTitle = QStringLiteral("Eva Meier");
  for (const char* label : {"Stammdaten", "Rezepte / Termine", "Anamnese", "Bilder / Videos / Dokumente", "Nachrichten"}) {
    config.pageTabs << PageTab{QString::fromUtf8(label), ui::icons::save};
    config.tabViews << new QWidget;
  }
  auto* frame = new PageFrame(config, tracker, &window);
  window.layout()->addWidget(frame);
  showWindow();
  const double labels = tabLabelsWidth(config.pageTabs, frame);
  struct Case {
    int width;
    bool compact;
  };
  // Wide, then narrower than the labels need (on the same wide screen), then
  // wide again: the selector turns compact and back with the window.
  const int narrow = int(labels);
  // The screen stays wider than the narrow window, so a change of form can only come from the
  // window.
  ASSERT_LT(narrow, screen.width());
  for (const Case c : {Case{1200, false}, Case{narrow, true}, Case{1200, false}}) {
    SCOPED_TRACE(c.width);
    window.resize(c.width, 800);
    testing::drainEvents();
    // Fails here if the contents' minimum width kept the window from shrinking; the compact check
    // would then mean nothing.
    ASSERT_EQ(frame->width(), c.width);
    ASSERT_EQ(160 + labels + 96 > c.width, c.compact);
    // Fetched again after each resize, because a change of form rebuilds the strip and an older
    // pointer may be gone.
    ui::PageTabStrip* strip = frame->header()->params().tabStrip;
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->isCompact(), c.compact);
    if (c.compact) {
      EXPECT_EQ(strip->maximumWidth(), int(0.4 * c.width));
    }
    // No tab is cut off at the window's edge.
    const QWidget* last = strip->tabWidgets().last();
    EXPECT_LE(last->mapTo(frame, QPoint(last->width(), 0)).x(), frame->width());
    // Pictures are saved when the variable names a folder; otherwise this step does nothing.
    if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
      window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/tab_selector_%1.png").arg(c.width));
  }
  // The rebuilt selector still switches tabs.
  frame->header()->params().tabStrip->tap(3);
  frame->tabController()->finishMove();
  EXPECT_EQ(frame->tabController()->index(), 3);
}

TEST_F(PageFrameWidgetTest, AWideTitleElementLeavesEveryTabWhole) {
  const QSize screen = window.screen()->size();
  ASSERT_GT(screen.width(), screen.height());
  window.resize(1280, 800);
  QList<PageTab> tabs;
  for (const char* label : {"Stammdaten", "Rezepte / Termine", "Anamnese", "Bilder / Videos / Dokumente", "Nachrichten"})
    tabs << PageTab{QString::fromUtf8(label), ui::icons::save};
  const double labels = tabLabelsWidth(tabs, &window);
  // The labels fit by the plain rule, so a compact strip below is due to the title element.
  ASSERT_LE(160 + labels + 96, 1280);
  // The header row before the selector: 8, the back button (40), the title
  // element, 8. A patient's card with a long insurance chip beside its
  // therapist's leaves less than the labels need.
  const int roomy = 1280 - int(labels) - 56 - 40;
  // With the same labels this gives 544, and 544 + 56 + 800 = 1400 is 120 too wide.
  const int wide = 1280 - int(labels) - 56 + 120;
  struct Case {
    int titleWidth;
    bool compact;
  };
  for (const Case c : {Case{roomy, false}, Case{wide, true}}) {
    SCOPED_TRACE(c.titleWidth);
    PageFrameConfig config;
    config.pageTitle = QStringLiteral("Eva Meier");
    config.pageTabs = tabs;
    // The views are widgets handed to one frame, so each round makes its own, while the tab
    // descriptions are plain values and are reused.
    for (int i = 0; i < tabs.size(); ++i) config.tabViews << new QWidget;
    auto* title = new QWidget;
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    // Fixed spacing gives the empty widget a minimum width, so the header cannot squeeze it to
    // make room for the tabs.
    row->addSpacing(c.titleWidth);
    config.headerTrailing = title;
    auto* frame = new PageFrame(config, tracker, &window);
    window.layout()->addWidget(frame);
    showWindow();
    ASSERT_EQ(frame->width(), 1280);
    ui::PageTabStrip* strip = frame->header()->params().tabStrip;
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->isCompact(), c.compact);
    // The title element keeps its width and no tab runs past the edge.
    EXPECT_GE(title->width(), c.titleWidth);
    const QWidget* last = strip->tabWidgets().last();
    EXPECT_LE(last->mapTo(frame, QPoint(last->width(), 0)).x(), frame->width());
    if (!c.compact) {
      // Staying inside the frame is not enough, as tabs could be squeezed to fit; each must also
      // keep the width it asks for.
      for (const QWidget* tab : strip->tabWidgets()) EXPECT_GE(tab->width(), tab->sizeHint().width());
    }
    delete frame;
  }
}

TEST_F(PageFrameWidgetTest, PatientFacingPagesOfferNoBackAndTabOptionsPassThrough) {
  PageFrameConfig config;
  config.pageTitle = QStringLiteral("Anamnesebogen");
  config.patientFacing = true;
  config.pageTabs = {PageTab{QStringLiteral("Angaben")}, PageTab{QStringLiteral("Unterschrift")}};
  config.tabViews = {new QWidget, new QWidget};
  // Set alone, so that the two options would show up below if they were swapped on the way to the
  // tabbed body.
  config.tabOptionB = true;
  auto* frame = new PageFrame(config, tracker, &window);
  window.layout()->addWidget(frame);
  showWindow();
  EXPECT_TRUE(frame->actionBar()->params().hideBack);
  // Beyond the parameter, this asks the bar itself whether its back button is shown.
  EXPECT_FALSE(frame->actionBar()->backShown());
  EXPECT_TRUE(frame->header()->params().hideBack);
  EXPECT_FALSE(frame->tabbedBody()->params().tabOptionA);
  EXPECT_TRUE(frame->tabbedBody()->params().tabOptionB);
}

}  // namespace
}  // namespace tolvane::shell
