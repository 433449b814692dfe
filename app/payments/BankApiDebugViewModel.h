#pragma once
// The bank link test page's view model: the practice's stored test answer of
// the bank (a JSON list of bookings in the bank's format) in an editor, its
// save, and a fetch started at once. The stored answer stands in for the
// bank only on a backend started to use it (tolvane-backend
// --bank-test-responses); its page is for administrators of a build that
// offers it.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tolvane {
class BankAccountService;
class OfficeService;
}  // namespace tolvane

namespace tolvane::payments {

struct BankApiDebugState {
  bool isSaving = false;
  bool isTriggering = false;
  std::optional<DateTime> lastSavedAt;  // of the response shown, local time
  auto fields() const { return std::tie(isSaving, isTriggering, lastSavedAt); }
  TOLVANE_STATE_RECORD(BankApiDebugState)
};

// The sample answer an empty editor starts with: one credit of 50,00 €, as
// JSON indented by two spaces, keys in the bank's order.
QString bankTestSampleResponse();
// A JSON value as text indented by two spaces.
QString indentedJsonText(const Json& value);

class BankApiDebugViewModel : public ui::BaseViewModel<BankApiDebugState> {
 public:
  // Takes the toast, bank link and practice services from the locator; the
  // load starts at the page's first show (activate).
  explicit BankApiDebugViewModel(ServiceLocator& locator);
  ~BankApiDebugViewModel() override;

  ui::TextController& payload() { return payload_; }
  std::optional<qint64> officeId() const { return officeId_; }

  // Reads the practice's newest stored answer into the editor (the sample
  // into an empty editor when there is none).
  QCoro::Task<void> load();
  // "Jetzt abrufen".
  QCoro::Task<void> triggerFetch();
  // "Speichern".
  QCoro::Task<void> saveDummyResponse();
  // Whether a load has ended (the one the first show starts, or a later one).
  bool loadFinished() const { return loadFinished_; }

 protected:
  void onActivate() override;

 private:
  void update(const std::function<void(BankApiDebugState&)>& change);

  ui::TextController payload_;
  std::shared_ptr<BankAccountService> bank_;
  std::shared_ptr<OfficeService> offices_;
  std::optional<qint64> officeId_;
  bool loadFinished_ = false;
};

}  // namespace tolvane::payments
