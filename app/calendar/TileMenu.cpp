/*
 * Decides which entries an appointment's context menu has and runs the one the user picks.
 * TileMenuActions::offers turns the callbacks that are set into flags, and tileMenuEntries filters
 * these by the appointment's state. openTileMenu shows the result, waits for the choice and calls
 * the matching callback. tileMenuHasEntries goes through the same filter, so a caller can ask
 * beforehand whether a menu would appear.
 */
#include "calendar/TileMenu.h"

#include "appointments/AppointmentIndicators.h"

namespace tolvane {

namespace {

using Action = AppointmentTileMenuAction;

ui::MenuEntry<Action> entry(char32_t glyph, ui::IconStyle style, const char* label, Action action) {
  return {ui::IconGlyph{glyph, style}, QString::fromUtf8(label), action, true};
}

}  // namespace

QList<ui::MenuEntry<Action>> tileMenuEntries(const Appointment& a, const TileMenuOffers& o, const DateTime& now) {
  // Blocked times and unconfirmed requests get no status change, report or cancel entry, whatever
  // the tile offers.
  const bool active = !a.blocker && a.status != QStringLiteral("requested");
  // These statuses rule out only cancelling: a completed appointment can still show "Status
  // ändern" but not "Absagen".
  static const QStringList kNotCancellable = {QStringLiteral("canceledByOffice"), QStringLiteral("canceledByPatient"),
                                              QStringLiteral("canceledLate"), QStringLiteral("completed"),
                                              QStringLiteral("didNotShowUp")};
  const auto rounded = ui::IconStyle::rounded;
  QList<ui::MenuEntry<Action>> out;
  if (o.quickView && !a.blocker) out.append(entry(0xE8F4, rounded, "Schnellansicht", Action::quickView));
  if (o.editLabel && a.blocker) out.append(entry(0xF097, rounded, "Beschriftung ändern", Action::editLabel));
  if (o.copy) out.append(entry(0xE14D, rounded, "Kopieren", Action::copy));
  if (o.cut) out.append(entry(0xE14E, rounded, "Ausschneiden", Action::cut));
  if (o.move) out.append(entry(0xE89F, rounded, "Verschieben", Action::move));
  if (o.changeStatus && active) out.append(entry(0xF232, rounded, "Status ändern", Action::changeStatus));
  if (o.createReport && active && canCreateAppointmentReport(a, now))
    out.append(entry(0xF040, ui::IconStyle::outlined, "Bericht erstellen", Action::createReport));
  if (o.cancel && active && !kNotCancellable.contains(a.status))
    out.append(entry(0xE615, rounded, "Absagen", Action::cancel));
  return out;
}

TileMenuOffers TileMenuActions::offers() const {
  TileMenuOffers o;
  o.quickView = bool(onQuickView);
  o.editLabel = bool(onEditLabel);
  o.copy = bool(onCopy);
  o.cut = bool(onCut);
  o.move = false;  // moving has its own gesture
  o.changeStatus = bool(onChangeStatus);
  o.createReport = bool(onCreateReport);
  o.cancel = bool(onCancel);
  return o;
}

bool tileMenuHasEntries(const Appointment& appointment, const TileMenuActions& actions, const DateTime& now) {
  return !tileMenuEntries(appointment, actions.offers(), now).isEmpty();
}

// The parameters are taken by value because the coroutine is suspended while the menu is open, and
// references to the caller's objects could dangle by the time it resumes.
QCoro::Task<void> openTileMenu(QPointer<QWidget> tile, QPoint globalPosition, Appointment appointment,
                               TileMenuActions actions, DateTime now, std::function<void(int)> recordPointerX) {
  QList<ui::MenuEntry<Action>> entries = tileMenuEntries(appointment, actions.offers(), now);
  if (entries.isEmpty()) co_return;
  // Runs after the check for an empty menu, so a click that opens nothing records no position.
  if (recordPointerX) recordPointerX(globalPosition.x());
  auto shown = ui::showMenuAtWidget<Action>(globalPosition, std::move(entries), tile);
  const std::optional<Action> chosen = co_await std::move(shown);
  // The tile may have been deleted while the menu was open; the QPointer is then null and the
  // callbacks, which may refer to it, are not run.
  if (!chosen || !tile) co_return;
  std::function<void()> run;
  switch (*chosen) {
    case Action::quickView: run = actions.onQuickView; break;
    case Action::editLabel: run = actions.onEditLabel; break;
    case Action::copy: run = actions.onCopy; break;
    case Action::cut: run = actions.onCut; break;
    case Action::changeStatus: run = actions.onChangeStatus; break;
    case Action::createReport: run = actions.onCreateReport; break;
    case Action::cancel: run = actions.onCancel; break;
    // offers() never sets `move`, so this leaves `run` empty.
    case Action::move: break;
  }
  if (run) run();
}

}  // namespace tolvane
