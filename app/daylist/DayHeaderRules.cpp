/*
 * Works out the texts and entries of a day's header and decides when its menu opens and closes.
 * The text functions read only their arguments, and the menu entries and the help text test the
 * same header fields, so the two agree. In the menu state, pointer events only set flags, queue
 * checks or set a deadline; endOfFrame and tick act on them later, while a click opens at once.
 * Opening and closing go through a shared slot, so opening one header's menu first closes
 * another's.
 */
#include "daylist/DayHeaderRules.h"

#include "calendarevents/CalendarFormats.h"

#include <QStringList>

#include <utility>

namespace tolvane {

namespace {

// Reduces a time to its local calendar day, so the comparisons below ignore the time of day.
QDate dateOf(const DateTime& t) {
  const DateTime local = t.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

}  // namespace

// A note of nothing but white space counts as no note.
bool hasDayNote(const std::optional<QString>& noteText) { return noteText && !noteText->trimmed().isEmpty(); }

QList<DayMenuEntry> dayHeaderMenuEntries(const DayHeader& header) {
  QList<DayMenuEntry> entries;
  entries.append({DayMenuAction::editNote, hasDayNote(header.noteText) ? QStringLiteral("Tagesnotiz ändern")
                                                                       : QStringLiteral("Tagesnotiz erstellen")});
  if (header.onMarkAllCompleted)
    entries.append({DayMenuAction::markAllCompleted, QStringLiteral("Alle Termine stattgefunden markieren")});
  if (header.cancelledCount > 0)
    entries.append({DayMenuAction::showCancelled,
                    QStringLiteral("Abgesagte Termine (%1)").arg(header.cancelledCount)});
  if (header.onPrintDayPlan) entries.append({DayMenuAction::printDayPlan, QStringLiteral("Tagesplan drucken")});
  return entries;
}

void runDayMenuAction(const DayHeader& header, DayMenuAction action) {
  // Stays null for a value outside the enum. The second test below matters as much: calling an
  // empty std::function throws.
  const std::function<void()>* run = nullptr;
  switch (action) {
    case DayMenuAction::editNote: run = &header.onEditNote; break;
    case DayMenuAction::markAllCompleted: run = &header.onMarkAllCompleted; break;
    case DayMenuAction::showCancelled: run = &header.onShowCancelled; break;
    case DayMenuAction::printDayPlan: run = &header.onPrintDayPlan; break;
  }
  if (run && *run) (*run)();
}

std::optional<DayNotePreview> dayNotePreview(const std::optional<QString>& noteText) {
  if (!hasDayNote(noteText)) return std::nullopt;
  const QString whole = noteText->trimmed();
  const qsizetype lineBreak = whole.indexOf(QLatin1Char('\n'));
  // After trimming, a line break has text on both sides, so the ellipsis is added only when more
  // really follows. "Anruf \n\nBefund" has its first break at 6 and gives "Anruf …".
  if (lineBreak < 0) return DayNotePreview{whole, whole};
  return DayNotePreview{whole.left(lineBreak).trimmed() + QStringLiteral(" …"), whole};
}

bool showsPastDayWarning(const DateTime& date, int pastPlannedCount, const DateTime& now) {
  // Days are compared, not times: planned appointments that ended earlier today raise no warning
  // until tomorrow.
  return pastPlannedCount > 0 && dateOf(date) < dateOf(now);
}

QString pastDayWarningTooltip(int count) {
  const QString tail = QStringLiteral("Klicke einfach auf den Kreis im Termin, um den Status direkt zu setzen.");
  if (count == 1)
    return QStringLiteral("Es gibt 1 Termin, der in der Vergangenheit liegt und noch keinen Status hat. ") + tail;
  return QStringLiteral("Es gibt %1 Termine, die in der Vergangenheit liegen und noch keinen Status haben. ")
             .arg(count) +
         tail;
}

QString dayHeaderHelpText(const DayHeader& header, const DateTime& now) {
  QString text = formatWeekdayDate(header.date);
  if (isToday(header.date, now)) text += QStringLiteral(" (heute)");
  text += QLatin1Char('.');
  // The note phrase is always in the list, so the joined sentence is never left without an item.
  QStringList items{QStringLiteral("Tagesnotiz")};
  if (header.onMarkAllCompleted) items.append(QStringLiteral("alle Termine als stattgefunden markieren"));
  if (header.cancelledCount > 0) items.append(QStringLiteral("abgesagte Termine ansehen"));
  if (header.onPrintDayPlan) items.append(QStringLiteral("Tagesplan drucken"));
  text += QStringLiteral(" Ein Klick wählt den Tag aus und öffnet das Menü des Tages: ") +
          items.join(QStringLiteral(", ")) + QLatin1Char('.');
  if (showsPastDayWarning(header.date, header.pastPlannedCount, now))
    text += QStringLiteral(" Die rote Zahl darunter: Termine, die schon begonnen haben und noch keinen Status "
                           "tragen.");
  return text;
}

bool showsBulkStatusHint(const DateTime& date, const std::optional<QDate>& offerDay) {
  return offerDay && dateOf(date) == *offerDay;
}

// ---------------------------------------------------------------- menu state

void OpenDayHeaderSlot::set(DayHeaderMenuState* state) {
  // Setting the same state again notifies nobody. Otherwise the pointer changes before onChanged
  // runs, so a watcher that asks current() sees the new state.
  if (current_ == state) return;
  current_ = state;
  if (onChanged) onChanged(state ? std::optional<QDate>(state->day()) : std::nullopt);
}

OpenDayHeaderSlot& openDayHeader() {
  static OpenDayHeaderSlot slot;
  return slot;
}

DayHeaderMenuState::DayHeaderMenuState(QDate day, Hooks hooks, OpenDayHeaderSlot& slot)
    : day_(day), hooks_(std::move(hooks)), slot_(slot) {}

DayHeaderMenuState::~DayHeaderMenuState() {
  closeDeadline_.reset();
  // Another header may hold the slot by now, and its entry must stay.
  if (slot_.current() == this) slot_.set(nullptr);
}

void DayHeaderMenuState::pointerEnteredHeader(qint64) {
  pointerInHeader_ = true;
  closeDeadline_.reset();
  if (pointerInNote_) return;
  // Opening waits for the end of the frame and tests the flags again, because the pointer may have
  // reached the note or left the header by then.
  frameChecks_.append([this] {
    if (pointerInHeader_ && !pointerInNote_ && !menuOpen_) open();
  });
}

void DayHeaderMenuState::pointerLeftHeader(qint64 nowMs) {
  // The menu stays open for now, which gives the pointer time to cross from the header to the
  // menu; entering either one clears the deadline.
  pointerInHeader_ = false;
  restartCloseTimer(nowMs);
}

void DayHeaderMenuState::pointerEnteredMenu(qint64) {
  pointerInMenu_ = true;
  closeDeadline_.reset();
}

void DayHeaderMenuState::pointerLeftMenu(qint64 nowMs) {
  pointerInMenu_ = false;
  restartCloseTimer(nowMs);
}

void DayHeaderMenuState::pointerEnteredNote(qint64) {
  pointerInNote_ = true;
  closeDeadline_.reset();
  // Unlike the close timer, this check also closes a menu that was opened by a click.
  frameChecks_.append([this] {
    if (pointerInNote_ && menuOpen_) close();
  });
}

void DayHeaderMenuState::pointerLeftNote(qint64) {
  pointerInNote_ = false;
  // Going from the note back to the rest of the header opens the menu again; leaving both in one
  // frame does not, as pointerInHeader_ is false by then.
  frameChecks_.append([this] {
    if (!pointerInNote_ && pointerInHeader_ && !menuOpen_) open();
  });
}

void DayHeaderMenuState::clicked() {
  if (hooks_.selectDay) {
    // Selecting the day can rebuild the grid and delete this header, and
    // this state with it: then there is no menu to open here.
    const std::weak_ptr<int> alive = alive_;
    // A copy, because the function in hooks_ would be destroyed with this state while it is still
    // running.
    const auto select = hooks_.selectDay;
    select();
    if (alive.expired()) return;
  }
  // Keeps tick from closing the menu. If hovering has already opened it, open() changes nothing
  // and the click only pins it.
  openedByClick_ = true;
  open();
}

// May run twice for one closing, from close() and again when the menu reports that it hides; the
// second run finds everything reset.
void DayHeaderMenuState::menuClosed() {
  menuOpen_ = false;
  openedByClick_ = false;
  if (slot_.current() == this) slot_.set(nullptr);
}

void DayHeaderMenuState::endOfFrame() {
  // The queue is emptied before the checks run, so a check queued meanwhile waits for the next
  // call.
  const QList<std::function<void()>> checks = std::exchange(frameChecks_, {});
  for (const auto& check : checks) check();
}

void DayHeaderMenuState::tick(qint64 nowMs) {
  // A tick that comes too early leaves the deadline alone. Leaving at 1000 and again at 1030 sets
  // 1080: the tick at 1050 does nothing, one at 1080 closes.
  if (!closeDeadline_ || nowMs < *closeDeadline_) return;
  closeDeadline_.reset();
  if (!openedByClick_ && !pointerInHeader_ && !pointerInMenu_) close();
}

void DayHeaderMenuState::open() {
  DayHeaderMenuState* other = slot_.current();
  if (other && other != this) {
    other->openedByClick_ = false;
    // The other menu is closed before the slot is taken, so a watcher hears "none" and then this
    // day.
    if (other->menuOpen_) other->close();
  }
  slot_.set(this);
  if (!menuOpen_) {
    menuOpen_ = true;
    if (hooks_.openMenu) hooks_.openMenu();
  }
}

void DayHeaderMenuState::close() {
  // Read before menuClosed() clears it. The state is already reset when the hook hides the menu,
  // so a menuClosed() coming back from there does no harm.
  const bool wasOpen = menuOpen_;
  menuClosed();
  if (wasOpen && hooks_.closeMenu) hooks_.closeMenu();
}

}  // namespace tolvane
