#pragma once
// The pure rules of the practice settings: how a failed write takes back
// only its own columns, how screen options map to stored values, the colour
// check, the texts of the print-format choice, the open connections badge
// and the arrangement of the settings sections. Pure and thread-safe.

#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::practice {

// `current` with every column that `changes` sets put back to its value in
// `before`; every other column (a later change, a stored row) stays.
Office withOwnChangesReverted(const Office& current, const Office& before, const OfficeChanges& changes);

// ---- calendar ----
qint64 slotLengthMinutes(SlotLength option);
// 15, 20, 30 or 60 minutes; none for any other length.
std::optional<SlotLength> slotLengthOf(std::optional<qint64> minutes);
QString slotLengthLabel(SlotLength option);  // "15 min Terminraster"
QString durationPresetLabel(AppointmentDurationPreset preset);  // "30 Minuten"
// The practice's planning mode: roster only for the trimmed, lower-cased "roster".
SchedulingMode schedulingModeOf(const Office& office);

// ---- print format ----
std::optional<AppointmentPrintFormat> printFormatOf(AppointmentPrintFormatOption option);
// The option of a stored code; ask for none or a code that reads as no format.
AppointmentPrintFormatOption printFormatOptionOf(const std::optional<QString>& stored);
// "Beim Drucken fragen", else the format's label with its subtitle in parentheses.
QString printFormatOptionLabel(AppointmentPrintFormatOption option);

// ---- online booking ----
// instant for both flags, confirm for enabled alone, else off.
OnlineBookingOption onlineBookingOptionOf(const Office& office);
QString onlineBookingOptionLabel(OnlineBookingOption option);  // "Online-Buchung aus", "Mit Bestätigung", "Sofortbuchung"

// ---- colours ----
// The trimmed text; none for an empty one.
std::optional<QString> trimmedColour(const std::optional<QString>& text);
// Whether a trimmed colour text is empty or 6 or 8 hex digits after removing "#".
bool isColourText(const std::optional<QString>& trimmed);

// ---- home visits and no-show fee ----
// The travel-time choices in minutes; 0 is "no travel time".
extern const QList<qint64> kTravelMinuteOptions;
// The largest choice not above the stored minutes; 0 for none or below 1.
qint64 travelMinutesOptionOf(std::optional<qint64> stored);
// An amount typed in euros as cents; none (the fee removed) for no amount or below 1 cent.
std::optional<qint64> euroCentsOf(const QString& text);
// A whole percentage from 1 to 100 before the first ","; "%" and blanks ignored.
std::optional<qint64> noShowPercentOf(const QString& text);
struct NoShowFee {
  std::optional<qint64> cents;
  std::optional<QString> mode;  // none (off), "fixed", "percent"
  std::optional<qint64> percent;
  bool operator==(const NoShowFee&) const = default;
};
// The fee after the amount field commits `text`: in percent mode the
// percentage, else the euros; the other two values stay as stored.
NoShowFee noShowFeeAfterAmount(const QString& text, const NoShowFee& stored);
// The field texts: the fee in euros, or empty for none or 0; the amount as
// the percentage in percent mode, else in euros, empty for none or 0.
QString homeVisitFeeText(std::optional<qint64> cents);
QString noShowAmountText(const NoShowFee& stored);

// ---- the page ----
// Unfinished connections of the practice: the bank link and the sender
// domain, each while not "connected"; 0 without a practice.
int openConnectionCount(const Office* office);

enum class SettingsSectionId { practicePatients, onlineBooking, colours, gkvBilling, questionnairePin, planning, calendar, aiService };
struct SettingsArrangement {
  QList<SettingsSectionId> left;
  QList<SettingsSectionId> right;  // empty in one column
  bool operator==(const SettingsArrangement&) const = default;
};
inline constexpr int kTwoColumnWidth = 900;
// Two columns from 900 logical pixels, else one; only the shown sections.
SettingsArrangement arrangeSettingsSections(int width, const QList<SettingsSectionId>& shown);

}  // namespace tolvane::practice
