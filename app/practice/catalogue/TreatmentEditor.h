#pragma once
// The treatment editor: creates a treatment of the catalogue or changes
// one (names, durations, prices, BG number, statutory co-payment, three
// flags). A new treatment needs a name that no other treatment of the same
// therapy type has. Leaving with changes asks first (the snapshot of the
// nine texts and three flags taken when the editor opened). UI thread only.

#include "core/Result.h"
#include "model/Catalogue.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"
#include "ui/ViewModelPage.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace tolvane {
class ServiceLocator;
struct Office;
}  // namespace tolvane
namespace tolvane::ui {
class UnsavedChangesGuard;
class FormTextField;
}  // namespace tolvane::ui

namespace tolvane::practice {

struct AddTreatmentState {
  std::shared_ptr<const Treatment> treatment;  // none while creating
  bool withoutTherapist = false;
  bool initialConsultation = false;
  bool patientBookable = false;
  bool roomManagementEnabled = false;
  bool gkvEnabled = false;
  QString therapyType = QStringLiteral("physiotherapie");
  bool isValid = false;  // never read; every state carries false
  // The form's texts as typed and as last stored (the unsaved-changes
  // mark follows them); the fields' controllers are the widgets' own.
  QString snapshot;
  QString savedSnapshot;

  auto fields() const {
    return std::tie(treatment, withoutTherapist, initialConsultation, patientBookable, roomManagementEnabled,
                    gkvEnabled, therapyType, isValid, snapshot, savedSnapshot);
  }
  TOLVANE_STATE_RECORD(AddTreatmentState)
  QString toString() const;
};

// "Name ist ein Pflichtfeld" for an empty text (blanks count as text).
std::optional<QString> validateTreatmentName(const QString& text);
// "Dauer ist ein Pflichtfeld" for an empty text.
std::optional<QString> validateTreatmentDuration(const QString& text);

class AddTreatmentViewModel : public ui::BaseViewModel<AddTreatmentState> {
 public:
  static constexpr int kControllerCount = 9;
  struct Hooks {
    std::function<qint64()> currentOfficeId;  // throws without a practice
    std::function<std::optional<Office>()> currentOffice;
    std::function<QList<Treatment>()> liveTreatments;
    std::function<QCoro::Task<std::optional<Treatment>>(Treatment)> add;
    // The columns `after` changes against `before`, the row the editor was
    // opened with (EntityRepository::updateChanged).
    std::function<QCoro::Task<bool>(Treatment before, Treatment after)> update;
  };

  AddTreatmentViewModel(ServiceLocator& locator, std::shared_ptr<const Treatment> treatment,
                    std::optional<QString> therapyType, Hooks hooks = {});
  ~AddTreatmentViewModel() override;

  ui::TextController& nameController() { return controllers_[0]; }
  ui::TextController& shortNameController() { return controllers_[1]; }
  ui::TextController& durationController() { return controllers_[2]; }
  ui::TextController& privateDurationController() { return controllers_[3]; }
  ui::TextController& priceController() { return controllers_[4]; }
  ui::TextController& bgPriceController() { return controllers_[5]; }
  ui::TextController& bgNumberController() { return controllers_[6]; }
  ui::TextController& selfPayPriceController() { return controllers_[7]; }
  ui::TextController& coPaymentController() { return controllers_[8]; }

  // The nine texts and the three flags as a JSON array.
  QString currentSnapshot() const;
  bool hasUnsavedChanges() const { return currentSnapshot() != state().savedSnapshot; }
  // After a stored save: leaving no longer asks.
  void savedAsCurrent();
  bool coPaymentApplies() const;
  bool isSaving() const { return isSaving_; }
  bool isSportTherapy() const { return state().therapyType == QLatin1String("sporttherapie"); }

  void setWithoutTherapist(bool value);
  void setPatientBookable(bool value);
  void setInitialConsultation(bool value);
  // The two office flags as the services page reads them; a failing read leaves both false.
  void loadOfficeFlags();
  // The treatment the fields describe, for the practice `officeId`.
  Treatment buildTreatment(qint64 officeId) const;
  // True when the treatment was stored; every failure is told as a toast.
  QCoro::Task<Result<void>> save();

 private:
  Hooks hooks_;
  std::array<ui::TextController, kControllerCount> controllers_;
  bool isSaving_ = false;
};

class AddOrUpdateTreatmentPage : public ui::ViewModelPageOf<AddTreatmentViewModel> {
  Q_OBJECT
 public:
  AddOrUpdateTreatmentPage(ServiceLocator& locator, std::shared_ptr<const Treatment> treatment,
                           std::optional<QString> therapyType, AddTreatmentViewModel::Hooks hooks = {},
                           QWidget* parent = nullptr);
  ~AddOrUpdateTreatmentPage() override;
  QString title() const;
  // Validates, saves, and closes the page after a stored save.
  QCoro::Task<void> saveAction();
  ui::FormTextField* field(int index) const;  // in controller order; null when not shown
  QWidget* coPaymentField() const;
  QWidget* roomOnlyRow() const { return roomRow_; }
  ui::UnsavedChangesGuard* guard() const { return guard_; }
  // Replaces closing the page (tests).
  std::function<void()> onClose;

 protected:
  void render() override;

 private:
  void buildForm();
  QLabel* title_ = nullptr;
  QWidget* form_ = nullptr;
  std::array<QPointer<ui::FormTextField>, AddTreatmentViewModel::kControllerCount> fields_;
  QPointer<QWidget> coPaymentBox_;
  QPointer<QWidget> roomRow_;
  QList<QWidget*> flagRows_;
  ui::UnsavedChangesGuard* guard_ = nullptr;
  std::optional<std::pair<bool, bool>> builtFor_;  // (co-payment, room flag)
};

void registerTreatmentEditorPage(ServiceLocator& locator);

}  // namespace tolvane::practice
