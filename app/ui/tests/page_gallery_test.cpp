// A page frame on the teal background: header with trail and tabs, a
// table on the floating-footer card, a segmented choice, and the action
// bar wide and compact. With TOLVANE_SAVE_TEST_IMAGES=1 it is written as a
// PNG for a person to look at; the checks are a few pixels at named points.
#include "UiTestSupport.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/FloatingFooterPage.h"
#include "ui/page/PageFrame.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Two tests build a whole page each from parameter structs, show it, let pending events run and
// render it into an image whose pixels are compared by colour distance. patientRow and barParams
// supply the parts that are used more than once. Layout results such as compact() and
// indicatorRect() are read after the events have run, since showing and laying out come first. The
// reduce-motion override is global state: each test sets it before building widgets and clears it
// as its last step.
ListTableRow* patientRow(const QString& name, const QString& date, const QString& state, bool hovered) {
  ListTableRowParams p;
  ListTableCell n;
  n.text = name;
  n.showAvatar = true;
  n.flex = 2;
  n.minWidth = 200;
  ListTableCell d;
  d.text = date;
  ListTableCell s;
  s.text = state;
  s.leadingDot = kSuccessGreen;
  ListTableCell edit;
  // The edit cell has no text; the flag makes it a button cell, and its handler is empty because
  // the test only draws it.
  edit.editButton = true;
  edit.onPressed = [] {};
  p.cells = {n, d, s, edit};
  p.onTap = [] {};
  auto* row = new ListTableRow(p);
  // No pointer moves over the page during the test, so the hovered look is switched on by hand.
  row->setHovered(hovered);
  return row;
}

// Returns a new struct on each call, so a caller can change its copy, as the locked bar does,
// without touching the other bar.
PageActionBarParams barParams() {
  PageActionBarParams p;
  p.firstAction = {QStringLiteral("Vorschau"), [] {}, icons::info};
  p.actionA = {QStringLiteral("Löschen"), [] {}, icons::deleteIcon};
  p.shareMenu = ShareMenu(QStringLiteral("Rechnung"), {ShareMenuAction::print([] {}, QStringLiteral("Drucker")),
                                                       ShareMenuAction::download([] {})});
  p.primaryLabel = QStringLiteral("Speichern");
  p.primaryIcon = icons::save;
  p.onPrimary = [] {};
  p.hideBack = true;
  return p;
}

TEST(PageGalleryTest, AFramedListPage) {
  // The image is taken after the events are drained, with no wait for an animation to end, so
  // motion is reduced before the first widget exists.
  setReduceMotionOverride(true);
  // The page lives on the stack and owns what its layout takes in, so the widgets made with new
  // below need no delete.
  QWidget page;
  page.resize(1100, 900);
  auto* col = new QVBoxLayout(&page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  // The count of 3 matches the three entries of the tab strip, which gets a pointer to this
  // controller.
  PageTabController tabs(3, 0);
  PageHeaderParams hp;
  hp.title = QStringLiteral("Patienten");
  // The last crumb stands for the page itself and has an empty handler, while the one before it
  // gets a callable one.
  hp.breadcrumbs = {{QStringLiteral("Praxis"), [] {}}, {QStringLiteral("Patienten"), {}}};
  hp.tabStrip = new PageTabStrip({{QStringLiteral("Aktiv"), icons::check, NavBadge{MainNavBadgeTone::error, 3, {}}},
                                  {QStringLiteral("Warteliste"), icons::info, std::nullopt},
                                  {QStringLiteral("Archiv"), icons::lock, std::nullopt}},
                                 &tabs, [&](int i) { tabs.animateTo(i); });
  hp.titleMaxWidth = 240;
  col->addWidget(new PageHeader(hp));

  auto* list = new QWidget();
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 8, 0, 8);
  rows->setSpacing(0);
  // A hovered row stands between two plain ones, so the picture shows both looks side by side. The
  // names carry umlauts and Turkish letters to bring glyphs beyond ASCII into the picture.
  rows->addWidget(patientRow(QStringLiteral("Anna Berg"), QStringLiteral("12.03.2026"), QStringLiteral("Bezahlt"), false));
  rows->addWidget(patientRow(QStringLiteral("Jürgen Öztürk"), QStringLiteral("14.03.2026"), QStringLiteral("Offen"), true));
  rows->addWidget(patientRow(QStringLiteral("Şule Yılmaz"), QStringLiteral("15.03.2026"), QStringLiteral("Bezahlt"), false));
  auto* footer = new AppText(QStringLiteral("3 Patienten"));
  auto* body = new FloatingHeaderPage(list, footer);
  body->setMinimumHeight(320);
  // This is the only entry of the column with a stretch factor, so the height the other parts
  // leave over goes to the card, which never gets less than the 320 set above.
  col->addWidget(body, 1);

  auto* choiceRow = new QWidget();
  auto* cr = new QHBoxLayout(choiceRow);
  cr->setContentsMargins(16, 0, 16, 0);
  auto* choice = new SegmentedChoice({{QStringLiteral("Tag"), icons::info}, {QStringLiteral("Woche"), {}},
                                      {QStringLiteral("Monat"), {}}},
                                     1, [](int) {});
  cr->addWidget(choice);
  cr->addStretch(1);
  col->addWidget(choiceRow);

  auto* wide = new PageActionBar(barParams());
  col->addWidget(wide);
  auto* narrowRow = new QWidget();
  auto* nr = new QHBoxLayout(narrowRow);
  nr->setContentsMargins(0, 0, 0, 0);
  PageActionBarParams locked = barParams();
  locked.primaryLockReason = QStringLiteral("Nur Admins dürfen speichern.");
  auto* compact = new PageActionBar(locked);
  // The page stays 1100 wide, so the compact form is reached here through the little room the bar
  // itself has, not through a narrow window.
  compact->setFixedWidth(360);
  nr->addWidget(compact);
  nr->addStretch(1);
  col->addWidget(narrowRow);

  page.show();
  drainEvents();
  // The second round gives events that were posted while the first one ran a chance to take effect
  // before any geometry is read.
  drainEvents();
  EXPECT_FALSE(wide->compact());
  EXPECT_TRUE(compact->compact());
  // The rectangle is dereferenced below to find the sample point, so the test has to stop here
  // when there is none.
  ASSERT_TRUE(choice->indicatorRect());

  const QImage image = renderWidget(page);
  maybeSaveImage(image, QStringLiteral("page_gallery"));
  // The segmented choice's indicator is white at its centre.
  const QPoint indicator = choice->mapTo(&page, choice->indicatorRect()->center().toPoint());
  // The sample lies 12 above the centre to keep clear of a label drawn on the middle line.
  EXPECT_LT(colorDistance(image.pixelColor(indicator + QPoint(0, -12)), Qt::white), 30);
  // The header is drawn in the secondary colour, opaque with tabs.
  EXPECT_LT(colorDistance(image.pixelColor(QPoint(1090, 4)), QColor(0x08, 0x81, 0x77)), 12);
  setReduceMotionOverride(false);
}

TEST(PageGalleryTest, ANestedSectionHeader) {
  setReduceMotionOverride(true);
  BackdropTabHeaderParams inner;
  inner.tabs = {{QStringLiteral("Katalog"), icons::info}, {QStringLiteral("Preise"), icons::check}};
  auto* content = new AppText(QStringLiteral("Leistungen der Praxis"));
  // Views belong to tabs by position, so both lists need the same length: two here, three in the
  // outer header.
  inner.views = {new SectionContentInset(content), new QWidget()};
  BackdropTabHeaderParams outer;
  outer.tabs = {{QStringLiteral("Einstellungen"), icons::info}, {QStringLiteral("Leistungen"), icons::check},
                {QStringLiteral("Benutzer"), icons::lock}};
  // The inner header is the view of the first outer tab, which puts one tab header inside the body
  // of another.
  outer.views = {new BackdropTabHeader(inner), new QWidget(), new QWidget()};
  outer.headerRadius = {44, 44, 0, 0};
  outer.backdropImage = QStringLiteral("assets/images/background/office.webp");
  BackdropTabHeader header(outer);
  header.resize(900, 600);
  header.show();
  drainEvents();
  const QImage image = renderWidget(header);
  maybeSaveImage(image, QStringLiteral("page_section_header"));
  // The body's top corner is rounded: the page shows through at its edge.
  EXPECT_GT(colorDistance(image.pixelColor(QPoint(1, header.body()->y() + 1)), QColor(0x08, 0x81, 0x77)), 0);
  setReduceMotionOverride(false);
}

}  // namespace
