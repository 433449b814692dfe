#pragma once
// The statutory billing and online booking sections of the practice
// settings tab ("GKV-Abrechnung", "Online-Buchung"): their rows, when they
// show, what each control passes on, and the booking link with its copy
// action. Plain views over values and callbacks. UI thread only.

#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/StoredEnums.h"
#include "practice/settings/SettingsRows.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::practice {

// ---- statutory billing ----
struct GkvBillingValues {
  GkvBillingPhase phase = GkvBillingPhase::trial;
  std::optional<GkvFederalState> storedState;
  std::optional<GkvFederalState> stateOfZip;
  bool receiptTwice = false;
  bool bundlePreview = false;
  bool operator==(const GkvBillingValues&) const = default;
};
GkvBillingValues gkvBillingValuesOf(const Office* office);
// Whether the practice bills statutory insurers at all (scope not private only).
bool showsGkvBillingSection(const Office* office);
// The closed state field: the stored state's name, else the postal code's
// with " (aus PLZ)"; none without either.
std::optional<QString> gkvStateFieldText(const GkvBillingValues& values);

struct GkvBillingCallbacks {
  std::function<void(GkvBillingPhase)> phase;
  std::function<void(std::optional<GkvFederalState>)> state;
  std::function<void(bool)> receiptTwice;
  std::function<void(bool)> bundlePreview;
};
extern const SettingsSectionFrame kGkvBillingSectionFrame;
// "Abrechnungsphase", "Bundesland der Praxis", "Quittung zweifach drucken",
// "Kassen-Bündelung zeigen"; the controls keyed by their columns.
QList<SettingsRow> gkvBillingSettingsRows(const GkvBillingValues& values, const GkvBillingCallbacks& on);

// ---- online booking ----
struct OnlineBookingValues {
  OnlineBookingOption mode = OnlineBookingOption::off;
  bool sameDay = false;
  std::optional<QString> from;
  std::optional<QString> until;
  std::optional<qint64> maxPerWeek;
  std::optional<qint64> minGapDays;
  std::optional<QString> publicId;
  bool operator==(const OnlineBookingValues&) const = default;
};
OnlineBookingValues onlineBookingValuesOf(const Office* office);

struct OnlineBookingCallbacks {
  std::function<void(OnlineBookingOption)> mode;
  std::function<void(bool)> sameDay;
  std::function<void(std::optional<QString>, std::optional<QString>)> window;        // none: no limit
  std::function<void(std::optional<qint64>, std::optional<qint64>)> limits;          // none: no limit
};
extern const SettingsSectionFrame kOnlineBookingSectionFrame;
// Group 1: mode, same day, the two window ends.
QList<SettingsRow> onlineBookingGeneralRows(const OnlineBookingValues& values, const OnlineBookingCallbacks& on);
// Group 2 ("Grenzen je Patient"): per week, free days between.
QList<SettingsRow> onlineBookingLimitRows(const OnlineBookingValues& values, const OnlineBookingCallbacks& on);
// The card with the rows and the link part the query leaves; null when
// nothing is left. `webApp` is the patients' web app address.
QWidget* buildOnlineBookingSection(const OnlineBookingValues& values, const OnlineBookingCallbacks& on, const QString& query,
                                   const QString& webApp);
// Puts the link on the clipboard and tells "Buchungslink kopiert.".
void copyOnlineBookingLink(QWidget* context, const QString& link);

}  // namespace tolvane::practice
