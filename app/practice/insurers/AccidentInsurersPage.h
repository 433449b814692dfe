#pragma once
// The tab "Berufsgenossenschaften" of the services page: the search and
// "Katalog nachladen", the table of the practice's accident insurers (name,
// IK, city, delete), the editor dialog and the delete question, and the
// floating "Berufsgenossenschaft erstellen". UI thread only.

#include "core/ServiceLocator.h"
#include "practice/insurers/AccidentInsurersViewModel.h"
#include "ui/ViewModelPage.h"
#include "ui/feedback/TextController.h"
#include "ui/page/ListTableRows.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane::practice {

class AccidentInsurersPage : public ui::ViewModelPageOf<AccidentInsurersViewModel> {
  Q_OBJECT
 public:
  struct Hooks {
    // The editor (unset: the dialog); answers the insurer to save, or none.
    std::function<QCoro::Task<std::optional<AccidentInsurer>>(QWidget*, std::optional<AccidentInsurer>)> edit;
    // The delete question (unset: the dialog); true to delete.
    std::function<QCoro::Task<bool>(QWidget*, AccidentInsurer)> confirmDelete;
  };
  explicit AccidentInsurersPage(ServiceLocator& locator, Hooks hooks = {}, QWidget* parent = nullptr);

  ui::TextController& search() { return search_; }
  QCoro::Task<void> openEditor(std::optional<AccidentInsurer> insurer);
  QCoro::Task<void> confirmDelete(AccidentInsurer insurer);
  // The rows shown now, or the line of an empty list.
  QList<QWidget*> rows() const;

 protected:
  void render() override;

 private:
  Hooks hooks_;
  ui::TextController search_;
  ui::ListTableRows rows_;
};

// The editor dialog "Berufsgenossenschaft erstellen"/"… bearbeiten".
QCoro::Task<std::optional<AccidentInsurer>> showAccidentInsurerEditor(QWidget* context, std::optional<AccidentInsurer> insurer);

}  // namespace tolvane::practice
