#pragma once
// The button "Importieren" beside the fetch status of the incoming payments:
// it runs the statement import (BankImportFlow) and is disabled while one
// runs. Services come from the locator it is built with. UI thread only.

#include <QWidget>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::payments {

class BankImportButton : public QWidget {
  Q_OBJECT
 public:
  explicit BankImportButton(ServiceLocator& locator, QWidget* parent = nullptr);
  bool importing() const { return importing_; }
  QWidget* button() const { return button_; }
  void startImport();

 Q_SIGNALS:
  // A statement was stored: the account's fetch state has changed.
  void imported();

 private:
  void setImporting(bool importing);
  ServiceLocator& locator_;
  QWidget* button_ = nullptr;
  bool importing_ = false;
};

}  // namespace tolvane::payments
