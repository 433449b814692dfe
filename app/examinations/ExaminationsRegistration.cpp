#include "examinations/ExaminationsRegistration.h"
#include "core/ServiceLocator.h"
#include "hooks/ExaminationCard.h"
#include "hooks/ExaminationFormPreview.h"
#include "examinations/form/ExaminationFormView.h"
#include "examinations/ExaminationSummaryCard.h"

#include "examinations/recording/ExaminationRecordingPage.h"
#include "examinations/reports/ReportEditorPage.h"
#include "examinations/review/ExaminationReviewPage.h"
#include "examinations/reports/TherapyReportPage.h"

namespace tolvane::examinations {

void installExaminationsRegistrations() {
  ServiceLocator& locator = ServiceLocator::instance();
  registerExaminationCard([&locator](QWidget* context, Patient patient, QList<Examination> examinations, QWidget* parent) -> QWidget* {
    return new ExaminationSummaryCard(
        examinationCardActions(locator, context, std::move(patient), std::move(examinations)),
        parent);
  });
  registerExaminationFormPreview([](ExaminationFormPreviewParams p) {
    ExaminationFormViewParams view;
    view.formName = p.formName;
    view.fields = p.fields;
    view.textControllers = p.textControllers;
    view.values = p.values;
    view.onChange = p.onChange;
    view.hint = p.hint;
    auto* form = new ExaminationFormView(std::move(view));
    QPointer<ExaminationFormView> guarded(form);
    ExaminationFormPreview made;
    made.view = form;
    made.setValues = [guarded](QMap<QString, Json> values) {
      if (guarded) guarded->setValues(std::move(values), {});
    };
    return made;
  });
  registerReportEditorPage(locator);
  registerTherapyReportPage(locator);
  registerExaminationRecordingPage(locator);
  registerExaminationReviewPage(locator);
}

}  // namespace tolvane::examinations
