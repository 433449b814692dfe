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
#include "appointmentdetail/DocumentMail.h"
#include "appointmentdetail/HeilpraktikerPickers.h"
#include "mails/AppointmentMails.h"
#include "documents/PdfLayouts.h"
#include "documents/PdfPrinting.h"
#include "core/Json.h"
#include "core/Stream.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/StoredEnums.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QPageLayout>
#include <QPointer>

#include <functional>
#include <optional>

namespace tolvane {
class PrescriptionTabEditor;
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
    // Writes (EntityRepository): update writes the columns `after` changes
    // against `before`, the row the page showed (false: nothing written);
    // updateOrThrow the same, raising on a refusal; updateFields writes
    // some columns.
    std::function<QCoro::Task<bool>(Appointment before, Appointment after)> update;
    std::function<QCoro::Task<void>(Appointment before, Appointment after)> updateOrThrow;
    std::function<QCoro::Task<bool>(qint64 id, Json fields)> updateFields;
    // Replaces the appointment's treatment links; raises on failure.
    std::function<QCoro::Task<void>(qint64 appointmentId, QList<qint64> treatmentIds)> syncTreatments;
    // The live planned or requested appointments that start in [from, to)
    // (the room occupancy looks at them).
    std::function<QList<Appointment>(const DateTime& from, const DateTime& to)> activeBetween;
    // The same for one therapist (the home visit's travel time looks at them).
    std::function<QList<Appointment>(qint64 therapistId, const DateTime& from, const DateTime& to)>
        therapistActiveBetween;
    // The acting role's practice permissions.
    std::function<bool(OfficePermission)> can;
    // Writes several appointments, each the columns it changes against its
    // row before (pairs of before and after); false when one was not written.
    std::function<QCoro::Task<bool>(QList<std::pair<Appointment, Appointment>>)> updateAll;
    // The appointment's stored fee positions (local rows) and the
    // practice's service blocks.
    std::function<QList<AppointmentHeilpraktikerItem>(qint64 appointmentId)> heilpraktikerItems;
    std::function<QList<HeilpraktikerServiceBlock>()> serviceBlocks;
    // A service block's stored items (local rows).
    std::function<QList<HeilpraktikerServiceBlockItem>(qint64 blockId)> serviceBlockItems;
    // The choosers of "Einzelposition" and "Block übernehmen" (unset: not offered).
    HeilpraktikerPickers pickers;
    // Replaces the appointment's fee positions; false when refused.
    std::function<QCoro::Task<bool>(qint64 appointmentId, QList<AppointmentHeilpraktikerItem> rows)>
        replaceHeilpraktikerItems;
    // Stores a picture of the patient (shrunk JPEG bytes) and its row;
    // none when nothing was stored.
    std::function<QCoro::Task<std::optional<PatientImage>>(qint64 patientId, QByteArray jpeg)> uploadPicture;
    // Reloads the patient's media rows from the backend; raises on failure.
    std::function<QCoro::Task<void>(qint64 patientId)> refreshMedia;
    All<QList<AnamnesisForm>> forms;
    // The patient's examinations, newest first (the page keeps the
    // appointment's).
    ById<QList<Examination>> examinations;
    // Starts the change e-mails; nobody waits for them.
    std::function<void()> triggerChangeEmails;
    // ---- the decision on a booking request (unset: the request's
    // buttons are not offered)
    // The open co-payments' question before a confirm; true: go on.
    std::function<QCoro::Task<bool>(QPointer<QWidget> context, Appointment request)> confirmRequestPrecheck;
    // Confirms or declines while the stored row is still a request; true
    // when the backend changed it.
    std::function<QCoro::Task<bool>(qint64 appointmentId, bool confirm)> setRequestStatus;
    // Prepares the answer mail to the patient and shows the decision's
    // toast; nobody waits for it.
    std::function<void(bool confirm, QPointer<QWidget> context, qint64 patientId)> prepareDecisionMail;
    // Opens the page of the therapist with that id (unset: the therapist is
    // not offered as a link).
    std::function<void(QPointer<QWidget> context, qint64 therapistId)> openTherapist;
    // ---- the page's documents (unset: the document is not made)
    // The paper of an appointment list when the practice stores none;
    // none when the user cancelled.
    std::function<QCoro::Task<std::optional<documents::PaperFormat>>(QPointer<QWidget> context, bool forDownload)>
        choosePaperFormat;
    // Keeps the chosen paper as the practice's setting (only for a user who
    // may change it); throws when it cannot be stored.
    std::function<QCoro::Task<void>(documents::PaperFormat format)> keepPaperFormat;
    // Asks where to save the PDF and writes it (its own toasts); false when
    // cancelled or not written.
    std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString fileName)> savePdf;
    // The treatment confirmation's own save dialog; unset: savePdf.
    std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString fileName)> confirmationSavePdf;
    std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget> context, QByteArray pdf, QString name)>
        printPdf;
    // The patient's overview of open appointments prepared by the backend.
    std::function<QCoro::Task<AppointmentMailResult>(qint64 patientId)> sendOverviewMail;
    // Files a PDF among the patient's documents under its title, with the
    // note saying why; the stored row's id, none when not stored.
    std::function<QCoro::Task<std::optional<qint64>>(qint64 officeId, qint64 patientId, QByteArray pdf,
                                                     QString title, QString note)>
        fileDocument;
    // The printer with the dialog starting on a given paper.
    std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget> context, QByteArray pdf, QString name,
                                                      QPageLayout paper)>
        printPdfOnPaper;
    // The practice's logo for the papers' letterhead.
    std::function<QCoro::Task<QByteArray>(Office office)> paperLogo;
    // A stored file of the patient prepared by the backend as an e-mail to
    // the patient, with the file attached.
    std::function<QCoro::Task<MediaEmailResult>(qint64 patientImageId)> sendDocumentMail;
    // Takes a filed document back out of the patient's documents; false
    // when it stays.
    std::function<QCoro::Task<bool>(qint64 patientImageId)> withdrawDocument;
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
  // The appointment is stored and the role may read the change history.
  bool canViewHistory() const;
  // The therapist's page, where the program has one.
  bool offersTherapistPage() const { return bool(sources_.openTherapist); }
  void openTherapistPage(QPointer<QWidget> context, qint64 therapistId) const {
    if (sources_.openTherapist) sources_.openTherapist(context, therapistId);
  }
  // The report as the page edits it.
  const QString& reportText() const { return state().reportText; }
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
  // Confirms (true) or declines a booking request of the shown appointment,
  // one decision at a time; then the answer mail is prepared.
  bool decidesBookingRequests() const;
  QCoro::Task<void> decideBookingRequest(bool confirm);

  // ---- moving to another prescription
  // The patient's prescriptions the shown appointment may move to.
  QList<PrescriptionWithDetails> moveTargets() const;
  bool moveOffered() const;
  // The units the shown appointment takes on `target`.
  int unitsOn(const PrescriptionWithDetails& target) const;
  // True when moved; the page then follows the new prescription.
  QCoro::Task<bool> moveAppointmentToPrescription(PrescriptionWithDetails target);

  // ---- the prescription tab's editor
  // The editor the prescription tab lends (none: the tab went). Its changes
  // notify this view model's listeners.
  void attachPrescriptionViewModel(PrescriptionTabEditor* viewModel);
  PrescriptionTabEditor* attachedPrescriptionViewModel() const;
  // The editor's selected appointments, earliest first.
  QList<Appointment> selectedAppointments() const;
  bool bulkMoveOffered() const;
  QList<PrescriptionWithDetails> bulkMoveTargets() const;
  // Asks for the target of a move of `count` appointments (the page sets
  // it; unset: none).
  std::function<QCoro::Task<std::optional<PrescriptionWithDetails>>(
      int count, QList<PrescriptionWithDetails> candidates, QList<Appointment> moving)>
      chooseTarget;
  // Asks for one status for the selection (the page sets it; unset: none).
  std::function<QCoro::Task<std::optional<std::pair<AppointmentStatus, std::optional<QString>>>>(
      QList<Appointment> selected)>
      chooseBulkStatus;
  QCoro::Task<void> bulkMove();
  QCoro::Task<void> bulkSetStatus();

  // ---- Heilpraktiker positions
  QCoro::Task<void> updateHeilpraktikerPosition(int index, bool isAnalog, qint64 priceCents);
  QCoro::Task<void> removeHeilpraktikerPosition(int index);
  // "Einzelposition" and "Block übernehmen": whether the choosers are there.
  bool canPickCatalogPositions() const { return bool(sources_.pickers.pickCatalogPositions); }
  bool canPickServiceBlocks() const { return bool(sources_.pickers.pickServiceBlocks); }
  // Chooses catalogue positions, then adds them.
  QCoro::Task<void> pickCatalogPositions(QWidget* context);
  // Appends the positions whose "type|code" is new and stores the list
  // (also when nothing was new).
  QCoro::Task<void> addCatalogPositions(QList<HeilpraktikerPosition> picked);
  // "Keine Leistungsblöcke vorhanden. In der Praxis anlegen." without blocks;
  // else chooses blocks, then takes their positions over.
  QCoro::Task<void> pickServiceBlocks(QWidget* context);
  // The blocks' live items by `sort_order`, new keys only; "Keine neuen
  // Positionen übernommen." when none is new.
  QCoro::Task<void> addServiceBlocksToAppointment(QList<qint64> blockIds);

  // ---- the send and print menu
  bool overviewOutputBusy() const { return state().overviewOutputBusy; }
  bool appointmentsMailBusy() const { return state().appointmentsMailBusy; }
  bool confirmationOutputBusy() const { return state().confirmationOutputBusy; }
  // The appointment overview of the prescription on paper or as a file:
  // nothing without patient and prescription or while one is made; the
  // paper as the practice stores it, else asked.
  QCoro::Task<void> printAppointmentOverview();
  QCoro::Task<void> downloadAppointmentOverview();
  // The backend prepares the patient's overview of open appointments; its
  // outcome as a toast. Nothing while one is asked for.
  QCoro::Task<void> sendAppointmentOverviewWithCalendar();
  // The treatment confirmation of the completed appointments: printed,
  // saved, or (e-mail) filed among the patient's documents for sending.
  // Nothing without patient and prescription or while one is made.
  QCoro::Task<void> outputTreatmentConfirmation(TreatmentConfirmationOutput output);
  // The same for the appointments the user picked (by start); nothing for
  // none picked.
  QCoro::Task<void> outputTreatmentConfirmation(TreatmentConfirmationOutput output,
                                                QList<AppointmentWithDetails> picked);

  // ---- media
  // Shrinks and stores the picture, then reloads the media; nothing while
  // an upload runs or without a patient.
  QCoro::Task<void> uploadAppointmentPicture(QByteArray bytes);
  QCoro::Task<void> refreshAppointmentMedia();

 protected:
  void onActivate() override { start(); }

 private:
  void watchPrescription();
  void watchInvoices(std::optional<qint64> appointmentId);
  void watchPatient(qint64 patientId);
  void watchPracticeTables();
  void watchPatientRecords(qint64 patientId, std::optional<qint64> appointmentId);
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

  void loadHeilpraktikerData();
  // One persist at a time; a change made meanwhile follows with the list
  // as it then stands.
  QCoro::Task<void> persistHeilpraktikerItems();
  void onAttachedChanged();
  // The attached editor's facts the page shows.
  AttachedEditorView attachedEditorView() const;
  void setBulkBusy(bool busy);
  void setBookingDecisionBusy(bool busy);
  void setOutputFlag(bool AppointmentDetailState::*flag, bool on);
  QCoro::Task<void> outputAppointmentOverview(bool forDownload);

  Sources sources_;
  bool started_ = false;
  bool persisting_ = false;
  bool persistAgain_ = false;
  // The lent editor, and whether it is still there.
  class AttachedEditor {
   public:
    AttachedEditor() = default;
    explicit AttachedEditor(PrescriptionTabEditor* editor);
    PrescriptionTabEditor* get() const { return alive_ ? editor_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    PrescriptionTabEditor* operator->() const { return get(); }

   private:
    QPointer<QObject> alive_;
    PrescriptionTabEditor* editor_ = nullptr;
  };
  // The prescription tab's editor lives beside the record: it is another
  // screen's view model, lent while its tab lives. What the page shows of it
  // is copied into the record (AttachedEditorView) whenever it changes.
  AttachedEditor attached_;
  QMetaObject::Connection attachedConnection_;
  QMetaObject::Connection attachedSelectionConnection_;
  Subscription prescriptionSubscription_;
  Subscription prescriptionAppointmentsSubscription_;
  std::optional<qint64> watchedPrescriptionId_;
};

}  // namespace tolvane::appointmentdetail
