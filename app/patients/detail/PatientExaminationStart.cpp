/*
 * Turns an examination form and a patient into a route and hands it to the caller's `push`. A
 * single fitting form and the buttons of the choice dialog build their route through the same
 * function, so a form opens the same way on both paths. The buttons act after the starting
 * function has returned, so their handlers own copies of what they use.
 */
#include "patients/detail/PatientExaminationStart.h"

#include "appointments/ExaminationForms.h"
#include "core/Json.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"

#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::patients {

namespace {
constexpr ui::IconGlyph kExaminationFormIcon{0xE873};  // description
constexpr int kChoiceListMaxHeight = 360;
}  // namespace

shell::RouteObject examinationStartRoute(const AnamnesisForm& form, qint64 patientId,
                                         std::optional<qint64> actingTherapistId) {
  // Without an acting therapist the key is left out, not set to null: patient 7 with therapist 3
  // gives patient_id 7 and therapist_id 3, without one only patient_id 7.
  Json target = Json::object();
  target["patient_id"] = patientId;
  if (actingTherapistId) target["therapist_id"] = *actingTherapistId;
  if (examinationRecordsAnswers(form)) {
    shell::ExaminationRecordingRouteArgs args;
    args.form = std::make_shared<const AnamnesisForm>(form);
    args.target = shell::JsonField{target};
    return shell::ExaminationRecordingRoute(std::move(args));
  }
  shell::ExaminationReviewRouteArgs args;
  // Field text that does not parse becomes an empty array, so the review route is still built.
  args.fields_ = shell::JsonField{parseJsonText(form.fields).value_or(Json::array())};
  args.formName = form.name;
  args.formId = form.id.value_or(0);
  args.target = shell::JsonField{target};
  return shell::ExaminationReviewRoute(std::move(args));
}

void startExaminationForPatient(QWidget* context, const QList<AnamnesisForm>& forms, const Patient& patient,
                                std::optional<qint64> actingTherapistId,
                                std::function<void(const shell::RouteObject&)> push) {
  // Calling an empty std::function throws, so `push` is checked before any path can reach it.
  if (!patient.id || !push) return;
  const QList<AnamnesisForm> fitting = examinationFormsFor(forms, patient.gender);
  if (fitting.isEmpty()) return;
  const qint64 patientId = *patient.id;
  if (fitting.size() == 1) {
    push(examinationStartRoute(fitting.first(), patientId, actingTherapistId));
    return;
  }
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // The buttons exist before the dialog does, so they share this holder, which is filled once the
  // dialog is open. The QPointer turns null when the dialog is destroyed, and a handler then skips
  // the closing.
  auto holder = std::make_shared<QPointer<ui::AppDialog>>();
  for (const AnamnesisForm& form : fitting) {
    ui::ButtonParams p;
    p.label = form.name;
    p.icon = kExaminationFormIcon;
    p.onPressed = [holder, form, patientId, actingTherapistId, push] {
      // The choice closes the dialog before the examination opens above it.
      if (*holder) (*holder)->closeWith(true);
      push(examinationStartRoute(form, patientId, actingTherapistId));
    };
    auto* button = new ui::AppButton(ui::ButtonKind::outline, p, body);
    button->setObjectName(QStringLiteral("examination_form_") + QString::number(form.id.value_or(0)));
    column->addWidget(button);
  }
  column->addStretch(1);
  // A practice with many forms scrolls the list instead of growing the dialog.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("examination_form_choices"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(body);
  // The dialog's own surface shows through the list.
  scroll->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget, which switches the body's background filling on.
  body->setAutoFillBackground(false);
  scroll->setMaximumHeight(kChoiceListMaxHeight);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Untersuchungsbogen wählen");
  params.kind = ui::DialogAlertKind::panel;
  params.body = scroll;
  params.showConfirm = false;
  params.cancelLabel = QStringLiteral("Abbrechen");
  *holder = ui::AppDialog::open(context, std::move(params));
}

}  // namespace tolvane::patients
