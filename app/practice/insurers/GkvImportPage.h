#pragma once
// The page "GKV-Stammdaten importieren" (GkvStammdatenImportRoute): two
// sections, cost bearers and position prices, each with a field for the
// pasted CSV text, "Importieren" and its result; one busy flag for both.
// UI thread only.

#include "practice/insurers/GkvTariffService.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace tolvane::ui {
class AppButton;
class BodyText;
}  // namespace tolvane::ui

namespace tolvane::practice {

class GkvStammdatenImportPage : public QWidget {
  Q_OBJECT
 public:
  explicit GkvStammdatenImportPage(ServiceLocator& locator, QWidget* parent = nullptr);
  ~GkvStammdatenImportPage() override;

  ui::TextController& insurerCsv() { return insurerCsv_; }
  ui::TextController& tariffCsv() { return tariffCsv_; }
  QCoro::Task<void> importInsurers() { return runImport(true); }
  QCoro::Task<void> importTariffs() { return runImport(false); }
  bool busy() const { return busy_; }
  // The texts shown now: a section's result and the error.
  QString insurerResult() const;
  QString tariffResult() const;
  QString errorText() const;

 private:
  QCoro::Task<void> runImport(bool insurers);
  void refresh();
  // The section's button, new for its label ("Importieren", "Bitte warten…").
  void placeButton(bool insurers);
  GkvTariffService service_;
  ui::TextController insurerCsv_;
  ui::TextController tariffCsv_;
  bool busy_ = false;
  std::optional<QString> insurerResult_;
  std::optional<QString> tariffResult_;
  std::optional<QString> error_;
  QPointer<ui::AppButton> insurerButton_;
  QPointer<ui::AppButton> tariffButton_;
  QPointer<ui::BodyText> insurerResultText_;
  QPointer<ui::BodyText> tariffResultText_;
  QPointer<ui::BodyText> errorLabel_;
  QHBoxLayout* insurerRow_ = nullptr;
  QHBoxLayout* tariffRow_ = nullptr;
};

// Registers the page of GkvStammdatenImportRoute.
void registerGkvImportPage(ServiceLocator& locator);

}  // namespace tolvane::practice
