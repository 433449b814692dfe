/*
 * Filters and orders treatments by whether they carry a BG number, a regular number or both.
 * treatmentsForBillingContext turns ids into a list of kept treatments and hands over to
 * offeredTreatments, which filters and then sorts through orderTreatments. Both numbers are
 * trimmed before they are tested, so one made of blanks counts as missing.
 */
#include "appointments/TreatmentBillingContext.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

namespace {

QString textOf(const std::optional<QString>& v) { return v.value_or(QString()).trimmed(); }
bool hasBg(const Treatment& t) { return !textOf(t.bgPositionNumber).isEmpty(); }
bool bgOnly(const Treatment& t) { return hasBg(t) && textOf(t.positionNumber).isEmpty(); }

}  // namespace

bool isBgOnlyTreatment(const Treatment& treatment) { return bgOnly(treatment); }

// "9" comes before "10" because the leading digits compare as numbers; "12a" and "12 B" tie on 12
// and are decided by "a" against "b".
int compareBgPositionNumbers(const QString& a, const QString& b) {
  static const QRegularExpression numbered(QStringLiteral(R"(^\s*(\d+)\s*(.*)$)"));
  const auto ma = numbered.match(a), mb = numbered.match(b);
  if (ma.hasMatch() && mb.hasMatch()) {
    const qlonglong na = ma.captured(1).toLongLong(), nb = mb.captured(1).toLongLong();
    if (na != nb) return na < nb ? -1 : 1;
    return QString::compare(ma.captured(2).trimmed().toLower(), mb.captured(2).trimmed().toLower());
  }
  if (ma.hasMatch()) return -1;
  if (mb.hasMatch()) return 1;
  return QString::compare(a.trimmed().toLower(), b.trimmed().toLower());
}

QList<Treatment> orderTreatments(const QList<Treatment>& treatments, bool accident) {
  const auto rank = [accident](const Treatment& t) {
    if (accident) return bgOnly(t) ? 0 : hasBg(t) ? 1 : 2;
    return bgOnly(t) ? 1 : 0;
  };
  QList<Treatment> out = treatments;
  std::stable_sort(out.begin(), out.end(), [&](const Treatment& a, const Treatment& b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    // Pairs that do not sort by number compare as equal, which lets the stable sort keep their
    // input order.
    const bool byNumber = accident ? ra <= 1 : ra == 1;
    if (byNumber && hasBg(a) && hasBg(b))
      return compareBgPositionNumbers(textOf(a.bgPositionNumber), textOf(b.bgPositionNumber)) < 0;
    return false;
  });
  return out;
}

QList<Treatment> offeredTreatments(const QList<Treatment>& treatments, bool accident, const QList<Treatment>& keep) {
  const auto kept = [&keep](const Treatment& t) {
    // The test for an id comes first because two unset optionals compare equal, which would keep
    // every treatment without an id.
    return t.id && std::any_of(keep.cbegin(), keep.cend(), [&t](const Treatment& k) { return k.id == t.id; });
  };
  QList<Treatment> out;
  if (accident) {
    // Without a single BG number the filter below would leave just the kept treatments, so the
    // whole list is offered.
    if (std::none_of(treatments.cbegin(), treatments.cend(), hasBg)) return orderTreatments(treatments, true);
    for (const Treatment& t : treatments)
      if (hasBg(t) || kept(t)) out << t;
    return orderTreatments(out, true);
  }
  for (const Treatment& t : treatments)
    if (!bgOnly(t) || kept(t)) out << t;
  return orderTreatments(out, false);
}

QList<Treatment> treatmentsForBillingContext(const QList<Treatment>& treatments, bool professionalAssociation,
                                             const QSet<qint64>& keptIds) {
  QList<Treatment> keep;
  for (const Treatment& t : treatments)
    if (t.id && keptIds.contains(*t.id)) keep << t;
  return offeredTreatments(treatments, professionalAssociation, keep);
}

}  // namespace tolvane
