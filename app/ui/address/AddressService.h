#pragma once
// Address forms are filled postal code first: a 5-digit code asks the
// backend (server function `lookup_address`) for its localities, and the
// street field then offers the streets of the chosen locality that begin
// with what was typed. One instance per view model (a factory in the
// service locator): its three inputs are streams that replay their latest
// value, its two results streams that deliver only the newest request's
// answer. Nothing is cached; every failure ends in an empty list and a log
// line, never a toast. UI thread only.
#include "core/Json.h"
#include "core/Stream.h"
#include "data/client/FunctionsClient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace tolvane::ui {

struct PostalLocality {
  QString postalCode;
  QString name;
  bool operator==(const PostalLocality&) const = default;
};

struct StreetSuggestion {
  QString name;
  bool operator==(const StreetSuggestion&) const = default;
};

// "PostalLocality" and "StreetSuggestion": an address is never written out.
QString recordText(const PostalLocality& value);
QString recordText(const StreetSuggestion& value);
// For the equality and hash of the states that hold them.
std::size_t qHash(const PostalLocality& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const StreetSuggestion& value, std::size_t seed = 0) noexcept;

// FunctionsClient::invoke as a function object (tests count and hold
// requests through it).
using FunctionInvoker = std::function<QCoro::Task<FunctionResponse>(QString name, std::optional<Json> body)>;
FunctionInvoker functionInvoker(FunctionsClient client);

class AddressService {
 public:
  static constexpr std::chrono::milliseconds kStreetDebounce{300};

  explicit AddressService(FunctionInvoker invoke, std::chrono::milliseconds streetDebounce = kStreetDebounce);
  AddressService(const AddressService&) = delete;
  AddressService& operator=(const AddressService&) = delete;

  // Callers push every new text of their postal-code and street fields.
  StreamController<QString>& postalCodeInput() { return postalCodeInput_; }
  StreamController<QString>& streetQueryInput() { return streetQueryInput_; }
  void selectLocality(std::optional<PostalLocality> locality);

  // For each changed postal code, its localities.
  Stream<QList<PostalLocality>> watchSuggestions() const;
  // The debounced, changed street text with the changed selected locality:
  // its streets, or an empty list at once without locality or text.
  Stream<QList<StreetSuggestion>> streetSuggestionStream() const;

  // One request each; never fail.
  QCoro::Task<QList<PostalLocality>> localities(QString text) const;
  QCoro::Task<QList<StreetSuggestion>> streets(PostalLocality locality, QString text) const;

 private:
  FunctionInvoker invoke_;
  std::chrono::milliseconds streetDebounce_;
  StreamController<QString> postalCodeInput_{Replay::Latest};
  StreamController<QString> streetQueryInput_{Replay::Latest};
  StreamController<std::optional<PostalLocality>> selectedLocality_{Replay::Latest};
};

// Whether an edit form takes over the first locality: its code is the
// typed one (both trimmed) and the typed code differs from the one the
// record had, so opening a record never overwrites its city.
bool shouldApplyLocality(const PostalLocality& locality, const QString& typedPostalCode,
                         const std::optional<QString>& storedPostalCode);

}  // namespace tolvane::ui
