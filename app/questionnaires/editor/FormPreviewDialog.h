#pragma once
// "Ausfüllen testen": the form as the patient (anamnesis: the anamnesis
// renderer, with the device's complaint cards and their body map when the
// form asks for complaints) or the therapist (examination: the examination
// form view with its section navigation) fills it in, with working answer
// controls and the answered counter. Nothing entered here is stored: the
// answers live in the page and go with it.

#include "core/Json.h"
#include "model/AnamnesisField.h"
#include "model/DeviceAnamnesis.h"
#include "hooks/ExaminationFormPreview.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace tolvane::ui {
class AppText;
class DrawingPad;
class TextController;
}  // namespace tolvane::ui
namespace tolvane::records {
class AnamnesisFormFill;
class AnamnesisFormRenderer;
class AnswerProgressBar;
}  // namespace tolvane::records

namespace tolvane::questionnaires {

// "Vorschau · name", or "Vorschau" without a name.
QString formPreviewTitle(const QString& name);

// The complaint questions' try-out: the device's complaint cards over the
// block's own entries, starting with one blank complaint (pain level 5); a
// complaint can be removed from two on. Nothing leaves the block.
class ComplaintPreviewBlock : public QWidget {
  Q_OBJECT
 public:
  explicit ComplaintPreviewBlock(QWidget* parent = nullptr);
  ~ComplaintPreviewBlock() override;
  const QList<ComplaintEntry>& entries() const { return entries_; }
  int controllerCount() const { return int(descriptions_.size()); }
  void addEntry();
  void removeEntry(int index);
  void setOperated(int index, bool operated);
  void togglePainCharacter(int index, const QString& character);
  // The slider's value, rounded to the nearest whole number.
  void setPainLevel(int index, double value);
  // None counts as empty.
  void setDuration(int index, const std::optional<QString>& duration);
  void clearMarking(int index);
  // A point of the body map, or none: the end of a stroke.
  void addPoint(int index, std::optional<QPointF> point);
  ui::DrawingPad* bodyMap(int index) const { return pads_.value(index).data(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  // Redraws the cards when what they show changed (count, marked or not).
  void refresh();
  QString structure() const;
  QList<ComplaintEntry> entries_;
  std::vector<std::unique_ptr<ui::TextController>> descriptions_;
  QList<QPointer<ui::DrawingPad>> pads_;
  QList<QPointer<ui::AppText>> painValues_;
  QString shownStructure_;
  QVBoxLayout* column_ = nullptr;
};

class FormPreviewDialog : public QWidget {
  Q_OBJECT
 public:
  FormPreviewDialog(QString name, QList<AnamnesisField> fields, bool showComplaints, bool isExamination,
                    QWidget* parent = nullptr);
  ~FormPreviewDialog() override;
  const QMap<QString, Json>& answers() const;
  // Every answer change of the field views lands here.
  void setAnswer(const QString& fieldId, Json value);
  QString counterText() const;
  ComplaintPreviewBlock* complaints() const { return complaints_; }
  records::AnamnesisFormRenderer* renderer() const { return renderer_; }
  // The examination form view of an examination form (none for anamnesis forms).
  QWidget* examinationForm() const { return examination_.view; }

 private:
  std::unique_ptr<records::AnamnesisFormFill> fill_;
  records::AnamnesisFormRenderer* renderer_ = nullptr;
  records::AnswerProgressBar* counter_ = nullptr;
  ComplaintPreviewBlock* complaints_ = nullptr;
  ExaminationFormPreview examination_;
};

}  // namespace tolvane::questionnaires
