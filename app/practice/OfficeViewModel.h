#pragma once
// The practice page's view model with what its users page needs: the
// practice row, its users, therapists, open invitations and registered
// devices, the invitation form, and the admin actions of the four tabs.
// Every admin action asks `isCurrentUserAdmin` itself; the backend refuses
// the same actions on its own. The outside steps are hooks (the
// application's defaults when unset), so that the decisions run in tests
// without a window. UI thread only.

#include "access/ActiveAccess.h"
#include "access/device/DeviceSessionService.h"
#include "core/Result.h"
#include "model/Accounts.h"
#include "model/Catalogue.h"
#include "model/Communication.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "practice/settings/AiServiceValues.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"
#include "ui/BaseViewModel.h"
#include "ui/address/AddressService.h"
#include "ui/components/ImageFilePicker.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class BackendClient;
class BankAccountService;
class OfficeService;
class RealtimeChannel;
}  // namespace tolvane
namespace tolvane::ui {
enum class OfficePictureKind;
}

class QUrl;

namespace tolvane::practice {

class UserAccountService;
struct ConnectionPrompts;
struct DomainConnectInfo;

struct OfficeState {
  std::optional<qint64> slotLength;  // appointment_slot_length of the practice row
  std::shared_ptr<const Office> office;  // the practice row, or an optimistic copy of it
  bool inviting = false;
  UserRole inviteRole = UserRole::receptionist;
  bool bankConnecting = false;
  bool emailDomainConnecting = false;
  bool emailDomainCloudflareUsed = false;
  bool editMode = false;  // stays false under this view model
  std::optional<QList<Json>> emailDomainDnsRecords;
  QList<Treatment> treatments;
  QList<HeilpraktikerServiceBlock> serviceBlocks;
  QList<HeilpraktikerServiceBlockItem> serviceBlockItems;
  QList<UserProfile> users;
  QList<Therapist> therapists;
  QList<OfficeInvitation> invitations;  // the open ones
  QList<access::OfficeDevice> devices;  // newest last activity first
  QList<EmailTemplate> emailTemplates;
  QList<OfficeDocument> documents;
  QList<AnamnesisForm> anamnesisForms;    // every kind but examination
  QList<AnamnesisForm> examinationForms;  // examination, not deleted
  QList<ui::StreetSuggestion> streetSuggestions;
  QList<ui::PostalLocality> localitySuggestions;
  bool editWarning = false;  // stays false under this view model
  QList<TherapistMeeting> meetings;  // not deleted
  // The acting person as the session service told last (what may be done
  // follows it); by identity: every change of the session is a new one.
  std::shared_ptr<const access::ActiveAccess> access;
  std::optional<AiServiceStatus> aiService;  // none until asked, or when the backend could not tell

  // By content: rows by their stored form (a list read afresh with the same
  // rows is equal, so an unchanged practice is not drawn again), devices
  // field by field, the other fields by their own equality. Not hashed (the
  // DNS records and address suggestions have no hash).
  bool operator==(const OfficeState& o) const;
  // "OfficeState(slotLength: 30, office: Office(id: 5), inviting: false, …)"
  QString toString() const;
};

// The nineteen master-data columns of the practice form, in form order.
inline constexpr int kPracticeFormFieldCount = 19;
extern const std::array<const char*, kPracticeFormFieldCount> kPracticeFormColumns;

// The practice's `office_device` rows: the first read, then every insert,
// update and delete of the realtime service, as one list newest first. A
// channel that ends is joined again at once, one that fails after 3 s
// while a session exists.
class OfficeDeviceFeed : public QObject {
  Q_OBJECT
 public:
  OfficeDeviceFeed(QPointer<BackendClient> client, qint64 officeId, QObject* parent = nullptr);
  ~OfficeDeviceFeed() override;
  Stream<QList<access::OfficeDevice>> devices() const { return values_.stream(); }
  void start();
  void stop();

 private:
  QCoro::Task<void> load();
  void subscribe();
  void resubscribe(std::chrono::milliseconds delay);
  void publish();

  QPointer<BackendClient> client_;
  qint64 officeId_;
  QMap<QString, Json> rows_;
  StreamController<QList<access::OfficeDevice>> values_{Replay::Latest};
  QPointer<RealtimeChannel> channel_;
  QTimer retry_{this};
  bool stopped_ = false;
  quint64 generation_ = 0;
};

class OfficeViewModel : public ui::BaseViewModel<OfficeState> {
 public:
  static constexpr std::chrono::milliseconds kDeviceRetryDelay{3000};

  struct Hooks {
    std::function<bool()> isAdmin;
    std::function<std::optional<qint64>()> currentOfficeId;
    std::function<std::optional<QString>()> ownAccountId;
    std::function<bool()> isDemoPractice;
    std::function<QCoro::Task<bool>(qint64 id, Json fields)> updateUserFields;
    std::function<QCoro::Task<bool>(qint64 id, Json fields)> updateOfficeFields;
    std::function<QCoro::Task<void>(QWidget* page, UserProfile user)> promptSetUserPin;
    // The device list of a practice (unset: the backend's rows and realtime changes).
    std::function<Stream<QList<access::OfficeDevice>>(qint64 officeId)> deviceList;
    // A yes/no question (unset: the application's message dialog); true to go on.
    std::function<QCoro::Task<bool>(QWidget* page, QString title, QString message, QString confirmLabel)> confirm;
    // A server function and its answer (unset: the backend's); a refusal
    // arrives as the backend's FunctionException.
    std::function<QCoro::Task<Json>(QString name, Json body)> callFunction;
    // Opens an address in the browser; false when it could not be opened
    // (unset: the desktop's browser).
    std::function<bool(const QUrl&)> openUrl;
    // The questions of the connection flows (unset: the application's dialogs).
    std::shared_ptr<const ConnectionPrompts> connectionPrompts;
    // The last address the application received (unset: the shell's last link).
    std::function<QString()> lastAddress;
    std::function<DateTime()> now;
    // Whether the acting person holds a right (unset: the permission service, else the admin role).
    std::function<bool(OfficePermission)> can;
    // The picture file dialog (unset: the application's).
    std::function<std::optional<ui::PickedImageFile>(QWidget*)> pickImage;
  };

  // What a settings operation writes and tells: the common path of every
  // practice setting (optimistic row, write, toast; on failure a log line,
  // the operation's own columns taken back and an error toast).
  struct SettingChange {
    QString operation;                      // "updateSlotLength", for "❌ updateSlotLength failed: "
    std::optional<OfficeChanges> optimistic;  // none: the row shows the change when it is stored
    std::function<QCoro::Task<void>(OfficeService&)> write;
    std::optional<QString> success;  // none: no toast on success
    QString failure;
  };

  explicit OfficeViewModel(ServiceLocator& locator, Hooks hooks = {});
  ~OfficeViewModel() override;
  void dispose() override;
  ServiceLocator& serviceLocator() const { return locator_; }

  bool isCurrentUserAdmin() const;
  // Asks the backend whether its AI functions are served, for the settings;
  // an administrator also gets what may be changed.
  QCoro::Task<void> loadAiStatus();
  // The administrator's changes of the AI service, each told as a toast;
  // the settings show the backend's answer.
  QCoro::Task<void> saveAiService(AiServiceChoice choice);
  QCoro::Task<void> switchOffAiService();
  QCoro::Task<void> testAiService();
  bool can(OfficePermission permission) const { return hooks_.can(permission); }
  std::optional<QString> ownAccountId() const;
  bool isDemoPractice() const;
  DateTime now() const { return hooks_.now(); }
  const QString& thisDeviceKey() const { return deviceKey_; }
  UserAccountService& accounts() const { return *accounts_; }

  ui::TextController& inviteEmail() { return inviteEmail_; }
  ui::TextController& inviteFirstName() { return inviteFirstName_; }
  ui::TextController& inviteLastName() { return inviteLastName_; }

  // ---- users ----
  QCoro::Task<Result<void>> createLocalUser(QString firstName, QString lastName);
  QCoro::Task<void> changeUserRole(UserProfile profile, UserRole role);
  QCoro::Task<void> deleteUser(qint64 userId);
  // ---- invitations ----
  QCoro::Task<void> inviteUser();
  QCoro::Task<void> deleteInvitation(qint64 invitationId);
  void setInviteRole(UserRole role);
  // ---- rights ----
  QCoro::Task<void> setRolePermission(UserRole role, OfficePermission permission, bool value);
  QCoro::Task<void> resetRolePermissions();
  // ---- devices ----
  // Keeps this device's key, starts the device session with one heartbeat,
  // then follows the practice's device list.
  QCoro::Task<void> startDevices();
  QCoro::Task<void> removeDevice(access::OfficeDevice device);
  QCoro::Task<void> requestDeviceSignOut(access::OfficeDevice device);
  // ---- pictures ----
  void reportImageResult(bool success, bool removed = false);
  // The practice image and the invoice logo: picked, stored, told as a toast
  // (nothing when no file was picked).
  QCoro::Task<void> uploadPracticeImage();
  QCoro::Task<void> uploadInvoiceLogo();

  // ---- practice settings ----
  // Administrators only: otherwise "Nur Admins können " + what + " ändern.".
  bool ensureAdminForSetting(const QString& what);
  QCoro::Task<void> applySetting(SettingChange change);
  QCoro::Task<void> updateAppointmentPrintFormat(std::optional<AppointmentPrintFormat> format);
  QCoro::Task<void> updateSlotLength(SlotLength option);
  QCoro::Task<void> updateAppointmentDurationPreset(AppointmentDurationPreset preset);
  QCoro::Task<void> updateDoubleSessionsOnly(bool on);
  QCoro::Task<void> updateAskUnitsOnSlotClick(bool value);
  QCoro::Task<void> updateAppointmentGapEnabled(bool value);
  QCoro::Task<void> updateAutoCompleteAppointments(bool value);
  // Asks "Planungsart umstellen?", writes, and only then shows the mode.
  QCoro::Task<void> updateSchedulingMode(SchedulingMode mode);
  QCoro::Task<void> updateOnlineBooking(OnlineBookingOption option);
  QCoro::Task<void> updateOnlineBookingSameDay(bool value);
  // Limits per patient, shown at once; none or 0 clears a limit.
  QCoro::Task<void> updateOnlineBookingRules(std::optional<qint64> maxPerWeek, std::optional<qint64> minGapDays);
  // "HH:mm" texts or none; a start not before its end is refused unwritten.
  QCoro::Task<void> updateFirstAppointmentWindow(std::optional<QString> from, std::optional<QString> until);
  QCoro::Task<void> updateBrandColor(std::optional<QString> text);
  QCoro::Task<void> updateBookingBackgroundColor(std::optional<QString> text);
  // Billing, no-show and prescription scan.
  QCoro::Task<void> updateInsuranceScope(InsuranceScope scope);  // with `gkv_enabled`
  QCoro::Task<void> updateGkvState(std::optional<GkvFederalState> state);
  QCoro::Task<void> updateCoPaymentReceiptDuplicate(bool value);
  QCoro::Task<void> updateGkvBundlePreview(bool value);
  // Mode, amount and percentage together; the caller passes the ones it keeps.
  QCoro::Task<void> updateNoShowFee(std::optional<qint64> cents, std::optional<QString> mode, std::optional<qint64> percent);
  QCoro::Task<void> updateNoShowsAsAppointments(bool value);
  QCoro::Task<void> updateScanEngine(PrescriptionScanEngine engine);
  // How patients are addressed and how lists order names; the running
  // application's salutation follows a stored policy.
  QCoro::Task<void> updatePatientSalutation(SalutationPolicy policy);
  QCoro::Task<void> updateListNamesLastFirst(bool value);
  // Letters and home visits.
  QCoro::Task<void> updateUsesOwnLetterStationery(bool value);
  QCoro::Task<void> updateHideLetterSenderLine(bool value);
  QCoro::Task<void> updateHomeVisitsEnabled(bool value);
  // Shown at once only when a fee is given; none or 0 removes it.
  QCoro::Task<void> updateHomeVisitFeeCents(std::optional<qint64> cents);
  // A value of 0 or below is none (no travel time).
  QCoro::Task<void> updateHomeVisitTravelMinutes(std::optional<qint64> minutes);
  // Practice-wide switches and the statutory billing phase.
  QCoro::Task<void> updateRoomManagementEnabled(bool value);
  QCoro::Task<void> updateWorkingTimeApprovalRequired(bool value);
  QCoro::Task<void> updateShowBreaksAsAbsence(bool value);
  QCoro::Task<void> updateShowWeekends(bool value);
  QCoro::Task<void> updateGkvBillingPhase(GkvBillingPhase phase);
  // Soft-deletes a form template; the toasts name its kind.
  QCoro::Task<void> deleteForm(AnamnesisForm form);

  // The practice form's field of a master-data column (one of kPracticeFormColumns).
  ui::TextController& practiceField(int index) { return practiceFields_[std::size_t(index)]; }
  // The practice's therapist meetings that are not deleted.
  const QList<TherapistMeeting>& meetings() const { return state().meetings; }
  // ---- team meetings ----
  // Each answers whether the backend stored the change and tells it as a
  // toast. A call while another meeting write runs is ignored (false), so
  // a second click makes no second meeting.
  QCoro::Task<bool> createMeeting(QString title, int weekday, TimeOfDay start, TimeOfDay end);
  QCoro::Task<bool> updateMeeting(TherapistMeeting meeting);
  QCoro::Task<bool> deleteMeeting(TherapistMeeting meeting);
  bool meetingWriteRunning() const { return meetingWriteRunning_; }
  // ---- outside connections (administrators only) ----
  // The bank link: the bank's web form opens in the browser (https only);
  // an answer without one imports the transactions of a link that is
  // connected or pending, else tells why nothing started.
  QCoro::Task<void> connectBankAccount();
  // Asks "Bankverbindung trennen?", then removes the link.
  QCoro::Task<void> disconnectBankAccount();
  // Asks the backend to import the account's transactions; a failure is logged only.
  QCoro::Task<void> fetchBankTransactions();
  // The own sender domain from the form's e-mail or web address (never a
  // public free-mail domain); with records, the set-up choice follows.
  QCoro::Task<void> connectEmailDomain();
  // After a connect: the one-click offer when the DNS provider has one,
  // then manual entry (the records dialog) or Cloudflare.
  QCoro::Task<void> chooseDnsSetup(QList<Json> records);
  // The one-click confirmation page in the browser, with its toast.
  void openDomainConnectUrl(const DomainConnectInfo& info);
  QCoro::Task<void> connectEmailDomainAutomatically();
  // The token from the dialog goes to the backend once and is kept nowhere.
  QCoro::Task<void> setUpEmailDomainWithCloudflare();
  // Asks "Domain entfernen?", then removes the domain and forgets the records.
  QCoro::Task<void> removeEmailDomain();
  // Shows the records of the last connect (nothing without any).
  void showDnsRecords();
  // Once per view model: the bank import after the bank's return (a link
  // with "baReentry") or while a link started less than 48 hours ago is pending.
  void checkBankTransactions();
  bool bankImportScheduled() const { return bankImportScheduled_; }
  bool domainVerificationStarted() const { return domainVerificationStarted_; }

 private:
  void update(const std::function<void(OfficeState&)>& change);
  std::shared_ptr<access::DeviceSessionService> deviceSessions() const;
  void subscribeLists();
  // A failing list's handler: it keeps the last list, logs `text` with the
  // failure and shows `text` as an error toast.
  std::function<void(std::exception_ptr)> failingList(const char* text);
  void subscribeCatalogueLists();
  void subscribePracticeAndTeam();
  void subscribeAddressSuggestions();
  void subscribeDocumentsAndForms();
  void practiceRowArrived(const std::optional<Office>& row);
  void setOffice(std::optional<Office> office);
  QCoro::Task<void> colourSetting(std::optional<QString> text, bool brand);
  QCoro::Task<void> uploadOfficePicture(ui::OfficePictureKind kind);
  std::shared_ptr<OfficeService> offices() const;
  std::optional<qint64> connectionOfficeId() const;
  // A server function for the current practice: `body` with its "office_id".
  QCoro::Task<Json> callForPractice(QString name, Json body);
  // An administrator's change of the AI service (`ai_service_settings` with
  // `body`), told as `done` or as the backend's refusal (`failed` without
  // one), then the settings read again.
  QCoro::Task<void> changeAiService(Json body, QString done, QString failed);
  // Sets a busy flag of the state for its lifetime (not after the view model is gone).
  class BusyFlag {
   public:
    BusyFlag(OfficeViewModel& owner, bool OfficeState::*flag);
    ~BusyFlag();
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

   private:
    QPointer<OfficeViewModel> owner_;
    bool OfficeState::*flag_;
  };
  // The one-click answer of the backend; none when the request failed.
  QCoro::Task<std::optional<DomainConnectInfo>> emailDomainConnectUrl();
  const ConnectionPrompts& prompts() const { return *hooks_.connectionPrompts; }

  ServiceLocator& locator_;
  Hooks hooks_;
  std::unique_ptr<UserAccountService> accounts_;
  ui::TextController inviteEmail_;
  ui::TextController inviteFirstName_;
  ui::TextController inviteLastName_;
  QString deviceKey_;
  bool devicesStarted_ = false;
  std::unique_ptr<OfficeDeviceFeed> feed_;
  std::array<ui::TextController, kPracticeFormFieldCount> practiceFields_;
  std::shared_ptr<ui::AddressService> address_;
  Subscription meetingsSub_;
  bool meetingWriteRunning_ = false;
  QString lastLink_;
  // The bank link's calls, over this view model's function and browser hooks.
  std::unique_ptr<BankAccountService> bank_;
  bool bankImportScheduled_ = false;
  bool domainVerificationStarted_ = false;
};

}  // namespace tolvane::practice
