/*
 * Builds the German-language dialogs around a prescription: scanning one, noting a consultation
 * with the doctor, documenting an aborted treatment, and warning when appointments still hang on a
 * prescription due for deletion. The open functions put the widgets together and return the
 * dialog, while results leave through callbacks supplied by the caller, so no storage happens
 * here. Both date forms use the same clickable date row, which reports a picked day back into the
 * form's own day field. Callbacks that may run after a widget is gone hold it through a QPointer
 * and do nothing once that is null. The abort form differs from the consultation form in that it
 * stays open until its asynchronous save reports success.
 */
#include "prescriptions/PrescriptionDialogs.h"

#include "capture/dialog/CaptureAnalysisView.h"
#include "core/DateTime.h"
#include "prescriptions/PrescriptionPageRules.h"
#include "prescriptions/form/page/PrescriptionPageContent.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/SmallDialogs.h"
#include "ui/routes/Routes.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/SelectField.h"
#include "ui/layout/Layout.h"
#include "ui/motion/AnimationBlocks.h"
#include "ui/theme/Theme.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace tolvane {

namespace {

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

// The font is changed on a copy and set back, because QLabel::font() gives no way to alter the
// label's font in place.
QLabel* caption(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

// An invalid date becomes an empty string, so a row without a value shows nothing. 5 March 2024
// becomes "05.03.2024".
QString germanDate(QDate d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

}  // namespace

// ---- LabelledDateRow ----

LabelledDateRow::LabelledDateRow(QString label, QDate value, QDate first, QDate last,
                                 std::function<void(QDate)> onPicked, QWidget* parent)
    : QWidget(parent), value_(value), first_(first), last_(last), onPicked_(std::move(onPicked)) {
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->addWidget(caption(label, this));
  row->addStretch(1);
  // shownText() reads value_, which the initialiser list has already filled by now.
  valueLabel_ = new QLabel(shownText(), this);
  row->addWidget(valueLabel_);
}

QString LabelledDateRow::shownText() const { return germanDate(value_); }

// Opens the date picker for this row and returns it. While picker_ is set, another click gets the
// same picker back instead of stacking a second one on top.
ui::AppDialog* LabelledDateRow::pick() {
  if (picker_) return picker_;
  ui::DatePickerParams params;
  params.initial = value_;
  params.first = first_;
  params.last = last_;
  // The picker reports later through a callback, and the row may have been destroyed by then, so
  // the lambda holds a guarded pointer. An empty optional means no day was chosen and leaves the
  // value as it was.
  QPointer<LabelledDateRow> self(this);
  picker_ = ui::openAppDatePicker(this, params, [self](std::optional<QDate> day) {
    if (self && day) self->setPicked(*day);
  });
  return picker_;
}

// Takes over a day and tells the owner. An invalid day is dropped without calling onPicked_. The
// limits first_ and last_ are not tested here, so callers other than the picker must pass a day
// within them.
void LabelledDateRow::setPicked(QDate day) {
  if (!day.isValid()) return;
  // value_ has to change before the label is refreshed, since shownText() formats value_. The
  // callback comes last and therefore sees a row that is already up to date.
  value_ = day;
  valueLabel_->setText(shownText());
  if (onPicked_) onPicked_(day);
}

void LabelledDateRow::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  pick();
}

// ---- scan dialog ----

namespace {
// A free coroutine with the guarded pointer as a by-value parameter keeps its own copy in the
// coroutine frame and does not depend on the lifetime of the lambda that started it. upload()
// itself runs synchronously; the task form is there to fit the onPickFile callback.
QCoro::Task<void> pickScanFileOf(QPointer<PrescriptionScanDialogBody> body) {
  if (body) body->upload();
  co_return;
}
}  // namespace

QStringList prescriptionScanMessages() {
  return {QStringLiteral("Rezept wird gelesen …"), QStringLiteral("Heilmittel werden erkannt …"),
          QStringLiteral("Befund und Arzt werden zugeordnet …")};
}

PrescriptionScanDialogBody::PrescriptionScanDialogBody(std::function<void(QByteArray)> onImage,
                                                       std::function<std::optional<QByteArray>(QWidget*)> chooseFile,
                                                       capture::CaptureParts parts, QWidget* parent)
    : QWidget(parent), onImage_(std::move(onImage)), chooseFile_(std::move(chooseFile)) {
  setObjectName(QStringLiteral("PrescriptionScanDialog"));
  setMinimumSize(520, 560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* head = new QHBoxLayout;
  auto* back = new ui::BackIconButton([this] { ui::closeCurrentRoute(this); }, this);
  head->addWidget(back);
  auto* title = new QLabel(QStringLiteral("Rezept scannen"), this);
  QFont f = title->font();
  f.setPixelSize(20);
  f.setBold(true);
  title->setFont(f);
  head->addWidget(title);
  head->addStretch(1);
  column->addLayout(head);
  text_ = wrapped(QStringLiteral("Halte das Rezept vor die Kamera und klicke den Button zum Fotografieren — oder lade "
                                 "ein vorhandenes Bild oder PDF hoch."),
                  this);
  column->addWidget(text_);
  // The stage is a fixed holder in the column: it shows the capture tabs first, and showAnalysis()
  // later swaps its content without touching the rest of the layout.
  stage_ = new QWidget(this);
  stage_->setMinimumHeight(320);
  auto* stage = new QVBoxLayout(stage_);
  stage->setContentsMargins(0, 0, 0, 0);
  QPointer<PrescriptionScanDialogBody> self(this);
  capture::CaptureSourceTabsParams tabs;
  tabs.onImage = [self](QByteArray bytes) {
    if (self) self->capture(std::move(bytes));
  };
  // A file chooser handed in (tests) stands in for the built-in upload.
  if (chooseFile_) tabs.onPickFile = [self]() { return pickScanFileOf(self); };
  tabs.showPrivacyNotice = true;
  tabs.allowUpload = true;
  tabs_ = new capture::CaptureSourceTabs(std::move(tabs), std::move(parts), stage_);
  stage->addWidget(tabs_);
  column->addWidget(stage_, 1);
}

// Gets the bytes from the supplied chooser or from a file dialog. A cancelled choice, a file that
// cannot be opened and an empty file all end without a call to capture(), so the tabs stay usable
// for another try.
void PrescriptionScanDialogBody::upload() {
  std::optional<QByteArray> bytes;
  if (chooseFile_) {
    bytes = chooseFile_(this);
  } else {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Rezept hochladen"), QString(),
                                                      QStringLiteral("Bilder und PDF (*.jpg *.jpeg *.png *.pdf)"));
    if (!path.isEmpty()) {
      QFile file(path);
      // The file is read as raw bytes; a PDF is not converted or decoded at this point.
      if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    }
  }
  if (bytes && !bytes->isEmpty()) capture(std::move(*bytes));
}

// Common end point for camera images and uploads. The first picture wins: once captured_ is set,
// later ones are ignored, so onImage_ runs at most once per dialog.
void PrescriptionScanDialogBody::capture(QByteArray bytes) {
  if (captured_) return;
  // This is a copy on purpose, because bytes is moved into onImage_ below while the analysis view
  // still needs the picture. It must be set before showAnalysis(), which dereferences captured_.
  captured_ = bytes;
  showAnalysis();
  // Handed on without waiting; the page closes the dialog.
  if (onImage_) onImage_(std::move(bytes));
}

// Replaces the capture tabs with the picture and the progress messages. Precondition: captured_
// holds a value.
void PrescriptionScanDialogBody::showAnalysis() {
  text_->setText(QStringLiteral("Rezept wird analysiert."));
  QPointer<PrescriptionScanDialogBody> self(this);
  analysis_ = new capture::CaptureAnalysisView(prescriptionScanMessages(), [self] {
    if (self) self->toggleMirror();
  }, stage_);
  analysis_->picture()->setPicture(*captured_);
  analysis_->picture()->setMirrored(mirrored_);
  stage_->layout()->addWidget(analysis_);
  if (tabs_) {
    // The camera and the scanner are let go once the picture is taken.
    stage_->layout()->removeWidget(tabs_);
    // This can run inside the tabs' own onImage callback, so deleting them at once would destroy
    // an object whose code is still on the call stack. deleteLater() waits for the event loop, and
    // hiding them keeps them off the screen until then.
    tabs_->hide();
    tabs_->deleteLater();
    tabs_ = nullptr;
  }
}

// Mirroring affects only the displayed picture; captured_ and the bytes given to onImage_ stay
// unchanged.
void PrescriptionScanDialogBody::toggleMirror() {
  mirrored_ = !mirrored_;
  if (analysis_) analysis_->picture()->setMirrored(mirrored_);
}

ui::FullWindowDialog* openPrescriptionScanDialog(QWidget* context, std::function<void(QByteArray)> onImage,
                                                 std::function<std::optional<QByteArray>(QWidget*)> chooseFile,
                                                 capture::CaptureParts parts) {
  return ui::FullWindowDialog::open(
      context, new PrescriptionScanDialogBody(std::move(onImage), std::move(chooseFile), std::move(parts)));
}

// ---- doctor consultation ----

QString doctorConsultExplanation(DoctorConsultKind kind) {
  // Every kind other than groupTherapy gets the frequency wording, so a new enum value would need
  // its own case here.
  const QString label = kind == DoctorConsultKind::groupTherapy ? QStringLiteral("Änderung in Gruppen-/Einzeltherapie")
                                                                : QStringLiteral("Abweichung von der Frequenz");
  return QStringLiteral("„") + label + QLatin1Char('"') +
         QStringLiteral(" wird auf der Rückseite angekreuzt. Die Begründung gehört in das Feld darunter.");
}

DoctorConsultDialogBody::DoctorConsultDialogBody(const DoctorConsultDialogParams& params, QWidget* parent)
    : QWidget(parent), day_(params.storedDay.value_or(params.today)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(wrapped(doctorConsultExplanation(params.kind), this));
  // The lower limit is counted from the initial day, not from today, so an old stored day still
  // lies inside the range. With a stored day of 4 March 2021 the picker starts at 1 January 2019.
  // The callback keeps day_ in step with the row.
  date_ = new LabelledDateRow(QStringLiteral("Datum der Rücksprache"), day_, QDate(day_.year() - 2, 1, 1),
                              params.today, [this](QDate d) { day_ = d; }, this);
  column->addWidget(date_);
  column->addWidget(caption(QStringLiteral("Notiz (optional)"), this));
  note_ = new QLineEdit(params.storedNote.value_or(QString()), this);
  note_->setPlaceholderText(QStringLiteral("z. B. Frequenz auf 1× wöchentlich, Dr. Muster"));
  column->addWidget(note_);
}

// Confirming passes on the chosen day and the trimmed note; the note is optional, so an empty
// string is a valid result.
ui::AppDialog* openDoctorConsultDialog(QWidget* context, DoctorConsultDialogParams params) {
  auto* body = new DoctorConsultDialogBody(params);
  QPointer<DoctorConsultDialogBody> guard(body);
  ui::AppDialogParams dialog;
  dialog.title = QStringLiteral("Rücksprache mit dem Arzt");
  dialog.kind = ui::DialogAlertKind::panel;
  dialog.width = 540;
  dialog.body = body;
  dialog.confirmLabel = QStringLiteral("Speichern");
  dialog.confirmRole = ui::DialogConfirmRole::save;
  dialog.onConfirm = [guard, save = params.onSave] {
    if (guard && save) save(guard->chosenDay(), guard->noteField()->text().trimmed());
  };
  // Removal is offered only when a consultation has been stored before.
  if (params.storedDay) {
    dialog.extraLabel = QStringLiteral("Entfernen");
    dialog.extraIcon = ui::icons::deleteIcon;
    dialog.onExtra = params.onRemove;
  }
  return ui::AppDialog::open(context, std::move(dialog));
}

// ---- treatment abort ----

TreatmentAbortDialogBody::TreatmentAbortDialogBody(TreatmentAbortDialogParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), day_(params_.proposedDay) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(wrapped(
      QStringLiteral("Der Abbruch gehört mit Datum und Begründung auf die Rückseite der Verordnung; nicht erbrachte "
                     "Einheiten verfallen. Zu viel kassierte Zuzahlung ist zu erstatten (neue Quittung über „Neu "
                     "kassieren\")."),
      this));
  // As in the consultation form, the range begins on 1 January two years before the initial day: a
  // proposed day in 2024 gives 1 January 2022.
  date_ = new LabelledDateRow(QStringLiteral("Datum des Abbruchs"), day_, QDate(day_.year() - 2, 1, 1), params_.today,
                              [this](QDate d) { day_ = d; }, this);
  column->addWidget(date_);
  column->addWidget(caption(QStringLiteral("Begründung"), this));
  reason_ = new QLineEdit(this);
  reason_->setPlaceholderText(QStringLiteral("z. B. Therapieziel erreicht, Patient verzogen"));
  column->addWidget(reason_);
  error_ = new QLabel(this);
  error_->setStyleSheet(QStringLiteral("color: #FFB4A8;"));
  error_->setVisible(false);
  column->addWidget(error_);
  // Any edit of the reason withdraws the error message, which then returns only if the next save
  // attempt fails validation again.
  connect(reason_, &QLineEdit::textChanged, this, [this] {
    error_->clear();
    error_->setVisible(false);
  });
}

// Validates the reason, awaits the caller's onSave and closes the dialog only on success. Calls
// made while a save is running return at once, so a double click does not save twice.
QCoro::Task<void> TreatmentAbortDialogBody::save() {
  if (saving_) co_return;
  if (const std::optional<QString> error = abortReasonError(reason_->text())) {
    error_->setText(*error);
    error_->setVisible(true);
    co_return;
  }
  // Set only after validation, so a rejected reason does not block the next attempt. saveRuns_
  // likewise counts only attempts that got past validation.
  saving_ = true;
  ++saveRuns_;
  // The body can be destroyed while the save is awaited. The locals self and saved live in the
  // coroutine frame and survive that, but members may be touched afterwards only if self is still
  // set.
  QPointer<TreatmentAbortDialogBody> self(this);
  bool saved = false;
  if (params_.onSave) {
    QCoro::Task<bool> saving = params_.onSave(day_, reason_->text().trimmed());
    saved = co_await std::move(saving);
  }
  if (!self) co_return;
  if (saved) {
    // The body does not know its dialog directly, so it climbs the parent chain to the nearest
    // AppDialog. saving_ stays true on this path, which keeps further saves out while the dialog
    // closes.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* dialog = qobject_cast<ui::AppDialog*>(w)) {
        dialog->closeWith(true);
        co_return;
      }
  }
  // Reached when onSave is missing or reports false: the dialog stays open with its input, and the
  // user can try again.
  saving_ = false;
}

ui::AppDialog* openTreatmentAbortDialog(QWidget* context, TreatmentAbortDialogParams params) {
  auto* body = new TreatmentAbortDialogBody(std::move(params));
  QPointer<TreatmentAbortDialogBody> guard(body);
  ui::AppDialogParams dialog;
  dialog.title = QStringLiteral("Behandlungsabbruch dokumentieren");
  dialog.kind = ui::DialogAlertKind::panel;
  dialog.body = body;
  dialog.confirmLabel = QStringLiteral("Speichern");
  dialog.confirmRole = ui::DialogConfirmRole::save;
  // Confirming must not close the dialog by itself, because save() may reject the reason or fail.
  // With automatic closing off, the cancel handler below has to close it explicitly.
  dialog.closeOnAction = false;
  dialog.onConfirm = [guard] {
    if (guard) ui::launch(guard->save(), guard.data());
  };
  dialog.onCancel = [guard] {
    // If the body is already gone, the loop starts with a null pointer and does nothing.
    for (QWidget* w = guard ? guard->parentWidget() : nullptr; w; w = w->parentWidget())
      if (auto* d = qobject_cast<ui::AppDialog*>(w)) {
        d->closeWith(false);
        return;
      }
  };
  return ui::AppDialog::open(context, std::move(dialog));
}

QString PrescriptionHasAppointmentsTexts::message(int count) {
  // Only a count of exactly 1 takes the singular; 3 gives "noch 3 Termine".
  const QString held = count == 1 ? QStringLiteral("noch ein Termin")
                                  : QStringLiteral("noch ") + QString::number(count) + QStringLiteral(" Termine");
  return QStringLiteral("An diesem Rezept hängt ") + held +
         QStringLiteral(". Solange ein Termin geplant, angefragt, stattgefunden oder nicht erschienen ist, lässt sich "
                        "das Rezept nicht löschen. Bitte die Termine zuerst absagen oder auf ein anderes Rezept "
                        "verschieben.");
}

// For 1 the number is left out; for 3 the question reads "Rezept und 3 Termine endgültig
// löschen?".
QString PrescriptionHasAppointmentsTexts::finalQuestion(int count) {
  if (count == 1) return QStringLiteral("Rezept und Termin endgültig löschen?");
  return QStringLiteral("Rezept und ") + QString::number(count) + QStringLiteral(" Termine endgültig löschen?");
}

ui::AppDialog* openPrescriptionHasAppointmentsDialog(QWidget* context, int count, std::function<void()> showAppointments,
                                                     std::function<void()> deleteAnyway) {
  ui::AppDialogParams p;
  p.title = PrescriptionHasAppointmentsTexts::title();
  p.message = PrescriptionHasAppointmentsTexts::message(count);
  p.confirmLabel = QStringLiteral("Termine anzeigen");
  p.onConfirm = std::move(showAppointments);
  p.cancelLabel = QStringLiteral("Schließen");
  // Without a deleteAnyway callback the dialog only explains and leads to the appointments. With
  // one, the extra button opens a second, destructive dialog, and deleteAnyway runs only when that
  // one is confirmed too.
  if (deleteAnyway) {
    // The second dialog is opened later on the same context widget, which may have disappeared in
    // the meantime; in that case nothing is opened or deleted.
    QPointer<QWidget> guard(context);
    p.extraLabel = QStringLiteral("Trotzdem löschen");
    p.extraIcon = ui::icons::deleteIcon;
    p.onExtra = [guard, count, deleteAnyway] {
      if (!guard) return;
      ui::AppDialogParams last;
      last.title = PrescriptionHasAppointmentsTexts::finalQuestion(count);
      last.message = forcedDeleteConfirmation(count).message;
      last.confirmIcon = ui::icons::deleteIcon;
      last.confirmLabel = QStringLiteral("Trotzdem löschen");
      last.cancelLabel = QStringLiteral("Abbrechen");
      last.destructive = true;
      last.onConfirm = deleteAnyway;
      ui::AppDialog::open(guard.data(), std::move(last));
    };
  }
  return ui::AppDialog::open(context, std::move(p));
}


}  // namespace tolvane
