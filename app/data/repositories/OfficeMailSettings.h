#pragma once
// The patient-mail settings of a practice: columns of the backend `office`
// row that the local practice row does not carry. OfficeService reads them
// straight from the backend with fixed defaults and writes them straight
// back; this header holds their values and the kind-to-column tables.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane {

// Review request after the end of a treatment and recall for a follow-up
// prescription, each with its delay in days.
struct PatientMailAutomation {
  bool reviewRequestEnabled = false;
  int reviewRequestAfterDays = 3;
  bool recallEnabled = false;
  int recallAfterDays = 14;
  bool operator==(const PatientMailAutomation&) const = default;
};

// The held-mail kinds with their auto-send column, in read order.
const QList<QPair<QString, QString>>& autoSendMailColumns();
// The auto-send column of a held-mail kind; none for a kind without one.
std::optional<QString> autoSendColumnOf(const QString& kind);

// The kinds sent without approval: "invoice" unless its column is exactly
// false, every other kind only when its column is exactly true.
struct AutoSendMailSettings {
  QSet<QString> kinds{QStringLiteral("invoice")};
  static AutoSendMailSettings fromRow(const Json& row);
  bool contains(const QString& kind) const { return kinds.contains(kind); }
  bool operator==(const AutoSendMailSettings&) const = default;
};

// The mails sent unless switched off, with their column.
const QList<QPair<QString, QString>>& alwaysOnMailColumns();
std::optional<QString> alwaysOnColumnOf(const QString& kind);

// The always-on kinds switched off: those whose column is exactly false.
struct AlwaysOnMailSettings {
  QSet<QString> switchedOff;
  static AlwaysOnMailSettings fromRow(const Json& row);
  bool isOn(const QString& kind) const { return !switchedOff.contains(kind); }
  bool operator==(const AlwaysOnMailSettings&) const = default;
};

// The accepted version of the data processing agreement and when (local time).
struct AvvAcceptance {
  std::optional<QString> version;
  std::optional<DateTime> acceptedAt;
};

}  // namespace tolvane
