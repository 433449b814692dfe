/*
 * Translates between stored practice values, the options a screen offers and the texts a user
 * reads or types. The functions keep no state and work only on their arguments and fixed tables.
 * Where a mapping runs both ways, the reverse direction tries the options through the forward
 * function, so the pairs are written down once. Input that cannot be used becomes an empty
 * optional or a default option instead of an error.
 */
#include "practice/settings/SettingsRules.h"

#include "model/Money.h"

#include "ui/theme/Colours.h"

namespace tolvane::practice {

// Starts from the current row, not from the old one, so columns outside the change keep their
// newest value. If the change set only one column and another was updated since, just the first
// goes back.
Office withOwnChangesReverted(const Office& current, const Office& before, const OfficeChanges& changes) {
  Office out = current;
#define TOLVANE_REVERT_FIELD(field) \
  if (changes.field) out.field = before.field;
  TOLVANE_OFFICE_FIELDS(TOLVANE_REVERT_FIELD)
#undef TOLVANE_REVERT_FIELD
  return out;
}

qint64 slotLengthMinutes(SlotLength option) {
  switch (option) {
    case SlotLength::minutes15: return 15;
    case SlotLength::minutes20: return 20;
    case SlotLength::minutes30: return 30;
    case SlotLength::minutes60: return 60;
  }
  return 30;
}

std::optional<SlotLength> slotLengthOf(std::optional<qint64> minutes) {
  // A missing length equals none of the numbers and falls through to none, as 45 does; 20 gives
  // minutes20.
  for (SlotLength o : {SlotLength::minutes15, SlotLength::minutes20, SlotLength::minutes30, SlotLength::minutes60})
    if (minutes == slotLengthMinutes(o)) return o;
  return std::nullopt;
}

QString slotLengthLabel(SlotLength option) {
  return QStringLiteral("%1 min Terminraster").arg(slotLengthMinutes(option));
}

QString durationPresetLabel(AppointmentDurationPreset preset) {
  switch (preset) {
    case AppointmentDurationPreset::always15Minutes: return QStringLiteral("15 Minuten");
    case AppointmentDurationPreset::always20Minutes: return QStringLiteral("20 Minuten");
    case AppointmentDurationPreset::always25Minutes: return QStringLiteral("25 Minuten");
    case AppointmentDurationPreset::alwaysHalfHour: return QStringLiteral("30 Minuten");
    case AppointmentDurationPreset::alwaysHour: return QStringLiteral("60 Minuten");
  }
  return {};
}

SchedulingMode schedulingModeOf(const Office& office) { return schedulingModeFromStored(office.schedulingMode); }

std::optional<AppointmentPrintFormat> printFormatOf(AppointmentPrintFormatOption option) {
  switch (option) {
    case AppointmentPrintFormatOption::ask: return std::nullopt;
    case AppointmentPrintFormatOption::a4: return AppointmentPrintFormat::a4;
    case AppointmentPrintFormatOption::a5: return AppointmentPrintFormat::a5;
    case AppointmentPrintFormatOption::a6: return AppointmentPrintFormat::a6;
  }
  return std::nullopt;
}

AppointmentPrintFormatOption printFormatOptionOf(const std::optional<QString>& stored) {
  const std::optional<AppointmentPrintFormat> format = appointmentPrintFormatFromStored(stored);
  // The ask option is left out of the search because it stands for no format; it is the result
  // when nothing matches.
  for (auto o : {AppointmentPrintFormatOption::a4, AppointmentPrintFormatOption::a5, AppointmentPrintFormatOption::a6})
    if (format && printFormatOf(o) == format) return o;
  return AppointmentPrintFormatOption::ask;
}

QString printFormatOptionLabel(AppointmentPrintFormatOption option) {
  const std::optional<AppointmentPrintFormat> format = printFormatOf(option);
  if (!format) return QStringLiteral("Beim Drucken fragen");
  return label(*format) + QStringLiteral(" (") + subtitle(*format) + QLatin1Char(')');
}

OnlineBookingOption onlineBookingOptionOf(const Office& office) {
  // Checked first, so a set auto-confirm flag has no effect while booking itself is not enabled.
  if (office.onlineBookingEnabled != true) return OnlineBookingOption::off;
  return office.onlineBookingAutoConfirm == true ? OnlineBookingOption::instant : OnlineBookingOption::confirm;
}

QString onlineBookingOptionLabel(OnlineBookingOption option) {
  switch (option) {
    case OnlineBookingOption::off: return QStringLiteral("Online-Buchung aus");
    case OnlineBookingOption::confirm: return QStringLiteral("Mit Bestätigung");
    case OnlineBookingOption::instant: return QStringLiteral("Sofortbuchung");
  }
  return {};
}

std::optional<QString> trimmedColour(const std::optional<QString>& text) {
  const QString t = text.value_or(QString()).trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

// Expects the result of trimmedColour(), where none stands for an empty field and counts as valid.
bool isColourText(const std::optional<QString>& trimmed) { return !trimmed || ui::colorFromHex(*trimmed).has_value(); }

int openConnectionCount(const Office* office) {
  if (!office) return 0;
  const QString connected = QStringLiteral("connected");
  return (office->bankConnectionStatus != connected ? 1 : 0) + (office->emailDomainStatus != connected ? 1 : 0);
}

// The order comes from the fixed lists below; `shown` only decides which sections stay, whatever
// its own order. Both arrangements name all eight sections, and a new one has to go into both, or
// it is dropped at some widths. At 899 there is one column, at 900 two.
SettingsArrangement arrangeSettingsSections(int width, const QList<SettingsSectionId>& shown) {
  using S = SettingsSectionId;
  const auto only = [&shown](QList<S> order) {
    QList<S> out;
    for (S s : order)
      if (shown.contains(s)) out << s;
    return out;
  };
  if (width >= kTwoColumnWidth)
    return {only({S::practicePatients, S::onlineBooking, S::aiService}),
            only({S::colours, S::planning, S::calendar, S::gkvBilling, S::questionnairePin})};
  return {only({S::practicePatients, S::colours, S::gkvBilling, S::onlineBooking, S::questionnairePin, S::planning,
                S::calendar, S::aiService}),
          {}};
}

// ---- home visits and no-show fee ----

const QList<qint64> kTravelMinuteOptions{0, 10, 15, 20, 30, 45, 60};

qint64 travelMinutesOptionOf(std::optional<qint64> stored) {
  if (!stored || *stored < 1) return 0;
  // Searching from the largest choice down relies on the table being in ascending order. A stored
  // 25 gives 20, 7 gives 0 and 90 gives 60.
  for (auto it = kTravelMinuteOptions.crbegin(); it != kTravelMinuteOptions.crend(); ++it)
    if (*it <= *stored) return *it;
  return 0;
}

std::optional<qint64> euroCentsOf(const QString& text) {
  const std::optional<qint64> cents = parseEuroToCents(text);
  if (!cents || *cents < 1) return std::nullopt;
  return cents;
}

std::optional<qint64> noShowPercentOf(const QString& text) {
  QString t = text;
  t.remove(QLatin1Char('%'));
  t = t.trimmed();
  const qsizetype comma = t.indexOf(QLatin1Char(','));
  // Decimals are cut off, not rounded, before the range check: "12,5 %" gives 12, and "0,5"
  // becomes 0 and so gives none. A point is not a separator here, so "12.5" fails to parse.
  if (comma >= 0) t = t.left(comma).trimmed();
  bool ok = false;
  const qint64 n = t.toLongLong(&ok);
  if (!ok || n < 1 || n > 100) return std::nullopt;
  return n;
}

// Only the value of the active mode is replaced, and text that gives no amount clears it while the
// mode stays. With no mode set, the text is read as euros.
NoShowFee noShowFeeAfterAmount(const QString& text, const NoShowFee& stored) {
  NoShowFee out = stored;
  if (stored.mode == QLatin1String("percent")) {
    out.percent = noShowPercentOf(text);
  } else {
    out.cents = euroCentsOf(text);
  }
  return out;
}

QString homeVisitFeeText(std::optional<qint64> cents) {
  return cents && *cents != 0 ? formatEuroCents(*cents) : QString();
}

QString noShowAmountText(const NoShowFee& stored) {
  // Percent mode does not fall back to the euros when its percentage is missing. The number is
  // shown without a "%", a form noShowPercentOf() reads back.
  if (stored.mode == QLatin1String("percent"))
    return stored.percent && *stored.percent != 0 ? QString::number(*stored.percent) : QString();
  return homeVisitFeeText(stored.cents);
}

}  // namespace tolvane::practice
