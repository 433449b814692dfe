#pragma once
// The bank link's test page ("Bank-API-Debug") for administrators: the
// practice's stored test answer in an editor, "Speichern" and "Jetzt
// abrufen" with their busy texts. Its route exists only in a run started
// with TOLVANE_BANK_TEST_PAGE=1; elsewhere the route shows the page that is
// not built. UI thread only.

#include "ui/ViewModelPage.h"

#include <memory>

class QPlainTextEdit;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::payments {

class BankApiDebugViewModel;

class BankApiDebugPage : public ui::ViewModelPageOf<BankApiDebugViewModel> {
  Q_OBJECT
 public:
  BankApiDebugPage(std::function<std::unique_ptr<BankApiDebugViewModel>()> factory,
                   QWidget* parent = nullptr);
  QPlainTextEdit* editor() const { return editor_; }
  QWidget* saveButton() const { return save_; }
  QWidget* fetchButton() const { return fetch_; }

 protected:
  void render() override;

 private:
  QPlainTextEdit* editor_ = nullptr;
  QWidget* savedLine_ = nullptr;
  QWidget* save_ = nullptr;
  QWidget* fetch_ = nullptr;
  QWidget* buttons_ = nullptr;
};

// Whether this run offers the page (TOLVANE_BANK_TEST_PAGE=1).
bool bankTestPageEnabled();
// Registers the page of BankApiDebugRoute when the run offers it; the page
// opens for administrators only (others get the permission toast and the
// page that is not built).
void registerBankApiDebugPage(ServiceLocator& locator);

}  // namespace tolvane::payments
