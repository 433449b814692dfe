#pragma once
// The master-data editor ("Praxis bearbeiten", the page of
// OfficeDetailRoute): the practice form in edit mode on the editor's own
// fields, "Speichern" (checks, one write, then back) and "Abbrechen" /
// Escape (the discard question while a typed value differs from the stored
// one; "Verwerfen" goes one page back). The first focus is the VAT id when
// the page was opened for it, else the name. UI thread only.
#include "practice/masterdata/OfficeDetailViewModel.h"
#include "ui/ViewModelPage.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace tolvane::ui {
class UnsavedChangesGuard;
}

namespace tolvane::practice {

class OfficeMasterDataForm;

class OfficeDetailPage : public ui::ViewModelPageOf<OfficeDetailViewModel> {
  Q_OBJECT
 public:
  OfficeDetailPage(ServiceLocator& locator, std::optional<Office> office, std::optional<QString> focusField,
                   OfficeDetailViewModel::Hooks hooks = {}, QWidget* parent = nullptr);

  OfficeMasterDataForm* form() const { return form_; }
  ui::UnsavedChangesGuard* guard() const { return guard_; }
  // "Speichern": the page closes after a successful save.
  QCoro::Task<void> saveAndClose();
  // "Abbrechen": leaves at once without changes, else asks first.
  void cancel();
  // Puts the keyboard focus into a field's input.
  void focusField(MasterDataField f);

 protected:
  void render() override;
  void showEvent(QShowEvent* event) override;

 private:
  OfficeMasterDataForm* form_ = nullptr;
  ui::UnsavedChangesGuard* guard_ = nullptr;
  bool focused_ = false;
};

// Registers the page of OfficeDetailRoute.
void registerOfficeDetailPage(ServiceLocator& locator);

}  // namespace tolvane::practice
