/*
 * Ranks a payer's directory links against the practice's provider group code and takes the best
 * fitting one, first for the data office and then for the paper office. The outcome is either a
 * route or a failure, which can be turned into a form field and a German text. A separate step
 * reduces a paper office, an address or the payer itself to one grouping key. The functions work
 * on their arguments alone; a compiled pattern is all that stays between calls.
 */
#include "billing/gkv/GkvRouting.h"

#include "model/StoredEnums.h"

#include <QRegularExpression>

namespace tolvane {

namespace {

bool isAnyState(const std::optional<QString>& state) { return !state || *state == QLatin1String("99"); }

// The first best-ranked link of the kind whose data delivery passes and
// whose state fits the practice's; none when the best rank holds none.
const GkvPayerDirectoryEntry* pick(const GkvPayer& payer, const QString& kind,
                                   bool (*deliveryFits)(const std::optional<QString>&), const QString& practiceCode,
                                   const std::optional<QString>& stateCode) {
  // -1 is also the rank of a link that does not apply, so a best below 0 after this pass means
  // that no link fits by code. The state is left out here on purpose of the ranking: with links
  // "22" (another state) and "00" (no state), a practice "22" gets best 3, and the second pass
  // then finds nothing.
  int best = -1;
  for (const GkvPayerDirectoryEntry& link : payer.links) {
    if (link.kind != kind || !deliveryFits(link.dataDelivery)) continue;
    best = std::max(best, gkvLinkRank(link, practiceCode));
  }
  if (best < 0) return nullptr;
  for (const GkvPayerDirectoryEntry& link : payer.links) {
    if (link.kind != kind || !deliveryFits(link.dataDelivery) || gkvLinkRank(link, practiceCode) != best) continue;
    // Directory order decides between links of equal rank. A practice without a known state
    // matches just the links that name no state or "99".
    if (isAnyState(link.state) || (stateCode && link.state == stateCode)) return &link;
  }
  return nullptr;
}

// A link that names no delivery counts as decrypting, whereas paperDelivery turns such a link
// down.
bool decryptingDelivery(const std::optional<QString>& d) {
  return !d || *d == QLatin1String("07") || *d == QLatin1String("30");
}

bool paperDelivery(const std::optional<QString>& d) {
  return d && (*d == QLatin1String("28") || *d == QLatin1String("21") || *d == QLatin1String("26"));
}

// A missing key and a JSON null both give empty text, so isComplete can treat them alike.
QString trimmedText(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return {};
  return jsonValueText(*it).trimmed();
}

}  // namespace

// The order of the tests matters: the exact code comes before the group, so a practice "20" gets 3
// from a link "20", not 2. For a practice "22" the links "22", "20", "00", none and "31" give 3,
// 2, 1, 0 and -1. The codes are compared as they stand, so the practice code must arrive trimmed.
int gkvLinkRank(const GkvPayerDirectoryEntry& link, const QString& practiceCode) {
  if (!link.billingCode || *link.billingCode == QLatin1String("99")) return 0;
  if (*link.billingCode == practiceCode) return 3;
  if (*link.billingCode == QLatin1String("20") && practiceCode.startsWith(QLatin1Char('2'))) return 2;
  if (*link.billingCode == QLatin1String("00")) return 1;
  return -1;
}

GkvPayerRouteResult routeGkvPayer(const GkvPayerIndex& index, const QString& payerIk, const QString& practiceCode,
                                  const std::optional<QString>& stateCode) {
  const GkvPayer* payer = index.entryForIk(payerIk.trimmed());
  if (payer == nullptr || payer->links.isEmpty()) return GkvPayerRouteFailure::unknownPayer;
  const GkvPayerDirectoryEntry* data = pick(*payer, QStringLiteral("03"), decryptingDelivery, practiceCode, stateCode);
  // pick gives null for two reasons, told apart here: if some decrypting link applies by its code,
  // the state alone ruled it out, else no link applies at all. The first case also arises when the
  // practice's state is known but differs.
  if (data == nullptr) {
    for (const GkvPayerDirectoryEntry& link : payer->links)
      if (link.kind == QLatin1String("03") && decryptingDelivery(link.dataDelivery) &&
          gkvLinkRank(link, practiceCode) >= 0)
        return GkvPayerRouteFailure::stateRequired;
    return GkvPayerRouteFailure::noDecryptingPoint;
  }
  const GkvPayerDirectoryEntry* paper = pick(*payer, QStringLiteral("09"), paperDelivery, practiceCode, stateCode);
  // A missing paper office is no failure; the route then carries the data office alone.
  GkvPayerRoute route{data->targetIk, std::nullopt};
  if (paper != nullptr) route.paperOfficeIk = paper->targetIk;
  return route;
}

GkvRouteFailureMessage gkvRouteFailureMessage(GkvPayerRouteFailure failure, const QString& payerIk,
                                              const QString& practiceCode) {
  switch (failure) {
    case GkvPayerRouteFailure::unknownPayer:
      return {QStringLiteral("recipient_ik"), QStringLiteral("Der Kostenträger ") + payerIk +
                                                  QStringLiteral(" steht nicht im Kassenverzeichnis — Datenannahmestelle unbekannt.")};
    case GkvPayerRouteFailure::noDecryptingPoint:
      return {QStringLiteral("recipient_ik"),
              QStringLiteral("Für den Kostenträger ") + payerIk +
                  QStringLiteral(" nennt das Kassenverzeichnis keine Datenannahmestelle für Abrechnungscode ") +
                  practiceCode + QLatin1Char('.')};
    // Leaves the switch for the shared return below, which names the state field instead of the
    // recipient.
    case GkvPayerRouteFailure::stateRequired:
      break;
  }
  return {QStringLiteral("gkv_state"), QStringLiteral("Die Datenannahmestelle hängt vom Bundesland ab — bitte das "
                                                      "Bundesland der Praxis in den GKV-Einstellungen angeben.")};
}

QString gkvPracticeBillingCode(const Office& office) { return office.gkvBillingCode.value_or(QString()).trimmed(); }

std::optional<QString> gkvPracticeStateCode(const Office& office) {
  const std::optional<GkvFederalState> state = resolveGkvFederalState(office.gkvState, federalStateForZip(office.zip));
  if (!state) return std::nullopt;
  return storedName(*state);
}

bool GkvPaperAddress::isComplete() const {
  return !name.trimmed().isEmpty() && !zip.trimmed().isEmpty() && !city.trimmed().isEmpty();
}

Json GkvPaperAddress::toMap() const {
  return Json{{"name", toStd(name.trimmed())},
              {"street", toStd(street.trimmed())},
              {"zip", toStd(zip.trimmed())},
              {"city", toStd(city.trimmed())}};
}

std::optional<GkvPaperAddress> pickDirectoryAddress(const Json& addresses, const QString& name) {
  if (!addresses.is_array()) return std::nullopt;
  // The kind is the outer loop, so it outweighs the order of the array: with a complete "1" listed
  // before a complete "2", the "2" is taken. An incomplete "2" is passed over and "3" gets its
  // turn.
  for (const char* kind : {"2", "3", "1"}) {
    for (const Json& element : addresses) {
      if (!element.is_object() || trimmedText(element, "kind") != QLatin1String(kind)) continue;
      // The name comes from the caller, so a blank one makes each address incomplete and the
      // result empty.
      GkvPaperAddress address{name.trimmed(), trimmedText(element, "street"), trimmedText(element, "zip"),
                              trimmedText(element, "city")};
      if (address.isComplete()) return address;
    }
  }
  return std::nullopt;
}

QString normalizeAddressPart(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return text.trimmed().toLower().replace(blanks, QStringLiteral(" "));
}

GkvPaperDestination gkvPaperDestination(const QString& payerKey, const QString& payerName,
                                        const std::optional<QString>& paperOfficeIk,
                                        const std::optional<GkvPaperAddress>& address) {
  GkvPaperDestination d;
  // The address is kept whatever key is chosen below, even an incomplete one.
  d.address = address;
  const QString ik = paperOfficeIk.value_or(QString()).trimmed();
  const QString addressName = address ? address->name.trimmed() : QString();
  if (!ik.isEmpty()) {
    // Payers with the same office share this key and so one bundle, even if their labels differ.
    // The prefix keeps an office IK apart from a payer key with the same text.
    d.key = QStringLiteral("paper:") + ik;
    d.paperOfficeIk = ik;
    d.label = addressName.isEmpty() ? QStringLiteral("Annahmestelle IK ") + ik : addressName;
  } else if (address && address->isComplete()) {
    // " Kasse  Nord ", "12345", "Kiel" gives "address:kasse nord|12345|kiel", so spelling variants
    // in case and blanks fall together. The street is not part of the key, and the label keeps the
    // name's own case.
    d.key = QStringLiteral("address:") + normalizeAddressPart(address->name) + QLatin1Char('|') +
            address->zip.trimmed() + QLatin1Char('|') + normalizeAddressPart(address->city);
    d.label = addressName;
  } else {
    d.key = QStringLiteral("insurer:") + payerKey;
    d.label = payerName;
  }
  return d;
}

}  // namespace tolvane
