/*
 * Derives a stable id for a fee agreement from its priced lines, decides whether an earlier
 * signature still covers it, and builds the German wording that goes into the document. The id
 * joins a prescription number to a hash of the lines, and the signature check takes that id apart
 * again, so both sides must agree on its format. For the wording, the office settings are first
 * reduced to a set of optional terms, and the clause builders then read only those terms, the kind
 * and a money formatter. The functions keep no state between calls apart from one compiled
 * pattern.
 */
#include "model/FeeAgreementRules.h"

#include "model/DocumentVersion.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane::officedocs {

namespace {

// Must match what feeAgreementId writes: decimal digits, then exactly eight lower-case hex digits.
// The static local compiles the expression once, on first use.
const QRegularExpression& agreementIdPattern() {
  static const QRegularExpression re(QStringLiteral("^hv-(\\d+)-([0-9a-f]{8})$"));
  return re;
}

struct ParsedId {
  QString prescription;
  QString hash;
};

std::optional<ParsedId> parseAgreementId(const QString& id) {
  const QRegularExpressionMatch m = agreementIdPattern().match(id);
  if (!m.hasMatch()) return std::nullopt;
  return ParsedId{m.captured(1), m.captured(2)};
}

// Returns nullopt when the digits overflow qint64 or the prescription has no entry. An entry with
// blank text gives an empty string instead, which the caller has to rule out itself.
std::optional<QString> findingOf(const QString& prescription, const QHash<qint64, QString>& findings) {
  bool ok = false;
  const qint64 id = prescription.toLongLong(&ok);
  if (!ok) return std::nullopt;
  const auto it = findings.find(id);
  if (it == findings.end()) return std::nullopt;
  return normalisedFinding(it.value());
}

}  // namespace

// Sums whole cents, so no rounding occurs here; an empty list gives 0.
qint64 feeAgreementTotalCents(const QList<FeeAgreementLine>& lines) {
  qint64 sum = 0;
  for (const FeeAgreementLine& l : lines) sum += l.totalCents();
  return sum;
}

// Lines "B" 1 x 500 and "A" 6 x 2000 are hashed as "A=6x2000|B=1x500", before any escaping of the
// names. Changing the separators, field order or sorting changes the ids, and signatures stored
// under the old ones stop matching. Without lines there is no id.
std::optional<QString> feeAgreementId(qint64 prescriptionId, const QList<FeeAgreementLine>& lines) {
  if (lines.isEmpty()) return std::nullopt;
  QList<FeeAgreementLine> sorted = lines;
  // Sorting by name, quantity and unit price makes the id independent of the order in which the
  // lines were entered.
  std::stable_sort(sorted.begin(), sorted.end(), [](const FeeAgreementLine& a, const FeeAgreementLine& b) {
    if (const int c = QString::compare(a.name, b.name, Qt::CaseSensitive); c != 0) return c < 0;
    if (a.quantity != b.quantity) return a.quantity < b.quantity;
    return a.unitCents < b.unitCents;
  });
  QStringList written;
  for (const FeeAgreementLine& l : sorted)
    written << escapeVersionField(l.name) + QLatin1Char('=') + QString::number(l.quantity) + QLatin1Char('x') +
                   QString::number(l.unitCents);
  return QStringLiteral("hv-") + QString::number(prescriptionId) + QLatin1Char('-') +
         hex8(fnv1a32(written.join(QLatin1Char('|'))));
}

// Lower-cases the text and collapses inner whitespace, so "LWS   Syndrom " and "lws syndrom"
// compare equal.
QString normalisedFinding(const QString& finding) {
  QString out;
  bool space = false;
  for (const QChar c : trimText(finding).toLower()) {
    if (isTrimSpace(c)) {
      space = true;
      continue;
    }
    // The space is written only once another character follows, so runs shrink to one and none is
    // left at either end.
    if (space && !out.isEmpty()) out += QLatin1Char(' ');
    space = false;
    out += c;
  }
  return out;
}

// A signature carries over to another prescription when the lines hash the same and both findings
// agree. With hv-42 and hv-57 sharing a hash, signing one covers the other if their normalised
// findings match.
bool feeAgreementSigned(const QString& currentId, const QStringList& signedVersions,
                        const QHash<qint64, QString>& findings) {
  const QString current = trimText(currentId);
  const std::optional<ParsedId> cur = parseAgreementId(current);
  for (const QString& raw : signedVersions) {
    const QString version = trimText(raw);
    // Tested before parsing, so an identical version counts even if it doesn't have the hv- shape.
    if (version == current) return true;
    if (!cur) continue;
    const std::optional<ParsedId> other = parseAgreementId(version);
    if (!other || other->hash != cur->hash) continue;
    const std::optional<QString> a = findingOf(cur->prescription, findings);
    const std::optional<QString> b = findingOf(other->prescription, findings);
    // Two missing or blank findings must not count as agreement, hence the checks before the
    // comparison.
    if (a && b && !a->isEmpty() && *a == *b) return true;
  }
  return false;
}

// Only the amount belonging to the selected mode counts: "percent" with no percentage gives false
// even if a cent amount is set.
bool practiceHasNoShowFee(const std::optional<Office>& office) {
  if (!office) return false;
  const QString mode = office->noShowFeeMode.value_or(QString());
  if (mode == QLatin1String("fixed")) return office->noShowFeeCents.value_or(0) > 0;
  if (mode == QLatin1String("percent")) return office->noShowFeePercent.value_or(0) > 0;
  return false;
}

// A term stays unset unless its amount is at least 1, so later clauses can test presence alone.
// The mode admits at most one no-show term. The home visit fee and the practice's own text apply
// only to the fee kind.
FeeAgreementTerms feeAgreementTerms(const std::optional<Office>& office, FeeAgreementKind kind,
                                    const std::optional<QString>& practiceText) {
  FeeAgreementTerms terms;
  if (!office) return terms;
  const bool fee = kind == FeeAgreementKind::fee;
  if (fee && office->homeVisitsEnabled.value_or(false) && office->homeVisitFeeCents.value_or(0) >= 1)
    terms.homeVisitFeeCents = *office->homeVisitFeeCents;
  const QString mode = trimText(office->noShowFeeMode.value_or(QString())).toLower();
  if (mode == QLatin1String("fixed") && office->noShowFeeCents.value_or(0) >= 1)
    terms.noShowFeeCents = *office->noShowFeeCents;
  if (mode == QLatin1String("percent") && office->noShowFeePercent.value_or(0) >= 1)
    terms.noShowFeePercent = *office->noShowFeePercent;
  if (fee && practiceText && !trimText(*practiceText).isEmpty())
    terms.ownText = replacePlaceholders(trimText(*practiceText), office);
  return terms;
}

// Own text replaces the standard clause entirely.
QList<DocumentBlock> feeAgreementClauses(FeeAgreementKind kind, const FeeAgreementTerms& terms) {
  if (terms.ownText) {
    QList<DocumentBlock> blocks = parseDocumentBlocks(*terms.ownText);
    for (DocumentBlock& b : blocks)
      if (isFieldBlock(b)) {
        // Field blocks become plain paragraphs, and the field id is dropped along with the kind so
        // that no block still refers to a field.
        b.kind = DocumentBlockKind::paragraph;
        b.fieldId.reset();
      }
    return blocks;
  }
  DocumentBlock paragraph;
  paragraph.kind = DocumentBlockKind::paragraph;
  paragraph.text = kind == FeeAgreementKind::coPayment
                       ? QStringLiteral(
                             "Die Zuzahlung ist am Tag der ersten Behandlung fällig und wird von der Praxis quittiert. "
                             "Wer von der Zuzahlung befreit ist, legt vor Beginn der Behandlung einen gültigen "
                             "Befreiungsausweis vor. Endet die Behandlung vorzeitig, wird zu viel gezahlte Zuzahlung "
                             "erstattet.")
                       : builtInDocumentText(QString::fromLatin1(kFeeAgreementType));
  return {paragraph};
}

// Returns nullopt without a home visit fee, so the caller can leave the clause out.
std::optional<QString> homeVisitClause(const FeeAgreementTerms& terms, const MoneyText& money) {
  if (!terms.homeVisitFeeCents) return std::nullopt;
  return QStringLiteral("Bei Hausbesuchen berechnet die Praxis je Termin zusätzlich eine Hausbesuchspauschale von ") +
         money(*terms.homeVisitFeeCents) + QLatin1Char('.');
}

// A fixed amount takes precedence over a percentage; with neither set, the clause demands the full
// price, so the result is never empty.
QString noShowClause(const FeeAgreementTerms& terms, const MoneyText& money) {
  const QString start = QStringLiteral(
      "Praxis und Patient setzen voraus, dass die festgelegten Termine pünktlich eingehalten werden. ");
  const QString charged = QStringLiteral(
      "Für versäumte Termine, die nicht rechtzeitig (24 Stunden vorher) abgesagt werden, berechnet die Praxis ein "
      "Ausfallhonorar von ");
  const QString unless = QStringLiteral(" — es sei denn, die Verzögerung der Absage ist unverschuldet.");
  if (terms.noShowFeeCents) return start + charged + money(*terms.noShowFeeCents) + unless;
  if (terms.noShowFeePercent)
    return start + charged + QString::number(*terms.noShowFeePercent) +
           QStringLiteral(" % des Preises der vereinbarten Behandlung") + unless;
  return start +
         QStringLiteral(
             "Versäumte Termine, die nicht rechtzeitig (24 Stunden vorher) abgesagt werden, zahlt der Patient in voller "
             "Höhe") +
         unless;
}

// The co-payment rates are literal text here, not computed from the lines, so a change in them
// means editing this wording.
QString feeAgreementIntroduction(FeeAgreementKind kind) {
  if (kind == FeeAgreementKind::coPayment)
    return QStringLiteral(
        "Die Kosten der physiotherapeutischen Behandlung auf Grundlage der ärztlichen Verordnung trägt die gesetzliche "
        "Krankenkasse. Der Versicherte leistet die gesetzliche Zuzahlung nach § 32 Abs. 2 und § 61 SGB V: je "
        "Behandlung 10 % der Behandlungskosten sowie 10 € je Verordnung, ab dem 01.01.2027 15 €. Sie setzt sich wie "
        "folgt zusammen:");
  return QStringLiteral(
      "Für die physiotherapeutische Behandlung auf Grundlage des ärztlichen Rezepts vereinbaren Praxis und Patient das "
      "folgende Honorar. Die Aufstellung dient zugleich als Kostenvoranschlag.");
}

QString feeAgreementTotalLabel(FeeAgreementKind kind) {
  return kind == FeeAgreementKind::coPayment ? QStringLiteral("Zuzahlung gesamt") : QStringLiteral("Gesamt");
}

}  // namespace tolvane::officedocs
