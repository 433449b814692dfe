// The patient list page offscreen: columns by window width, sorting by a
// header tap, creating from the search, and opening a patient on the tab
// that needs attention. Set TOLVANE_SCREENSHOTS to a folder to keep
// pictures of it.
#include "patients/list/PatientsPage.h"
#include "patients/tests/PatientListTestSupport.h"

#include "shell/ProcessState.h"
#include "shell/routing/RouteArgs.h"
#include "ui/fields/AppSearchField.h"
#include "ui/page/FloatingFooterPage.h"
#include "ui/page/ListTableHeader.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "ui/page/StyledText.h"
#include "ui/tests/support/Screenshots.h"

#include <gtest/gtest.h>

namespace tolvane::patients::listtest {
namespace {

// Sends a left press and release straight to the widget, without a real pointer. The point is in
// the widget's own coordinates, and both handlers have run when this returns.
void click(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  // The left button is named as the cause, but the set of held buttons is already empty, as in a
  // real release.
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Runs the real list page on fake feeds and records the routes it opens. The page is shown and
// settled but still has no patients, so each test decides what arrives and when, and calls
// settlePage() before it reads cells, columns or texts.
struct PatientsPageUnderTest {
  ServiceLocator locator;
  std::shared_ptr<pagetest::PageToasts> toasts = std::make_shared<pagetest::PageToasts>();
  ListFeeds feeds;
  std::unique_ptr<PatientsPage> page;
  QList<shell::RouteObject> opened;

  explicit PatientsPageUnderTest(QSize size = {1200, 800}) {
    ui::loadApplicationFonts();
    locator.registerSingleton<ui::ToastService>(toasts);
    page = std::make_unique<PatientsPage>(locator, feeds.sources());
    page->openRoute = [this](const shell::RouteObject& r) { opened << r; };
    page->resize(size);
    page->show();
    settlePage();
  }
  // The page goes before the locator it was given. The expired prescriptions and the pending tab
  // belong to the whole process, so they are emptied here; otherwise one test's badges and tab
  // would show up in the next.
  ~PatientsPageUnderTest() {
    page.reset();
    locator.reset();
    shell::expiredPrescriptionPatientIds().emit({});
    shell::expiredPrescriptionCounts().emit({});
    shell::pendingPatientTab().reset();
  }
  // The shared search field wraps the line edit, and keyboard focus and key events have to go to
  // the inner one.
  QLineEdit* searchField() const {
    return page->searchBar()->findChild<ui::AppSearchField*>()->lineEdit();
  }
  // Names the rows in display order. The view may hold no widget for a row, so empty entries are
  // skipped and the result can be shorter than the list.
  QList<QString> rowNames() const {
    QList<QString> out;
    const auto& cells = page->rowsView()->builtCells();
    for (int i = 0; i < cells.size(); ++i)
      if (QWidget* c = cells.value(i)) out << c->objectName();
    return out;
  }
  QStringList headerLabels() const {
    QStringList out;
    // The visible columns are indexes into the full column list, so the labels come out in the
    // order shown.
    for (int i : page->tableHeader()->visibleColumns()) out << page->tableHeader()->columns()[i].label;
    return out;
  }
};

// Two therapists, because the therapist column and the filter chips appear only when there is a
// choice. Passing only kTeam[0] gives the case of a single therapist.
const QList<Therapist> kTeam = {therapist(7, "Uwe", "Lang", 3), therapist(8, "Ida", "Kurz", 12)};

TEST(PatientsPageTest, ColumnsFollowTheWindowWidthAndTheTeam) {
  PatientsPageUnderTest wide({1600, 900});
  wide.feeds.therapists.add(kTeam);
  wide.feeds.patients.add(patientList({{1, "Anna", "Adler", std::nullopt, std::nullopt, 7}}, kTeam));
  settlePage();
  EXPECT_EQ(wide.headerLabels(), (QStringList{"Name", "Geburtsdatum", "Telefon", "Nächster Termin", "Adresse",
                                              "Therapeut"}));
  wide.page->model().toggleFilterPanel();
  settlePage();
  ASSERT_NE(wide.page->filterBar(), nullptr);
  EXPECT_EQ(wide.page->filterBar()->therapistChips().size(), 2);
  EXPECT_EQ(wide.page->filterBar()->therapistChips()[1]->colour(), filterChipPalette(2));
  tolvane::testing::keepScreenshot(wide.page.get(), "patients_wide_filter.png");

  PatientsPageUnderTest medium({900, 700});
  medium.feeds.therapists.add(kTeam);
  // This patient has no therapist, yet the column is expected: it follows the size of the team,
  // not the rows. At 900 wide only phone and address give way.
  medium.feeds.patients.add(patientList({{1, "Anna", "Adler"}}));
  settlePage();
  EXPECT_EQ(medium.headerLabels(), (QStringList{"Name", "Geburtsdatum", "Nächster Termin", "Therapeut"}));

  // The same width as before with one therapist: the column would say the same in each row, and it
  // is gone.
  PatientsPageUnderTest single({900, 700});
  single.feeds.therapists.add({kTeam[0]});
  single.feeds.patients.add(patientList({{1, "Anna", "Adler", std::nullopt, std::nullopt, 7}}, {kTeam[0]}));
  settlePage();
  single.page->model().toggleFilterPanel();
  settlePage();
  EXPECT_EQ(single.headerLabels(), (QStringList{"Name", "Geburtsdatum", "Nächster Termin"}));
  // The filter panel still opens, only without therapist chips.
  EXPECT_TRUE(single.page->filterBar()->therapistChips().isEmpty());
}

TEST(PatientsPageTest, AHeaderTapSortsAndEmptyTextsTellWhy) {
  PatientsPageUnderTest t;
  // An empty list that has arrived is not the same as one still loading: it is what brings the
  // "Noch keine Patienten" text.
  t.feeds.patients.add(PatientItems());
  settlePage();
  EXPECT_EQ(t.page->emptyText(), QStringLiteral("Noch keine Patienten vorhanden."));
  {  // said under the people symbol
    const QList<QWidget*> notices = t.page->findChildren<QWidget*>(QStringLiteral("patients_empty"));
    // Several widgets can carry this name, so the one not hidden inside the page is taken.
    const auto shown =
        std::find_if(notices.begin(), notices.end(), [&](QWidget* w) { return w->isVisibleTo(t.page.get()); });
    ASSERT_NE(shown, notices.end());
    EXPECT_NE((*shown)->findChild<ui::AppIcon*>(), nullptr);
  }
  t.feeds.patients.add(patientList({{1, "Carl", "Meier"}, {2, "Anna", "Adler"}, {3, "Berta", "Bauer"}}));
  settlePage();
  // Before any tap the rows stand in the order they were fed, neither by name nor reversed.
  EXPECT_EQ(t.rowNames(), (QList<QString>{"patient_1", "patient_2", "patient_3"}));
  t.page->tableHeader()->tapColumn(0);  // a new column starts descending
  settlePage();
  // Descending by name: Meier, Bauer, Adler.
  EXPECT_EQ(t.rowNames(), (QList<QString>{"patient_1", "patient_3", "patient_2"}));
  t.page->tableHeader()->tapColumn(0);
  settlePage();
  EXPECT_EQ(t.rowNames(), (QList<QString>{"patient_2", "patient_3", "patient_1"}));
  tolvane::testing::keepScreenshot(t.page.get(), "patients_table.png");
  // Patients exist but none match, so the text must speak of the search and not of an empty
  // practice.
  t.page->model().searchController()->setText(QStringLiteral("zzz"));
  settlePage();
  EXPECT_EQ(t.page->emptyText(), QStringLiteral("Keine passenden Patienten gefunden."));
}

TEST(PatientsPageTest, CtrlNInTheSearchFieldAndEnterWithoutAMatchCreate) {
  PatientsPageUnderTest t;
  // While loading, Enter does nothing.
  t.page->model().searchController()->setText(QStringLiteral("Zuri Neu"));
  settlePage();
  t.page->submitSearch();
  EXPECT_TRUE(t.opened.isEmpty());

  t.feeds.patients.add(patientList({{1, "Anna", "Adler"}}));
  settlePage();
  // Now the list is known and has no such name, so Enter opens the wizard with the typed text and
  // clears the field.
  t.page->submitSearch();
  ASSERT_EQ(t.opened.size(), 1);
  const auto* args = t.opened[0].argsAs<shell::PatientWizardRouteArgs>();
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->initialName, QStringLiteral("Zuri Neu"));
  EXPECT_EQ(t.page->model().searchController()->text(), QString());

  // A match: Enter leaves it to the list.
  t.page->model().searchController()->setText(QStringLiteral("adler"));
  settlePage();
  t.page->submitSearch();
  EXPECT_EQ(t.opened.size(), 1);

  // A widget gets keyboard focus only in the active window, so the window is activated first.
  t.page->activateWindow();
  t.searchField()->setFocus();
  settlePage();
  // Unlike Enter, Ctrl+N creates even though "adler" matches a patient. The search text goes along
  // as the name and is cleared here too.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier, QStringLiteral("n"));
  QApplication::sendEvent(t.searchField(), &press);
  settlePage();
  ASSERT_EQ(t.opened.size(), 2);
  EXPECT_EQ(t.opened[1].argsAs<shell::PatientWizardRouteArgs>()->initialName, QStringLiteral("adler"));
  EXPECT_EQ(t.page->model().searchController()->text(), QString());
}

TEST(PatientsPageTest, ARowClickSetsThePendingTabAndOpensThePatient) {
  PatientsPageUnderTest t;
  t.feeds.patients.add(patientList({{1, "Anna", "Adler"}, {2, "Berta", "Bauer"}, {3, "Carl", "Meier"}}));
  // A received form for patient 1. It should open tab 0, although the same patient also has an
  // expired prescription.
  t.feeds.signatures.add({[] {
    PatientSignature s;
    s.patientId = 1;
    s.documentType = QStringLiteral("anamnese");
    s.reviewStatus = QStringLiteral("received");
    return s;
  }()});
  PatientImage upload;
  upload.patientId = 2;
  upload.imagePath = QStringLiteral("1/2/patient_upload_7.jpg");
  t.feeds.images.add({upload});
  // Patient 1 is listed beside patient 3 to test the order of reasons: 1 opens on the form's tab
  // 0, while 3, with nothing else waiting, opens on tab 1.
  shell::expiredPrescriptionPatientIds().emit({1, 3});
  shell::expiredPrescriptionCounts().emit({{1, 1}});
  settlePage();
  struct Case {
    qint64 id;
    int tab;
  };
  // Expected tabs: the form gives 0, the uploaded picture 3, the expired prescription alone 1.
  for (const Case c : {Case{1, 0}, Case{2, 3}, Case{3, 1}}) {
    // Looked up anew for each case, since the page settles after every click and may have rebuilt
    // its rows.
    QWidget* row = t.page->findChild<QWidget*>(QStringLiteral("patient_%1").arg(c.id));
    ASSERT_NE(row, nullptr) << c.id;
    click(row, QPoint(20, row->height() / 2));
    settlePage();
    // The tab is passed twice, in the process-wide pending value and in the route arguments, and
    // the two must agree.
    EXPECT_EQ(shell::pendingPatientTab(), c.tab) << c.id;
    const auto* args = t.opened.last().argsAs<shell::PatientDetailRouteArgs>();
    ASSERT_NE(args, nullptr) << c.id;
    EXPECT_EQ(args->initialTab, c.tab) << c.id;
    EXPECT_EQ(args->patientWithDetails->patient.id, c.id);
  }
  const auto badge = patientBadgeInfo(t.page->attentionOf(*t.page->model().state().allPatients[0]));
  ASSERT_TRUE(badge);
  // One received form and one expired prescription make two.
  EXPECT_EQ(badge->count, 2);
  QWidget* shown = t.page->findChild<QWidget*>(QStringLiteral("patient_badge"));
  ASSERT_NE(shown, nullptr);
  EXPECT_GE(shown->width(), 32);  // the avatar and its count are drawn
  tolvane::testing::keepScreenshot(t.page.get(), "patients_badges.png");
}

// The birth date is a text cell like its neighbours, in the same font.
TEST(PatientsPageTest, TheBirthDateStandsInTheFontOfTheOtherCells) {
  PatientsPageUnderTest t;
  t.feeds.patients.add(patientList({{1, "Anna", "Adler", DateTime::local(1968, 3, 14), DateTime::local(2030, 1, 7, 9)}}));
  settlePage();
  QWidget* row = t.page->findChild<QWidget*>(QStringLiteral("patient_1"));
  ASSERT_NE(row, nullptr);
  auto* birth = row->findChild<ui::StyledText*>(QStringLiteral("patient_birth_date"));
  ASSERT_NE(birth, nullptr);
  EXPECT_EQ(birth->text(), QStringLiteral("14.03.1968"));
  const ui::StyledText* next = nullptr;
  // Has no break, so it keeps the last filled text in the row other than the birth date. The
  // appointment set above makes sure there is one.
  for (auto* text : row->findChildren<ui::StyledText*>())
    if (text != birth && !text->text().isEmpty()) next = text;
  ASSERT_NE(next, nullptr) << "the next appointment's cell";
  EXPECT_EQ(birth->style().font(), next->style().font());
  EXPECT_EQ(birth->style().color, next->style().color);
}

// Walks up from the widget itself to the nearest list frame, and returns null when it reaches the
// top without one.
ui::FloatingHeaderPage* frameAround(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* frame = qobject_cast<ui::FloatingHeaderPage*>(w)) return frame;
  return nullptr;
}

TEST(PatientsPageTest, TheTableSitsInTheListFrameWithItsHeaderOverTheRowsTop) {
  PatientsPageUnderTest t;
  t.feeds.patients.add(patientList({{1, "Anna", "Adler"}, {2, "Berta", "Bauer"}, {3, "Carl", "Meier"}}));
  settlePage();
  ui::FloatingHeaderPage* frame = frameAround(t.page->tableHeader());
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frameAround(t.page->rowsView()), frame);
  QWidget* card = frame->card();
  // Header and rows sit in different parents, so both are mapped into the card before their edges
  // are compared.
  const QRect header(t.page->tableHeader()->mapTo(card, QPoint()), t.page->tableHeader()->size());
  const QRect rows(t.page->rowsView()->mapTo(card, QPoint()), t.page->rowsView()->size());
  EXPECT_EQ(header.top(), 0);
  // The rows' view begins under the header, so a scrolled row never shows
  // through its labels.
  EXPECT_EQ(rows.top(), header.bottom() + 1);
  QWidget* first = t.page->rowsView()->builtCells().value(0);
  ASSERT_NE(first, nullptr);
  const int firstTop = first->mapTo(card, QPoint()).y();
  EXPECT_EQ(firstTop, 66);
  EXPECT_GT(firstTop, header.bottom());
  // A short list: the card ends under the last row, rounded at the bottom.
  EXPECT_FALSE(frame->overflowing());
  // 66 down to the first row, three rows of 56 and 8 below them: 242 in all.
  EXPECT_EQ(card->height(), 66 + 3 * 56 + 8);
  EXPECT_GT(frame->cardLook().corners.bottomLeft, 0);

  // A long one fills the page and scrolls inside the card.
  QList<Row> many;
  // Forty rows of 56 need 2240, far more than the page's height of 800, so the card can no longer
  // grow with its rows.
  for (int i = 1; i <= 40; ++i) many.append(Row{i, "Eva", "Meier"});
  t.feeds.patients.add(patientList(many));
  settlePage();
  EXPECT_TRUE(frame->overflowing());
  EXPECT_EQ(card->height(), frame->height() - 16);
  // The rows get exactly what the header leaves of the card, so the two neither overlap nor leave
  // a gap.
  EXPECT_EQ(t.page->rowsView()->height(), card->height() - header.height());
  tolvane::testing::keepScreenshot(t.page.get(), "patients_table_frame.png");
}

TEST(PatientsPageTest, PortraitShowsTilesAboveTheFloatingPanel) {
  // Higher than wide, which turns the table into tiles.
  PatientsPageUnderTest t({600, 1000});
  t.feeds.therapists.add(kTeam);
  t.feeds.patients.add(patientList({{1, "Anna", "Adler", DateTime::local(1980, 3, 12), std::nullopt, 7},
                                    {2, "Berta", "Bauer"}},
                                   kTeam));
  settlePage();
  ASSERT_TRUE(t.page->portrait());
  EXPECT_EQ(t.page->rowsView()->builtCells().size(), 2);
  const int closed = t.page->rowsView()->bottomPadding();
  // The panel floats over the list, so the list keeps the panel's height plus 16 free at its end;
  // without that the last tile could not be scrolled out from under it.
  EXPECT_EQ(closed, t.page->panelHeight() + 16);
  t.page->model().toggleFilterPanel();
  settlePage();
  // Opening the filter makes the panel taller, and the free space has to grow with it rather than
  // keep the value from the first layout.
  EXPECT_GT(t.page->rowsView()->bottomPadding(), closed);
  EXPECT_EQ(t.page->rowsView()->bottomPadding(), t.page->panelHeight() + 16);
  tolvane::testing::keepScreenshot(t.page.get(), "patients_portrait.png");
}

}  // namespace
}  // namespace tolvane::patients::listtest
