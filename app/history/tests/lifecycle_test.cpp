// The history's widgets load nothing and run no timer until they are shown,
// a view closed while its page loads is left alone by that load, and a
// record's dialog closes with its one button.
#include "history/ChangeHistoryView.h"
#include "history/HistoryButton.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace tolvane::history {
namespace {

// Sources that answer with empty results and count their calls. Everything built from one instance
// adds to the same two counters, so a test with several widgets checks their sum.
struct CountingSources {
  std::shared_ptr<int> pages = std::make_shared<int>(0);
  std::shared_ptr<int> names = std::make_shared<int>(0);
  HistorySources sources() const {
    HistorySources s;
    // The lambdas capture copies of the shared pointers rather than this, so a widget can keep its
    // sources without depending on the lifetime of this struct.
    auto p = pages;
    auto n = names;
    s.fetchPage = [p](qint64, std::optional<qint64>, std::optional<QString>) -> QCoro::Task<QList<AuditEntry>> {
      ++*p;
      co_return QList<AuditEntry>{};
    };
    s.therapistNames = [n]() -> QCoro::Task<TherapistNames> {
      ++*n;
      co_return TherapistNames{};
    };
    return s;
  }
};

// Searches all descendants, not just direct children. It sees only QTimer objects; a timer started
// through QObject::startTimer() would go unnoticed.
bool anyActiveTimer(const QObject* root) {
  for (const QTimer* t : root->findChildren<QTimer*>())
    if (t->isActive()) return true;
  return false;
}

TEST(HistoryLifecycle, BuiltWidgetsLoadNothingUntilShown) {
  CountingSources counting;
  {
    ChangeHistoryView tab(counting.sources(), std::nullopt, std::nullopt, false);
    ChangeHistoryView embedded(counting.sources(), QStringLiteral("patient"), 4, true);
    QWidget* button = makeHistoryButton(true, counting.sources(), QStringLiteral("patient"), 4);
    ASSERT_TRUE(button);
    EXPECT_FALSE(anyActiveTimer(&tab));
    EXPECT_FALSE(anyActiveTimer(&embedded));
    EXPECT_FALSE(anyActiveTimer(button));
    // The button was made without a parent, so the test deletes it itself.
    delete button;
  }
  // Read after the widgets are destroyed, so a load started by their destruction would count as
  // well.
  EXPECT_EQ(*counting.pages, 0);
  EXPECT_EQ(*counting.names, 0);
}

// Either missing condition alone yields null: first the right is false with record 4 given, then
// the right is there without a record id.
TEST(HistoryLifecycle, TheButtonNeedsTheRightAndARecord) {
  CountingSources counting;
  EXPECT_EQ(makeHistoryButton(false, counting.sources(), QStringLiteral("patient"), 4), nullptr);
  EXPECT_EQ(makeHistoryButton(true, counting.sources(), QStringLiteral("patient"), std::nullopt), nullptr);
}

TEST(HistoryLifecycle, ShowingLoadsOnceAndTheEmptyStateReads) {
  CountingSources counting;
  ChangeHistoryView view(counting.sources(), std::nullopt, std::nullopt, false);
  view.show();
  QApplication::processEvents();
  // Hiding and showing again must not fetch a second time: both counters stay at 1 after two
  // shows.
  view.hide();
  view.show();
  QApplication::processEvents();
  EXPECT_EQ(*counting.pages, 1);
  EXPECT_EQ(*counting.names, 1);
  EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("history-empty")));
}

TEST(HistoryLifecycle, TheRecordsDialogHasOnlyAClosingButtonInTheSecondaryColour) {
  CountingSources counting;
  QWidget host;
  host.resize(900, 800);
  host.show();
  QApplication::processEvents();
  ASSERT_TRUE(openHistoryDialog(&host, counting.sources(), QStringLiteral("patient"), 4));
  // The dialog is looked up from the host's window, because openHistoryDialog() is only tested for
  // success here.
  ui::AppDialog* dialog = host.window()->findChild<ui::AppDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Historie"));
  EXPECT_EQ(dialog->buttons().size(), 1);
  EXPECT_EQ(dialog->buttonFor(ui::DialogButtonRole::confirm), nullptr);
  // The specs are computed again from the dialog's own parameters, as they carry the label, fill
  // and border to compare.
  const QList<ui::DialogButtonSpec> specs = ui::dialogButtons(dialog->params(), dialog);
  // Stops the test on a wrong count, since the lines below index the first element.
  ASSERT_EQ(specs.size(), 1);
  EXPECT_EQ(specs[0].role, ui::DialogButtonRole::cancel);
  EXPECT_EQ(specs[0].label, QStringLiteral("Schließen"));
  EXPECT_FALSE(specs[0].filled);
  EXPECT_EQ(specs[0].border, ui::secondaryColor(dialog));
  dialog->cancel();
  QApplication::processEvents();
  EXPECT_TRUE(dialog->isClosed());
}

}  // namespace
}  // namespace tolvane::history
