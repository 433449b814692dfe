#pragma once
// What the invoices page decides without widgets: the columns of each list
// at a width, the search help texts, and the invoice settings form (what it
// shows, what a typed value saves, and when "Speichern" is off). Pure.

#include "billing/overview/InvoiceViewModel.h"
#include "billing/overview/InvoiceOverviewRules.h"
#include "model/Office.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::billing {

// Narrower than this the page uses the short labels.
inline constexpr int kNarrowWidth = 600;

struct ListColumn {
  QString header;
  QString sortKey;     // empty: not sortable
  int minWidth = 0;    // shown from this table width on
  double flex = 1;
  bool operator==(const ListColumn&) const = default;
};
// The columns of the billable, waiting and completed lists (other tabs have
// none of their own).
QList<ListColumn> listColumns(InvoiceTabKind kind, bool narrow);
// The headers shown at `width`.
QStringList visibleHeaders(InvoiceTabKind kind, int width);
// The status labels of the waiting list, in the order of its filter chips.
QStringList waitingStatusLabels();
// Every label the list's "Status" column can show (none for a tab without
// that column): the column is as wide as the widest of their chips.
QStringList statusColumnLabels(InvoiceTabKind kind);

QString searchHelpText(InvoiceTabKind kind);

// The picture behind the tab view for the selected tab, and the one behind
// the page around it.
QString tabBackgroundAsset(InvoiceTabKind kind);
QString invoicesPageBackgroundAsset();

// The number of a waiting or completed row: on narrow screens a number
// longer than 3 characters shows as "…" and its last 3.
QString listNumberText(const QString& number, bool narrow);

// ---- the reminder and dunning settings ----

// The form's texts as the practice row gives them.
struct ReminderForm {
  QString paymentTermDays;
  QString daysUntilDunning;
  QString dunningPeriodDays;
  QString fee;
  bool autoSendPaymentReminders = true;
  bool autoSendDunning = true;
  bool operator==(const ReminderForm&) const = default;
};
ReminderForm reminderFormOf(const std::optional<Office>& office);

// What the form says under each field (none: fine), and what it saves.
// A day count that is not a whole number of at least 0 and a fee that is no
// amount (or below 0) are refused where they stand instead of being saved
// as a default: the practice would not see that its value was dropped.
struct ReminderFormCheck {
  std::optional<QString> paymentTermError;
  std::optional<QString> daysUntilDunningError;
  std::optional<QString> dunningPeriodError;
  std::optional<QString> feeError;
  std::optional<ReminderSettings> settings;  // none while any field is refused
  bool operator==(const ReminderFormCheck&) const = default;
};
ReminderFormCheck checkReminderForm(const ReminderForm& form);
bool canSaveReminderForm(const ReminderFormCheck& check, bool hasOffice, bool saving);

// The read-only rows: "14 Tage", "2,50 €", "Automatisch"/"Manuell".
QString daysText(const QString& field);
QString feeText(const QString& field);
QString sendingText(bool bankConnected, bool on);
QString noBankNote();
QString reminderSwitchHelp(bool bankConnected);
QString dunningSwitchHelp(bool bankConnected);

}  // namespace tolvane::billing
