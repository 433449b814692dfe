/*
 * Carries switch and day-field changes into the card state and on to OfficeService through one
 * shared sequence, run(). The setters differ only in the apply, write and restore functions and
 * the toast text they give it. The automation switches and the day commits change one field of a
 * copied PatientMailAutomation and pass the copy to savePatientMailAutomation(), so they do
 * nothing until that record is loaded. The daily run stands apart: it calls a server function and
 * locks itself with dailyRunStarting. Code that goes on after a wait checks self and isGone()
 * before it touches the state or the page.
 */
#include "communication/settings/MailSettingsActions.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "model/Communication.h"
#include "ui/Launch.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane::communication {

namespace {

const QString kNotSaved = QStringLiteral("Einstellung konnte nicht gespeichert werden.");

}  // namespace

QString holdKindLabel(const QString& kind) { return messageKindLabel(kind); }

// Surrounding spaces are dropped before the check: " 14 " gives 14, while "0", "91", "", "abc" and
// a number too large for an int all give none.
std::optional<int> mailDelayDaysOf(const QString& text) {
  bool ok = false;
  const int days = text.trimmed().toInt(&ok);
  if (!ok || days < 1 || days > 90) return std::nullopt;
  return days;
}

MailSettingsCardViewModel::MailSettingsCardViewModel(ServiceLocator& locator, MailSettingsCardState initial)
    : BaseViewModel(std::move(initial), locator.get<ui::ToastService>()), locator_(locator) {}

void MailSettingsCardViewModel::change(const std::function<void(MailSettingsCardState&)>& f) {
  MailSettingsCardState next = state();
  f(next);
  emit(std::move(next));
}

QCoro::Task<void> MailSettingsCardViewModel::run(std::function<void(MailSettingsCardState&)> apply,
                                        std::function<QCoro::Task<void>(OfficeService&)> write,
                                        std::function<void(MailSettingsCardState&)> restore, QString success,
                                        bool errorWithCause) {
  QPointer<MailSettingsCardViewModel> self(this);
  // Before the first wait, so the switch shows its new position while the write is still running.
  change(apply);
  std::exception_ptr failure;
  try {
    // Thrown inside the try, so a missing service ends like a failed write: the old value comes
    // back and the error toast shows.
    if (!locator_.isRegistered<OfficeService>()) throw std::runtime_error("no office service");
    // The shared pointer is held for the whole write, which works on a reference to this service.
    const std::shared_ptr<OfficeService> offices = locator_.get<OfficeService>();
    QCoro::Task<void> writing = write(*offices);
    co_await std::move(writing);
  } catch (...) {
    // Only kept here. The handling follows after the try, so success and failure both pass the
    // same check for a card that has gone.
    failure = std::current_exception();
  }
  // self comes first: isGone() is a member call and needs a living view model.
  if (!self || isGone()) co_return;
  if (!failure) {
    toast().showInfo(page(), success);
    co_return;
  }
  // The kept value comes back, also over a later change of the same card.
  change(restore);
  toast().showError(page(), kNotSaved, errorWithCause ? failure : nullptr);
}

QCoro::Task<void> MailSettingsCardViewModel::setMessagingEnabled(bool enabled) {
  // The value to restore is derived from the new one, not read from the state: a failed switch to
  // false puts true back.
  return run([enabled](MailSettingsCardState& s) { s.messagingEnabled = enabled; },
             [enabled](OfficeService& o) { return o.updateMessagingEnabled(enabled); },
             [enabled](MailSettingsCardState& s) { s.messagingEnabled = !enabled; },
             enabled ? QStringLiteral("Nachrichtenversand aktiviert.")
                     : QStringLiteral("Nachrichtenversand deaktiviert — es werden keine E-Mails an Patienten gesendet."),
             false);
}

QCoro::Task<void> MailSettingsCardViewModel::setAutoSendMail(QString kind, bool enabled) {
  // Taken before run() is called, because its first step already changes autoSend.
  const AutoSendMailSettings kept = state().autoSend;
  return run(
      [kind, enabled](MailSettingsCardState& s) {
        if (enabled)
          s.autoSend.kinds.insert(kind);
        else
          s.autoSend.kinds.remove(kind);
      },
      [kind, enabled](OfficeService& o) { return o.updateAutoSendMail(kind, enabled); },
      [kept](MailSettingsCardState& s) { s.autoSend = kept; },
      holdKindLabel(kind) +
          (enabled ? QStringLiteral(": geht künftig automatisch raus.") : QStringLiteral(": wartet künftig auf Freigabe.")),
      false);
}

QCoro::Task<void> MailSettingsCardViewModel::setAlwaysOnMail(QString kind, bool enabled, QString title) {
  const AlwaysOnMailSettings kept = state().alwaysOn;
  // The set lists the kinds that are off, so switching on removes the kind and switching off
  // inserts it, the reverse of autoSend.kinds.
  return run(
      [kind, enabled](MailSettingsCardState& s) {
        if (enabled)
          s.alwaysOn.switchedOff.remove(kind);
        else
          s.alwaysOn.switchedOff.insert(kind);
      },
      [kind, enabled](OfficeService& o) { return o.updateAlwaysOnMail(kind, enabled); },
      [kept](MailSettingsCardState& s) { s.alwaysOn = kept; },
      title + (enabled ? QStringLiteral(" aktiviert.") : QStringLiteral(" deaktiviert.")), true);
}

QCoro::Task<void> MailSettingsCardViewModel::setOpenAppointmentsReminder(bool enabled) {
  const bool kept = state().openAppointmentsReminder;
  return run([enabled](MailSettingsCardState& s) { s.openAppointmentsReminder = enabled; },
             [enabled](OfficeService& o) { return o.updateOpenAppointmentsReminder(enabled); },
             [kept](MailSettingsCardState& s) { s.openAppointmentsReminder = kept; },
             enabled ? QStringLiteral("Erinnerung an offene Termine aktiviert.")
                     : QStringLiteral("Erinnerung an offene Termine deaktiviert."),
             true);
}

QCoro::Task<void> MailSettingsCardViewModel::savePatientMailAutomation(PatientMailAutomation value, QString successText) {
  // May be none; a failed write then puts the card back to its loading look.
  const std::optional<PatientMailAutomation> kept = state().automation;
  return run([value](MailSettingsCardState& s) { s.automation = value; },
             [value](OfficeService& o) { return o.updatePatientMailAutomation(value); },
             [kept](MailSettingsCardState& s) { s.automation = kept; }, std::move(successText), false);
}

QCoro::Task<void> MailSettingsCardViewModel::setReviewRequestEnabled(bool enabled) {
  if (!state().automation) co_return;
  // The write stores the record as a whole, so the other fields are copied from the state; a fresh
  // record would reset the day counts and the other switch.
  PatientMailAutomation next = *state().automation;
  next.reviewRequestEnabled = enabled;
  QCoro::Task<void> saving = savePatientMailAutomation(
      next, enabled ? QStringLiteral("Bewertungsanfrage aktiviert.") : QStringLiteral("Bewertungsanfrage deaktiviert."));
  co_await std::move(saving);
}

QCoro::Task<void> MailSettingsCardViewModel::setRecallEnabled(bool enabled) {
  if (!state().automation) co_return;
  PatientMailAutomation next = *state().automation;
  next.recallEnabled = enabled;
  QCoro::Task<void> saving = savePatientMailAutomation(
      next, enabled ? QStringLiteral("Folgerezept-Erinnerung aktiviert.") : QStringLiteral("Folgerezept-Erinnerung deaktiviert."));
  co_await std::move(saving);
}

QString MailSettingsCardViewModel::commitReviewRequestDays(const QString& text) {
  if (!state().automation) return text;
  const int stored = state().automation->reviewRequestAfterDays;
  // Unusable text falls back to the stored count, which then also counts as unchanged. With 14
  // stored, "21" is written and returned; "0" writes nothing and returns "14"; "014" is read as
  // 14, so it writes nothing and the field is tidied to "14".
  const int days = mailDelayDaysOf(text).value_or(stored);
  if (days != stored) {
    PatientMailAutomation next = *state().automation;
    next.reviewRequestAfterDays = days;
    // Not awaited: the field gets its text back at once, and the toast reports the outcome later.
    ui::launch(savePatientMailAutomation(
                   next, QStringLiteral("Bewertungsanfrage: %1 Tage nach Behandlungsende.").arg(days)),
               this);
  }
  return QString::number(days);
}

QString MailSettingsCardViewModel::commitRecallDays(const QString& text) {
  if (!state().automation) return text;
  const int stored = state().automation->recallAfterDays;
  // As with the review days: text outside 1 to 90 yields the stored count and no write.
  const int days = mailDelayDaysOf(text).value_or(stored);
  if (days != stored) {
    PatientMailAutomation next = *state().automation;
    next.recallAfterDays = days;
    ui::launch(savePatientMailAutomation(next, QStringLiteral("Folgerezept-Erinnerung: %1 Tage nach Rezeptende.").arg(days)),
               this);
  }
  return QString::number(days);
}

QCoro::Task<void> MailSettingsCardViewModel::runDailyMailsNow() {
  // A second call during a running one ends here, so one card has at most one start under way.
  if (state().dailyRunStarting) co_return;
  QPointer<MailSettingsCardViewModel> self(this);
  change([](MailSettingsCardState& s) { s.dailyRunStarting = true; });
  // Stays 0 when the failure brought no status, for example without a backend; the general error
  // text is then shown.
  int refusedWith = 0;
  bool started = false;
  try {
    if (!locator_.isRegistered<BackendClient>()) throw std::runtime_error("no backend");
    QCoro::Task<FunctionResponse> calling =
        invokeEdgeFunction(locator_.get<BackendClient>().get(), QStringLiteral("run_daily_mails"));
    co_await std::move(calling);
    started = true;
  } catch (const FunctionException& e) {
    // The status is read here because the toasts below tell 403 and 409 apart from other failures.
    refusedWith = e.status();
    log(QStringLiteral("❌ run_daily_mails failed: ") + QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ run_daily_mails failed: ") + QString::fromUtf8(e.what()));
  }
  if (!self || isGone()) co_return;
  // Cleared on success and failure alike, before the toast; otherwise the button would stay
  // disabled after a refusal.
  change([](MailSettingsCardState& s) { s.dailyRunStarting = false; });
  if (started)
    toast().showInfo(page(), QStringLiteral("Die Patienten-Mails von heute werden jetzt erzeugt."));
  else if (refusedWith == 403)
    toast().showError(page(), QStringLiteral("Nur ein Administrator der Praxis kann den Versand jetzt starten."));
  else if (refusedWith == 409)
    toast().showError(page(), QStringLiteral("Der tägliche Versand läuft bereits."));
  else
    toast().showError(page(), QStringLiteral("Der tägliche Versand konnte nicht gestartet werden."));
}

}  // namespace tolvane::communication
