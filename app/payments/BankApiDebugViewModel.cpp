/*
 * An editor text and a small state record are kept in step with the bank service by three
 * coroutines. load sets officeId_, which triggerFetch and saveDummyResponse need before they do
 * anything; until then they only show an error. Each coroutine holds a QPointer to the view model
 * and tests it after waiting, because the page may be closed in the meantime. The two busy flags
 * in the state keep a second fetch or save from starting while one runs.
 */
#include "payments/BankApiDebugViewModel.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/services/BankAccountService.h"
#include "ui/Launch.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane::payments {

namespace {

QString errorTextOf(const std::exception_ptr& error) { return exceptionText(error); }

}  // namespace

QString indentedJsonText(const Json& value) { return fromStd(value.dump(2)); }

QString bankTestSampleResponse() {
  // nlohmann's ordered form keeps the keys in the bank's order.
  nlohmann::ordered_json booking;
  booking["id"] = "00000000-0000-0000-0000-000000000001";
  booking["betrag"] = 50.0;
  booking["waehrung"] = "EUR";
  booking["verwendungszweck"] = "Rechnung RG-0001";
  booking["buchungstext"] = "Gutschrift";
  booking["buchungsdatum"] = "2026-03-11 00:00:00";
  booking["wertstellungsdatum"] = "2026-03-12 00:00:00";
  booking["hash"] = "00000000-0000-0000-0000-0000000000aa";
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  list.push_back(std::move(booking));
  return fromStd(list.dump(2));
}

BankApiDebugViewModel::BankApiDebugViewModel(ServiceLocator& locator)
    : ui::BaseViewModel<BankApiDebugState>(BankApiDebugState{}, locator.get<ui::ToastService>()),
      bank_(locator.get<BankAccountService>()),
      offices_(locator.get<OfficeService>()) {}

// The stored answer is read when the page first shows, not when it is built.
void BankApiDebugViewModel::onActivate() { ui::launch(load(), this); }

BankApiDebugViewModel::~BankApiDebugViewModel() = default;

// The change works on a copy that is then emitted whole, so fields it does not touch keep their
// current values.
void BankApiDebugViewModel::update(const std::function<void(BankApiDebugState&)>& change) {
  BankApiDebugState next = state();
  change(next);
  emit(std::move(next));
}

QCoro::Task<void> BankApiDebugViewModel::load() {
  QPointer<BankApiDebugViewModel> self(this);
  try {
    // The id is stored before the wait, so fetching and saving work even when reading the stored
    // answer fails.
    officeId_ = offices_->currentOfficeId();
    QCoro::Task<std::optional<StoredBankTestResponse>> reading = bank_->latestTestResponse(*officeId_);
    const std::optional<StoredBankTestResponse> stored = co_await std::move(reading);
    // After the wait the object may be gone; no member may be touched before this test.
    if (!self) co_return;
    if (!stored) {
      // Text already in the editor survives when nothing is stored, whereas a stored answer
      // replaces it.
      if (payload_.text().isEmpty()) payload_.setText(bankTestSampleResponse());
    } else {
      payload_.setText(indentedJsonText(stored->payload));
      update([&](BankApiDebugState& s) { s.lastSavedAt = stored->createdAt; });
    }
  } catch (...) {
    log(QStringLiteral("⚠️ Bank-Testantwort nicht ladbar: ") + errorTextOf(std::current_exception()));
  }
  // This is reached after a failed read too, so the flag says that a load has ended, not that it
  // succeeded.
  if (self) loadFinished_ = true;
}

QCoro::Task<void> BankApiDebugViewModel::triggerFetch() {
  // The flag is tested and set before the first wait, so a second call on the same thread returns
  // silently.
  if (state().isTriggering) co_return;
  if (!officeId_) {
    toast().showError(page(), QStringLiteral("Praxis noch nicht geladen."));
    co_return;
  }
  QPointer<BankApiDebugViewModel> self(this);
  update([](BankApiDebugState& s) { s.isTriggering = true; });
  try {
    QCoro::Task<BankFetchResult> fetching = bank_->fetchTransactions(*officeId_);
    const BankFetchResult r = co_await std::move(fetching);
    if (self)
      toast().showInfo(page(), QStringLiteral("Import: %1 neu, %2 übersprungen (gesamt %3).")
                                   .arg(r.inserted)
                                   .arg(r.skipped)
                                   .arg(r.total));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self) toast().showError(page(), QStringLiteral("Abruf fehlgeschlagen: ") + errorTextOf(failure), failure);
  }
  // Success and failure both come through here. If the flag stayed set, every later call would
  // return at the first check.
  if (self) update([](BankApiDebugState& s) { s.isTriggering = false; });
}

QCoro::Task<void> BankApiDebugViewModel::saveDummyResponse() {
  if (state().isSaving) co_return;
  if (!officeId_) {
    toast().showError(page(), QStringLiteral("Praxis noch nicht geladen."));
    co_return;
  }
  const std::optional<Json> parsed = parseJsonText(payload_.text());
  // The text "null" is valid JSON but counts as invalid here. "{}" gets past this test and fails
  // the list test below, while "[]" passes both and is saved.
  if (!parsed || parsed->is_null()) {
    toast().showError(page(), QStringLiteral("Ungültiges JSON."));
    co_return;
  }
  if (!parsed->is_array()) {
    toast().showError(page(), QStringLiteral("JSON muss eine Liste von Transaktionen sein."));
    co_return;
  }
  QPointer<BankApiDebugViewModel> self(this);
  update([](BankApiDebugState& s) { s.isSaving = true; });
  try {
    // The parsed value is a local of the coroutine, so it stays alive until the save has ended.
    QCoro::Task<void> saving = bank_->saveTestResponse(*officeId_, *parsed);
    co_await std::move(saving);
    if (self) {
      // The time shown is this machine's clock at the end of the save; the next load replaces it
      // with the stored createdAt.
      update([](BankApiDebugState& s) { s.lastSavedAt = DateTime::now(); });
      toast().showInfo(page(), QStringLiteral("Dummy-Response gespeichert."));
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self) toast().showError(page(), QStringLiteral("Speichern fehlgeschlagen: ") + errorTextOf(failure), failure);
  }
  if (self) update([](BankApiDebugState& s) { s.isSaving = false; });
}

}  // namespace tolvane::payments
