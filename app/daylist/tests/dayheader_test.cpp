/*
 * Tests the rules of a day's header without any widget. The first half checks menu entries, help
 * text, warning and note preview, which follow from a DayHeader and a given time. The second half
 * drives DayHeaderMenuState by hand: times go in as milliseconds, and endOfFrame() and tick()
 * stand for the event loop, so no test waits. Headers that share an OpenDayHeaderSlot have at most
 * one open menu between them. A state clears itself from the slot when it is destroyed, so the
 * slot is declared first and outlives it.
 */
#include "daylist/DayHeaderRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

DateTime headerAt(int y, int m, int d, int h = 0, int mi = 0) { return DateTime::local(y, m, d, h, mi); }

// Wednesday 5 March 2025, noon.
const DateTime kHeaderNow = headerAt(2025, 3, 5, 12);

QStringList headerLabels(const DayHeader& header) {
  QStringList out;
  for (const DayMenuEntry& e : dayHeaderMenuEntries(header)) out.append(e.label);
  return out;
}

// Entries and help text have to agree, so each case checks both. A note of blanks counts as none
// and gives "erstellen" rather than "ändern".
TEST(DayHeaderRules, MenuEntriesAndHelpText) {
  struct Case {
    const char* name;
    std::optional<QString> note;
    bool markAll;
    int cancelled;
    QStringList entries;
    QString helpItems;
  };
  const Case cases[] = {
      {"plain", std::nullopt, false, 0, {QStringLiteral("Tagesnotiz erstellen")}, QStringLiteral("Tagesnotiz")},
      {"blank note", QStringLiteral("   "), false, 0, {QStringLiteral("Tagesnotiz erstellen")},
       QStringLiteral("Tagesnotiz")},
      {"holiday line", QStringLiteral("Karfreitag"), false, 0, {QStringLiteral("Tagesnotiz ändern")},
       QStringLiteral("Tagesnotiz")},
      {"everything", QStringLiteral("Physio"), true, 3,
       {QStringLiteral("Tagesnotiz ändern"), QStringLiteral("Alle Termine stattgefunden markieren"),
        QStringLiteral("Abgesagte Termine (3)")},
       QStringLiteral("Tagesnotiz, alle Termine als stattgefunden markieren, abgesagte Termine ansehen")},
  };
  for (const Case& c : cases) {
    DayHeader h;
    h.date = headerAt(2025, 3, 3);
    h.noteText = c.note;
    // An empty callback already brings the entry: what counts is whether one is set, not what it
    // does.
    if (c.markAll) h.onMarkAllCompleted = [] {};
    // The count alone decides about the entry for cancelled appointments; no callback is set here.
    h.cancelledCount = c.cancelled;
    EXPECT_EQ(headerLabels(h), c.entries) << c.name;
    EXPECT_EQ(dayHeaderHelpText(h, kHeaderNow),
              QStringLiteral("Montag, der 3. März. Ein Klick wählt den Tag aus und öffnet das Menü des Tages: ") +
                  c.helpItems + QLatin1Char('.'))
        << c.name;
  }
  // With the day plan's printing available, its entry and phrase come last.
  DayHeader printable;
  printable.date = kHeaderNow.dateOnly();
  printable.onPrintDayPlan = [] {};
  EXPECT_EQ(headerLabels(printable).last(), QStringLiteral("Tagesplan drucken"));
  EXPECT_EQ(dayHeaderHelpText(printable, kHeaderNow),
            QStringLiteral("Mittwoch, der 5. März (heute). Ein Klick wählt den Tag aus und öffnet das Menü des "
                           "Tages: Tagesnotiz, Tagesplan drucken."));
}

// The warning needs a day before today and a count above zero. A note on the same day doesn't
// suppress it.
TEST(DayHeaderRules, PastDayWarningOnlyBeforeToday) {
  DayHeader past;
  past.date = headerAt(2025, 3, 4);
  past.pastPlannedCount = 2;
  past.noteText = QStringLiteral("Physio");
  EXPECT_TRUE(showsPastDayWarning(past.date, past.pastPlannedCount, kHeaderNow));
  EXPECT_TRUE(dayHeaderHelpText(past, kHeaderNow)
                  .endsWith(QStringLiteral(" Die rote Zahl darunter: Termine, die schon begonnen haben und noch "
                                           "keinen Status tragen.")));
  // The same count of 2 and the same note; with just the date moved to today, the warning goes.
  DayHeader today = past;
  today.date = kHeaderNow.dateOnly();
  EXPECT_FALSE(showsPastDayWarning(today.date, today.pastPlannedCount, kHeaderNow));
  EXPECT_FALSE(dayHeaderHelpText(today, kHeaderNow).contains(QStringLiteral("rote Zahl")));
  EXPECT_FALSE(showsPastDayWarning(past.date, 0, kHeaderNow));

  EXPECT_EQ(pastDayWarningTooltip(1),
            QStringLiteral("Es gibt 1 Termin, der in der Vergangenheit liegt und noch keinen Status hat. Klicke "
                           "einfach auf den Kreis im Termin, um den Status direkt zu setzen."));
  // From two on, the verbs change along with the noun: "die ... liegen" and "haben".
  EXPECT_EQ(pastDayWarningTooltip(4),
            QStringLiteral("Es gibt 4 Termine, die in der Vergangenheit liegen und noch keinen Status haben. Klicke "
                           "einfach auf den Kreis im Termin, um den Status direkt zu setzen."));
}

// The preview pairs the short text for the header with the full note. Both are trimmed at the
// ends, and a note of nothing but white space gives no preview.
TEST(DayHeaderRules, NotePreview) {
  EXPECT_FALSE(dayNotePreview(std::nullopt));
  EXPECT_FALSE(dayNotePreview(QStringLiteral(" \n ")));
  EXPECT_EQ(dayNotePreview(QStringLiteral("  Physio  ")), (DayNotePreview{QStringLiteral("Physio"), QStringLiteral("Physio")}));
  // The short text is the first line without its trailing blank, plus " …" because more follows.
  // The full text keeps the blank and the line break inside it.
  EXPECT_EQ(dayNotePreview(QStringLiteral("Physio \nRaum 2")),
            (DayNotePreview{QStringLiteral("Physio …"), QStringLiteral("Physio \nRaum 2")}));
}

TEST(DayHeaderRules, MenuActionsRunTheirCallback) {
  QStringList ran;
  DayHeader h;
  h.onEditNote = [&] { ran.append(QStringLiteral("note")); };
  h.onMarkAllCompleted = [&] { ran.append(QStringLiteral("all")); };
  h.onShowCancelled = [&] { ran.append(QStringLiteral("cancelled")); };
  runDayMenuAction(h, DayMenuAction::editNote);
  runDayMenuAction(h, DayMenuAction::markAllCompleted);
  runDayMenuAction(h, DayMenuAction::showCancelled);
  runDayMenuAction(h, DayMenuAction::printDayPlan);  // none given: nothing
  EXPECT_EQ(ran, (QStringList{QStringLiteral("note"), QStringLiteral("all"), QStringLiteral("cancelled")}));
  // The hint shows on the one day it is meant for, and nowhere when no day is given.
  EXPECT_TRUE(showsBulkStatusHint(headerAt(2025, 3, 4), QDate(2025, 3, 4)));
  EXPECT_FALSE(showsBulkStatusHint(headerAt(2025, 3, 4), QDate(2025, 3, 5)));
  EXPECT_FALSE(showsBulkStatusHint(headerAt(2025, 3, 4), std::nullopt));
}

// A header's menu as the state machine drives it.
struct Header {
  int opens = 0;
  int closes = 0;
  int selects = 0;
  std::unique_ptr<DayHeaderMenuState> state;
  Header(OpenDayHeaderSlot& slot, QDate day) {
    state = std::make_unique<DayHeaderMenuState>(
        day, DayHeaderMenuState::Hooks{[this] { ++opens; }, [this] { ++closes; }, [this] { ++selects; }}, slot);
  }
};

TEST(DayHeaderMenu, HoverOpensAfterTheFrameAndLeavingClosesAfter50Ms) {
  OpenDayHeaderSlot slot;
  std::optional<QDate> told;
  // The listener hears the day when a menu opens and std::nullopt when it closes.
  slot.onChanged = [&](std::optional<QDate> day) { told = day; };
  Header h(slot, QDate(2025, 3, 3));
  h.state->pointerEnteredHeader(0);
  EXPECT_FALSE(h.state->menuOpen());  // only after the frame
  h.state->endOfFrame();
  EXPECT_TRUE(h.state->menuOpen());
  EXPECT_EQ(slot.current(), h.state.get());
  EXPECT_EQ(told, QDate(2025, 3, 3));

  h.state->pointerLeftHeader(100);
  // Left at 100, the menu is due to close at 150, so at 149 it is still open.
  h.state->tick(149);
  EXPECT_TRUE(h.state->menuOpen());
  // Into the menu within 50 ms: it stays open.
  h.state->pointerEnteredMenu(120);
  // 200 lies past the old deadline of 150, which entering the menu has cancelled.
  h.state->tick(200);
  EXPECT_TRUE(h.state->menuOpen());
  h.state->pointerLeftMenu(300);
  h.state->tick(349);
  EXPECT_TRUE(h.state->menuOpen());
  // Left at 300, the menu closes at 350 exactly: the deadline itself counts as reached.
  h.state->tick(350);
  EXPECT_FALSE(h.state->menuOpen());
  EXPECT_EQ(h.closes, 1);
  EXPECT_EQ(slot.current(), nullptr);
  EXPECT_EQ(told, std::nullopt);
}

// Leaving at 10 sets the deadline to 60, and returning at 40 drops it, so the tick at 100 closes
// nothing. The second frame end finds the menu open and doesn't open it again.
TEST(DayHeaderMenu, ReturningWithin50MsKeepsItOpen) {
  OpenDayHeaderSlot slot;
  Header h(slot, QDate(2025, 3, 3));
  h.state->pointerEnteredHeader(0);
  h.state->endOfFrame();
  h.state->pointerLeftHeader(10);
  h.state->pointerEnteredHeader(40);
  h.state->endOfFrame();
  h.state->tick(100);
  EXPECT_TRUE(h.state->menuOpen());
  EXPECT_EQ(h.opens, 1);
}

TEST(DayHeaderMenu, ClickSelectsAndStaysOpenWhenThePointerLeaves) {
  OpenDayHeaderSlot slot;
  Header h(slot, QDate(2025, 3, 3));
  // A click opens at once, without waiting for the end of the frame as hovering does.
  h.state->clicked();
  EXPECT_EQ(h.selects, 1);
  EXPECT_TRUE(h.state->menuOpen());
  EXPECT_TRUE(h.state->openedByClick());
  h.state->pointerLeftHeader(0);
  // 1000 ms is far beyond the 50 ms that would close a menu opened by hovering.
  h.state->tick(1000);
  EXPECT_TRUE(h.state->menuOpen());
  // A tap outside dismisses it.
  h.state->menuClosed();
  EXPECT_FALSE(h.state->openedByClick());
  EXPECT_EQ(slot.current(), nullptr);
}

TEST(DayHeaderMenu, AClickWhoseSelectionRebuildsTheGridOpensNothingOnTheHeaderThatWent) {
  OpenDayHeaderSlot slot;
  int opens = 0;
  std::unique_ptr<DayHeaderMenuState> state;
  // As in the week view when the selected day changes: the grid builds its
  // headers anew, and the clicked one goes during its own click.
  state = std::make_unique<DayHeaderMenuState>(
      QDate(2025, 3, 3), DayHeaderMenuState::Hooks{[&] { ++opens; }, [] {}, [&] { state.reset(); }}, slot);
  // Selecting comes before opening, and here the select hook destroys the state while clicked() is
  // still running. After the hook returns, clicked() has to notice this and touch no member.
  state->clicked();
  EXPECT_FALSE(state);
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(slot.current(), nullptr);
}

// A click keeps a menu open when the pointer leaves, but not when another day opens its own:
// Tuesday's hover closes Monday's menu and clears its click mark.
TEST(DayHeaderMenu, AtMostOneOpenDayMenu) {
  OpenDayHeaderSlot slot;
  Header monday(slot, QDate(2025, 3, 3));
  Header tuesday(slot, QDate(2025, 3, 4));
  monday.state->clicked();
  tuesday.state->pointerEnteredHeader(0);
  tuesday.state->endOfFrame();
  EXPECT_FALSE(monday.state->menuOpen());
  EXPECT_FALSE(monday.state->openedByClick());
  EXPECT_EQ(monday.closes, 1);
  EXPECT_TRUE(tuesday.state->menuOpen());
  EXPECT_EQ(slot.current(), tuesday.state.get());
  // A header that goes away leaves no open header behind.
  tuesday.state.reset();
  EXPECT_EQ(slot.current(), nullptr);
}

TEST(DayHeaderMenu, TheNotePreviewClosesAndReopens) {
  OpenDayHeaderSlot slot;
  Header h(slot, QDate(2025, 3, 3));
  h.state->pointerEnteredHeader(0);
  h.state->endOfFrame();
  ASSERT_TRUE(h.state->menuOpen());
  // Moving onto the note closes the menu at the end of the frame, and moving off it opens it
  // again, hence two opens in all.
  h.state->pointerEnteredNote(10);
  h.state->endOfFrame();
  EXPECT_FALSE(h.state->menuOpen());
  h.state->pointerLeftNote(20);
  h.state->endOfFrame();
  EXPECT_TRUE(h.state->menuOpen());
  EXPECT_EQ(h.opens, 2);
  // Entering the header on the note itself opens nothing.
  Header other(slot, QDate(2025, 3, 4));
  // The note is reported before the header, so by the end of the frame the pointer is known to be
  // on the note and the hover doesn't open the menu.
  other.state->pointerEnteredNote(0);
  other.state->pointerEnteredHeader(0);
  other.state->endOfFrame();
  EXPECT_FALSE(other.state->menuOpen());
}

}  // namespace
}  // namespace tolvane
