#include "model/GkvPayer.h"

#include "core/JsonRead.h"

namespace tolvane {

namespace {

const QString kPayerTable = QString::fromLatin1(GkvPayer::kTable);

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

QDate dayOf(const DateTime& time) { return QDate(time.year(), time.month(), time.day()); }

}  // namespace

GkvPayerIndex GkvPayerIndex::build(const QList<GkvPayer>& payers, const QDate& today) {
  GkvPayerIndex index;
  for (const GkvPayer& payer : payers) {
    if (payer.validFrom && today < dayOf(*payer.validFrom)) continue;
    if (payer.validTo && today > dayOf(*payer.validTo)) continue;
    const QString ik = payer.ik.trimmed();
    const auto held = index.byIk_.constFind(ik);
    if (held == index.byIk_.cend() || (held->links.isEmpty() && !payer.links.isEmpty())) {
      index.byIk_.insert(ik, payer);
    }
  }
  return index;
}

const GkvPayerIndex& GkvPayerIndex::empty() {
  static const GkvPayerIndex index;
  return index;
}

const GkvPayer* GkvPayerIndex::entryForIk(const std::optional<QString>& ik) const {
  if (!ik) return nullptr;
  const auto found = byIk_.constFind(ik->trimmed());
  return found == byIk_.cend() ? nullptr : &*found;
}

}  // namespace tolvane
