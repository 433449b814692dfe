#pragma once
// One examination form as editable section cards: a navigation with fill
// rings beside the form in wide windows, a header above it in narrow ones.
// The view keeps no answers: texts live in the caller's text controllers,
// every other value in the caller's map, and each change goes back through
// the caller's callbacks; the caller hands in new values with `setValues`.
// The recording screen, the review and the questionnaire editor's preview
// all show it. UI thread only.

#include "core/Json.h"
#include "model/AnamnesisField.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvane::ui {
class TextController;
}

namespace tolvane::examinations {

class ExaminationFormViewPrivate;

struct ExaminationFormViewParams {
  QWidget* header = nullptr;  // taken over; above everything
  QList<QWidget*> extras;     // taken over; under the header, 12 apart
  QString formName;
  QList<AnamnesisField> fields;
  // One controller per text, textarea and number field.
  QMap<QString, QPointer<ui::TextController>> textControllers;
  // yes/no a boolean, select a text, multiselect a list, date
  // "yyyy-MM-dd", drawing the drawing map.
  QMap<QString, Json> values;
  std::function<void(const QString& fieldId, const Json& value)> onChange;
  // Fields the AI fill supplied and the user has not accepted or changed.
  QSet<QString> aiFilledIds;
  // Drops a field's AI mark; without it the marks stay.
  std::function<void(const QString& fieldId)> onAccept;
  QString hint;  // one line above the sections
};

class ExaminationFormView : public QWidget {
  Q_OBJECT
 public:
  explicit ExaminationFormView(ExaminationFormViewParams params, QWidget* parent = nullptr);
  ~ExaminationFormView() override;

  // The caller's values and marks after a change; the rows follow in place,
  // so a text being typed keeps its focus.
  void setValues(QMap<QString, Json> values, QSet<QString> aiFilledIds);
  // A new form (the preview's template changed): the sections are built again.
  void setForm(QString formName, QList<AnamnesisField> fields,
               QMap<QString, QPointer<ui::TextController>> textControllers);

  // Scrolls the section's card into view (nothing while it is not built).
  void scrollToSection(int index);
  int sectionCount() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<ExaminationFormViewPrivate> d_;
};

// The title over the form and, from 560 wide, the fill progress beside it.
class ExaminationFormHeader : public QWidget {
  Q_OBJECT
 public:
  ExaminationFormHeader(QString title, QList<AnamnesisField> fields,
                        QMap<QString, QPointer<ui::TextController>> textControllers, QMap<QString, Json> values,
                        QWidget* parent = nullptr);
  void setValues(QMap<QString, Json> values);
  // "3 von 7 ausgefüllt"
  QString progressText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  QList<AnamnesisField> fields_;
  QMap<QString, QPointer<ui::TextController>> controllers_;
  QMap<QString, Json> values_;
  QWidget* progress_ = nullptr;
};

// The header of a form template's preview: "Vorschau" and that entries
// there are not kept and there is no dictation.
QWidget* makeFormPreviewNote(QWidget* parent = nullptr);

}  // namespace tolvane::examinations
