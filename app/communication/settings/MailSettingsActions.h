#pragma once
// What the patient-mail cards do ("Nachrichtenversand", "Automatische
// Patienten-Mails", "Automatischer Versand ohne Freigabe"): a small card
// state and the actions behind its switches and day fields. Each action
// keeps the value it changes, shows the change at once, writes, and on a
// failure puts the kept value back; a card removed from its screen during a
// write (gone) stops silently. The cards only draw this state. UI thread only.

#include "core/ServiceLocator.h"
#include "data/repositories/OfficeMailSettings.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tolvane {
class OfficeService;
}

namespace tolvane::communication {

// The German name of a held-mail kind for the toasts; "Nachricht" for a
// kind without one.
QString holdKindLabel(const QString& kind);

struct MailSettingsCardState {
  std::optional<bool> messagingEnabled;  // none while not read: the switch is disabled
  AutoSendMailSettings autoSend;
  AlwaysOnMailSettings alwaysOn;
  bool openAppointmentsReminder = false;
  std::optional<PatientMailAutomation> automation;  // none while loading
  bool dailyRunStarting = false;  // "Jetzt ausführen" waits for the server's answer
  bool operator==(const MailSettingsCardState&) const = default;
};

// A day count typed into a day field: whole numbers 1 to 90; none otherwise.
std::optional<int> mailDelayDaysOf(const QString& text);

class MailSettingsCardViewModel : public ui::BaseViewModel<MailSettingsCardState> {
 public:
  // `offices` unset: the locator's OfficeService at each action.
  explicit MailSettingsCardViewModel(ServiceLocator& locator, MailSettingsCardState initial = {});

  // The state the reads gave (the communication screens load it).
  void setLoaded(MailSettingsCardState loaded) { emit(std::move(loaded)); }
  // Removed from its screen: running actions end without a change or toast.
  bool isGone() const { return isDisposed() || !page(); }

  QCoro::Task<void> setMessagingEnabled(bool enabled);
  QCoro::Task<void> setAutoSendMail(QString kind, bool enabled);
  QCoro::Task<void> setAlwaysOnMail(QString kind, bool enabled, QString title);
  QCoro::Task<void> setOpenAppointmentsReminder(bool enabled);
  QCoro::Task<void> savePatientMailAutomation(PatientMailAutomation value, QString successText);
  // The two switches and day fields of the automation card. A day field's
  // commit answers the text to put back into the field (the accepted number,
  // else the stored one) and writes only a changed number; nothing happens
  // (the text comes back) while the value is loading.
  QCoro::Task<void> setReviewRequestEnabled(bool enabled);
  QCoro::Task<void> setRecallEnabled(bool enabled);
  QString commitReviewRequestDays(const QString& text);
  QString commitRecallDays(const QString& text);
  // The practice's daily run of the patient mails (and its payment
  // reminders) now instead of at the next morning; the server lets an
  // administrator alone start it. Toasts its outcome.
  QCoro::Task<void> runDailyMailsNow();

 private:
  // The common steps: `apply` changes the state at once, `write` stores,
  // `restore` puts the kept value back; the toasts as given.
  QCoro::Task<void> run(std::function<void(MailSettingsCardState&)> apply,
                        std::function<QCoro::Task<void>(OfficeService&)> write,
                        std::function<void(MailSettingsCardState&)> restore, QString success, bool errorWithCause);
  void change(const std::function<void(MailSettingsCardState&)>& f);
  ServiceLocator& locator_;
};

}  // namespace tolvane::communication
