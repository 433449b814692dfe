#pragma once
// The therapist detail page's view model: it follows the shown therapist
// (out of the shared therapist list), the practice row, the rooms, the
// treatments, the service blocks, the acting role's rights and the device's
// access; it holds the form's text fields and every action of the page:
// save, cancel, delete, colour, roles, service blocks, treatments, default
// room, activation, picture, PIN and the calendar feed. The dialogs are
// hooks, so that the actions' decisions run without a window. UI thread only.

#include "access/ActiveAccess.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Office.h"
#include "model/WorkingTime.h"
#include "staff/AbsenceRules.h"
#include "staff/ShiftSchedule.h"
#include "staff/TherapistRules.h"
#include "staff/WorkingHoursPlan.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class AbsenceService;
class ChildTableRepository;
class EntityRepository;
class HandoverPrompts;
enum class HandoverOutcome;
class JoinTableRepository;
namespace access {
class AccessSessionService;
}
namespace ui {
class FirstNameSource;
class TextController;
}  // namespace ui
}  // namespace tolvane

namespace tolvane::staff {

struct TherapistDetailState {
  Shared<TherapistWithDetails> therapist;  // none while a new one is being created
  std::shared_ptr<const QList<Treatment>> treatments = std::make_shared<const QList<Treatment>>();
  std::shared_ptr<const QList<HeilpraktikerServiceBlock>> serviceBlocks =
      std::make_shared<const QList<HeilpraktikerServiceBlock>>();
  std::shared_ptr<const QList<Room>> rooms = std::make_shared<const QList<Room>>();
  bool editMode = false;
  bool assignmentEditMode = false;
  int initialColorIndex = 0;
  std::optional<QString> firstNameSuggestion;
  QList<TherapistRole> roles;
  std::optional<GenderType> gender;
  QSet<qint64> assignedServiceBlockIds;
  TherapistAccessFacts facts;
  std::optional<QString> postalCode;
  bool showWeekends = false;
  bool roomManagementEnabled = false;
  SchedulingMode schedulingMode = SchedulingMode::fixed;
  int selectedTab = 0;
  bool saving = false;
  bool operator==(const TherapistDetailState&) const = default;
};

class TherapistDetailViewModel : public ui::BaseViewModel<TherapistDetailState> {
  Q_OBJECT
 public:
  struct Sources {
    Stream<std::optional<Office>> office = Stream<std::optional<Office>>::empty();
    Stream<QList<Room>> rooms = Stream<QList<Room>>::empty();
    Stream<QList<Treatment>> treatments = Stream<QList<Treatment>>::empty();
    Stream<QList<HeilpraktikerServiceBlock>> serviceBlocks = Stream<QList<HeilpraktikerServiceBlock>>::empty();
    Stream<RolePermissions> permissions = Stream<RolePermissions>::empty();
    Stream<access::ActiveAccess> access = Stream<access::ActiveAccess>::empty();
    std::function<Stream<std::optional<Shared<TherapistWithDetails>>>(qint64 id)> therapist;
    // The therapist's row as the local copy holds it now, or none.
    std::function<std::optional<Therapist>(qint64 id)> storedRow;
    EntityRepository* entities = nullptr;
    JoinTableRepository* joins = nullptr;
    ChildTableRepository* children = nullptr;
    // Finds and hands over the booked appointments a new plan strands.
    std::shared_ptr<AbsenceService> absences;
    // The hand-over questions over the page (the dialogs).
    std::function<std::shared_ptr<HandoverPrompts>(QWidget* page)> handoverPrompts;
    std::shared_ptr<access::AccessSessionService> accessSession;
    std::shared_ptr<const ui::FirstNameSource> firstNames;
    // The current practice's id (OfficeService::currentOfficeId).
    std::function<qint64()> officeId;
    // Stores picture bytes; the public address, or none.
    std::function<QCoro::Task<std::optional<QString>>(QByteArray bytes, QString extension)> uploadImage;
    // The backend project's address (the feed link's base).
    QString projectUrl;
    // The demo practice's unlock PIN of non-administrators.
    std::function<QString()> demoPin;
    std::function<QDate()> today;
    // Records what was typed into a field an AI may read (not awaited).
    std::function<void(QString source, QString input)> logInput;
  };
  static Sources sourcesFrom(ServiceLocator& locator);

  struct Hooks {
    std::function<QCoro::Task<bool>(QWidget* page)> confirmDiscard;
    std::function<QCoro::Task<bool>(QWidget* page, QString fullName)> confirmDelete;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* page, QString title, QString subtitle)> choosePin;
    // A picture file: its bytes and extension, or none.
    std::function<QCoro::Task<std::optional<std::pair<QByteArray, QString>>>(QWidget* page)> pickImage;
    std::function<void()> focusFirstName;
    std::function<void()> closePage;
    std::function<void(QString text)> copyText;
  };

  TherapistDetailViewModel(Sources sources, Shared<TherapistWithDetails> therapist,
                       QList<Shared<TherapistWithDetails>> existingTherapists, int initialTab, ServiceLocator& locator);
  ~TherapistDetailViewModel() override;
  Hooks& hooks() { return hooks_; }

  // ---- the form ----
  ui::TextController* firstName() const { return firstName_; }
  ui::TextController* lastName() const { return lastName_; }
  ui::TextController* email() const { return email_; }
  ui::TextController* phone() const { return phone_; }
  ui::TextController* vacationDays() const { return vacationDays_; }
  TherapistForm form() const;

  // ---- derived facts ----
  std::optional<qint64> shownId() const;
  bool isCreateMode() const { return !state().therapist; }
  bool isLinkedTherapistPage() const;
  bool canManageThisTherapist() const;
  // Managing only as far as the own row goes: the e-mail address stays.
  bool managesOwnRowOnly() const;
  bool seesPrivateSections() const;
  // The calendar day of the page's clock.
  QDate today() const;
  bool mayEditPicture() const;
  bool canManageAbsences() const;
  bool timeTrackingShown() const;
  QList<TherapistTab> tabs() const;
  std::optional<QString> calendarFeedUrl() const;
  int pendingAbsenceRequestCount() const;
  bool therapistHasNoWorkingTimes() const;
  bool hasUnsavedChanges() const;
  QString demoPin() const;
  QList<AbsenceYearSummary> absenceYearSummaries(const std::function<bool(const QDate&)>& isHoliday) const;

  // ---- synchronous actions ----
  void selectTab(int index);
  void setGender(std::optional<GenderType> gender);
  void toggleAssignmentEditMode();
  void startEditing();
  // Leaves edit mode without asking (refills the form).
  void leaveEditMode();

  // ---- asynchronous actions ----
  QCoro::Task<void> save();
  // Leaves edit mode, asking first when something typed would be lost.
  QCoro::Task<void> cancelEditing();
  // Escape: a new therapist's page closes; edit mode is left (asking); else nothing (false).
  bool handleEscape();
  QCoro::Task<void> deleteTherapist();
  QCoro::Task<void> setColor(int index);
  QCoro::Task<void> setActive(bool active);
  QCoro::Task<void> setRole(TherapistRole role, bool selected);
  QCoro::Task<void> setServiceBlock(qint64 id, bool selected);
  QCoro::Task<void> setTreatment(Treatment treatment, bool selected);
  QCoro::Task<void> setDefaultRoom(std::optional<Room> room);
  QCoro::Task<void> createCalendarFeedToken();
  QCoro::Task<void> disableCalendarFeed();
  void copyCalendarFeedLink();
  QCoro::Task<void> setPin();
  QCoro::Task<void> deleteImage();
  QCoro::Task<void> pickAndUploadImage();
  QCoro::Task<void> uploadImageBytes(QByteArray bytes, QString extension);
  // Stores the weeks below `rotationWeeks` of the plan once the booked
  // appointments it leaves out were dealt with; true when stored. Shows
  // its own toasts.
  QCoro::Task<bool> saveWorkingHours(WorkingHoursPlan hours, int rotationWeeks);
  // The acting person as this page follows it (the working-time view follows the same).
  Stream<access::ActiveAccess> accessStream() const { return sources_.access; }
  // What the roster page of the shown therapist saves with.
  ShiftScheduleSources shiftScheduleSources() const;

  // ---- absences ----
  AbsenceActor absenceActor() const;
  // A request without the right to manage absences (no appointment check),
  // else an effective absence once the appointments it strands were dealt with.
  QCoro::Task<void> createAbsence(DateTime start, DateTime end, QString reason);
  // Dates and reason; a manager who moves an effective absence deals with
  // the appointments of the new period first.
  QCoro::Task<void> updateAbsence(TherapistAbsence absence);
  // Reject, withdraw or delete: a soft delete.
  QCoro::Task<void> deleteAbsence(TherapistAbsence absence);
  QCoro::Task<void> takeOverAbsenceRequest(TherapistAbsence absence);
  // The hand-over question for appointments an absence strands: true when
  // the caller may go on (none, "Ignorieren", or handed over or cancelled).
  // Without a page to ask on, appointments stop the caller.
  QCoro::Task<bool> resolveAppointmentConflicts(QList<AppointmentWithDetails> appointments);

  // Records free text typed on the page (the working hours' "working_hours").
  void logInput(const QString& source, const QString& input) const;
  void showWarning(const QString& text) const;

 protected:
  // The subscriptions start at the page's first show.
  void onActivate() override;

 private:
  void fillFromTherapist(const Therapist& therapist, bool texts);
  void onTherapist(const std::optional<Shared<TherapistWithDetails>>& record);
  void onAccess(const access::ActiveAccess& access);
  // The account's side of the facts, from the signed-in profile, the
  // practice's rights document and the shown therapist.
  void refreshAccountFacts(TherapistDetailState& next) const;
  void watchTherapist(qint64 id);
  QCoro::Task<bool> writeFields(Json fields);
  QCoro::Task<HandoverOutcome> conflictStep(QList<AppointmentWithDetails> appointments,
                                            std::optional<TherapistAbsence> absence);
  QCoro::Task<QList<AppointmentWithDetails>> appointmentsInPeriod(qint64 therapistId, DateTime start, DateTime end);
  void clearSaving();
  QCoro::Task<void> writeRoles();
  QCoro::Task<void> writeServiceBlocks();
  QPointer<QWidget> context() const { return page(); }

  Sources sources_;
  Hooks hooks_;
  ui::TextController* firstName_;
  ui::TextController* lastName_;
  ui::TextController* email_;
  ui::TextController* phone_;
  ui::TextController* vacationDays_;
  std::optional<qint64> watchedId_;
  // The signed-in account (not whoever unlocked) and the practice's rights
  // document: what the server checks a write by.
  std::optional<UserProfile> account_;
  std::optional<Json> rightsDocument_;
  // What the backend holds as far as this page knows: a failed write goes back to it.
  QList<TherapistRole> storedRoles_;
  QSet<qint64> storedBlockIds_;
  bool rolesWriting_ = false, rolesPending_ = false;
  bool blocksWriting_ = false, blocksPending_ = false;
  std::optional<std::pair<TherapistRole, bool>> lastRoleToggle_;
};

}  // namespace tolvane::staff
