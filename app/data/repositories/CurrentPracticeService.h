#pragma once
// Which practice (`office` row) the device works for. Every answer is read
// from the local mirror at the time of the call: the practice named by the
// signed-in user's profile, else the first local office row. The service
// also loads the signed-in user's practice row from the backend and offers
// the one write path of the practice settings.

#include "core/Json.h"
#include "core/Result.h"
#include "core/StateHolder.h"
#include "core/Stream.h"
#include "data/repositories/OfficeMailSettings.h"
#include "db/TableDaos.h"
#include "model/StoredEnums.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvane {

class BackendClient;
class ServiceLocator;

// No practice row is known locally.
class NoCurrentOfficeError : public std::runtime_error {
 public:
  NoCurrentOfficeError() : std::runtime_error("No office row is known locally.") {}
};

// The backend changed no practice row (gone, or not writable for this account).
class OfficeNotUpdatedError : public std::runtime_error {
 public:
  explicit OfficeNotUpdatedError(qint64 officeId)
      : std::runtime_error("office update: no row affected (id=" + std::to_string(officeId) + ").") {}
};

// A practice setting that cannot be read or was not stored, with its reason.
class OfficeStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OfficeService : public QObject {
  Q_OBJECT
 public:
  static inline const QString kLoadErrorNoRow = QStringLiteral("NoOfficeRow: keine Praxis-Zeile sichtbar");

  // `locator` is asked for the user_profile access object at each call
  // (none registered: no profile is consulted).
  OfficeService(BackendClient& client, db::OfficeDao& officeDao, ServiceLocator* locator = nullptr,
                QObject* parent = nullptr);
  ~OfficeService() override;

  // The office id of the signed-in user's local profile; none without user,
  // profile or a non-zero id. Never raises.
  std::optional<qint64> profileOfficeId() const;
  // The profile's practice row when it is local, else the first local row.
  std::optional<Office> currentOffice() const;
  // The id of currentOffice(); NoCurrentOfficeError when there is none.
  qint64 currentOfficeId() const;
  // The practice row, following the profile and the local office table.
  Stream<std::optional<Office>> watchOffice() const;

  // Loads the signed-in user's practice row (its `app_metadata.office_id`,
  // else the profile's office id), keeps only that row locally and answers
  // its id. Never raises: failures answer none and leave the local rows.
  QCoro::Task<std::optional<qint64>> loadOffice();
  // Writes practice settings (columns -> values) and mirrors the stored row;
  // false (logged) when the backend changed no row. Backend errors are raised.
  QCoro::Task<bool> updateOffice(qint64 officeId, Json fields);

  // ---- practice settings, shared by the settings page and onboarding ----
  // Each writes its columns of the current practice in one update. Without a
  // local practice row it logs "No office found to update …" and raises
  // NoCurrentOfficeError; a write that changes no row raises
  // OfficeNotUpdatedError; backend errors are raised unchanged.
  QCoro::Task<void> updateAppointmentPrintFormat(std::optional<QString> code);  // none: ask at print time
  QCoro::Task<void> updateSlotLength(qint64 minutes);
  QCoro::Task<void> updateAppointmentDurationPreset(QString code);
  QCoro::Task<void> updateDefaultUnitsPerAppointment(std::optional<qint64> units);
  QCoro::Task<void> updateAskUnitsOnSlotClick(bool value);
  QCoro::Task<void> updateAppointmentGapEnabled(bool value);
  QCoro::Task<void> updateAutoCompleteAppointments(bool value);
  QCoro::Task<void> updateSchedulingMode(QString mode);  // "fixed" or "roster"
  QCoro::Task<void> updateOnlineBooking(bool autoConfirm, bool enabled);
  QCoro::Task<void> updateOnlineBookingSameDay(bool value);
  QCoro::Task<void> updateBrandColor(std::optional<QString> value);
  QCoro::Task<void> updateBookingBackgroundColor(std::optional<QString> value);
  // All three columns every time: a mode alone empties the amounts.
  QCoro::Task<void> updateNoShowFee(std::optional<qint64> cents, std::optional<QString> mode, std::optional<qint64> percent);
  // With `gkv_enabled` (false only for privateOnly) in the same update.
  QCoro::Task<void> updateInsuranceScope(InsuranceScope scope);
  QCoro::Task<void> updatePatientSalutation(QString policyName);
  QCoro::Task<void> updateListNamesLastFirst(bool value);
  // Billing, no-show and prescription scan.
  QCoro::Task<void> updateGkvState(std::optional<QString> code);  // none: derived from the postal code
  QCoro::Task<void> updateCoPaymentReceiptDuplicate(bool value);
  QCoro::Task<void> updateGkvBundlePreview(bool value);
  QCoro::Task<void> updateNoShowsAsAppointments(bool value);
  QCoro::Task<void> updateScanEngine(PrescriptionScanEngine engine);
  // Letters and home visits.
  QCoro::Task<void> updateUsesOwnLetterStationery(bool value);
  QCoro::Task<void> updateHideLetterSenderLine(bool value);
  QCoro::Task<void> updateHomeVisitsEnabled(bool value);
  QCoro::Task<void> updateHomeVisitFeeCents(std::optional<qint64> cents);  // none removes the fee
  QCoro::Task<void> updateHomeVisitTravelMinutes(std::optional<qint64> minutes);  // none: no travel time
  // Practice-wide switches and the statutory billing phase.
  QCoro::Task<void> updateRoomManagementEnabled(bool value);
  QCoro::Task<void> updateWorkingTimeApprovalRequired(bool value);
  QCoro::Task<void> updateShowBreaksAsAbsence(bool value);
  QCoro::Task<void> updateShowWeekends(bool value);
  QCoro::Task<void> updateGkvBillingPhase(QString code);  // "test", "trial" or "live"
  // The counter of the next issued invoice, through the server's procedure
  // (the column is the server's own): refused below 1 before any request,
  // without a practice row, and by the server below the stored value ("Die
  // Rechnungsnummer darf nicht kleiner werden."). The local row follows.
  // (OfficeInvoiceCounter.cpp)
  QCoro::Task<Result<void>> setNextInvoiceNumber(qint64 next);

  // ---- the practice row's realtime channel ----
  // A change event of the `office` table ("INSERT", "UPDATE", "DELETE"): a
  // delete empties the local table, an insert or update stores the row as
  // the load does. No echo check, no buffering: the row is one.
  void onOfficeEvent(const QString& type, const Json& record);

  // ---- collaborators of the synchronisation ----
  // The session generation the load compares before it writes (default:
  // counts sign-in and sign-out events of the backend client).
  void setSessionGeneration(std::function<quint64()> generation) { generation_ = std::move(generation); }
  // Records (a text) or clears (none) the load error of a table.
  void setLoadErrorSink(std::function<void(const QString&, std::optional<QString>)> sink) {
    loadErrors_ = std::move(sink);
  }

  // ---- online booking (shared with onboarding) ----
  // Limits per patient; none (or 0 from a caller) clears a column.
  QCoro::Task<void> saveOnlineBookingRules(std::optional<qint64> maxPerWeek, std::optional<qint64> minGapDays);
  // The first-appointment window as "HH:mm" texts; none: no limit.
  QCoro::Task<void> saveFirstAppointmentWindow(std::optional<QString> from, std::optional<QString> until);

  // ---- patient-mail settings: backend-only columns of the practice row ----
  // Each read selects its named columns of the current practice's backend
  // row and never raises (except the strict auto-send read): no practice,
  // no row or an error answer the default, errors logged.
  //
  // Whether patient e-mails go out (`messaging_enabled`): a stored false is
  // false, a stored true true, no value true (the column's default). No
  // practice, no row, an unreadable value or a failed read answer the last
  // value read or written on this device (messagingEnabledFlag, at first
  // true). This is advice for the screens only: the server's sending
  // functions check `messaging_enabled` themselves.
  QCoro::Task<bool> isMessagingEnabled();
  QCoro::Task<AlwaysOnMailSettings> readAlwaysOnMailSettings();
  // Strict: no practice, no row or a failed read raise instead of {"invoice"}.
  QCoro::Task<AutoSendMailSettings> readAutoSendMailSettings(bool strict = false);
  QCoro::Task<bool> readOpenAppointmentsReminder();
  QCoro::Task<PatientMailAutomation> readPatientMailAutomation();
  QCoro::Task<AvvAcceptance> readAvvAcceptance();

  // Each writes its columns of the backend row directly (no field
  // encryption, no local mirror). Without a practice row it logs "No office
  // found to update …" and raises OfficeStateError; a write that changes no
  // row raises OfficeStateError; backend errors are raised unchanged.
  QCoro::Task<void> updateMessagingEnabled(bool enabled);  // also sets messagingEnabledFlag
  // A kind without an auto-send column raises std::invalid_argument before any request.
  QCoro::Task<void> updateAutoSendMail(QString kind, bool enabled);
  // A kind that is not always-on raises std::invalid_argument before any request.
  QCoro::Task<void> updateAlwaysOnMail(QString kind, bool enabled);
  QCoro::Task<void> updateOpenAppointmentsReminder(bool enabled);
  QCoro::Task<void> updatePatientMailAutomation(PatientMailAutomation value);
  // Confirms the data processing agreement in that version: the version,
  // now (UTC) and the signed-in user's e-mail on the practice row. Without
  // a practice row or without a signed-in user nothing is written and an
  // OfficeStateError is raised (a confirmation nobody can be named for is
  // no confirmation); the backend refuses it from anyone but an admin.
  QCoro::Task<void> acceptAvv(QString version);

  // Practice-wide flags other services set and screens follow.
  StateHolder<bool>& demoPracticeFlag() { return demoPractice_; }
  StateHolder<bool>& messagingEnabledFlag() { return messagingEnabled_; }

  // The user whose profile's office watchOffice follows (none: the first
  // office row).
  std::optional<QString> signedInUserId() const;

 private:
  db::UserProfileDao* profileDao() const;
  std::optional<Office> officeById(qint64 id) const;
  std::optional<Office> firstOffice() const;
  void deleteAllExcept(qint64 id);
  quint64 generation() const;
  void setLoadError(std::optional<QString> error);
  // One setting write: `missing` logged (when not empty) without a practice
  // row, `before`/`after` (given the id) around the write when set.
  QCoro::Task<void> writeSetting(Json fields, QString missing, std::function<QString(qint64)> before,
                                 std::function<QString(qint64)> after);
  // The named columns of the practice's backend row; null when there is none.
  QCoro::Task<Json> readOfficeColumns(qint64 officeId, QString columns);
  // One direct update of the backend row: `missing` logged and raised
  // without a practice, OfficeStateError when no row changed; answers the id.
  QCoro::Task<qint64> writeMailSetting(Json fields, QString missing, QString notSaved);

  QPointer<BackendClient> client_;
  db::OfficeDao* officeDao_;
  ServiceLocator* locator_;
  std::function<quint64()> generation_;
  std::function<void(const QString&, std::optional<QString>)> loadErrors_;
  quint64 authEvents_ = 0;
  Subscription authSub_;
  StateHolder<bool> demoPractice_{false};
  StateHolder<bool> messagingEnabled_{true};
};

}  // namespace tolvane
