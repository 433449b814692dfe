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

 private:
  QHash<QString, GkvPayer> byIk_;
};

}  // namespace tolvane
