#include "appointments/TreatmentBillingContext.h"

#include <algorithm>
#include <vector>

namespace tolvane {

namespace {

bool hasText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

// The leading number of a BG position number and the rest in lower case.
std::pair<qint64, QString> bgKey(const QString& number) {
  const QString trimmed = number.trimmed();
  qsizetype digits = 0;
  while (digits < trimmed.size() && trimmed.at(digits).isDigit()) ++digits;
  const qint64 lead = digits > 0 ? trimmed.left(digits).toLongLong() : -1;
  return {lead, trimmed.mid(digits).toLower()};
}

}  // namespace

bool isBgOnlyTreatment(const Treatment& treatment) {
  return hasText(treatment.bgPositionNumber) && !hasText(treatment.positionNumber);
}

QList<Treatment> treatmentsForBillingContext(const QList<Treatment>& treatments, bool professionalAssociation,
                                             const QSet<qint64>& keptIds) {
  const bool anyBg = std::any_of(treatments.begin(), treatments.end(),
                                 [](const Treatment& t) { return hasText(t.bgPositionNumber); });
  const auto kept = [&keptIds](const Treatment& t) { return t.id && keptIds.contains(*t.id); };
  std::vector<Treatment> out;
  for (const Treatment& t : treatments) {
    const bool fits = professionalAssociation ? (!anyBg || hasText(t.bgPositionNumber)) : !isBgOnlyTreatment(t);
    if (fits || kept(t)) out.push_back(t);
  }
  const auto rank = [professionalAssociation](const Treatment& t) {
    if (professionalAssociation) return isBgOnlyTreatment(t) ? 0 : (hasText(t.bgPositionNumber) ? 1 : 2);
    return isBgOnlyTreatment(t) ? 1 : 0;
  };
  std::stable_sort(out.begin(), out.end(), [&rank](const Treatment& a, const Treatment& b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    if (hasText(a.bgPositionNumber) && hasText(b.bgPositionNumber)) return bgKey(*a.bgPositionNumber) < bgKey(*b.bgPositionNumber);
    return false;
  });
  return QList<Treatment>(out.begin(), out.end());
}

}  // namespace tolvane
