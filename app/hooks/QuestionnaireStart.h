#pragma once
// Handing a patient the questionnaire from an appointment ("Fragebogen" of
// the appointment's hints): the area that owns the questionnaire registers
// the start once; the appointment views offer the button only while one is
// registered. The start asks how the patient fills it in ("In der App" or
// "QR-Code") and runs that. UI thread only.

#include "model/Patient.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

struct QuestionnaireStartRequest {
  std::shared_ptr<const PatientWithDetails> patient;
  std::optional<QString> appointmentType;  // the appointment's type
  std::optional<qint64> prescriptionId;
  bool needsAnamnese = true;
};

using QuestionnaireStarter = std::function<void(QPointer<QWidget> context, QuestionnaireStartRequest request)>;

// Registers (or, empty, removes) the start.
void registerQuestionnaireStarter(QuestionnaireStarter starter);
bool hasQuestionnaireStarter();
// Runs the registered start; nothing without one or without a patient id.
void startQuestionnaire(QPointer<QWidget> context, QuestionnaireStartRequest request);

}  // namespace tolvane
