/*
 * Reads payer rows into GkvPayer values and builds from a list of them an index for one given day.
 * The index keeps one entry per trimmed IK and groups the entries that have links by shared
 * display name and billing IK. Lookups by IK read the entries, and groupOfMember reads the groups
 * through positions stored at the end of build. The pointers handed out refer into the index, so
 * they must not outlive it.
 */
#include "model/GkvPayer.h"

#include "core/JsonRead.h"

#include <algorithm>

namespace tolvane {

namespace {

const QString kPayerTable = QString::fromLatin1(GkvPayer::kTable);

// An absent, null or blank value all count as no code.
std::optional<QString> codeText(const RowReader& r, const char* key) {
  const Json* v = r.find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  const QString text = jsonValueText(*v).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// A text that must be one when present; parsed as ISO 8601 without
// conversion, unparsable text counting as absent.
std::optional<DateTime> validityBound(const RowReader& r, const char* key) {
  const auto text = r.textOrNull(key);
  if (!text) return std::nullopt;
  return DateTime::tryParse(*text);
}

}  // namespace

GkvPayerDirectoryEntry GkvPayerDirectoryEntry::fromJson(const Json& link) {
  const RowReader r(link, kPayerTable);
  GkvPayerDirectoryEntry e;
  e.kind = r.text("kind");
  e.targetIk = r.text("target_ik");
  e.dataDelivery = codeText(r, "data_delivery");
  e.state = codeText(r, "state");
  e.billingCode = codeText(r, "billing_code");
  return e;
}

GkvPayer GkvPayer::fromJson(const Json& row) {
  const RowReader r(row, kPayerTable);
  GkvPayer p;
  p.ik = r.text("ik");
  p.shortName = r.text("short_name");
  p.name = r.text("name");
  p.payerType = r.text("payer_type");
  // Absent or null links leave the list empty, which later keeps the payer out of the groups.
  if (const Json* links = r.find("links"); links != nullptr && !links->is_null()) {
    if (!links->is_array()) r.fail("links", QStringLiteral("not a list"));
    for (const auto& link : *links) {
      if (!link.is_object()) r.fail("links", QStringLiteral("element is not a map"));
      p.links << GkvPayerDirectoryEntry::fromJson(link);
    }
  }
  p.validFrom = validityBound(r, "valid_from");
  p.validTo = validityBound(r, "valid_to");
  return p;
}

namespace {

// Drops the time of day, so both validity bounds are inclusive: a payer valid to midnight at the
// start of the 31st still counts on the 31st.
QDate dayOf(const DateTime& time) { return QDate(time.year(), time.month(), time.day()); }

}  // namespace

QString GkvPayer::displayName() const {
  const QString trimmed = name.trimmed();
  return trimmed.isEmpty() ? shortName : trimmed;
}

QString GkvPayer::billingIk() const {
  // The first link of kind "01" with a target wins; without one the payer bills under its own IK.
  for (const GkvPayerDirectoryEntry& link : links)
    if (link.kind == QLatin1String("01") && !link.targetIk.isEmpty()) return link.targetIk;
  return ik;
}

GkvPayerIndex GkvPayerIndex::build(const QList<GkvPayer>& payers, const QDate& today) {
  GkvPayerIndex index;
  // The IKs in the order they were first held, for the groups' order of appearance.
  QStringList heldOrder;
  for (const GkvPayer& payer : payers) {
    if (payer.validFrom && today < dayOf(*payer.validFrom)) continue;
    if (payer.validTo && today > dayOf(*payer.validTo)) continue;
    const QString ik = payer.ik.trimmed();
    const auto held = index.byIk_.constFind(ik);
    if (held == index.byIk_.cend()) heldOrder.append(ik);
    // Among entries with the same IK the first stays, unless it has no links and a later one has.
    // The replacement keeps the first one's place in heldOrder, which gets each IK once.
    if (held == index.byIk_.cend() || (held->links.isEmpty() && !payer.links.isEmpty())) {
      index.byIk_.insert(ik, payer);
    }
  }

  QList<std::pair<QString, QString>> pairs;
  QHash<std::pair<QString, QString>, QStringList> members;
  for (const QString& ik : heldOrder) {
    const GkvPayer& payer = index.byIk_[ik];
    if (payer.links.isEmpty()) continue;
    // Both parts must match exactly: payers with one billing IK but different names form separate
    // groups.
    const std::pair<QString, QString> key{payer.displayName(), payer.billingIk()};
    auto found = members.find(key);
    if (found == members.end()) {
      pairs.append(key);
      found = members.insert(key, {});
    }
    found->append(ik);
  }
  for (const auto& key : pairs) {
    QStringList iks = members.value(key);
    std::sort(iks.begin(), iks.end());
    // The billing IK represents the group if it is a member, else the smallest IK as text. Members
    // 100, 200 and 300 with billing IK 200 give 200; with billing IK 900 they give 100. Each key
    // has at least one member, so first() is valid.
    GkvPayerGroup group{key.first, iks.contains(key.second) ? key.second : iks.first(), key.second, iks};
    index.groups_.append(std::move(group));
  }
  // Ordered by name regardless of case, then by representative IK.
  std::stable_sort(index.groups_.begin(), index.groups_.end(), [](const GkvPayerGroup& a, const GkvPayerGroup& b) {
    const QString la = a.name.toLower();
    const QString lb = b.name.toLower();
    if (la != lb) return la < lb;
    return a.representativeIk < b.representativeIk;
  });
  // Positions are taken only after the sort, which moves the groups; reordering groups_ later
  // would make them point to the wrong group.
  for (qsizetype i = 0; i < index.groups_.size(); ++i)
    for (const QString& member : index.groups_[i].memberIks) index.groupByMember_.insert(member, i);
  return index;
}

const GkvPayerGroup* GkvPayerIndex::groupOfMember(const QString& ik) const {
  const auto found = groupByMember_.constFind(ik);
  return found == groupByMember_.cend() ? nullptr : &groups_[*found];
}

std::optional<std::pair<QString, QString>> GkvPayerIndex::labelAndBillingIk(const std::optional<QString>& ik) const {
  const GkvPayer* payer = entryForIk(ik);
  // A payer without links gives nothing here, though payerNameOf still names it.
  if (payer == nullptr || payer->links.isEmpty()) return std::nullopt;
  return std::pair<QString, QString>{payer->displayName(), payer->billingIk()};
}

std::optional<QString> GkvPayerIndex::payerNameOf(const std::optional<QString>& ik) const {
  const GkvPayer* payer = entryForIk(ik);
  if (payer == nullptr) return std::nullopt;
  return payer->displayName();
}

const GkvPayerIndex& GkvPayerIndex::empty() {
  static const GkvPayerIndex index;
  return index;
}

const GkvPayer* GkvPayerIndex::entryForIk(const std::optional<QString>& ik) const {
  if (!ik) return nullptr;
  // Trimmed as build trims its keys, so surrounding blanks don't prevent a match.
  const auto found = byIk_.constFind(ik->trimmed());
  return found == byIk_.cend() ? nullptr : &*found;
}

}  // namespace tolvane
