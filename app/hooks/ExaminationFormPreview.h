#pragma once
// The examination form as the therapist fills it in, for the questionnaire
// editor's try-out ("Ausfüllen testen"): the area that owns examinations
// registers how the form view is made, the editor asks for one, so the
// editor does not include that area. The view keeps no answers: texts live
// in the caller's controllers, other values in the caller's map, and every
// change goes back through `onChange`. UI thread only.

#include "core/Json.h"
#include "model/AnamnesisField.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvane::ui {
class TextController;
}

namespace tolvane {

struct ExaminationFormPreviewParams {
  QString formName;
  QList<AnamnesisField> fields;
  QMap<QString, QPointer<ui::TextController>> textControllers;
  QMap<QString, Json> values;
  std::function<void(const QString& fieldId, const Json& value)> onChange;
  QString hint;  // one line above the sections
};
struct ExaminationFormPreview {
  QWidget* view = nullptr;
  // The caller's values after a change (the rows follow in place).
  std::function<void(QMap<QString, Json> values)> setValues;
};
using ExaminationFormPreviewFactory = std::function<ExaminationFormPreview(ExaminationFormPreviewParams params)>;

// Registers (or, empty, removes) the view's maker.
void registerExaminationFormPreview(ExaminationFormPreviewFactory factory);
// The view, or one with a null view without a registered maker.
ExaminationFormPreview makeExaminationFormPreview(ExaminationFormPreviewParams params);

}  // namespace tolvane
