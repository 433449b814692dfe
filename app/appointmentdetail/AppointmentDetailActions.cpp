// The actions behind the appointment page: the dialogs of its cards and bar
// (status, note, therapist, start, room, kind, treatments, delete and
// detach), the follow-up pages it opens (complaints, therapy report,
// examination, pictures, positions) and the moves to another prescription.
// Each asks, then hands the answer to the view model, which writes; none
// decides what the rules decide.

#include "appointmentdetail/AppointmentDetailPage.h"
#include "ui/fields/TherapistChip.h"
#include "capture/dialog/PhotoCaptureDialog.h"
#include "capture/dialog/VideoCaptureDialog.h"
#include "data/repositories/CurrentPracticeService.h"
#include "model/FileCipher.h"
#include "shell/PatientRecordViews.h"
#include "ui/components/FilePickArea.h"
#include "core/ServiceLocator.h"

#include "appointmentdetail/AppointmentFeePositionDialog.h"
#include "appointmentdetail/DetailPageKit.h"
#include "appointmentviews/NoShowInvoiceOffer.h"

#include "appointments/AppointmentDetailRules.h"
#include "appointments/TherapistRoles.h"
#include "shell/scaffold/ChangeHistoryHooks.h"
#include "shell/routing/Navigator.h"
#include "ui/Launch.h"
#include "ui/components/ImageFilePicker.h"
#include "model/Money.h"
#include "appointmentdetail/PrescriptionMoves.h"
#include "ui/feedback/Toast.h"
#include "ui/feedback/AppointmentStatusDialog.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/fields/TimePicker.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QCheckBox>
#include <QFrame>
#include <QScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace tolvane::appointmentdetail {

// ---- dialogs

void AppointmentDetailPage::openStatusChange() {
  const AppointmentDetailState& s = state();
  if (s.prescriptionBilled()) {
    // The status of a billed prescription's appointment stays: the view
    // model shows why and writes nothing.
    ui::launch(model().changeStatus(AppointmentStatus::planned, std::nullopt), this);
    return;
  }
  QPointer<AppointmentDetailPage> self(this);
  // A copy, because the dialog may stay open while the state changes. What was shown at the start
  // is what the answer is compared with later.
  const Appointment appointment = s.shown();
  // Shared between the dialog's callback, which fills it, and the coroutine, which reads it after
  // the dialog has closed. It stays empty when nothing was changed.
  auto chosen = std::make_shared<std::optional<std::pair<AppointmentStatus, std::optional<QString>>>>();
  ui::AppointmentStatusDialogParams params;
  params.appointment = appointment;
  params.now = model().now();
  params.onChanged = [chosen](AppointmentStatus status, std::optional<QString> reason) {
    *chosen = std::make_pair(status, reason);
  };
  // All the coroutine needs comes in as parameters and not as captures. Parameters are copied or
  // moved into the coroutine's frame, while captures stay in the lambda object, which is gone as
  // soon as this method returns and the dialog is still open.
  const auto body = [](QPointer<AppointmentDetailPage> page, Appointment before, ui::AppointmentStatusDialogParams p,
                       std::shared_ptr<std::optional<std::pair<AppointmentStatus, std::optional<QString>>>> chosen)
      -> QCoro::Task<bool> {
    const std::optional<AppointmentStatus> oneTap = co_await ui::showAppointmentStatusDialog(page, std::move(p));
    if (!page) co_return false;
    // An answer can come in two ways, through onChanged or as the dialog's result. The callback's
    // goes first because it can carry a reason; the result alone is taken without one.
    if (oneTap && !*chosen) *chosen = std::make_pair(*oneTap, std::optional<QString>());
    if (!*chosen) co_return false;
    // A requested appointment opens with nothing chosen: "Speichern" then
    // would write "requested" past the booking decision.
    if ((*chosen)->first == AppointmentStatus::requested) co_return false;
    // Nothing is written when status and reason are both as before. A missing reason and one of
    // blanks only are the same here, so planned without a reason against planned with "  " ends
    // without a write.
    if (storedName((*chosen)->first) == before.status &&
        (*chosen)->second.value_or(QString()).trimmed() == before.statusReason.value_or(QString()))
      co_return false;
    const AppointmentStatus status = (*chosen)->first;
    const bool written = co_await page->model().changeStatus(status, (*chosen)->second);
    // The follow-up question runs only after a status was really written.
    if (!written || !page || storedName(status) == before.status) co_return written;
    NoShowInvoiceOfferContext context;
    // The page is set again from the guarded pointer, which was checked after the write had been
    // awaited.
    context.page = page.data();
    context.linkedTherapistUser = page->model().therapistUser();
    // The office is copied into the context, and only if it is loaded; the offer then does not
    // depend on the page's state staying as it is.
    if (const Shared<Office>& office = page->state().office) context.fallbackOffice = *office;
    context.pushRoute = [page](const shell::RouteObject& route) {
      if (page) pushRoute(page, route);
    };
    // Uses the appointment as the state shows it after the write, not the copy from before the
    // dialog.
    co_await offerNoShowInvoice(*page->locator_, page->state().shown(), status, std::move(context));
    co_return written;
  };
  ui::launch(body(self, appointment, std::move(params), chosen), this);
}

void AppointmentDetailPage::editNote() {
  QPointer<AppointmentDetailPage> self(this);
  auto* editor = new ui::PlainTextEdit;
  editor->setObjectName(QStringLiteral("note-editor"));
  editor->setPlainText(state().shown().note.value_or(QString()));
  QPointer<QPlainTextEdit> field(editor);
  // Five lines at least, and as many as the note has: a long note is read
  // whole, not through a slit.
  const auto fitLines = [field] {
    if (!field) return;
    // For a plain text document the layout's height is a number of lines, not of pixels. That is
    // why it can be compared with 5 and multiplied by the line spacing: at a spacing of 18, eight
    // lines give 8 × 18 + 16 = 160 pixels and three lines give 5 × 18 + 16 = 106.
    const int lines = std::max(5, int(std::ceil(field->document()->documentLayout()->documentSize().height())));
    field->setMinimumHeight(field->fontMetrics().lineSpacing() * lines + 16);
  };
  // Called once by hand, since the text was set before the connection below exists and would
  // otherwise not be measured until the first edit.
  fitLines();
  connect(editor->document(), &QTextDocument::contentsChanged, editor, fitLines);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Notiz");
  p.kind = ui::DialogAlertKind::panel;
  p.body = editor;
  p.confirmLabel = QStringLiteral("Speichern");
  p.cancelLabel = QStringLiteral("Abbrechen");
  // Enter has to start a new line in the note and must not save it.
  p.submitOnEnter = false;
  // The text is read at the moment of confirming. Both pointers are checked, because page and
  // editor can go away independently of each other.
  p.onConfirm = [self, field] {
    if (self && field) ui::launch(self->model().saveNote(field->toPlainText()), self.data());
  };
  ui::AppDialog::open(this, std::move(p));
}

// Asks the view model whether the appointment's time may change and shows its reason if not. True
// means that a refusal is on screen and the caller has to stop. Changing the therapist goes
// through the same gate as moving the start.
bool AppointmentDetailPage::showTimeChangeRefusal() {
  const auto refusal = model().timeChangeRefusal();
  if (!refusal) return false;
  ui::AppDialogParams p;
  p.title = QStringLiteral("Termin ändern");
  p.message = *refusal;
  p.confirmLabel = QStringLiteral("Alles klar");
  p.cancelLabel = QString();
  ui::AppDialog::open(this, std::move(p));
  return true;
}

void AppointmentDetailPage::chooseTherapist() {
  if (showTimeChangeRefusal()) return;
  const qint64 current = state().shown().therapistId;
  // Options and therapists are kept in the same order, so the index of the tap leads back to the
  // therapist. The handler holds its own copy of the list, as the state may be loaded anew
  // meanwhile.
  const QList<Therapist> offered = selectableTherapists(state().therapists, current);
  QList<Option> options;
  for (const Therapist& t : offered) {
    // The stored colour is a place in the palette of ten, counted round.
    const qint64 place = ((t.color % 10) + 10) % 10;
    options << Option{(t.firstName + QLatin1Char(' ') + t.lastName).trimmed(), std::nullopt, t.id == current, true,
                      ui::therapistColor(place, false), std::nullopt};
  }
  QPointer<AppointmentDetailPage> self(this);
  // A tap is the choice: the list has no buttons of its own.
  openOptions(
      this, QStringLiteral("Therapeut ändern"), options,
      [self, offered, current](int i) {
        // Tapping the present therapist closes the matter without a write.
        if (!self || i < 0 || i >= offered.size() || offered[i].id == current) return;
        ui::launch(self->model().changeTherapist(offered[i]), self.data());
      },
      std::nullopt, OptionsLook{false, 360});
}

void AppointmentDetailPage::pickStart() {
  if (showTimeChangeRefusal()) return;
  QPointer<AppointmentDetailPage> self(this);
  // The pickers work with the clock time of the practice's machine, so the start is converted
  // before it is split into day and time and put together again as local time at the end.
  const DateTime start = state().shown().start.toLocal();
  const auto body = [](QPointer<AppointmentDetailPage> page, DateTime start) -> QCoro::Task<bool> {
    ui::DatePickerParams dp;
    // The range follows the appointment and not today: a start in May 2025 allows 1 January 2024
    // to 31 December 2027. The present day therefore lies within it, however old the appointment
    // is.
    dp.initial = QDate(start.year(), start.month(), start.day());
    dp.first = QDate(start.year() - 1, 1, 1);
    dp.last = QDate(start.year() + 2, 12, 31);
    const std::optional<QDate> day = co_await ui::showAppDatePicker(page, dp);
    // Giving up on the day ends everything; the time is not asked for. The page is checked after
    // each dialog, because it can be closed while one is awaited.
    if (!day || !page) co_return false;
    ui::TimePickerParams tp;
    tp.initial = QTime(start.hour(), start.minute());
    const std::optional<QTime> time = co_await ui::showAppTimePicker(page, tp);
    if (!time || !page) co_return false;
    // Day and time are written together in one move, so cancelling the second dialog leaves no
    // half-changed start. Seconds are not carried over.
    co_return co_await page->model().moveTo(
        DateTime::local(day->year(), day->month(), day->day(), time->hour(), time->minute()));
  };
  ui::launch(body(self, start), this);
}

void AppointmentDetailPage::assignRoom() {
  const AppointmentDetailState& s = state();
  const std::optional<qint64> current = s.shown().roomId;
  // Maps the id of an occupied room to the text that is shown beside it.
  const QHash<qint64, QString> taken = model().roomOccupancy();
  QList<Option> options;
  // Runs parallel to the options, not to the rooms: "Kein Raum" comes first and rooms without an
  // id are left out, so an index into the room list would hit the wrong one.
  QList<std::optional<qint64>> ids;
  // With no rooms at all the list has to stay empty, as only then the hint about creating rooms
  // has its place.
  if (!s.rooms.isEmpty()) {
    options << Option{QStringLiteral("Kein Raum"), std::nullopt, !current, true, std::nullopt, std::nullopt};
    ids << std::nullopt;
  }
  for (const Room& r : s.rooms) {
    // Without this check a room that has no id would equal an appointment that has no room, since
    // two empty optionals compare equal, and would be marked as the present one.
    if (!r.id) continue;
    const bool mine = r.id == current;
    // The appointment's own room is never busy for it, even when the occupancy lists it. Another
    // occupied room stays in the list with its text but cannot be chosen.
    const bool busy = !mine && taken.contains(*r.id);
    options << Option{r.name, busy ? std::optional<QString>(taken.value(*r.id)) : std::nullopt, mine, !busy, std::nullopt, std::nullopt};
    ids << r.id;
  }
  QPointer<AppointmentDetailPage> self(this);
  openOptions(
      this, QStringLiteral("Raum zuweisen"), options,
      [self, ids](int i) {
        // The first entry hands over nullopt, which takes the room away.
        if (self && i >= 0 && i < ids.size()) ui::launch(self->model().saveRoom(ids[i]), self.data());
      },
      QStringLiteral("Es sind noch keine Räume angelegt. Räume können im Menüpunkt \"Räume\" erstellt werden."));
}

void AppointmentDetailPage::chooseType() {
  const Appointment& shown = state().shown();
  // The handler captures this list by value, so the index fits the options shown even if the
  // therapists are loaded again while the choice is open.
  const QList<AppointmentType> types = availableAppointmentTypes(state().therapists, shown);
  const AppointmentType current = therapyKindFromText(shown.type);
  QList<Option> options;
  for (AppointmentType t : types) options << Option{label(t), std::nullopt, t == current, true, std::nullopt, std::nullopt};
  QPointer<AppointmentDetailPage> self(this);
  openOptions(this, QStringLiteral("Termintyp"), options, [self, types](int i) {
    if (self && i >= 0 && i < types.size()) ui::launch(self->model().saveType(types[i]), self.data());
  });
}

void AppointmentDetailPage::chooseTreatments() {
  const AppointmentDetailState& s = state();
  // Which treatments are offered is the rule's decision, made from the prescription, the catalogue
  // and the appointment; here they are only listed.
  const QList<Treatment> offer = treatmentOffer(s.prescription.get(), s.availableTreatments, *s.appointment);
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(0, 0, 0, 0);
  QSet<qint64> chosen;
  for (const Treatment& t : s.appointment->treatments)
    if (t.id) chosen.insert(*t.id);
  // Boxes and treatments grow together, so box i belongs to treatment i. Both skip the offers
  // without an id, which could not be compared with the chosen ones.
  QList<QPointer<QCheckBox>> boxes;
  QList<Treatment> listed;
  for (const Treatment& t : offer) {
    if (!t.id) continue;
    auto* box = new QCheckBox(t.name, body);
    box->setObjectName(QStringLiteral("treatment_") + t.name);
    box->setChecked(chosen.contains(*t.id));
    l->addWidget(box);
    boxes << box;
    listed << t;
  }
  if (listed.isEmpty()) l->addWidget(text(QStringLiteral("Keine Behandlungen verfügbar."), body));
  QPointer<AppointmentDetailPage> self(this);
  // A long catalogue scrolls within 320 pixels instead of growing the dialog.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("treatments_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area takes ownership of the body, and the dialog gets the scroll area alone.
  scroll->setWidget(body);
  scroll->setMaximumHeight(320);
  scroll->viewport()->setAutoFillBackground(false);
  // Has to come after setWidget, which switches the background filling of its widget on; set
  // earlier, this line would have no effect.
  body->setAutoFillBackground(false);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Behandlungen");
  p.kind = ui::DialogAlertKind::panel;
  p.body = scroll;
  p.confirmLabel = QStringLiteral("Speichern");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.onConfirm = [self, boxes, listed] {
    if (!self) return;
    // The whole new selection is handed over, not the difference. Unticking every box therefore
    // saves an empty list.
    QList<Treatment> picked;
    for (int i = 0; i < boxes.size(); ++i)
      if (boxes[i] && boxes[i]->isChecked()) picked << listed[i];
    ui::launch(self->model().saveTreatments(picked), self.data());
  };
  ui::AppDialog::open(this, std::move(p));
}

namespace {

// A destructive question; only an explicit yes runs `act` (when the page
// still lives). Enter does not confirm.
void confirmThen(AppointmentDetailPage* page, QString title, QString message, QString confirm,
                 std::function<QCoro::Task<bool>(AppointmentDetailPage&)> act) {
  ui::AppDialogParams p;
  p.title = std::move(title);
  p.message = std::move(message);
  p.confirmLabel = std::move(confirm);
  p.destructive = true;
  p.submitOnEnter = false;
  // A coroutine with parameters instead of captures: dialog settings and action move into its
  // frame and are still there when the answer comes, long after confirmThen has returned.
  const auto body = [](QPointer<AppointmentDetailPage> page, ui::AppDialogParams params,
                       std::function<QCoro::Task<bool>(AppointmentDetailPage&)> act) -> QCoro::Task<bool> {
    const std::optional<bool> answer = co_await ui::showAppDialog(page, std::move(params));
    // Closing the dialog gives no value and "Abbrechen" is no yes either; comparing with true
    // turns both away in one step.
    if (!page || answer != true) co_return false;
    co_return co_await act(*page);
  };
  ui::launch(body(QPointer<AppointmentDetailPage>(page), std::move(p), std::move(act)), page);
}

}  // namespace

void AppointmentDetailPage::confirmAndDelete() {
  confirmThen(this, QStringLiteral("Termin löschen?"),
              QStringLiteral("Der Termin wird endgültig gelöscht und verschwindet aus Kalender und Rezept. Soll er nur "
                             "nicht stattfinden, ist \"Status ändern → Abgesagt\" der richtige Weg."),
              QStringLiteral("Löschen"), [](AppointmentDetailPage& page) -> QCoro::Task<bool> {
                // The page can be destroyed while the deletion is awaited, which would leave the
                // reference dangling. It is therefore used only up to the call, and this pointer
                // afterwards.
                QPointer<AppointmentDetailPage> alive(&page);
                const bool deleted = co_await page.model().deleteAppointment();
                // The appointment is gone: so is its page.
                if (deleted && alive)
                  if (shell::Navigator* navigator = shell::navigatorOf(alive)) navigator->pop();
                co_return deleted;
              });
}

void AppointmentDetailPage::confirmAndDetach() {
  // Unlike after deleting, the page stays open, since the appointment still exists. The action
  // passes the view model's task straight on and needs no guard of its own, because it does not
  // touch the page after that.
  confirmThen(this, QStringLiteral("Termin vom Rezept lösen?"),
              QStringLiteral("Der Termin wird vom Rezept gelöst und erscheint danach unter \"Termine ohne Rezept\". "
                             "Das ist nur möglich, solange das Rezept noch nicht abgerechnet ist."),
              QStringLiteral("Lösen"),
              [](AppointmentDetailPage& page) { return page.model().detachFromPrescription(); });
}

// ---- follow-up actions

void AppointmentDetailPage::openComplaints() {
  const Appointment& shown = state().shown();
  // A blocker or an appointment without a patient has no complaints to open, so the tap does
  // nothing.
  if (shown.blocker || shown.patientId <= 0) return;
  // With complaints on record their list opens, without any the form for the first one.
  if (!state().complaints.isEmpty()) {
    shell::ComplaintsRouteArgs args;
    args.patientId = shown.patientId;
    pushRoute(this, shell::ComplaintsRoute(std::move(args)));
  } else {
    shell::CreateComplaintRouteArgs args;
    args.patientId = shown.patientId;
    pushRoute(this, shell::CreateComplaintRoute(std::move(args)));
  }
}

void AppointmentDetailPage::openAnamnesisForms() {
  const AppointmentDetailState& s = state();
  if (!s.patientWithDetails) return;
  const Appointment& shown = s.shown();
  shell::PatientFormOverviewRouteArgs args;
  args.patientWithDetails = s.patientWithDetails;
  // The stored text goes through the known kinds and back, so the route gets the stored name of a
  // kind and not the raw text of the appointment.
  args.appointmentType = storedName(therapyKindFromText(shown.type));
  // No prescription and a prescription without an id both end as nullopt.
  args.prescriptionId = s.prescription ? s.prescription->prescription->id : std::nullopt;
  // The anamnesis step only while this appointment still needs it (not for
  // a prescription whose anamnesis is done, nor for a follow-up one).
  const std::optional<Prescription> rx =
      s.prescription ? std::optional<Prescription>(s.prescription->prescription) : std::nullopt;
  args.needsAnamnese = anamnesisOutstanding(true, s.currentPrescriptionId(), rx);
  pushRoute(this, shell::PatientFormOverviewRoute(std::move(args)));
}

void AppointmentDetailPage::openTherapyReport() {
  const AppointmentDetailState& s = state();
  // The report needs patient and prescription; while either is not loaded nothing opens.
  if (!s.prescription || !s.patientWithDetails) return;
  shell::TherapyReportRouteArgs args;
  // Patient and prescription are copied, so the report's page does not depend on the state of this
  // one, which may be loaded anew or closed.
  args.patient = std::make_shared<const Patient>(s.patientWithDetails->patient);
  args.prescription = std::make_shared<const Prescription>(s.prescription->prescription);
  for (const auto& a : s.prescriptionAppointments) args.appointments << a->appointment;
  pushRoute(this, shell::TherapyReportRoute(std::move(args)));
}

void AppointmentDetailPage::startExamination() {
  const AppointmentDetailState& s = state();
  const Appointment& shown = s.shown();
  // The loaded patient record comes first, then the patient carried by the appointment. If neither
  // is there the gender stays empty, and the rule for the forms has to cope with that.
  const std::optional<QString> gender = s.patientWithDetails ? s.patientWithDetails->patient.gender
                                        : s.appointment->patient    ? s.appointment->patient->gender
                                                                    : std::nullopt;
  const QList<AnamnesisForm> forms = examinationFormsFor(s.examinationForms, gender);
  if (forms.isEmpty()) return;
  // Says what the examination belongs to. Appointment and prescription are added only when they
  // have an id, so a missing one is an absent key and not a null.
  Json target = Json::object();
  target["patient_id"] = shown.patientId;
  if (shown.id) target["appointment_id"] = *shown.id;
  if (shown.prescriptionId) target["prescription_id"] = *shown.prescriptionId;
  target["therapist_id"] = shown.therapistId;
  QPointer<AppointmentDetailPage> self(this);
  // Used for the single form and for the choice alike. Between the list and the pick the page may
  // have been closed or covered by another; it must not push a route then.
  const auto open = [self, target](const AnamnesisForm& form) {
    if (!self || !self->isVisible()) return;
    // The form decides the way: one that records answers gets the whole form, any other goes to
    // the review with its fields already parsed.
    if (examinationRecordsAnswers(form)) {
      shell::ExaminationRecordingRouteArgs args;
      args.form = std::make_shared<const AnamnesisForm>(form);
      args.target = shell::JsonField{target};
      pushRoute(self, shell::ExaminationRecordingRoute(std::move(args)));
    } else {
      shell::ExaminationReviewRouteArgs args;
      // The fields are stored as text. If that cannot be parsed, the review opens with an empty
      // array instead of failing.
      args.fields_ = shell::JsonField{parseJsonText(form.fields).value_or(Json::array())};
      args.formName = form.name;
      // A form without an id is passed on as 0.
      args.formId = form.id.value_or(0);
      args.target = shell::JsonField{target};
      pushRoute(self, shell::ExaminationReviewRoute(std::move(args)));
    }
  };
  // With one form there is nothing to ask, so it opens at once.
  if (forms.size() == 1) {
    open(forms.first());
    return;
  }
  QList<Option> options;
  for (const AnamnesisForm& f : forms)
    options << Option{f.name, std::nullopt, false, true, std::nullopt, ui::IconGlyph{0xE873}};  // description
  // A pick opens the form; "Abbrechen" is the only button.
  openOptions(
      this, QStringLiteral("Untersuchungsbogen wählen"), options,
      [forms, open](int index) {
        if (index >= 0 && index < forms.size()) open(forms[index]);
      },
      std::nullopt, OptionsLook{.buttons = true, .maxHeight = 360, .confirm = false});
}

void AppointmentDetailPage::pickPicture() {
  const AppointmentDetailState& s = state();
  // Only one upload at a time: while one is running, the tap is ignored.
  if (s.shown().blocker || s.shown().patientId <= 0 || s.isUploadingImage) return;
  const std::optional<ui::PickedImageFile> file = ui::pickImageFile(this);
  // No file means the choice was cancelled and needs no message. A file without bytes is a failure
  // and gets one below.
  if (!file) return;
  if (file->bytes.isEmpty()) {
    // The toast service can be missing, so it is asked for and checked at each use.
    if (ui::ToastService* toasts = ui::toastServiceOrNull())
      toasts->showError(this, QStringLiteral("Datei konnte nicht gelesen werden."));
    return;
  }
  ui::launch(model().uploadAppointmentPicture(file->bytes), this);
}

// Takes a guarded pointer as its parameter because the page can be closed while the camera is
// open. After every await that pointer is checked again before anything is done.
QCoro::Task<void> AppointmentDetailPage::takePicture(QPointer<AppointmentDetailPage> page) {
  if (!page) co_return;
  // The reference into the page's state is used only before the first await; later it could
  // dangle.
  const AppointmentDetailState& s = page->state();
  if (s.shown().blocker || s.shown().patientId <= 0 || s.isUploadingImage) co_return;
  // Without a camera the dialog says so and offers the file instead; the
  // file pick opens once the camera's dialog is closed.
  auto picked = std::make_shared<bool>(false);
  QCoro::Task<std::optional<QByteArray>> taking = capture::takePhoto(
      page.data(), page->media_.camera, QStringLiteral("Fotografieren"), [picked] { *picked = true; });
  const std::optional<QByteArray> photo = co_await std::move(taking);
  if (!page) co_return;
  // Looked at before the photo, since someone who switches to the file has usually taken none and
  // would end at the next check.
  if (*picked) {
    page->pickPicture();
    co_return;
  }
  if (!photo || photo->isEmpty()) co_return;
  co_await page->model().uploadAppointmentPicture(*photo);
}

QCoro::Task<void> AppointmentDetailPage::recordVideo(QPointer<AppointmentDetailPage> page) {
  if (!page) co_return;
  const AppointmentDetailState& s = page->state();
  if (s.shown().blocker || s.shown().patientId <= 0 || s.isUploadingImage) co_return;
  if (!page->media_.views) co_return;
  // The page's pointer is copied, so the store survives the page if that is closed during an
  // upload.
  std::shared_ptr<shell::PatientRecordViews> views = page->media_.views;
  // Fixed before the recording starts: if the page moves on to another appointment meanwhile, the
  // video still goes to the patient it was taken for.
  const qint64 patientId = s.shown().patientId;
  // Stored as every patient medium is, into the patient's pictures and videos.
  capture::VideoStore store = [views, officeId = page->media_.officeId, patientId](
                                  QByteArray bytes, QString extension) -> QCoro::Task<bool> {
    // The office is asked for when the video is stored, not when the recording begins.
    co_return co_await views->storeVideo(officeId(), patientId, std::move(bytes), std::move(extension));
  };
  QPointer<AppointmentDetailPage> self = page;
  QCoro::Task<bool> recording =
      capture::recordVideo(page.data(), page->media_.videoCamera, std::move(store), [self] {
        if (self) self->pickVideo();
      });
  const bool stored = co_await std::move(recording);
  // Ends without a message of its own when nothing was stored; only success is reported here.
  if (!self || !stored) co_return;
  if (ui::ToastService* toasts = ui::toastServiceOrNull()) toasts->showInfo(self.data(), QStringLiteral("Video hochgeladen."));
  // The video is stored past the view model, which therefore has to load the media again to show
  // it.
  co_await self->model().refreshAppointmentMedia();
}

void AppointmentDetailPage::pickVideo() {
  const AppointmentDetailState& s = state();
  if (s.shown().blocker || s.shown().patientId <= 0) return;
  if (!media_.views) return;
  const std::optional<ui::PickedFile> file =
      ui::pickFile(this, QStringLiteral("Video auswählen"), FileCipher::videoExtensions());
  if (!file) return;
  if (file->bytes.isEmpty()) {
    if (ui::ToastService* toasts = ui::toastServiceOrNull())
      toasts->showError(this, QStringLiteral("Datei konnte nicht gelesen werden."));
    return;
  }
  const qint64 patientId = s.shown().patientId;
  std::shared_ptr<shell::PatientRecordViews> views = media_.views;
  QPointer<AppointmentDetailPage> self(this);
  // The lambda is called on the spot and captures nothing. The temporary is gone after this
  // statement, while the parameters stay in the coroutine's frame until the upload has finished.
  ui::launch(
      [](QPointer<AppointmentDetailPage> self, std::shared_ptr<shell::PatientRecordViews> views, qint64 patientId,
         ui::PickedFile file, qint64 officeId) -> QCoro::Task<void> {
        const bool stored =
            co_await views->storeVideo(officeId, patientId, std::move(file.bytes), ui::fileExtensionOf(file.name));
        // The upload is complete by now in any case; without the page only the message and the
        // reloading are dropped.
        if (!self) co_return;
        if (ui::ToastService* toasts = ui::toastServiceOrNull()) {
          if (stored)
            toasts->showInfo(self.data(), QStringLiteral("Video hochgeladen."));
          else
            toasts->showError(self.data(), QStringLiteral("Video konnte nicht hochgeladen werden."));
        }
        // A failed upload has changed nothing, so loading again would be of no use.
        if (stored) co_await self->model().refreshAppointmentMedia();
      }(self, std::move(views), patientId, *file, media_.officeId()),
      this);
}

void AppointmentDetailPage::editPosition(int index) {
  const QList<HeilpraktikerPosition>& items = state().heilpraktikerItems;
  // The index comes from the drawn list, which may be older than the state.
  if (index < 0 || index >= items.size()) return;
  const HeilpraktikerPosition& shown = items[index];
  // The dialog has a type of its own, so the position is copied field by field and edited apart
  // from the state.
  AppointmentHeilpraktikerItem position;
  position.id = shown.id;
  position.type = shown.type;
  position.code = shown.code;
  position.name = shown.name;
  position.priceCents = shown.priceCents;
  position.isAnalog = shown.isAnalog;
  QPointer<AppointmentDetailPage> self(this);
  // Only the analogue mark and the price go back, together with the index; the other fields of the
  // changed position are not written.
  openAppointmentFeePositionDialog(this, position, [self, index](AppointmentHeilpraktikerItem changed) {
    if (self)
      ui::launch(self->model().updateHeilpraktikerPosition(index, changed.isAnalog, changed.priceCents), self.data());
  });
}

// ---- moves and the selection

QCoro::Task<std::optional<PrescriptionWithDetails>> AppointmentDetailPage::chooseTarget(
    int count, QList<PrescriptionWithDetails> candidates,
    std::function<bool(const PrescriptionWithDetails&)> overflows) {
  // An empty list would leave candidates[selected] without an element, so it ends here, before the
  // first dialog.
  if (candidates.isEmpty()) co_return std::nullopt;
  QPointer<AppointmentDetailPage> self(this);
  // Lives outside the loop and carries the choice from one drawing to the next.
  int selected = 0;
  // The dialog is drawn afresh for every choice: the warning and the
  // confirm label follow the chosen prescription.
  for (;;) {
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(text(moveMessage(count), body));
    l->addWidget(text(QStringLiteral("Rezept"), body, 9, false, true));
    auto* choice = new QComboBox(body);
    choice->setObjectName(QStringLiteral("move_target"));
    for (const PrescriptionWithDetails& p : candidates) choice->addItem(prescriptionLabel(p));
    choice->setCurrentIndex(selected);
    l->addWidget(choice);
    // Worked out anew in each round for the chosen prescription. It decides both the warning and
    // the wording of the confirm button.
    const bool over = overflows(candidates[selected]);
    if (over) {
      QLabel* warning = text(QStringLiteral("⚠ Achtung: Das Rezept hätte danach mehr Termine als verordnet."), body);
      warning->setObjectName(count == 1 ? QStringLiteral("move_prescription_overflow_warning")
                                        : QStringLiteral("bulk_move_prescription_overflow_warning"));
      warning->setStyleSheet(QStringLiteral("color: #C77700;"));
      l->addWidget(warning);
    }
    // Empty means that the dialog was closed by its user; an index means that it was closed only
    // to be drawn again.
    auto redraw = std::make_shared<std::optional<int>>();
    QPointer<QWidget> bodyRef(body);
    // The signal activated comes from the user alone, not from setCurrentIndex above, so drawing
    // the dialog does not set off another round.
    connect(choice, &QComboBox::activated, body, [redraw, bodyRef](int index) {
      if (index < 0) return;
      // Closes the dialog that holds the body; the loop draws it again.
      for (QWidget* w = bodyRef; w; w = w->parentWidget())
        if (auto* dialog = qobject_cast<ui::AppDialog*>(w)) {
          // A dialog that is already closing keeps its answer; a late signal must not turn it into
          // a new round.
          if (dialog->isClosed()) return;
          *redraw = index;
          // Closes without a value, just as cancelling does. The index noted before is the only
          // difference between the two.
          dialog->closeWith(std::nullopt);
          return;
        }
    });
    ui::AppDialogParams p;
    p.title = QStringLiteral("Auf anderes Rezept verschieben");
    p.kind = ui::DialogAlertKind::panel;
    p.body = body;
    p.cancelLabel = QStringLiteral("Abbrechen");
    p.confirmLabel = over ? QStringLiteral("Trotzdem verschieben") : QStringLiteral("Verschieben");
    // A panel closes without a result; the confirm button says yes.
    auto confirmed = std::make_shared<bool>(false);
    p.onConfirm = [confirmed] { *confirmed = true; };
    const std::optional<bool> answer = co_await ui::showAppDialog(this, std::move(p));
    // Has to come first after the await: the next round opens its dialog on this page again.
    if (!self) co_return std::nullopt;
    // Looked at before the answer, because a redraw also arrives without one and would otherwise
    // count as cancelled. Picking the third entry sets redraw to 2 and closes the dialog; selected
    // becomes 2, and the loop builds a new body with the warning for that prescription.
    if (*redraw && **redraw >= 0 && **redraw < candidates.size()) {
      selected = **redraw;
      continue;
    }
    // Either sign of consent is enough, the dialog's result or the flag of the confirm button.
    // Only when both are missing is it a cancel.
    if (answer != true && !*confirmed) co_return std::nullopt;
    co_return candidates[selected];
  }
}

void AppointmentDetailPage::openMoveToPrescription() {
  const QList<PrescriptionWithDetails> targets = model().moveTargets();
  if (targets.isEmpty()) return;
  QPointer<AppointmentDetailPage> self(this);
  const Appointment shown = state().shown();
  const auto run = [](QPointer<AppointmentDetailPage> page, QList<PrescriptionWithDetails> list,
                      Appointment appointment) -> QCoro::Task<void> {
    // Called once for each drawing, so the units already on the target are asked for at that
    // moment. If the page is gone, the answer is simply no overflow.
    const auto overflows = [page, appointment](const PrescriptionWithDetails& target) {
      return page && moveOverflows(target, appointment, page->model().unitsOn(target));
    };
    // The count of 1 selects the wording for a single appointment and the object name of its
    // warning.
    const std::optional<PrescriptionWithDetails> target = co_await page->chooseTarget(1, list, overflows);
    if (!page || !target) co_return;
    co_await page->model().moveAppointmentToPrescription(*target);
  };
  ui::launch(run(self, targets, shown), this);
}

void AppointmentDetailPage::openHistory() {
  const std::optional<qint64> id = state().shown().id;
  // The right is checked here too, not only where the card offers the entry, so each caller is
  // held to it. An appointment without an id has no history to look up.
  if (!id || !model().canViewHistory()) return;
  shell::openChangeHistoryDialog(this, QStringLiteral("appointment"), *id);
}

// The page passes nothing along: which appointments are meant is known to the view model.
void AppointmentDetailPage::bulkMove() { ui::launch(model().bulkMove(), this); }

void AppointmentDetailPage::bulkSetStatus() { ui::launch(model().bulkSetStatus(), this); }

}  // namespace tolvane::appointmentdetail
