#pragma once
// Where a statutory payer's billing goes: the data acceptance office that
// may decrypt the billing file and the paper acceptance office of the
// original prescriptions, chosen from the payer's links in the insurers'
// directory by the practice's provider group code and federal state; the
// paper address from the directory or from the practice's own entry; the
// destination the billing screens group by.
// Pure and table-driven.

#include "billing/gkv/GkvSenderData.h"
#include "model/FeatureEnums.h"
#include "model/GkvPayer.h"
#include "model/Office.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace tolvane {

struct GkvPayerRoute {
  QString dataOfficeIk;
  std::optional<QString> paperOfficeIk;
  bool operator==(const GkvPayerRoute&) const = default;
};
using GkvPayerRouteResult = std::variant<GkvPayerRoute, GkvPayerRouteFailure>;

// 0: the link names no provider group or "99"; 3: the practice's own code;
// 2: "20" for a practice code beginning with "2"; 1: "00"; -1: the link
// does not apply.
int gkvLinkRank(const GkvPayerDirectoryEntry& link, const QString& practiceCode);

// The route of the payer (trimmed IK). Only the best-ranked links of a kind
// are considered; of these the first whose state is none, "99" or the
// practice's. Lower ranks are not tried again, so a best-ranked "03" link
// of another state beside a usable "00" link gives `stateRequired`.
GkvPayerRouteResult routeGkvPayer(const GkvPayerIndex& index, const QString& payerIk, const QString& practiceCode,
                                  const std::optional<QString>& stateCode);

// The billing file's finding for a failure: the field it concerns and its text.
struct GkvRouteFailureMessage {
  QString field;
  QString message;
};
GkvRouteFailureMessage gkvRouteFailureMessage(GkvPayerRouteFailure failure, const QString& payerIk,
                                              const QString& practiceCode);

// The practice's trimmed provider group code and its federal state's code
// (from `gkv_state`, else from the postal code).
QString gkvPracticeBillingCode(const Office& office);
std::optional<QString> gkvPracticeStateCode(const Office& office);

struct GkvPaperAddress {
  QString name;
  QString street;  // street or post box; may be empty
  QString zip;
  QString city;
  // Name, zip and city not empty after trimming.
  bool isComplete() const;
  // `name`, `street`, `zip`, `city`, each trimmed.
  Json toMap() const;
  bool operator==(const GkvPaperAddress&) const = default;
};

// The first map of kind "2", then "3", then "1" whose name (the given one),
// zip and city are set; elements that are not maps are passed over.
std::optional<GkvPaperAddress> pickDirectoryAddress(const Json& addresses, const QString& name);

// Trimmed, lower case, every run of white space one blank.
QString normalizeAddressPart(const QString& text);

struct GkvPaperRoute {
  std::optional<QString> paperOfficeIk;
  std::optional<GkvPaperAddress> address;
  bool operator==(const GkvPaperRoute&) const = default;
};

// Where a bundle of paper prescriptions goes; the screens group by `key`:
// "paper:" + office IK, "address:" + name|zip|city, or "insurer:" + payer key.
struct GkvPaperDestination {
  QString key;
  std::optional<QString> paperOfficeIk;
  std::optional<GkvPaperAddress> address;
  QString label;
  bool operator==(const GkvPaperDestination&) const = default;
};

// The destination of a payer without a cached one: the paper office when
// there is one, else a complete address, else the payer itself.
GkvPaperDestination gkvPaperDestination(const QString& payerKey, const QString& payerName,
                                        const std::optional<QString>& paperOfficeIk,
                                        const std::optional<GkvPaperAddress>& address);

struct GkvPaperRoutingResult {
  QHash<QString, GkvPaperDestination> destinations;  // by payer key
  QSet<QString> failedKeys;
};

}  // namespace tolvane
