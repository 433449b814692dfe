#pragma once
// The first-start wizard's view model: the current OnboardingState, the
// text fields of every step and the navigation between the visible steps
// (forward, back, skip, the welcome step's sign-in exit), whether the
// step's primary button is enabled, the member and working-hours forms,
// the import resets, the start-mode choice, the privacy acceptance, the
// start action and the hand-over to the gate at the end.
//
// What it needs of other services comes in Sources (sourcesFrom fills them
// from a locator); every unset source is simply not used. Creation only
// builds fields: the practice row is read at the first show (activate).
// UI thread only.

#include "core/Json.h"
#include "onboarding/OnboardingCompletion.h"
#include "onboarding/OnboardingState.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class AiInputLogService;
class EntityRepository;
class ServiceLocator;
struct Office;
struct Therapist;
}  // namespace tolvane

namespace tolvane::ui {
class TextController;
class FirstNameSource;
class AddressService;
struct StreetSuggestion;
}  // namespace tolvane::ui

namespace tolvane::onboarding {

class PrivacyConsentService;
class SpreadsheetReader;
struct PatientImportPreview;
struct ImportPreviewCache;

struct OnboardingOptions {
  std::function<void()> onFinished;
  std::optional<StartMode> presetStartMode;
  bool showWelcome = false;
  bool includePrivacy = false;
  bool includeSetup = false;
};

class OnboardingViewModel : public ui::BaseViewModel<OnboardingState> {
  Q_OBJECT

 public:
  struct Sources {
    // Read once, when the sequence is built.
    bool hideBankConnection = false;
    bool hideEmailDomain = false;
    std::function<std::optional<Office>()> currentOffice;
    // Stores "demo" or "own" as the practice's start mode.
    std::function<QCoro::Task<void>(QString mode)> storeStartMode;
    // The first full load after sign-in (at most a minute).
    std::function<QCoro::Task<void>()> waitForInitialLoad;
    std::function<void(QString event)> track;
    std::shared_ptr<PrivacyConsentService> privacy;
    // The first-name directory; none: no completion.
    std::shared_ptr<const ui::FirstNameSource> firstNames;
    // Seeds the demo practice; unset: the demo cannot be chosen.
    std::function<QCoro::Task<void>()> seedDemoPractice;
    // True when the practice holds data of its own (then it never becomes
    // the demo); unset: false.
    std::function<bool()> practiceHasOwnData;
    // True when the backend client has no signed-in session (the welcome's
    // "Anmelden"); unset: false.
    std::function<bool()> hasNoSession;
    // The practice step's address assistance (one per controller); none: none.
    std::shared_ptr<ui::AddressService> address;
    // Writes what a set-up run collected, after the gate closed the wizard.
    std::function<void(OnboardingCompletionSnapshot)> runCompletion;
    // The acting person's PIN length (6 for administrators, else 4; none
    // while the person's role is not known yet); the wizard asks six
    // digits, so the PIN step is left out for any other known length.
    std::function<std::optional<int>()> requiredUnlockPinLength;
    // The practice id (raises without a practice).
    std::function<qint64()> currentOfficeId;
    // The backend's functions of the sender-domain and the bank step.
    std::function<QCoro::Task<Json>(qint64 officeId, QString domain)> connectEmailDomain;
    std::function<QCoro::Task<Json>(qint64 officeId, QString callbackUrl)> connectBankAccount;
    // Opens an address in the browser.
    std::function<bool(const QUrl&)> openUrl;
    // The imports at first start: the patient list's column mapping and
    // saving, and the rows the calendar file is matched against; none: the
    // imports read nothing.
    std::shared_ptr<SpreadsheetReader> spreadsheets;
    std::shared_ptr<EntityRepository> entities;
    // Keeps the working hours' free text for the practice; none: not kept.
    std::shared_ptr<AiInputLogService> inputLog;
  };
  // Fills the imports' sources from a locator (part of sourcesFrom).
  static void addImportSources(Sources& sources, ServiceLocator& locator);
  static Sources sourcesFrom(ServiceLocator& locator);

  OnboardingViewModel(ServiceLocator& locator, OnboardingOptions options, Sources sources);
  ~OnboardingViewModel() override;

  // ---- the text fields ----
  enum class Field {
    practiceName, street, houseNumber, postalCode, city, phone, email, website,
    memberFirstName, memberLastName, noShowFee, pin, pinRepeat, senderAddress, hoursText
  };
  static constexpr int kFieldCount = 15;
  ui::TextController& field(Field which) const;

  // ---- navigation and derived values ----
  void next();
  void back();
  void skip();
  void leaveForSignIn();
  bool canProceed() const;
  // The message of the practice step's postal code, phone number or e-mail
  // address when one of them is none (in that order); "Weiter" stays on
  // the step then.
  std::optional<QString> practiceFieldsMessage() const;
  bool canGoBack() const;
  bool canSkip() const;
  bool isBusy() const;
  QString skipLabel() const;
  OnboardingStep currentStep() const;
  QList<OnboardingStep> visibleSteps() const;
  bool isStepVisible(OnboardingStep step) const;
  bool isLastStep() const;
  bool hasSeveralSteps() const;
  double progress() const;
  QString progressLabel() const;
  bool includesSetup() const { return options_.includeSetup; }
  bool startModeChosen() const { return state().startModeChosen; }
  bool demoAvailable() const { return static_cast<bool>(sources_.seedDemoPractice); }
  bool hasNoSession() const;

  // ---- PIN and fee ----
  bool isPinEmpty() const;
  bool isPinValid() const;
  // The PIN step's message, or none.
  std::optional<QString> pinError() const;
  std::optional<qint64> noShowFeeCents() const;

  // ---- the setting steps' answers (each emits only a changed state) ----
  void setSalutation(SalutationPolicy policy);
  void setBilling(BillingChoice choice);
  void setOwnLetterStationery(bool value);
  void setShowWeekends(bool value);
  void setRoomManagement(bool value);
  void setAutoCompleteAppointments(bool value);
  void setDurationPreset(AppointmentDurationPreset preset);
  void setSlotMinutes(int minutes);
  void setHomeVisits(bool value);
  void setNoShowFeeEnabled(bool value);
  void setOnlineBooking(OnlineBookingChoice choice);
  void setOnlineBookingMaxPerWeek(std::optional<int> value);
  void setOnlineBookingMinGapDays(std::optional<int> value);

  // ---- sender address and bank link ----
  std::optional<QString> suggestedSenderDomain() const;
  void prefillSenderAddress();
  void useSenderLocalPart(const QString& localPart);
  QCoro::Task<void> connectEmailDomain();
  QCoro::Task<void> connectBankAccount();
  // Takes a street suggestion by its label; the house number is asked next.
  void selectStreetSuggestion(const QString& label);
  // Set by selectStreetSuggestion; the practice step moves the focus to
  // "Nr." after the frame and clears it.
  bool takeHouseNumberFocusRequest();

  // ---- what the completion run writes ----
  OnboardingCompletionSnapshot completionSnapshot() const;
  // The practice's existing therapists offered first as the imported
  // calendar's target (their ids, in the offered order).
  void setExistingTherapistIds(QList<qint64> ids) { existingTherapistIds_ = std::move(ids); }
  const QList<qint64>& existingTherapistIds() const { return existingTherapistIds_; }

  // ---- member and working-hours forms ----
  void submitTherapistForm();
  // Removes the member at that position of `therapists` together with its
  // stored hours; a position outside the list does nothing.
  void removeTherapist(int position);
  void saveHoursAndContinue();
  void skipWorkingHours();
  void resetHoursForm();
  HoursByWeek copyFormHoursByWeek(std::optional<int> onlyWeeksBelow = std::nullopt) const;
  void resetPatientImport();
  void resetCalendarImport();
  // Setters the later step views use; each emits one copy.
  void update(const OnboardingStateChanges& changes);

  // ---- the team steps ----
  void setTeamChoice(TeamChoice choice);
  void setTeamCount(int count);
  void setFormGender(GenderType gender);
  void toggleFormRole(TherapistRole role);
  // Asks for a picture file; a refused one shows "Bild konnte nicht gelesen werden.".
  QCoro::Task<void> pickFormImageFile();
  // The camera's photo as the member's picture, unchanged, as "jpg".
  void setFormImageFromCamera(const QByteArray& jpeg);
  // A drawn avatar (PNG) as the member's picture; an unreadable one is refused.
  void useFormAvatar(const QByteArray& png);
  void clearFormImage();
  void acceptFirstNameSuggestion(const QString& name);

  // ---- the working-hours step (week 0 = Woche A, weekday 0 = Monday) ----
  QList<TimeWindow> dayWindows(int week, int weekday) const;
  int weekTotalMinutes(int week) const;
  bool formHasAnyTimes() const;
  // Saturday and Sunday rows: a week below the rhythm has a weekend window.
  bool showsWeekendRows() const;
  void toggleDay(int week, int weekday);
  // False (and the warning shown) when the day has no room left.
  bool addTimeWindow(int week, int weekday);
  // False (and the warning shown) when the end is not after the start or
  // the window overlaps another of the day.
  bool updateTimeWindow(int week, int weekday, int position, TimeWindow window);
  void removeTimeWindow(int week, int weekday, int position);
  void setRotationWeeks(int weeks);
  void selectHoursWeek(int week);
  // Replaces the shown week with what the free text describes.
  void applyHoursText();

  // ---- the imports at first start ----
  // Asks for a patient list (.csv, .xlsx), reads it and works out its
  // columns; only in the phase idle.
  QCoro::Task<void> importPatientsFile();
  // The patients the current file and mapping give (built once per mapping).
  const PatientImportPreview& importPreview() const;
  QCoro::Task<void> runPatientImport();
  // Asks for a calendar file (.ics) and matches its future events.
  QCoro::Task<void> importCalendarFile();
  void setCalendarTherapistOption(int index);
  QStringList calendarTherapistOptions() const;
  const QList<Therapist>& existingTherapists() const;

  // ---- practice row, first names ----
  QCoro::Task<void> loadExistingOffice();
  void updateFirstNameSuggestion();
  const std::optional<QString>& firstNameSuggestion() const { return state().firstNameSuggestion; }
  // Postal-code and street fields feed the address service; a single
  // locality fills an empty city; street names are kept once each.
  void watchAddressLookups();
  const QList<ui::StreetSuggestion>& streetSuggestions() const;

  // ---- start mode, privacy, start, end ----
  void chooseStartMode(StartMode mode);
  QCoro::Task<void> chooseFromWelcome(StartMode mode);
  QCoro::Task<void> acceptPrivacy();
  QCoro::Task<void> startPractice();
  // The single way out at the end; a second call does nothing.
  void finish();
  bool isFinishing() const { return state().finishing; }

 protected:
  void onActivate() override;

 private:
  void moveTo(OnboardingStep step);
  // Leaves the PIN step out once the acting person's PIN length is known
  // and is not the wizard's six digits.
  void dropPinStepUnlessAsked();
  // Stores the start mode; a failure shows the error toast, ends `saving`
  // and answers false (also when the controller went away).
  QCoro::Task<bool> storeStartModeOrStay(StartMode mode);
  // The demo branch of the start action.
  QCoro::Task<void> startDemo();

  OnboardingOptions options_;
  Sources sources_;
  // The text fields are the step widgets' own objects (text, cursor,
  // selection); the texts the primary button and the PIN message depend on
  // are followed into the state (`texts`).
  std::array<ui::TextController*, kFieldCount> fields_{};
  void followText(Field which);
  bool addressWatched_ = false;
  bool startedTracked_ = false;
  // The imports' private state (the preview cache, the file generation
  // that tags every mapping request, the practice's therapists).
  QCoro::Task<void> mapImportColumns(QStringList headers);
  void setDayWindows(int week, int weekday, QList<TimeWindow> windows);
  mutable std::shared_ptr<ImportPreviewCache> importCache_;
  // The highest member id given in this run (ids are never reused).
  int lastTherapistId_ = 0;
  QList<qint64> existingTherapistIds_;
  // A focus request for the practice step, taken once after the frame.
  bool houseNumberFocusRequested_ = false;
  // The warnings the working-hours text raised that may still be open: a
  // text taken afterwards closes them, so none says a mended text is wrong.
  QStringList hoursTextWarnings_;
  void warnAboutHoursText(const QString& text);
};

// The start-mode texts written to the practice row: "demo" / "own".
QString startModeText(StartMode mode);

// Waits until `finished` is true (at once when it already is or is null),
// at most `limit`; a time-out ends without an error.
QCoro::Task<void> waitUntilTrue(StateHolder<bool>* finished, std::chrono::milliseconds limit);

}  // namespace tolvane::onboarding
