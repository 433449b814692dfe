#pragma once
// The fee agreement a patient signs per prescription: its id over its lines
// (so a signature stays valid exactly as long as the lines stay the same),
// when an earlier signature still counts, and the terms printed under the
// lines. The lines themselves come from the prescription rules; nothing is
// recomputed here. Pure and thread-safe.

#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/PracticeDocumentText.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::officedocs {

struct FeeAgreementLine {
  QString name;
  qint64 quantity = 1;
  qint64 unitCents = 0;
  qint64 totalCents() const { return quantity * unitCents; }
  bool operator==(const FeeAgreementLine&) const = default;
};
qint64 feeAgreementTotalCents(const QList<FeeAgreementLine>& lines);

struct FeeAgreementTerms {
  std::optional<qint64> homeVisitFeeCents;
  std::optional<qint64> noShowFeeCents;
  std::optional<qint64> noShowFeePercent;
  std::optional<QString> ownText;
  bool operator==(const FeeAgreementTerms&) const = default;
};

// "hv-" + prescription id + "-" + the hash over the sorted lines; none for no lines.
std::optional<QString> feeAgreementId(qint64 prescriptionId, const QList<FeeAgreementLine>& lines);

// Trimmed, lower case, every run of white space one space.
QString normalisedFinding(const QString& finding);

// Whether one of the signed versions counts for the current id: the same
// id, or the same lines on another prescription of the patient with the
// same finding. A prescription without a finding never inherits a
// signature (two empty findings are not "the same finding").
bool feeAgreementSigned(const QString& currentId, const QStringList& signedVersions,
                        const QHash<qint64, QString>& findings);

// The practice charges for a missed appointment ("fixed" above 0 cents or
// "percent" above 0 %).
bool practiceHasNoShowFee(const std::optional<Office>& office);

FeeAgreementTerms feeAgreementTerms(const std::optional<Office>& office, FeeAgreementKind kind,
                                    const std::optional<QString>& practiceText);
// The practice's own terms as read-only blocks (fields become paragraphs),
// else the kind's standard paragraph.
QList<DocumentBlock> feeAgreementClauses(FeeAgreementKind kind, const FeeAgreementTerms& terms);

using MoneyText = std::function<QString(qint64 cents)>;
std::optional<QString> homeVisitClause(const FeeAgreementTerms& terms, const MoneyText& money);
QString noShowClause(const FeeAgreementTerms& terms, const MoneyText& money);

// The introduction above the lines and the label of the total.
QString feeAgreementIntroduction(FeeAgreementKind kind);
QString feeAgreementTotalLabel(FeeAgreementKind kind);

}  // namespace tolvane::officedocs
