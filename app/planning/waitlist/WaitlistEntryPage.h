#pragma once
// The waitlist entry page of `WaitlistEntryRoute`: creates or edits one
// waitlist entry (patient, availability in words, wished therapist, urgency,
// validity, note). A therapist named in the availability text is chosen
// automatically unless the user chose one; the week slot picker shows what
// the text describes. Its view model `WaitlistEntryViewModel` loads at the page's
// first show; leaving with changes asks first. UI thread only.

#include "data/readmodels/PatientReadModels.h"
#include "model/RecordEquality.h"
#include "model/Waitlist.h"
#include "planning/TherapistWish.h"
#include "ui/BaseViewModel.h"
#include "ui/ViewModelPage.h"
#include "ui/feedback/TextController.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvane {

class ServiceLocator;
class WaitlistSlotPicker;
namespace ui {
class OfflineBanner;
class UnsavedChangesGuard;
class FormTextField;
}  // namespace ui

struct WaitlistEntryValues {
  QString availability;
  QString note;
  std::optional<qint64> therapistId;
  QString urgency = QStringLiteral("normal");
  int validityDays = 7;
  bool operator==(const WaitlistEntryValues&) const = default;
};

struct WaitlistEntryState {
  std::optional<qint64> preferredTherapistId;
  QString urgency = QStringLiteral("normal");
  int validityDays = 7;
  int appointmentMinutes = 30;
  std::shared_ptr<const Patient> patient;
  QList<Therapist> therapists;
  QList<TherapistWithDetails> therapistsWithDetails;
  std::shared_ptr<const WaitlistEntry> entry;
  bool isLoading = true;
  bool loadFailed = false;
  bool isSaving = false;
  bool therapistChosenByHand = false;
  std::optional<qint64> wishTherapistId;
  // The two texts as typed, so that the page redraws the hint and the preview.
  QString availabilityText;
  QString noteText;
  std::optional<QString> hint;
  auto fields() const {
    return std::tie(preferredTherapistId, urgency, validityDays, appointmentMinutes, patient, therapists,
                    therapistsWithDetails, entry, isLoading, loadFailed, isSaving, therapistChosenByHand,
                    wishTherapistId, availabilityText, noteText, hint);
  }
  TOLVANE_STATE_RECORD(WaitlistEntryState)
};

// The minutes of a stored appointment length preset (30 without one).
int waitlistAppointmentMinutes(const std::optional<QString>& preset);
// "Im Text: … — gewählt ist …", the wish's own hint, or none.
std::optional<QString> waitlistTherapistHint(const TherapistWish& wish, std::optional<qint64> preferredId,
                                             const QList<Therapist>& therapists);
// "Egal" (none) first, then the active therapists and the preferred one.
QList<std::optional<qint64>> waitlistTherapistChoices(const QList<Therapist>& therapists,
                                                     std::optional<qint64> preferredId);
QString waitlistTherapistChoiceLabel(std::optional<qint64> id, const QList<Therapist>& therapists);
// "1 Tag", "2 Tage".
QString validityDaysLabel(int days);
struct PreviewHours {
  int first = 8;
  int last = 20;
  bool operator==(const PreviewHours&) const = default;
};
PreviewHours waitlistPreviewHours(const QList<TherapistWithDetails>& therapists);
bool waitlistPreviewShowsWeekends(const QList<TherapistWithDetails>& therapists, const QDate& today);

class WaitlistEntryViewModel : public ui::BaseViewModel<WaitlistEntryState> {
 public:
  WaitlistEntryViewModel(ServiceLocator& locator, std::optional<qint64> patientId, std::optional<qint64> entryId,
                    std::function<DateTime()> now = {});
  ~WaitlistEntryViewModel() override;

  std::optional<qint64> patientId() const { return patientId_; }
  std::optional<qint64> entryId() const { return entryId_; }
  ui::TextController& availabilityController() { return availability_; }
  ui::TextController& noteController() { return note_; }

  QCoro::Task<void> load();
  // A finished load (for the tests and the page's focus step).
  bool isLoaded() const { return loaded_; }
  QCoro::Task<bool> save();
  QCoro::Task<bool> remove();
  bool hasUnsavedChanges() const;
  std::optional<QString> therapistHint() const { return state().hint; }
  void setUrgency(const QString& urgency);
  void setValidityDays(int days);
  void setPreferredTherapist(std::optional<qint64> id);
  // The listener of the availability text.
  void onAvailabilityTextChanged();
  bool hasSingleTherapist() const;

  QList<TherapistWithDetails> previewTherapists() const;
  PreviewHours previewHours() const { return waitlistPreviewHours(previewTherapists()); }
  bool previewShowsWeekends() const;
  std::optional<QColor> previewColour() const;
  // The text the preview reads: the availability without the therapist.
  QString previewText() const { return wish_.previousWish.restText; }
  DateTime now() const { return now_(); }
  ui::ToastService& toasts() const { return toast(); }

  void dispose() override;

 protected:
  void onActivate() override;

 private:
  void syncTexts();
  WaitlistEntryValues currentValues() const;

  ServiceLocator& locator_;
  std::optional<qint64> patientId_;
  std::optional<qint64> entryId_;
  std::function<DateTime()> now_;
  ui::TextController availability_;
  ui::TextController note_;
  WaitlistEntryValues snapshot_;
  WaitlistTherapistState wish_;
  bool listening_ = false;
  bool loaded_ = false;
};

class WaitlistEntryView : public ui::ViewModelPageOf<WaitlistEntryViewModel> {
  Q_OBJECT
 public:
  WaitlistEntryView(ServiceLocator& locator, std::optional<qint64> patientId, std::optional<qint64> entryId,
                    QWidget* parent = nullptr, std::function<DateTime()> now = {});
  ~WaitlistEntryView() override;

  // The actions of the two buttons: they close the page after success.
  QCoro::Task<void> saveAction();
  QCoro::Task<void> deleteAction();
  ui::UnsavedChangesGuard* guard() const { return guard_; }
  WaitlistSlotPicker* picker() const { return picker_; }
  QWidget* form() const { return form_; }
  // The bar "Keine Verbindung: Offlinemodus" at the page's top.
  ui::OfflineBanner* offlineBanner() const { return offline_; }
  // Replaces closing the page (tests).
  std::function<void()> onClose;

 protected:
  void render() override;

 private:
  void buildForm();
  void close();

  ui::OfflineBanner* offline_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* deleteButton_ = nullptr;
  QWidget* saveButton_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* form_ = nullptr;
  QWidget* scroll_ = nullptr;
  QLabel* panelTitle_ = nullptr;
  QLabel* hint_ = nullptr;
  QPointer<QWidget> therapistField_;
  QPointer<QWidget> urgencyRow_;
  QPointer<QWidget> validityField_;
  WaitlistSlotPicker* picker_ = nullptr;
  QVBoxLayout* choices_ = nullptr;
  ui::UnsavedChangesGuard* guard_ = nullptr;
  QString choicesKey_;
  bool focused_ = false;
};

}  // namespace tolvane
