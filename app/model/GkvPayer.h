#pragma once
// Rows of the statutory payer catalogue (backend-only table `gkv_payer`):
// one cost carrier with its institution code (IK) and its links to other
// institutions (data acceptance offices, decrypting points, paper offices).
// Read only; never stored locally and never written back.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane {

struct GkvPayerDirectoryEntry {
  QString kind;  // such as "02", "03" or "09"
  QString targetIk;
  // Code texts: any value's text form, trimmed; empty counts as absent.
  std::optional<QString> dataDelivery;
  std::optional<QString> state;
  std::optional<QString> billingCode;

  // One element of a payer's `links`; throws when a text key holds a non-text.
  static GkvPayerDirectoryEntry fromJson(const Json& link);
};

struct GkvPayer {
  static constexpr const char* kTable = "gkv_payer";

  QString ik;
  QString shortName;
  QString name;
  QString payerType;
  QList<GkvPayerDirectoryEntry> links;
  std::optional<DateTime> validFrom;  // as parsed, no zone conversion
  std::optional<DateTime> validTo;

  // Throws when a text key holds a non-text, or `links` is not a list of maps.
  static GkvPayer fromJson(const Json& row);

  // The trimmed name when not empty, else the short name.
  QString displayName() const;
  // The target IK of the first "01" link that names one, else the own IK.
  QString billingIk() const;
};

// Payers of one display name and billing IK: member IKs in ascending text
// order; the representative is the billing IK when it is a member, else the
// first member.
struct GkvPayerGroup {
  QString name;
  QString representativeIk;
  QString billingIk;
  QStringList memberIks;
  bool operator==(const GkvPayerGroup&) const = default;
};

// The payer catalogue valid on one day, by IK. Immutable once built.
class GkvPayerIndex {
 public:
  GkvPayerIndex() = default;
  // The payers valid on `today` (not before their start, not after their
  // end; an absent bound does not restrict), by IK: the first row of an IK
  // stands unless it has no links and a later row of that IK has some.
  static GkvPayerIndex build(const QList<GkvPayer>& payers, const QDate& today);
  // The one shared empty catalogue: every lookup finds nothing.
  static const GkvPayerIndex& empty();

  // The payer stored under the trimmed IK; none for none.
  const GkvPayer* entryForIk(const std::optional<QString>& ik) const;
  qsizetype size() const { return byIk_.size(); }
  // Whether both are copies of one built index (the catalogue hands out
  // copies of the index it holds until it loads again).
  bool isSharedWith(const GkvPayerIndex& other) const {
    return byIk_.isSharedWith(other.byIk_) && groups_.isSharedWith(other.groups_) &&
           groupByMember_.isSharedWith(other.groupByMember_);
  }

  // The payers with links grouped by (display name, billing IK), sorted by
  // lower-case name, then representative IK. A payer without links is in
  // no group.
  const QList<GkvPayerGroup>& groups() const { return groups_; }
  const GkvPayerGroup* groupOfMember(const QString& ik) const;
  // (display name, billing IK) of the payer; none when the IK is unknown or
  // the payer has no links.
  std::optional<std::pair<QString, QString>> labelAndBillingIk(const std::optional<QString>& ik) const;
  // The payer's display name; none for an IK not in the index.
  std::optional<QString> payerNameOf(const std::optional<QString>& ik) const;

 private:
  QHash<QString, GkvPayer> byIk_;
  QList<GkvPayerGroup> groups_;
  QHash<QString, qsizetype> groupByMember_;
};

}  // namespace tolvane
