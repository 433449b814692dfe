#pragma once
// The day header's texts and its menu rules: which entries the menu holds,
// the note preview, the warning about past appointments without a status,
// the help text, and the small state machine that opens the menu on hover
// or click and closes it 50 ms after the pointer left. Time is passed in
// as milliseconds and "after the frame" is a call the owner makes, so the
// rules are tested without a clock or an event loop. UI thread only.

#include "core/DateTime.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

// What the creating view gives the header of one day.
struct DayHeader {
  DateTime date;  // 00:00 of the day
  bool isSelected = false;
  std::optional<QString> noteText;
  std::function<void()> onEditNote;
  std::function<void()> onMarkAllCompleted;  // empty: no past planned appointment that day
  int cancelledCount = 0;
  std::function<void()> onShowCancelled;
  // Empty until the day plan can be printed: the entry and its help phrase are left out.
  std::function<void()> onPrintDayPlan;
  int pastPlannedCount = 0;
  // Selects the day in the calendar on a click; empty: no calendar page.
  std::function<void(const DateTime&)> selectDate;
};

enum class DayMenuAction { editNote, markAllCompleted, showCancelled, printDayPlan };
struct DayMenuEntry {
  DayMenuAction action = DayMenuAction::editNote;
  QString label;
  bool operator==(const DayMenuEntry&) const = default;
};
inline constexpr int kDayMenuWidth = 300;

QList<DayMenuEntry> dayHeaderMenuEntries(const DayHeader& header);
// Runs the entry's action of the header (nothing when the header has none).
void runDayMenuAction(const DayHeader& header, DayMenuAction action);

// The one-line preview of a note and the tooltip with the whole note.
struct DayNotePreview {
  QString text;     // the first line, trimmed, with " …" when more lines follow
  QString tooltip;  // the whole trimmed note
  bool operator==(const DayNotePreview&) const = default;
};
std::optional<DayNotePreview> dayNotePreview(const std::optional<QString>& noteText);
bool hasDayNote(const std::optional<QString>& noteText);

// The day lies before today 00:00 and holds past planned appointments.
bool showsPastDayWarning(const DateTime& date, int pastPlannedCount, const DateTime& now);
inline constexpr const char* kPastDayWarningText = "Termine ohne Status";
QString pastDayWarningTooltip(int count);

// The description of the "Tageskopf" help target.
QString dayHeaderHelpText(const DayHeader& header, const DateTime& now);

// The bulk-status hint belongs to the header of this day.
bool showsBulkStatusHint(const DateTime& date, const std::optional<QDate>& offerDay);

class DayHeaderMenuState;

// The application-wide "at most one open day menu".
class OpenDayHeaderSlot {
 public:
  DayHeaderMenuState* current() const { return current_; }
  // Tells whoever watches which day's menu is open (the calendar's notifier).
  std::function<void(std::optional<QDate>)> onChanged;

 private:
  friend class DayHeaderMenuState;
  void set(DayHeaderMenuState* state);
  DayHeaderMenuState* current_ = nullptr;
};
// The one slot of the run.
OpenDayHeaderSlot& openDayHeader();

// The pointer and click rules of one header's menu.
class DayHeaderMenuState {
 public:
  static constexpr qint64 kCloseDelayMs = 50;

  struct Hooks {
    std::function<void()> openMenu;   // show the menu (it is not open)
    std::function<void()> closeMenu;  // hide the menu (it is open)
    std::function<void()> selectDay;  // the click selects the day; may be empty
  };
  DayHeaderMenuState(QDate day, Hooks hooks, OpenDayHeaderSlot& slot = openDayHeader());
  // The header went away: no timer, and the slot forgets it.
  ~DayHeaderMenuState();
  DayHeaderMenuState(const DayHeaderMenuState&) = delete;
  DayHeaderMenuState& operator=(const DayHeaderMenuState&) = delete;

  void pointerEnteredHeader(qint64 nowMs);
  void pointerLeftHeader(qint64 nowMs);
  void pointerEnteredMenu(qint64 nowMs);
  void pointerLeftMenu(qint64 nowMs);
  void pointerEnteredNote(qint64 nowMs);
  void pointerLeftNote(qint64 nowMs);
  void clicked();
  // The menu went away (an entry was chosen, a tap outside, or closed here).
  void menuClosed();
  // The checks queued for after the frame; the owner calls it once the frame is done.
  void endOfFrame();
  // Fires the close timer when it is due.
  void tick(qint64 nowMs);

  bool menuOpen() const { return menuOpen_; }
  bool openedByClick() const { return openedByClick_; }
  std::optional<qint64> closeDeadline() const { return closeDeadline_; }
  bool hasFrameChecks() const { return !frameChecks_.isEmpty(); }
  QDate day() const { return day_; }

 private:
  friend class OpenDayHeaderSlot;
  void open();
  void close();
  void restartCloseTimer(qint64 nowMs) { closeDeadline_ = nowMs + kCloseDelayMs; }

  QDate day_;
  Hooks hooks_;
  OpenDayHeaderSlot& slot_;
  bool menuOpen_ = false;
  bool pointerInHeader_ = false;
  bool pointerInMenu_ = false;
  bool pointerInNote_ = false;
  // Expires with this state: a hook may delete the header, and this with it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool openedByClick_ = false;
  std::optional<qint64> closeDeadline_;
  QList<std::function<void()>> frameChecks_;
};

}  // namespace tolvane
