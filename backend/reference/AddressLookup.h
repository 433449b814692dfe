#pragma once
// The server function `lookup_address`: localities of a German postal code
// and the streets of one locality, answered from an offline data file (an
// object from postal code to its localities, each {"name",
// "municipality_key", "streets": [...]}). Needs a signed-in caller; reads
// no practice rows. Without a data file it answers `not_available`.
//
// Bodies: {"type": "locality", "postal_code": "<5 digits>"} →
// {"ok": true, "results": [{"postalCode", "name", "municipality": {"key"}}]}
// in file order; {"type": "streets", "postal_code", "locality", "query"
// (at most 100 characters), "page_size" (1 … 50, default 50)} →
// {"ok": true, "results": [{"name"}]}: the locality's streets that begin
// with the query (case ignored), in German order. An unknown code or
// locality gives empty results; a bad body 400 "invalid_request".
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::backend {

class FunctionRegistry;

struct AddressLocality {
  QString name;
  QString municipalityKey;
  QStringList streets;  // sorted with a German collator
};

// Throws BackendError when the file cannot be read or is not of the shape
// above.
QHash<QString, QList<AddressLocality>> loadAddressData(const QString& path);

// An empty path, or a file that cannot be loaded (logged), registers the
// function as not available.
void installAddressLookup(FunctionRegistry& functions, const QString& dataFile);

// The procedure `geocode_zip`'s answer from the same file: the name of the
// first locality of a five-digit postal code; none for another text, an
// unknown code, or without (loadable) data.
std::function<std::optional<QString>(const QString& zip)> postalLocalityLookup(const QString& dataFile);

}  // namespace tolvane::backend
