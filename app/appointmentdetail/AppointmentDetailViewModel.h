#pragma once
// The view model of one opened appointment: it follows the appointment's
// live row, its prescription (re-targeted when the row's prescription
// changes), the patient with the patient's prescriptions, appointments,
// complaints, media and signatures, the practice's invoices, rooms,
// treatments, therapists and practice row, and today's appointments of the
// signed-in therapist, and it runs the writes of the page (status, time,
// therapist, room, type, treatments, note, delete, detach).
//
// Lifecycle: the constructor sets the state from the opened appointment and
// opens nothing. `start()` (the page's first show) opens the feeds in a
// fixed order: prescription, prescription appointments, invoices (billed
// prescriptions, then the no-show invoice), patient prescriptions, patient,
// appointment row, patient appointments, today's appointments, complaints,
// media, signatures, practice documents, treatments, rooms, practice row,
// therapists. A feed whose id is missing opens nothing. Each feed update
// replaces only its own fields of the current state; an equal state is
// dropped. The two prescription feeds are cancelled before the feeds of a
// new prescription start, so a late value of the old one never lands.
//
// Writes return whether they wrote; refusals and outcomes go out as toasts
// while the page lives. UI thread only.

#include "appointmentdetail/AppointmentDetailState.h"
#include "core/Json.h"
#include "core/Stream.h"
#include "model/FeatureEnums.h"
#include "model/StoredEnums.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::appointmentdetail {

class AppointmentDetailViewModel : public ui::BaseViewModel<AppointmentDetailState> {
  Q_OBJECT

 public:
  template <class T>
  using ById = std::function<Stream<T>(qint64 id)>;
  template <class T>
  using All = std::function<Stream<T>()>;

  // The streams, facts and writes the page uses; an unset stream stands for
  // "nothing arrives", an unset write for a failed one.
  struct Sources {
    ById<std::optional<PrescriptionWithDetails>> prescription;
    ById<AppointmentItems> prescriptionAppointments;
    All<QList<Invoice>> invoices;
    ById<PrescriptionItems> patientPrescriptions;
    ById<std::optional<PatientWithDetails>> patient;
    ById<std::optional<Appointment>> appointmentRow;
    ById<AppointmentItems> patientAppointments;
    // The practice's shared appointment list (today's list filters it).
    All<AppointmentItems> appointments;
    ById<QList<PainArea>> complaints;
    ById<QList<PatientImage>> media;
    ById<QList<PatientSignature>> signatures;
    All<QList<OfficeDocument>> officeDocuments;
    All<QList<Treatment>> treatments;
    All<QList<Room>> rooms;
    All<std::optional<Office>> office;
    All<QList<Therapist>> therapists;
    // The signed-in person as it acts now.
    std::function<UserRole()> role;
    std::function<std::optional<qint64>()> signedInTherapistId;
    // The permissions' refusal of an appointment action ("Termine absagen", …).
    std::function<std::optional<QString>(const QString& action)> actionRefusal;
    // Writes (EntityRepository): update by id (false: nothing written);
    // updateOrThrow raises on a refusal; updateFields writes some columns.
    std::function<QCoro::Task<bool>(Appointment)> update;
    std::function<QCoro::Task<void>(Appointment)> updateOrThrow;
    std::function<QCoro::Task<bool>(qint64 id, Json fields)> updateFields;
    // Replaces the appointment's treatment links; raises on failure.
    std::function<QCoro::Task<void>(qint64 appointmentId, QList<qint64> treatmentIds)> syncTreatments;
    // The live planned or requested appointments that start in [from, to)
    // (the room occupancy looks at them).
    std::function<QList<Appointment>(const DateTime& from, const DateTime& to)> activeBetween;
    // The same for one therapist (the home visit's travel time looks at them).
    std::function<QList<Appointment>(qint64 therapistId, const DateTime& from, const DateTime& to)>
        therapistActiveBetween;
    // Starts the change e-mails; nobody waits for them.
    std::function<void()> triggerChangeEmails;
    std::function<DateTime()> now;
  };
  static Sources sourcesFrom(ServiceLocator& locator);

  AppointmentDetailViewModel(Shared<AppointmentWithDetails> appointment, Sources sources, ServiceLocator& locator);
  ~AppointmentDetailViewModel() override;

  // Opens the feeds (once; not after dispose).
  void start();
  void dispose() override;

  // ---- facts
  UserRole role() const;
  std::optional<qint64> signedInTherapistId() const;
  bool therapistUser() const { return signedInTherapistId().has_value(); }
  DateTime now() const;
  std::optional<QString> timeChangeRefusal() const;
  bool canDelete() const;
  bool canDetach() const;
  // The report as the page edits it.
  const QString& reportText() const { return reportText_; }
  void setReportText(const QString& text);
  void selectTab(int index);
  // Who holds which room during the shown appointment.
  QHash<qint64, QString> roomOccupancy() const;
  // Shown when a reactivation would overfill the prescription (the page
  // sets it; unset: a refusal toast).
  std::function<void()> onPrescriptionFull;

  // ---- writes
  // Writes a moved or re-assigned appointment; false when nothing changed,
  // on a refusal or a failed write (each shown as a refusal toast).
  QCoro::Task<bool> applyAppointmentChange(Appointment changed, QString message, Shared<Therapist> therapist);
  QCoro::Task<bool> changeTherapist(Therapist therapist);
  QCoro::Task<bool> moveTo(DateTime start);
  // True only when the status was written.
  QCoro::Task<bool> changeStatus(AppointmentStatus status, std::optional<QString> reason);
  QCoro::Task<bool> deleteAppointment();
  QCoro::Task<bool> detachFromPrescription();
  QCoro::Task<bool> saveNote(QString text);
  QCoro::Task<bool> saveType(AppointmentType type);
  QCoro::Task<bool> saveRoom(std::optional<qint64> roomId);
  QCoro::Task<bool> saveTreatments(QList<Treatment> treatments);
  QCoro::Task<bool> setVideoTherapy(bool on);
  QCoro::Task<bool> setHomeVisit(bool on);

 protected:
  void onActivate() override { start(); }

 private:
  void watchPrescription();
  void onAppointmentRow(const std::optional<Appointment>& row);
  void onPatientAppointments(const AppointmentItems& items);
  void recomputeNextAppointment();
  void follow(std::function<void()> open);
  template <class T>
  void watch(const Stream<T>& stream, std::function<void(const T&)> onData, std::optional<QString> errorToast);
  void showError(const QString& text);
  void showInfo(const QString& text);
  void showDenied(const QString& text);
  QCoro::Task<bool> writeShown(Appointment changed, QString success, QString failure);
  // The written row stands for the live one until the table brings it.
  void showWritten(const Appointment& written);
  // Why a home visit of the written appointment leaves too little travel
  // time to its neighbours; none when the practice keeps none free.
  std::optional<QString> homeVisitSpacingWarning(const Appointment& written) const;

  Sources sources_;
  bool started_ = false;
  QString reportText_;
  Subscription prescriptionSubscription_;
  Subscription prescriptionAppointmentsSubscription_;
  std::optional<qint64> watchedPrescriptionId_;
};

}  // namespace tolvane::appointmentdetail
