/*
 * Turns catalogue and payer rows into plain structs and back, and holds the rules by which
 * treatments are classified, filtered, sorted and labelled. Reading goes through a RowReader that
 * carries the table's name, and writing builds a fresh JSON object under the snake_case column
 * names. The sport rules compare the therapy type with one exact text, so the paths that build a
 * treatment here pass it through normalizeTherapyType first. Sorting by BG number rests on
 * compareByLeadingNumber, and rows of the default catalogue become treatments through
 * newTreatment. The functions keep no state between calls apart from one compiled pattern.
 */
#include "model/Catalogue.h"

#include "core/JsonRead.h"
#include "model/FeatureEnums.h"
#include "model/Money.h"
#include "model/SharedColumns.h"
#include "model/StoredEnums.h"

#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <vector>

namespace tolvane {

namespace {

// The snake_case key wins; the camelCase name of the local column stands in
// when the snake_case key is absent.
const char* keyOr(const RowReader& r, const char* key, const char* camel) {
  // With neither key filled the snake_case name is returned, so the read that follows applies its
  // own rule for a missing value to that column.
  return r.isNull(key) && r.has(camel) ? camel : key;
}

// Must be ISO text when present; absent stays absent.
std::optional<DateTime> catalogueTimestampOrNull(const RowReader& r, const char* key) {
  // Checked first because the strict read is meant for a value that exists; an open validity date
  // is normal and must not end in an error.
  if (r.isNull(key)) return std::nullopt;
  return r.timestampStrict(key);
}

qint64 requiredCatalogueInt(const RowReader& r, const char* key) {
  // The optional is tested, not the number, so a stored 0 is accepted. No return follows fail
  // because it does not come back: a fee position without its block or practice is never built.
  if (auto v = r.int6(key)) return *v;
  r.fail(key, QStringLiteral("missing or not a whole number"));
}

}  // namespace

QString normalizeTherapyType(const std::optional<QString>& text) {
  // "  SportTherapie " gives "sporttherapie", while an unknown word falls through to physiotherapy
  // instead of raising an error.
  if (text && text->trimmed().toLower() == QLatin1String("sporttherapie")) return QStringLiteral("sporttherapie");
  return QStringLiteral("physiotherapie");
}

// ---- catalogue rules

Treatment newTreatment(const NewTreatmentFields& f) {
  // The id stays empty and deleted stays false, since the fields offer neither. withoutTherapist
  // is always set here, whereas a treatment read from a row may leave it absent.
  Treatment t;
  t.name = f.name;
  t.shortName = f.shortName;
  t.duration = f.duration;
  t.officeId = f.officeId;
  t.priceCents = f.priceCents;
  t.therapyType = normalizeTherapyType(f.therapyType);
  t.durationPrivate = f.durationPrivate;
  t.bgPriceCents = f.bgPriceCents;
  t.selfPayPriceCents = f.selfPayPriceCents;
  t.positionNumber = f.positionNumber;
  t.bgPositionNumber = f.bgPositionNumber;
  t.gkvCoPaymentCents = f.gkvCoPaymentCents;
  t.withoutTherapist = f.withoutTherapist;
  t.initialConsultation = f.initialConsultation;
  t.patientBookable = f.patientBookable;
  return t;
}

bool isSportTreatment(const Treatment& t) { return t.therapyType == QLatin1String("sporttherapie"); }

bool isActiveSportTreatment(const Treatment& t) { return !t.deleted && isSportTreatment(t); }

bool looksLikeSportTherapy(const QString& name, const std::optional<QString>& shortName) {
  // The blank keeps the two texts apart: name "KG" with short name "G" gives "kg g", which does
  // not match, where joining them directly would produce "kgg".
  const QString text = (name + QLatin1Char(' ') + shortName.value_or(QString())).toLower();
  // The words are compared as lower-case substrings, so "Krankengymnastik am Gerät" matches.
  // fromUtf8 is needed because "ä" takes more than one byte in the literal.
  for (const char* word : {"kgg", "gerät", "geraet", "sportther"})
    if (text.contains(QString::fromUtf8(word))) return true;
  return false;
}

bool isSportTherapyCandidate(const Treatment& t) {
  // A treatment that already is sport therapy is ruled out, so derived treatments do not become a
  // source themselves.
  return !t.deleted && !isSportTreatment(t) && looksLikeSportTherapy(t.name, t.shortName);
}

QList<Treatment> treatmentsOfKind(const QList<Treatment>& treatments, AppointmentType kind) {
  const bool sport = kind == AppointmentType::sporttherapie;
  QList<Treatment> out;
  for (const Treatment& t : treatments)
    if (isSportTreatment(t) == sport) out.append(t);
  return out;
}

QList<Treatment> withoutInitialConsultation(const QList<Treatment>& treatments) {
  QList<Treatment> out;
  for (const Treatment& t : treatments)
    if (!t.initialConsultation) out.append(t);
  return out;
}

// An absent number and one of blanks alone are treated alike.
bool hasGkvPositionNumber(const Treatment& t) { return !t.positionNumber.value_or(QString()).trimmed().isEmpty(); }

bool hasBgPositionNumber(const Treatment& t) { return !t.bgPositionNumber.value_or(QString()).trimmed().isEmpty(); }

bool matchesBillingFilter(const Treatment& t, TreatmentBillingFilter filter) {
  switch (filter) {
    case TreatmentBillingFilter::all: return true;
    case TreatmentBillingFilter::gkv: return hasGkvPositionNumber(t);
    case TreatmentBillingFilter::bg: return hasBgPositionNumber(t);
    case TreatmentBillingFilter::privateOnly: return !hasGkvPositionNumber(t) && !hasBgPositionNumber(t);
  }
  // Reached only for a value that no case names; such a filter hides nothing.
  return true;
}

QList<Treatment> sortByBgPositionNumber(const QList<Treatment>& treatments) {
  // Indices are sorted instead of the treatments, so `numbers` can stay in input order and be
  // looked up by the same index. BG numbers "10", none, "9" give the order 2, 0, 1.
  std::vector<qsizetype> order(std::size_t(treatments.size()));
  std::iota(order.begin(), order.end(), qsizetype(0));
  QStringList numbers;
  for (const Treatment& t : treatments) numbers << t.bgPositionNumber.value_or(QString()).trimmed();
  std::stable_sort(order.begin(), order.end(), [&numbers](qsizetype a, qsizetype b) {
    const QString& na = numbers[a];
    const QString& nb = numbers[b];
    if (!na.isEmpty() && !nb.isEmpty()) {
      // A result of 0, as for "7" and "007", falls through to the index comparison below.
      if (const int c = compareByLeadingNumber(na, nb); c != 0) return c < 0;
    } else if (na.isEmpty() != nb.isEmpty()) {
      // Exactly one of the two has a number here, and that one goes first.
      return !na.isEmpty();
    }
    // Equal or missing numbers are decided by input position, which also makes the comparison
    // false for an element against itself, as the sort requires.
    return a < b;
  });
  QList<Treatment> out;
  out.reserve(treatments.size());
  for (qsizetype i : order) out.append(treatments[i]);
  return out;
}

QString coPaymentLabel(const std::optional<qint64>& cents) {
  // An unknown co-payment stays blank, so that it can be told from a known one of 0, which reads
  // "frei".
  if (!cents) return QString();
  if (*cents < 1) return QStringLiteral("frei");
  return formatEuroCents(*cents);
}

int compareByLeadingNumber(const QString& a, const QString& b) {
  // Compiled once and reused, since sorting calls this for many pairs. The dot must match line
  // breaks too, or a number followed by text of several lines would count as having none.
  static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)\\s*(.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch ma = pattern.match(a);
  const QRegularExpressionMatch mb = pattern.match(b);
  const auto plain = [](const QString& x, const QString& y) {
    // The result is reduced to -1, 0 or 1.
    const int c = x.trimmed().toLower().compare(y.trimmed().toLower());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  };
  if (ma.hasMatch() && mb.hasMatch()) {
    // By value, without overflow: leading zeros off, then the longer digit run is larger.
    const auto digits = [](QString d) {
      while (d.size() > 1 && d.startsWith(QLatin1Char('0'))) d.remove(0, 1);
      // The last digit is always kept, so "000" becomes "0" and not an empty text.
      return d;
    };
    const QString da = digits(ma.captured(1));
    const QString db = digits(mb.captured(1));
    // Without leading zeros the longer run is the larger number: "007 b" against "12 a" compares
    // "7" with "12" and gives -1, whatever the rest says.
    if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
    // Runs of equal length sort as text just as they do by value, so no conversion is needed that
    // a long number could overflow.
    if (const int c = da.compare(db); c != 0) return c < 0 ? -1 : 1;
    // Equal numbers are decided by what follows them: "10 a" comes before "10 B", as case is
    // ignored.
    return plain(ma.captured(2), mb.captured(2));
  }
  if (ma.hasMatch() != mb.hasMatch()) return ma.hasMatch() ? -1 : 1;
  return plain(a, b);
}

QString treatmentNameKey(const QString& name) { return name.trimmed().toLower(); }

QString feePositionKey(const QString& type, const QString& code) { return type + QLatin1Char('|') + code; }

std::optional<Treatment> treatmentFromDefaultRow(const Json& row, qint64 officeId) {
  const RowReader r(row, QStringLiteral("default_treatment"));
  const QString name = r.text("name").trimmed();
  // Leaves before the other columns are read, so a bad value in one of them raises no error for a
  // row without a name.
  if (name.isEmpty()) return std::nullopt;
  const auto trimmedOrNone = [&r](const char* key) -> std::optional<QString> {
    const QString text = r.text(key).trimmed();
    // Blank numbers become absent, so the treatment does not store an empty text as its position
    // number.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  };
  NewTreatmentFields f;
  f.name = name;
  f.shortName = r.textOrNull("short_name");
  // A default row without a duration gets 20 minutes.
  f.duration = r.int3("duration", 20);
  f.durationPrivate = r.int3("duration_private");
  f.priceCents = r.int3("price_cents", 0);
  f.withoutTherapist = r.boolOrNull("without_therapist").value_or(false);
  f.patientBookable = r.boolOrNull("patient_bookable").value_or(false);
  f.positionNumber = trimmedOrNone("position_number");
  f.bgPositionNumber = trimmedOrNone("bg_position_number");
  f.gkvCoPaymentCents = r.int3("gkv_co_payment_cents");
  f.officeId = officeId;
  // Fixed, not read from the row. The BG price, the self-pay price and the initial-consultation
  // flag are not read either and keep their defaults.
  f.therapyType = QStringLiteral("physiotherapie");
  return newTreatment(f);
}

// ---- Treatment

Treatment Treatment::fromJson(const Json& row) {
  const RowReader r(row, QString::fromLatin1(kTable));
  Treatment t;
  t.id = r.int2("id");
  t.name = r.textRequired("name");
  t.shortName = r.textOrNull("short_name");
  t.duration = r.int1("duration");
  t.officeId = r.int1("office_id");
  // Kept optional so that absent stays distinct from false and toJson can write it back as null.
  t.withoutTherapist = r.boolOrNull("without_therapist");
  t.durationPrivate = r.int2("duration_private");
  // From here on, most columns may come under either spelling; toJson writes the snake_case one
  // alone, so a row read with camelCase names is saved with the backend's.
  t.priceCents = r.int2(keyOr(r, "price_cents", "priceCents"), 0);
  t.bgPriceCents = r.int2(keyOr(r, "bg_price_cents", "bgPriceCents"));
  t.selfPayPriceCents = r.int2(keyOr(r, "self_pay_price_cents", "selfPayPriceCents"));
  t.positionNumber = r.textOrNull(keyOr(r, "position_number", "positionNumber"));
  t.gkvCoPaymentCents = r.int2(keyOr(r, "gkv_co_payment_cents", "gkvCoPaymentCents"));
  t.bgPositionNumber = r.textOrNull(keyOr(r, "bg_position_number", "bgPositionNumber"));
  t.initialConsultation = r.boolOr(keyOr(r, "initial_consultation", "initialConsultation"), false);
  t.therapyType = normalizeTherapyType(r.textOrNull(keyOr(r, "therapy_type", "therapyType")));
  t.patientBookable = r.boolOr(keyOr(r, "patient_bookable", "patientBookable"), false);
  t.deleted = r.boolOr("deleted", false);
  return t;
}

Json Treatment::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["name"] = toJsonValue(name);
  m["short_name"] = jsonOrNull(shortName);
  m["duration"] = duration;
  m["office_id"] = officeId;
  m["duration_private"] = jsonOrNull(durationPrivate);
  m["price_cents"] = priceCents;
  m["bg_price_cents"] = jsonOrNull(bgPriceCents);
  m["self_pay_price_cents"] = jsonOrNull(selfPayPriceCents);
  m["position_number"] = jsonOrNull(positionNumber);
  m["gkv_co_payment_cents"] = jsonOrNull(gkvCoPaymentCents);
  m["bg_position_number"] = jsonOrNull(bgPositionNumber);
  m["initial_consultation"] = initialConsultation;
  // Normalised again because the field is public and may have been assigned directly since the
  // treatment was built.
  m["therapy_type"] = toJsonValue(normalizeTherapyType(therapyType));
  m["without_therapist"] = jsonOrNull(withoutTherapist);
  m["patient_bookable"] = patientBookable;
  m["deleted"] = deleted;
  return m;
}

// ---- Heilpraktiker service blocks

HeilpraktikerServiceBlock HeilpraktikerServiceBlock::fromJson(const Json& row) {
  return sharedcolumns::readNamedEntry<HeilpraktikerServiceBlock>(RowReader(row, QString::fromLatin1(kTable)));
}

Json HeilpraktikerServiceBlock::toJson() const { return sharedcolumns::writeNamedEntry(*this); }

HeilpraktikerServiceBlockItem HeilpraktikerServiceBlockItem::fromJson(const Json& row) {
  const RowReader r(row, QString::fromLatin1(kTable));
  HeilpraktikerServiceBlockItem i;
  i.id = r.int6("id");
  i.blockId = requiredCatalogueInt(r, "block_id");
  i.officeId = requiredCatalogueInt(r, "office_id");
  // The fee columns are shared code: readFeeLine fills them here and writeFeeLine writes them in
  // toJson, so a change to one needs the same change in the other.
  sharedcolumns::readFeeLine(r, i);
  return i;
}

Json HeilpraktikerServiceBlockItem::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["block_id"] = blockId;
  m["office_id"] = officeId;
  sharedcolumns::writeFeeLine(*this, m);
  return m;
}

// ---- Insurers and tariffs

HealthInsurer HealthInsurer::fromJson(const Json& row) {
  const RowReader r(row, QString::fromLatin1(kTable));
  HealthInsurer h;
  h.id = r.int2("id");
  // Unlike an accident insurer, whose practice id is read without a fallback, an insurer without
  // one is read with 0.
  h.officeId = r.int2("office_id", 0);
  h.name = r.text("name");
  h.ik = r.text("ik");
  h.dataAcceptancePointIk = r.textOrNull("data_acceptance_point_ik");
  h.vknr = r.textOrNull("vknr");
  h.payerGroup = r.textOrNull("payer_group");
  h.validFrom = catalogueTimestampOrNull(r, "valid_from");
  h.validTo = catalogueTimestampOrNull(r, "valid_to");
  h.deleted = r.boolOr("deleted", false);
  return h;
}

Json HealthInsurer::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["name"] = toJsonValue(name);
  m["ik"] = toJsonValue(ik);
  m["data_acceptance_point_ik"] = jsonOrNull(dataAcceptancePointIk);
  m["vknr"] = jsonOrNull(vknr);
  m["payer_group"] = jsonOrNull(payerGroup);
  m["valid_from"] = writeTimestamp(validFrom);
  m["valid_to"] = writeTimestamp(validTo);
  m["deleted"] = deleted;
  return m;
}

AccidentInsurer AccidentInsurer::fromJson(const Json& row) {
  const RowReader r(row, QString::fromLatin1(kTable));
  AccidentInsurer a;
  a.id = r.int2("id");
  a.officeId = r.int1("office_id");
  a.name = r.textRequired("name");
  a.ik = r.textOrNull("ik");
  a.street = r.textOrNull("street");
  a.houseNumber = r.textOrNull("house_number");
  a.zip = r.textOrNull("zip");
  a.city = r.textOrNull("city");
  a.email = r.textOrNull("email");
  a.deleted = r.boolOr("deleted", false);
  return a;
}

Json AccidentInsurer::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["name"] = toJsonValue(name);
  m["ik"] = jsonOrNull(ik);
  m["street"] = jsonOrNull(street);
  m["house_number"] = jsonOrNull(houseNumber);
  m["zip"] = jsonOrNull(zip);
  m["city"] = jsonOrNull(city);
  m["email"] = jsonOrNull(email);
  m["deleted"] = deleted;
  return m;
}

GkvTariff GkvTariff::fromJson(const Json& row) {
  const RowReader r(row, QString::fromLatin1(kTable));
  GkvTariff g;
  g.id = r.int2("id");
  g.officeId = r.int2("office_id", 0);
  g.positionNumber = r.text("position_number");
  g.insurerIk = r.textOrNull("insurer_ik");
  g.region = r.textOrNull("region");
  g.description = r.textOrNull("description");
  g.priceCents = r.int2("price_cents", 0);
  // A tariff that says nothing about co-payment counts as subject to it, matching the field's
  // default; false has to be stated in the row.
  g.coPaymentApplicable = r.boolOr("co_payment_applicable", true);
  g.validFrom = catalogueTimestampOrNull(r, "valid_from");
  g.deleted = r.boolOr("deleted", false);
  return g;
}

Json GkvTariff::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["position_number"] = toJsonValue(positionNumber);
  m["insurer_ik"] = jsonOrNull(insurerIk);
  m["region"] = jsonOrNull(region);
  m["description"] = jsonOrNull(description);
  m["price_cents"] = priceCents;
  m["co_payment_applicable"] = coPaymentApplicable;
  m["valid_from"] = writeTimestamp(validFrom);
  m["deleted"] = deleted;
  return m;
}

}  // namespace tolvane
