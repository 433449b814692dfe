/*
 * Appointments become billing positions here: they are walked in start order, each linked
 * treatment draws units from one shared counter, and each unit granted adds a date to that
 * treatment's group. The classification functions decide beforehand whether a treatment takes the
 * appointment's units or just one. The start order matters because the counter keeps state: the
 * earliest appointments use up a cap, and later ones may get nothing. Prices and co-payments are
 * worked out once per group at the end.
 */
#include "appointments/GkvPositions.h"

#include "appointments/AppointmentLength.h"
#include "appointments/CoPayment.h"

#include <QRegularExpression>

namespace tolvane {

namespace {

// A missing number and a blank one both come out as empty text, which the rules below read as "no
// number".
QString positionOf(const Treatment& treatment) { return treatment.positionNumber.value_or(QString()).trimmed(); }
QString shortNameOf(const Treatment& treatment) { return treatment.shortName.value_or(QString()).trimmed().toUpper(); }

// The letter lookarounds make each entry match as a whole word: "eis" is found in "Eis-Anwendung"
// but not inside "Kreislauf". Entries ending in \p{L}* also accept compounds, such as
// "Kältetherapie".
const QRegularExpression& supplementaryNamePattern() {
  static const QRegularExpression pattern(
      QStringLiteral("(?<!\\p{L})(fango|warmpackung|heißluft|heissluft|heiße rolle|heisse rolle|rotlicht|eis|"
                     "kälte\\p{L}*|wärme\\p{L}*|naturmoor|elektrotherapie|ultraschall\\p{L}*)(?!\\p{L})"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

}  // namespace

int appointmentUnits(const Appointment& appointment) { return countedUnits(appointment); }

// A number that does not fit does not settle the question here: the short name and then the name
// are still tried. The hyphen in "HB-" keeps out short names that merely begin with those letters,
// such as "HBX".
bool isHomeVisitPosition(const Treatment& treatment) {
  const QString position = positionOf(treatment);
  if (position.size() == 5 && position.startsWith(QLatin1String("29"))) return true;
  const QString shortName = shortNameOf(treatment);
  if (shortName == QLatin1String("HB") || shortName.startsWith(QLatin1String("HB-"))) return true;
  return treatment.name.toLower().contains(QLatin1String("hausbesuch"));
}

bool isSupplementaryPosition(const Treatment& treatment) {
  const QString position = positionOf(treatment);
  // A number that is present has the last word: a treatment named "Fango" with a number outside
  // these lists is not supplementary. Short name and name count only when the number is empty.
  if (!position.isEmpty()) {
    if (position.size() != 5) return false;
    for (const char* prefix : {"213", "215", "217", "218"}) {
      if (position.startsWith(QLatin1String(prefix))) return true;
    }
    for (const char* number : {"21104", "20545", "20546", "20547", "20548", "20549"}) {
      if (position == QLatin1String(number)) return true;
    }
    return false;
  }
  static const QStringList shortNames = {QStringLiteral("HL"),  QStringLiteral("HR"), QStringLiteral("WP"),
                                         QStringLiteral("FNG"), QStringLiteral("EIS"), QStringLiteral("ET"),
                                         QStringLiteral("US"),  QStringLiteral("STAN"), QStringLiteral("TRAKT")};
  if (shortNames.contains(shortNameOf(treatment))) return true;
  return supplementaryNamePattern().match(treatment.name).hasMatch();
}

bool isFlatPositionNumber(const Treatment& treatment) {
  const QString position = positionOf(treatment);
  for (const char* number : {"20522", "20523", "20524", "21906"}) {
    if (position == QLatin1String(number)) return true;
  }
  return false;
}

bool isSingleUnitPosition(const Treatment& treatment) {
  return treatment.initialConsultation || isHomeVisitPosition(treatment) || isSupplementaryPosition(treatment) ||
         isFlatPositionNumber(treatment);
}

int baseUnitsFor(const Appointment& appointment, const Treatment& treatment) {
  return isSingleUnitPosition(treatment) ? 1 : appointmentUnits(appointment);
}

// No value means unlimited. That covers a treatment without an id and one the prescription does
// not list, whatever kind of treatment it is.
std::optional<int> treatmentUnitCap(const Treatment& treatment, const QHash<qint64, qint64>& prescribedCounts) {
  if (!treatment.id) return std::nullopt;
  const auto count = prescribedCounts.constFind(*treatment.id);
  if (count == prescribedCounts.cend()) return std::nullopt;
  // Tested before the count, so a listed initial consultation with a count of 6 is still capped at
  // 1.
  if (treatment.initialConsultation) return 1;
  // The count is lowered while still 64 bits wide, so a huge stored value cannot overflow the int.
  if (*count > 1) return int(std::min<qint64>(*count, 1 << 30));
  return std::nullopt;
}

PrescriptionUnitCounter::PrescriptionUnitCounter(QHash<qint64, qint64> prescribedCounts)
    : prescribed_(std::move(prescribedCounts)) {}

int PrescriptionUnitCounter::unitsForTreatment(const Appointment& appointment, const Treatment& treatment) {
  return unitsWithBase(treatment, baseUnitsFor(appointment, treatment));
}

// Each call uses up units, so calling twice for the same appointment and treatment counts it
// twice. `base` must not be negative, because std::clamp needs its lower bound to be no greater
// than its upper one.
int PrescriptionUnitCounter::unitsWithBase(const Treatment& treatment, int base) {
  // The first access creates an entry of 0. Treatments without an id share one count per name.
  int& used = treatment.id ? usedById_[*treatment.id] : usedByName_[treatment.name];
  int units = base;
  // With a cap of 6, 5 units used and a base of 2, this gives 1; the next appointment then gets 0.
  if (const auto cap = treatmentUnitCap(treatment, prescribed_)) units = std::clamp(*cap - used, 0, base);
  used += units;
  return units;
}

int unitsForTreatment(PrescriptionUnitCounter& counter, const Appointment& appointment, const Treatment& treatment) {
  return counter.unitsForTreatment(appointment, treatment);
}

QList<GkvBillingPosition> buildGkvPositions(const QList<Appointment>& appointments,
                                            const std::optional<QString>& payerIk,
                                            const QHash<qint64, qint64>& prescribedCounts,
                                            const QList<GkvTariff>& tariffs,
                                            const QHash<qint64, Treatment>& treatmentsById,
                                            const QHash<qint64, QList<qint64>>& treatmentIdsByAppointmentId) {
  QList<const Appointment*> rows;
  rows.reserve(appointments.size());
  // The pointers refer into the caller's list, which outlives this call; the positions returned
  // hold copies.
  for (const Appointment& appointment : appointments) rows.append(&appointment);
  return buildGkvPositions(rows, payerIk, prescribedCounts, tariffs, treatmentsById, treatmentIdsByAppointmentId);
}

QList<GkvBillingPosition> buildGkvPositions(const QList<const Appointment*>& appointments,
                                            const std::optional<QString>& payerIk,
                                            const QHash<qint64, qint64>& prescribedCounts,
                                            const QList<GkvTariff>& tariffs,
                                            const QHash<qint64, Treatment>& treatmentsById,
                                            const QHash<qint64, QList<qint64>>& treatmentIdsByAppointmentId) {
  struct Group {
    Treatment treatment;
    QList<DateTime> dates;
  };
  // What a treatment's position and unit rule come to, worked out once per
  // treatment rather than for each of its appointments.
  struct Facts {
    // Stays null for a treatment that is unknown or deleted. That result is remembered too, so the
    // lookup is not repeated.
    const Treatment* treatment = nullptr;
    bool singleUnit = false;
    QString groupKey;
  };
  QHash<qint64, Facts> factsById;
  QList<Group> groups;
  QHash<QString, qsizetype> groupIndex;
  PrescriptionUnitCounter counter(prescribedCounts);
  // Sorted as pointers: the rows are not copied once more per prescription.
  QList<const Appointment*> sorted =
      sortedByAppointmentStart(appointments, [](const Appointment* a) -> const Appointment& { return *a; });
  for (const Appointment* row : sorted) {
    const Appointment& appointment = *row;
    // The treatment links are keyed by appointment id, so a row without one cannot be billed.
    if (!appointment.id) continue;
    const auto ids = treatmentIdsByAppointmentId.constFind(*appointment.id);
    if (ids == treatmentIdsByAppointmentId.cend()) continue;
    for (const qint64 treatmentId : *ids) {
      auto facts = factsById.constFind(treatmentId);
      if (facts == factsById.cend()) {
        Facts made;
        const auto found = treatmentsById.constFind(treatmentId);
        if (found != treatmentsById.cend() && !found->deleted) {
          made.treatment = &*found;
          made.singleUnit = isSingleUnitPosition(*found);
          // The id in the key keeps two treatments with the same position number in separate
          // groups, each with its own name and price.
          made.groupKey = QStringLiteral("p") + positionOf(*found) + QStringLiteral("|t") + QString::number(treatmentId);
        }
        // Inserting can invalidate iterators into the hash, so the one it returns replaces the old
        // one.
        facts = factsById.insert(treatmentId, made);
      }
      if (!facts->treatment) continue;
      const Treatment& treatment = *facts->treatment;
      const int units = counter.unitsWithBase(treatment, facts->singleUnit ? 1 : appointmentUnits(appointment));
      // Leaving before the group is created means that a treatment whose cap is used up adds no
      // position without dates.
      if (units == 0) continue;
      auto index = groupIndex.constFind(facts->groupKey);
      if (index == groupIndex.cend()) {
        // The size is read before the append, so it is the index the new group is about to get.
        index = groupIndex.insert(facts->groupKey, groups.size());
        groups.append(Group{treatment, {}});
      }
      // An appointment billed with 3 units puts its start into the list three times.
      for (int i = 0; i < units; ++i) groups[*index].dates.append(appointment.start);
    }
  }
  QList<GkvBillingPosition> positions;
  positions.reserve(groups.size());
  for (Group& group : groups) {
    const QString position = positionOf(group.treatment);
    GkvBillingPosition out;
    out.positionNumber = position;
    out.treatmentName = group.treatment.name;
    out.unitPriceCents = gkvUnitPriceCents(group.treatment.priceCents, payerIk, position, tariffs);
    // Needs the unit price set just above.
    out.coPaymentPerUnitCents = coPaymentPerUnitCents(payerIk, tariffs, group.treatment, out.unitPriceCents);
    std::stable_sort(group.dates.begin(), group.dates.end(),
                     [](const DateTime& a, const DateTime& b) { return a.isBefore(b); });
    out.dates = group.dates;
    positions.append(out);
  }
  // Positions without a number sort first. Those with equal numbers keep the order in which their
  // treatments first came up.
  std::stable_sort(positions.begin(), positions.end(), [](const GkvBillingPosition& a, const GkvBillingPosition& b) {
    return a.positionNumber.compare(b.positionNumber, Qt::CaseSensitive) < 0;
  });
  return positions;
}

}  // namespace tolvane
