/*
 * Answers address questions from a table held in memory and keyed by postal code. The file is read
 * and its streets are sorted at setup, so a request only checks its body, finds the code and
 * filters. The registered function and the lookup for a single locality name each load the file
 * themselves and hold their table through a shared pointer that their lambda keeps alive; the
 * table is const, so requests cannot change it.
 */
#include "reference/AddressLookup.h"

#include "base/BackendError.h"
#include "core/Log.h"
#include "rest/Engine.h"
#include "rest/Functions.h"

#include <QCollator>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace tolvane::backend {

namespace {

constexpr int kMaxPageSize = 50;
constexpr int kMaxQueryLength = 100;

bool isPostalCode(const QString& text) {
  static const QRegularExpression fiveDigits(QStringLiteral("^[0-9]{5}$"));
  return fiveDigits.match(text).hasMatch();
}

HttpReply invalid(const QString& message) {
  return FunctionRegistry::errorReply(400, QStringLiteral("invalid_request"), message);
}

// Points into the body, so the result is valid only while that body lives. Null means the key is
// absent, which differs from a key holding JSON null.
const Json* member(const Json& body, const char* key) {
  auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

// Absent, null and non-text members all give nullopt, while an empty text comes back as a value.
std::optional<QString> textMember(const Json& body, const char* key) {
  const Json* v = member(body, key);
  if (!v || !v->is_string()) return std::nullopt;
  return fromStd(v->get<std::string>());
}

using AddressData = QHash<QString, QList<AddressLocality>>;

// The first failed check gives the answer. A locality request returns before the street members
// are read, so a wrong query or page_size cannot make it fail.
HttpReply lookup(const AddressData& data, const FunctionCall& call) {
  const Json& body = call.body;
  if (!body.is_object()) return invalid(QStringLiteral("The body must be a JSON object"));
  const std::optional<QString> type = textMember(body, "type");
  if (!type || (*type != QLatin1String("locality") && *type != QLatin1String("streets")))
    return invalid(QStringLiteral("type must be \"locality\" or \"streets\""));
  const std::optional<QString> code = textMember(body, "postal_code");
  if (!code || !isPostalCode(*code)) return invalid(QStringLiteral("postal_code must be exactly 5 digits"));
  // An unknown code gives an empty list here, so it ends in a 200 with no results and not in an
  // error.
  const QList<AddressLocality> localities = data.value(*code);

  Json results = Json::array();
  if (*type == QLatin1String("locality")) {
    for (const AddressLocality& l : localities)
      results.push_back(Json{{"postalCode", toStd(*code)},
                             {"name", toStd(l.name)},
                             {"municipality", Json{{"key", toStd(l.municipalityKey)}}}});
    return FunctionRegistry::jsonReply(200, Json{{"ok", true}, {"results", results}});
  }

  const std::optional<QString> locality = textMember(body, "locality");
  if (!locality || locality->trimmed().isEmpty()) return invalid(QStringLiteral("locality must be a non-empty text"));
  const std::optional<QString> query = textMember(body, "query");
  // The query must be present but may be empty: every street starts with an empty text, so the
  // locality's first page comes back.
  if (!query || query->size() > kMaxQueryLength)
    return invalid(QStringLiteral("query must be a text of at most 100 characters"));
  int pageSize = kMaxPageSize;
  if (const Json* p = member(body, "page_size"); p && !p->is_null()) {
    if (!p->is_number()) return invalid(QStringLiteral("page_size must be a number"));
    // Clamped while still a double, since converting a number beyond the range of int would be
    // undefined: 1e12 becomes 50, 0 becomes 1, and 2.9 is cut to 2.
    pageSize = int(std::clamp(p->get<double>(), 1.0, double(kMaxPageSize)));
  }
  for (const AddressLocality& l : localities) {
    if (l.name.compare(locality->trimmed(), Qt::CaseInsensitive) != 0) continue;
    for (const QString& street : l.streets) {
      // The streets are already sorted, so stopping at the page size keeps the first matches in
      // German order.
      if (int(results.size()) >= pageSize) break;
      if (street.startsWith(*query, Qt::CaseInsensitive)) results.push_back(Json{{"name", toStd(street)}});
    }
    // Only the first locality of that name is searched, even if none of its streets matched.
    break;
  }
  return FunctionRegistry::jsonReply(200, Json{{"ok", true}, {"results", results}});
}

}  // namespace

// One bad code or locality refuses the whole file, whereas a missing or non-text municipality key
// stays empty and street entries that are not texts are dropped.
AddressData loadAddressData(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw BackendError(("cannot read " + path).toStdString());
  const std::optional<Json> parsed = parseJsonBytes(file.readAll());
  if (!parsed || !parsed->is_object()) throw BackendError(("not a JSON object: " + path).toStdString());
  // Collates by German rules, which put Ä beside A; comparing code units would put it after Z.
  QCollator german{QLocale(QLocale::German, QLocale::Germany)};
  AddressData data;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    const QString code = fromStd(it.key());
    if (!isPostalCode(code) || !it->is_array())
      throw BackendError(("bad entry for postal code " + code + " in " + path).toStdString());
    QList<AddressLocality> localities;
    for (const Json& l : *it) {
      if (!l.is_object() || !l.contains("name") || !l["name"].is_string())
        throw BackendError(("bad locality for " + code + " in " + path).toStdString());
      AddressLocality locality;
      locality.name = fromStd(l["name"].get<std::string>());
      if (l.contains("municipality_key") && l["municipality_key"].is_string())
        locality.municipalityKey = fromStd(l["municipality_key"].get<std::string>());
      if (l.contains("streets") && l["streets"].is_array())
        for (const Json& s : l["streets"])
          if (s.is_string()) locality.streets.append(fromStd(s.get<std::string>()));
      std::sort(locality.streets.begin(), locality.streets.end(),
                [&german](const QString& a, const QString& b) { return german.compare(a, b) < 0; });
      localities.append(locality);
    }
    data.insert(code, localities);
  }
  return data;
}

void installAddressLookup(FunctionRegistry& functions, const QString& dataFile) {
  const QString name = QStringLiteral("lookup_address");
  const QString unavailable = QStringLiteral("Für die Adresssuche liegen auf diesem Rechner keine Daten vor.");
  if (dataFile.isEmpty()) {
    functions.addUnavailable(name, unavailable);
    return;
  }
  std::shared_ptr<const AddressData> data;
  try {
    data = std::make_shared<const AddressData>(loadAddressData(dataFile));
  } catch (const std::exception& e) {
    logf(QStringLiteral("⚠️ local backend: address data not loaded: %1"), e.what());
    functions.addUnavailable(name, unavailable);
    return;
  }
  functions.add(name, FunctionEntry{[data](const FunctionCall& call) { return lookup(*data, call); }, false});
}

// The returned function works without data too and then answers nullopt. It trims its argument, so
// a code with spaces around it is found, whereas lookup_address takes the code as sent.
std::function<std::optional<QString>(const QString& zip)> postalLocalityLookup(const QString& dataFile) {
  std::shared_ptr<const AddressData> data;
  if (!dataFile.isEmpty()) {
    try {
      data = std::make_shared<const AddressData>(loadAddressData(dataFile));
    } catch (const std::exception&) {
      // installAddressLookup has logged the same failure.
      data.reset();
    }
  }
  return [data](const QString& zip) -> std::optional<QString> {
    static const QRegularExpression fiveDigits(QStringLiteral("^\\d{5}$"));
    const QString code = zip.trimmed();
    if (!data || !fiveDigits.match(code).hasMatch()) return std::nullopt;
    const auto it = data->constFind(code);
    // A code may stand in the file with an empty list, and first() must not be called on one.
    if (it == data->constEnd() || it->isEmpty()) return std::nullopt;
    return it->first().name;
  };
}

}  // namespace tolvane::backend
