// The practice's billing, letter, home-visit and feature settings on
// OfficeViewModel: each is one row of the common update path (applySetting)
// with its columns, texts and log prefix; and the soft delete of a form
// template from the documents tab.
#include "practice/OfficeViewModel.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/UsageEvents.h"
#include "ui/feedback/Toast.h"

namespace tolvane::practice {

namespace {

// Supplies the middle of the toast text, for example "Abrechnung: Nur privat.". The choice field
// has its own copy of these texts in PracticeSections.cpp.
QString insuranceScopeLabel(InsuranceScope scope) {
  switch (scope) {
    case InsuranceScope::both: return QStringLiteral("Gesetzlich und privat");
    case InsuranceScope::privateOnly: return QStringLiteral("Nur privat");
    case InsuranceScope::statutoryOnly: return QStringLiteral("Nur gesetzlich");
  }
  return {};
}

// The service write of the salutation, then the running application's
// salutation: only a stored policy changes it.
QCoro::Task<void> writeSalutation(OfficeService& offices, QString name, std::shared_ptr<SalutationService> salutation) {
  // Name and service are taken by value and so live in the coroutine's frame across the wait. The
  // office service is a reference and has to outlive the task.
  QCoro::Task<void> writing = offices.updatePatientSalutation(name);
  co_await std::move(writing);
  // Reached only when the write did not throw, so a failed save leaves the running salutation as
  // it was. A null service is allowed and means there is nothing to switch over.
  if (salutation) salutation->applyPolicy(name);
}

}  // namespace

// ---- billing, no-show and scan ----

QCoro::Task<void> OfficeViewModel::updateInsuranceScope(InsuranceScope scope) {
  // The change set describes what the shown row should look like at once; the lambda further down
  // does the actual write. Both have to express the same setting.
  OfficeChanges c;
  c.insuranceScope = std::optional<QString>(storedName(scope));
  // Derived from the scope: both and statutoryOnly give true, privateOnly gives false. Leaving it
  // out would let the shown row combine a new scope with an old GKV switch, and
  // practicePatientValuesOf reads both.
  c.gkvEnabled = std::optional<bool>(scope != InsuranceScope::privateOnly);
  // This method is not a coroutine itself but returns the task of applySetting. Its locals end
  // before the write is finished, so the lambda must capture by value.
  return applySetting({QStringLiteral("updateInsuranceScope"), c,
                       [scope](OfficeService& o) { return o.updateInsuranceScope(scope); },
                       QStringLiteral("Abrechnung: ") + insuranceScopeLabel(scope) + QLatin1Char('.'),
                       QStringLiteral("Abrechnungs-Einstellung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateGkvState(std::optional<GkvFederalState> gkvState) {
  // The enum is turned into its stored text once; the shown row and the write then use the same
  // code.
  const std::optional<QString> code = gkvState ? std::optional<QString>(storedName(*gkvState)) : std::nullopt;
  // Without a state the shown row keeps its code until the stored row arrives.
  std::optional<OfficeChanges> optimistic;
  // With a state, the change set is filled and the new code shows right away. Without one it stays
  // empty, but the write below still runs and passes none.
  if (code) {
    // The optional has to hold a change set before its members are assigned; writing through an
    // empty one is undefined behaviour.
    optimistic.emplace();
    optimistic->gkvState = std::optional<QString>(code);
  }
  return applySetting({QStringLiteral("updateGkvState"), optimistic, [code](OfficeService& o) { return o.updateGkvState(code); },
                       QStringLiteral("Bundesland gespeichert."), QStringLiteral("Bundesland konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateCoPaymentReceiptDuplicate(bool value) {
  OfficeChanges c;
  c.coPaymentReceiptDuplicate = std::optional<bool>(value);
  // The toast names the new state instead of a general "saved", so the user sees which way the
  // switch went.
  return applySetting({QStringLiteral("updateCoPaymentReceiptDuplicate"), c,
                       [value](OfficeService& o) { return o.updateCoPaymentReceiptDuplicate(value); },
                       value ? QStringLiteral("Quittungen werden zweifach gedruckt.")
                             : QStringLiteral("Quittungen werden einfach gedruckt."),
                       QStringLiteral("Einstellung zur Quittung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateGkvBundlePreview(bool value) {
  OfficeChanges c;
  c.gkvBundlePreview = std::optional<bool>(value);
  // The failure text is the same for both directions, while the success text follows the new
  // value.
  return applySetting({QStringLiteral("updateGkvBundlePreview"), c,
                       [value](OfficeService& o) { return o.updateGkvBundlePreview(value); },
                       value ? QStringLiteral("Kassen-Bündelung steht jetzt in der Abrechnung.")
                             : QStringLiteral("Kassen-Bündelung ausgeblendet."),
                       QStringLiteral("Einstellung konnte nicht gespeichert werden.")});
}

// Takes the whole fee, not a single changed part. A caller who wants to change the mode alone must
// pass the stored amounts again, as the choice field in PracticeSections.cpp does.
QCoro::Task<void> OfficeViewModel::updateNoShowFee(std::optional<qint64> cents, std::optional<QString> mode,
                                               std::optional<qint64> percent) {
  OfficeChanges c;
  // The outer optional says that the column changes, the inner one what it becomes. Assigning a
  // bare nullopt would empty the outer one and so mean "no change" instead of "cleared".
  c.noShowFeeMode = std::optional<std::optional<QString>>(mode);
  c.noShowFeeCents = std::optional<std::optional<qint64>>(cents);
  c.noShowFeePercent = std::optional<std::optional<qint64>>(percent);
  // The mode alone decides the text: 2000 cents without a mode is reported as "deaktiviert",
  // although the amount is still passed on.
  return applySetting({QStringLiteral("updateNoShowFee"), c,
                       [cents, mode, percent](OfficeService& o) { return o.updateNoShowFee(cents, mode, percent); },
                       mode ? QStringLiteral("Ausfallhonorar gespeichert.") : QStringLiteral("Ausfallhonorar deaktiviert."),
                       QStringLiteral("Ausfallhonorar konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateNoShowsAsAppointments(bool value) {
  OfficeChanges c;
  c.noShowsAsAppointments = std::optional<bool>(value);
  // The nullopt takes the place of the success text; this setting has a text just for failure.
  return applySetting({QStringLiteral("updateNoShowsAsAppointments"), c,
                       [value](OfficeService& o) { return o.updateNoShowsAsAppointments(value); }, std::nullopt,
                       QStringLiteral("Einstellung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateScanEngine(PrescriptionScanEngine engine) {
  OfficeChanges c;
  c.scanEngine = std::optional<QString>(storedName(engine));
  // The engine itself is captured and handed to the service, while the shown row gets its stored
  // name.
  return applySetting({QStringLiteral("updateScanEngine"), c, [engine](OfficeService& o) { return o.updateScanEngine(engine); },
                       QStringLiteral("Rezept-Scan: ") + label(engine) + QLatin1Char('.'),
                       QStringLiteral("Rezept-Scan-Einstellung konnte nicht gespeichert werden.")});
}

// ---- salutation and name order ----

QCoro::Task<void> OfficeViewModel::updatePatientSalutation(SalutationPolicy policy) {
  // One text serves the shown row, the stored column and the running salutation, so the three
  // cannot drift apart.
  const QString name = storedName(policy);
  OfficeChanges c;
  c.patientSalutation = std::optional<QString>(name);
  // The service is optional in the locator, so registration is checked before it is fetched. The
  // shared pointer travels with the write and keeps the service alive until the policy has been
  // applied.
  std::shared_ptr<SalutationService> salutation =
      locator_.isRegistered<SalutationService>() ? locator_.get<SalutationService>() : nullptr;
  // The lambda is no coroutine; it hands copies to writeSalutation. The running task therefore
  // does not depend on the lambda's captures still existing.
  return applySetting({QStringLiteral("updatePatientSalutation"), c,
                       [name, salutation](OfficeService& o) { return writeSalutation(o, name, salutation); },
                       QStringLiteral("Patienten-Anrede wurde aktualisiert."),
                       QStringLiteral("Patienten-Anrede konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateListNamesLastFirst(bool value) {
  OfficeChanges c;
  c.listNamesLastFirst = std::optional<bool>(value);
  // As with the no-show switch, no success text is given.
  return applySetting({QStringLiteral("updateListNamesLastFirst"), c,
                       [value](OfficeService& o) { return o.updateListNamesLastFirst(value); }, std::nullopt,
                       QStringLiteral("Einstellung konnte nicht gespeichert werden.")});
}

// ---- letters and home visits ----

QCoro::Task<void> OfficeViewModel::updateUsesOwnLetterStationery(bool value) {
  OfficeChanges c;
  // Just this column changes. The choice about the sender line is left as it is, even though its
  // row is hidden while own stationery is off.
  c.usesOwnLetterStationery = value;
  return applySetting({QStringLiteral("updateUsesOwnLetterStationery"), c,
                       [value](OfficeService& o) { return o.updateUsesOwnLetterStationery(value); },
                       value ? QStringLiteral("Briefe werden ohne Briefkopf und Fußzeile erstellt (eigenes Briefpapier).")
                             : QStringLiteral("Briefe werden wieder mit Briefkopf und Fußzeile erstellt."),
                       QStringLiteral("Einstellung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateHideLetterSenderLine(bool value) {
  OfficeChanges c;
  c.hideLetterSenderLine = std::optional<bool>(value);
  // True means hidden, so the text for true speaks of letters without the line.
  return applySetting({QStringLiteral("updateHideLetterSenderLine"), c,
                       [value](OfficeService& o) { return o.updateHideLetterSenderLine(value); },
                       value ? QStringLiteral("Briefe werden ohne Absenderzeile erstellt.")
                             : QStringLiteral("Briefe zeigen wieder die Absenderzeile."),
                       QStringLiteral("Einstellung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateHomeVisitsEnabled(bool value) {
  OfficeChanges c;
  // Fee and travel minutes are not part of the change set, so the shown row keeps them while home
  // visits are off and they reappear when switched on again.
  c.homeVisitsEnabled = std::optional<bool>(value);
  return applySetting({QStringLiteral("updateHomeVisitsEnabled"), c,
                       [value](OfficeService& o) { return o.updateHomeVisitsEnabled(value); },
                       value ? QStringLiteral("Hausbesuche aktiviert.") : QStringLiteral("Hausbesuche deaktiviert."),
                       QStringLiteral("Hausbesuche konnten nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateHomeVisitFeeCents(std::optional<qint64> cents) {
  // A removal is shown when the stored row arrives.
  std::optional<OfficeChanges> optimistic;
  // An amount is shown immediately, none is not. A 0 counts as an amount here: it goes into the
  // change set and is written as 0.
  if (cents) {
    optimistic.emplace();
    optimistic->homeVisitFeeCents = std::optional<std::optional<qint64>>(cents);
  }
  // None and 0 are both reported as "entfernt", 1500 as "gespeichert". The test for none comes
  // first, because the comparison reads the value.
  return applySetting({QStringLiteral("updateHomeVisitFeeCents"), optimistic,
                       [cents](OfficeService& o) { return o.updateHomeVisitFeeCents(cents); },
                       !cents || *cents == 0 ? QStringLiteral("Hausbesuch-Pauschale entfernt.")
                                             : QStringLiteral("Hausbesuch-Pauschale gespeichert."),
                       QStringLiteral("Hausbesuch-Pauschale konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateHomeVisitTravelMinutes(std::optional<qint64> minutes) {
  // Zero and negative minutes become none, 20 stays 20. The change set, the write and the toast
  // below use this cleaned value, so use it and not the parameter in further steps.
  const std::optional<qint64> value = minutes && *minutes > 0 ? minutes : std::nullopt;
  OfficeChanges c;
  c.homeVisitTravelMinutes = std::optional<std::optional<qint64>>(value);  // an empty inner value clears the field
  // The number is read only in the branch where a value exists; otherwise the text says that
  // travel time was removed.
  return applySetting({QStringLiteral("updateHomeVisitTravelMinutes"), c,
                       [value](OfficeService& o) { return o.updateHomeVisitTravelMinutes(value); },
                       value ? QStringLiteral("Fahrzeit für Hausbesuche: ") + QString::number(*value) + QStringLiteral(" Minuten.")
                             : QStringLiteral("Keine Fahrzeit mehr für Hausbesuche."),
                       QStringLiteral("Fahrzeit für Hausbesuche konnte nicht gespeichert werden.")});
}

// ---- practice-wide switches ----

QCoro::Task<void> OfficeViewModel::updateRoomManagementEnabled(bool value) {
  OfficeChanges c;
  c.roomManagementEnabled = std::optional<bool>(value);
  // Both directions have their own success text but share the one for failure.
  return applySetting({QStringLiteral("updateRoomManagementEnabled"), c,
                       [value](OfficeService& o) { return o.updateRoomManagementEnabled(value); },
                       value ? QStringLiteral("Raumverwaltung aktiviert.") : QStringLiteral("Raumverwaltung deaktiviert."),
                       QStringLiteral("Raumverwaltung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateWorkingTimeApprovalRequired(bool value) {
  OfficeChanges c;
  // The value already means "approval required". The negation for the first option is done in
  // planningSettingsRows and must not be repeated here.
  c.workingTimeApprovalRequired = std::optional<bool>(value);
  return applySetting({QStringLiteral("updateWorkingTimeApprovalRequired"), c,
                       [value](OfficeService& o) { return o.updateWorkingTimeApprovalRequired(value); },
                       value ? QStringLiteral("Stundenzettel werden eingereicht und abgenommen.")
                             : QStringLiteral("Admins schließen den Monat selbst ab."),
                       QStringLiteral("Einstellung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateShowBreaksAsAbsence(bool value) {
  OfficeChanges c;
  // True means hatched, as in the stored column; the settings row offers the opposite state as its
  // first option and converts before calling back.
  c.showBreaksAsAbsence = std::optional<bool>(value);
  return applySetting({QStringLiteral("updateShowBreaksAsAbsence"), c,
                       [value](OfficeService& o) { return o.updateShowBreaksAsAbsence(value); },
                       value ? QStringLiteral("Pausen werden im Kalender schraffiert.")
                             : QStringLiteral("Pausen werden im Kalender nicht mehr hervorgehoben."),
                       QStringLiteral("Einstellung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateShowWeekends(bool value) {
  OfficeChanges c;
  c.showWeekends = std::optional<bool>(value);
  // One success text covers showing and hiding, so it does not need the value.
  return applySetting({QStringLiteral("updateShowWeekends"), c, [value](OfficeService& o) { return o.updateShowWeekends(value); },
                       QStringLiteral("Wochenenden-Einstellung wurde aktualisiert."),
                       QStringLiteral("Wochenenden-Einstellung konnte nicht gespeichert werden.")});
}

QCoro::Task<void> OfficeViewModel::updateGkvBillingPhase(GkvBillingPhase phase) {
  // The phase becomes its stored text before the lambda is built; the service receives that text,
  // unlike the insurance scope, which is passed as an enum.
  const QString code = storedName(phase);
  OfficeChanges c;
  c.gkvBillingPhase = std::optional<QString>(code);
  return applySetting({QStringLiteral("updateGkvBillingPhase"), c, [code](OfficeService& o) { return o.updateGkvBillingPhase(code); },
                       QStringLiteral("Abrechnungsphase gespeichert."),
                       QStringLiteral("Abrechnungsphase konnte nicht gespeichert werden.")});
}

// ---- form templates ----

QCoro::Task<void> OfficeViewModel::deleteForm(AnamnesisForm form) {
  // A form without an id ends the method silently, with neither a toast nor a log entry, since
  // there is no row to delete.
  if (!form.id) co_return;
  // The view model may be destroyed while the deletion is awaited. The guarded pointer then
  // becomes null, which a plain this could not show.
  QPointer<OfficeViewModel> self(this);
  // Worked out before the wait and kept in the coroutine's frame, so both toasts can name the kind
  // of form.
  const QString kind = label(anamnesisFormKindFromStored(form.formKind));
  // Starts as false and lives outside the try block, so whatever does not end in a confirmed
  // deletion is reported as a failure.
  bool deleted = false;
  try {
    // Throwing here sends a missing repository down the same path as a failed deletion: one log
    // entry and one error toast.
    if (!locator_.isRegistered<EntityRepository>()) throw std::runtime_error("no entity repository");
    QCoro::Task<bool> deleting = locator_.get<EntityRepository>()->softDelete<AnamnesisForm>(*form.id);
    // The repository can also refuse without an error by returning false. That gives the error
    // toast, but no log entry.
    deleted = co_await std::move(deleting);
  } catch (...) {
    // A refusal that arrives as an error is told like any other refusal.
    deleted = false;
    log(QStringLiteral("❌ deleteForm failed: ") + exceptionText(std::current_exception()));
  }
  // After the wait, toast and page must not be used before this check. If the view model is gone,
  // just the message is dropped; a deletion that succeeded stays done.
  if (!self) co_return;
  if (deleted)
    toast().showInfo(page(), kind + QStringLiteral(" gelöscht."));
  else
    toast().showError(page(), kind + QStringLiteral(" konnte nicht gelöscht werden."));
}

}  // namespace tolvane::practice
