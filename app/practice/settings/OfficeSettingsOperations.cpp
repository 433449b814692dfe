// The practice settings operations of OfficeViewModel: each is one row of the
// common update path (applySetting) with its columns, texts and log prefix.
#include "practice/OfficeViewModel.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "practice/settings/OnlineBookingRules.h"
#include "practice/settings/SettingsRules.h"
#include "ui/feedback/Toast.h"

namespace tolvane::practice {

// Null when no OfficeService is registered. The callers here turn that into an exception inside
// their try block, so it ends in an error toast like a failed write.
std::shared_ptr<OfficeService> OfficeViewModel::offices() const {
  return locator_.isRegistered<OfficeService>() ? locator_.get<OfficeService>() : nullptr;
}

// False means that the toast has already been shown, so the caller only has to stop. The argument
// is the object of the German sentence and must fit between "Nur Admins können" and "ändern.".
bool OfficeViewModel::ensureAdminForSetting(const QString& what) {
  if (isCurrentUserAdmin()) return true;
  toast().showPermissionDenied(page(), QStringLiteral("Nur Admins können ") + what + QStringLiteral(" ändern."));
  return false;
}

// Shows the new columns at once if the change has any, awaits the write, then reports success or
// takes the columns back. QCoro tasks start when called, so the optimistic step is done before the
// caller gets the task. A failed write ends here as a log line and a toast and is not thrown on to
// whoever awaits. The change is taken by value because its texts and columns are still used after
// the suspension.
QCoro::Task<void> OfficeViewModel::applySetting(SettingChange change) {
  QPointer<OfficeViewModel> self(this);
  // Kept for the revert. Without a loaded office the optimistic step and the revert are both
  // skipped, but the write still runs and is reported.
  const std::shared_ptr<const Office> before = state().office;
  if (before && change.optimistic) {
    // The state holds a pointer to a const office, so a change puts a new object in its place;
    // before goes on pointing to the old, unchanged one.
    const Office changed = before->copyWith(*change.optimistic);
    update([&](OfficeState& s) { s.office = std::make_shared<const Office>(changed); });
  }
  std::exception_ptr failure;
  try {
    // service stays in scope across the await and so keeps the object alive while its write is
    // running.
    const std::shared_ptr<OfficeService> service = offices();
    if (!service) throw std::runtime_error("no office service");
    QCoro::Task<void> writing = change.write(*service);
    co_await std::move(writing);
  } catch (...) {
    // Only stored here, so that the check of self below comes before any use of the view model,
    // after a failure as after a success.
    failure = std::current_exception();
  }
  // The view model may have been destroyed while the write was pending; neither state nor toast
  // may be touched then.
  if (!self) co_return;
  if (!failure) {
    if (change.success) toast().showInfo(page(), *change.success);
    co_return;
  }
  log(QStringLiteral("❌ ") + change.operation + QStringLiteral(" failed: ") + exceptionText(failure));
  if (before && change.optimistic) {
    // Only this operation's columns go back: a change made meanwhile stays shown.
    const std::shared_ptr<const Office> current = state().office;
    // The state is read again after the await, and it may hold no office by now; then there is
    // nothing to take back.
    if (current) {
      const Office reverted = withOwnChangesReverted(*current, *before, *change.optimistic);
      update([&](OfficeState& s) { s.office = std::make_shared<const Office>(reverted); });
    }
  }
  toast().showError(page(), change.failure, failure);
}

// No format means that printing asks each time. Like the other setters that only return
// applySetting's task, this is no coroutine itself: everything is handed over by value, so none of
// its locals has to outlive the call.
QCoro::Task<void> OfficeViewModel::updateAppointmentPrintFormat(std::optional<AppointmentPrintFormat> format) {
  const std::optional<QString> code = format ? std::optional<QString>(storedName(*format)) : std::nullopt;
  OfficeChanges c;
  c.appointmentPrintFormat.emplace(code);  // an empty inner value clears the column
  return applySetting({QStringLiteral("updateAppointmentPrintFormat"), c,
                       [code](OfficeService& o) { return o.updateAppointmentPrintFormat(code); },
                       format ? QStringLiteral("Termine werden in ") + label(*format) + QStringLiteral(" gedruckt.")
                              : QStringLiteral("Beim Drucken der Termine wird gefragt."),
                       QStringLiteral("Druckformat konnte nicht gespeichert werden.")});
}

// With no optimistic columns, a failed write has nothing to take back: applySetting only logs it
// and shows the toast.
QCoro::Task<void> OfficeViewModel::updateSlotLength(SlotLength option) {
  const qint64 minutes = slotLengthMinutes(option);
  // No optimistic step: the grid follows the stored row.
  return applySetting({QStringLiteral("updateSlotLength"), std::nullopt,
                       [minutes](OfficeService& o) { return o.updateSlotLength(minutes); },
                       QStringLiteral("Terminraster wurde aktualisiert."),
                       QStringLiteral("Terminraster konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateAppointmentDurationPreset(AppointmentDurationPreset preset) {
  // The same code goes into the shown office and into the write, so that the two cannot differ.
  const QString code = storedName(preset);
  OfficeChanges c;
  c.appointmentDurationPreset = std::optional<QString>(code);
  return applySetting({QStringLiteral("updateAppointmentDurationPreset"), c,
                       [code](OfficeService& o) { return o.updateAppointmentDurationPreset(code); },
                       QStringLiteral("Terminlängen-Voreinstellung wurde aktualisiert."),
                       QStringLiteral("Terminlängen-Voreinstellung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateDoubleSessionsOnly(bool on) {
  // On stores 2 units per appointment; off stores no value at all, not a 1.
  const std::optional<qint64> units = on ? std::optional<qint64>(2) : std::nullopt;
  OfficeChanges c;
  // The outer optional is set in both cases: switching off must clear the column in the shown
  // office, while an unset outer value would mean no change to it.
  c.defaultUnitsPerAppointmentSetting.emplace(units);
  return applySetting({QStringLiteral("updateDoubleSessionsOnly"), c,
                       [units](OfficeService& o) { return o.updateDefaultUnitsPerAppointment(units); },
                       on ? QStringLiteral("Neue Termine sind jetzt standardmäßig Doppeltermine.")
                          : QStringLiteral("Neue Termine sind jetzt Einzeltermine."),
                       QStringLiteral("Doppeltermine-Einstellung konnte nicht gespeichert werden.")});
}

// The only setter here without a success text: a saved change passes without a toast, a failed one
// is still reported and taken back.
QCoro::Task<void> OfficeViewModel::updateAskUnitsOnSlotClick(bool value) {
  OfficeChanges c;
  c.askUnitsOnSlotClick = std::optional<bool>(value);
  return applySetting({QStringLiteral("updateAskUnitsOnSlotClick"), c,
                       [value](OfficeService& o) { return o.updateAskUnitsOnSlotClick(value); }, std::nullopt,
                       QStringLiteral("Einstellung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateAppointmentGapEnabled(bool value) {
  OfficeChanges c;
  c.appointmentGapEnabled = value;
  return applySetting({QStringLiteral("updateAppointmentGapEnabled"), c,
                       [value](OfficeService& o) { return o.updateAppointmentGapEnabled(value); },
                       value ? QStringLiteral("Pause nach Terminen: bis zum nächsten Raster.")
                             : QStringLiteral("Keine Pause mehr nach Terminen."),
                       QStringLiteral("Pause nach Terminen konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateAutoCompleteAppointments(bool value) {
  OfficeChanges c;
  c.autoCompleteAppointments = value;
  return applySetting(
      {QStringLiteral("updateAutoCompleteAppointments"), c,
       [value](OfficeService& o) { return o.updateAutoCompleteAppointments(value); },
       value ? QStringLiteral("Vergangene Termine werden automatisch auf „Stattgefunden\" gesetzt.")
             : QStringLiteral("Termine werden nicht mehr automatisch auf „Stattgefunden\" gesetzt."),
       QStringLiteral("Einstellung „Stattgefunden automatisch\" konnte nicht gespeichert werden.")});
}

// Does not use applySetting, because it asks first and shows the new mode only after the write has
// succeeded. A refused question or a failed write therefore leaves the shown office as it was,
// with nothing to revert.
QCoro::Task<void> OfficeViewModel::updateSchedulingMode(SchedulingMode mode) {
  QPointer<OfficeViewModel> self(this);
  const std::shared_ptr<const Office> office = state().office;
  // Choosing the mode already in force ends here without a question or a write. The question also
  // needs a page to appear on.
  if (!office || schedulingModeOf(*office) == mode || !page()) co_return;
  const QString message =
      mode == SchedulingMode::roster
          ? QStringLiteral("Die Planungsart gilt für alle Therapeuten. Im Dienstplan-Modus sind Therapeuten nur an "
                           "eingetragenen Schichten verfügbar.")
          : QStringLiteral("Die Planungsart gilt für alle Therapeuten. Es gelten wieder die festen wöchentlichen Arbeitszeiten.");
  QCoro::Task<bool> asking = hooks_.confirm(page(), QStringLiteral("Planungsart umstellen?"), message, QStringLiteral("Umstellen"));
  const bool confirmed = co_await std::move(asking);
  // The first of two checks of self, one after each await: the view model can go away while the
  // question is open and again while the write runs.
  if (!self || !confirmed) co_return;
  const QString stored = storedName(mode);
  std::exception_ptr failure;
  try {
    const std::shared_ptr<OfficeService> service = offices();
    if (!service) throw std::runtime_error("no office service");
    QCoro::Task<void> writing = service->updateSchedulingMode(stored);
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // Logged as well, so that a refused switch can be told from a lost one.
    log(QStringLiteral("❌ updateSchedulingMode failed: ") + exceptionText(failure));
    toast().showError(page(), QStringLiteral("Planungsart konnte nicht geändert werden."));
    co_return;
  }
  // Reached only after a successful write, so the shown mode never runs ahead of the stored one.
  OfficeChanges c;
  c.schedulingMode = std::optional<QString>(stored);
  const Office changed = office->copyWith(c);
  update([&](OfficeState& s) { s.office = std::make_shared<const Office>(changed); });
  toast().showInfo(page(), mode == SchedulingMode::roster ? QStringLiteral("Praxis auf Dienstplan umgestellt.")
                                                          : QStringLiteral("Praxis auf feste Arbeitszeiten umgestellt."));
}

// Maps one choice onto two columns: off gives enabled false and autoConfirm false, instant gives
// true and true, any other option gives true and false.
QCoro::Task<void> OfficeViewModel::updateOnlineBooking(OnlineBookingOption option) {
  const bool enabled = option != OnlineBookingOption::off;
  const bool autoConfirm = option == OnlineBookingOption::instant;
  OfficeChanges c;
  c.onlineBookingEnabled = std::optional<bool>(enabled);
  c.onlineBookingAutoConfirm = std::optional<bool>(autoConfirm);
  // The service takes autoConfirm before enabled, the reverse of the capture list. Both are bool,
  // so a swap would compile unnoticed.
  return applySetting({QStringLiteral("updateOnlineBooking"), c,
                       [enabled, autoConfirm](OfficeService& o) { return o.updateOnlineBooking(autoConfirm, enabled); },
                       QStringLiteral("Online-Buchung: ") + onlineBookingOptionLabel(option) + QLatin1Char('.'),
                       QStringLiteral("Online-Buchung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateOnlineBookingSameDay(bool value) {
  OfficeChanges c;
  c.onlineBookingSameDay = value;
  return applySetting({QStringLiteral("updateOnlineBookingSameDay"), c,
                       [value](OfficeService& o) { return o.updateOnlineBookingSameDay(value); },
                       value ? QStringLiteral("Online-Buchung: auch heute buchbar.")
                             : QStringLiteral("Online-Buchung: frühestens ab morgen buchbar."),
                       QStringLiteral("Einstellung konnte nicht gespeichert werden.")});
}

// Either limit may be unset, which means no limit of that kind. Both are written together, so a
// caller changing one must pass the other's current value too, or it is cleared.
QCoro::Task<void> OfficeViewModel::updateOnlineBookingRules(std::optional<qint64> maxPerWeek, std::optional<qint64> minGapDays) {
  // Zero and negative numbers become no value, so that they clear the column. Given 0 and 2, the
  // write gets no weekly limit and a gap of 2, and the toast reads "Online-Buchung: 2 freie Tage
  // dazwischen.".
  const auto positive = [](std::optional<qint64> v) { return v && *v > 0 ? v : std::nullopt; };
  maxPerWeek = positive(maxPerWeek);
  minGapDays = positive(minGapDays);
  OfficeChanges c;
  c.onlineBookingMaxPerWeek.emplace(maxPerWeek);
  c.onlineBookingMinGapDays.emplace(minGapDays);
  return applySetting({QStringLiteral("updateOnlineBookingRules"), c,
                       [maxPerWeek, minGapDays](OfficeService& o) { return o.saveOnlineBookingRules(maxPerWeek, minGapDays); },
                       QStringLiteral("Online-Buchung: ") + describeOnlineBookingLimits(maxPerWeek, minGapDays) +
                           QLatin1Char('.'),
                       QStringLiteral("Grenzen konnten nicht gespeichert werden.")});
}

// A window whose start is not before its end is refused with a toast before anything is written; a
// missing start or end leaves that side open.
QCoro::Task<void> OfficeViewModel::updateFirstAppointmentWindow(std::optional<QString> from, std::optional<QString> until) {
  if (!isFirstAppointmentWindowValid(from, until)) {
    toast().showPermissionDenied(page(), QStringLiteral("Das Zeitfenster muss vor seinem Ende beginnen."));
    co_return;
  }
  // Not shown at once: the section follows the stored row.
  QCoro::Task<void> applying =
      applySetting({QStringLiteral("updateFirstAppointmentWindow"), std::nullopt,
                    [from, until](OfficeService& o) { return o.saveFirstAppointmentWindow(from, until); },
                    QStringLiteral("Ersttermine online: ") + describeFirstAppointmentWindow(from, until) + QLatin1Char('.'),
                    QStringLiteral("Zeitfenster konnte nicht gespeichert werden.")});
  co_await std::move(applying);
}

// Both colour setters share colourSetting; the flag selects the column, the service call and the
// texts, with true for the brand colour.
QCoro::Task<void> OfficeViewModel::updateBrandColor(std::optional<QString> text) { return colourSetting(std::move(text), true); }

QCoro::Task<void> OfficeViewModel::updateBookingBackgroundColor(std::optional<QString> text) {
  return colourSetting(std::move(text), false);
}

QCoro::Task<void> OfficeViewModel::colourSetting(std::optional<QString> text, bool brand) {
  // The trimmed value is used from here on, so what is checked is also what is shown and stored.
  const std::optional<QString> value = trimmedColour(text);
  if (!isColourText(value)) {
    toast().showPermissionDenied(page(), brand ? QStringLiteral("Bitte eine Farbe als Hex-Wert angeben, z. B. #0B6E4F.")
                                               : QStringLiteral("Bitte eine Farbe als Hex-Wert angeben, z. B. #FFFFFF."));
    co_return;
  }
  OfficeChanges c;
  // Only the chosen column is set. A revert after a failed write then leaves the other colour
  // alone.
  if (brand)
    c.brandColor.emplace(value);
  else
    c.bookingBackgroundColor.emplace(value);
  SettingChange change;
  change.operation = brand ? QStringLiteral("updateBrandColor") : QStringLiteral("updateBookingBackgroundColor");
  change.optimistic = c;
  // Captures copies, since the function is called from within applySetting, after the change has
  // been moved there.
  change.write = [value, brand](OfficeService& o) {
    return brand ? o.updateBrandColor(value) : o.updateBookingBackgroundColor(value);
  };
  // A cleared background has a text of its own, as it leaves the page transparent; the brand
  // colour has one text for both cases.
  change.success = brand ? QStringLiteral("Markenfarbe gespeichert.")
                         : (value ? QStringLiteral("Hintergrundfarbe gespeichert.") : QStringLiteral("Hintergrund transparent."));
  change.failure = brand ? QStringLiteral("Markenfarbe konnte nicht gespeichert werden.")
                         : QStringLiteral("Hintergrundfarbe konnte nicht gespeichert werden.");
  QCoro::Task<void> applying = applySetting(std::move(change));
  co_await std::move(applying);
}

}  // namespace tolvane::practice
