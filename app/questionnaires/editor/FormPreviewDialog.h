#pragma once
// "Ausfüllen testen": the form as the patient (anamnesis) or the therapist
// (examination) fills it in, with working answer controls, the answered
// counter and, for anamnesis forms with complaints, a try-out of the
// complaint questions. Nothing entered here is stored: the answers live in
// the page and go with it.

#include "core/Json.h"
#include "model/AnamnesisField.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace tolvane::ui {
class TextController;
}
namespace tolvane::records {
class AnamnesisFormFill;
class AnamnesisFormRenderer;
class AnswerProgressBar;
}  // namespace tolvane::records

namespace tolvane::questionnaires {

// "Vorschau · name", or "Vorschau" without a name.
QString formPreviewTitle(const QString& name);

// One complaint being tried out: how long, how strong (0 … 10), which kinds
// of pain, whether operated; its description in its own controller.
struct ComplaintTryOut {
  QString duration;
  int painLevel = 5;
  QStringList painCharacters;
  bool operated = false;
};

// The complaint questions' try-out: starts with one blank complaint; a
// complaint can be removed from two on.
class ComplaintPreviewBlock : public QWidget {
  Q_OBJECT
 public:
  explicit ComplaintPreviewBlock(QWidget* parent = nullptr);
  ~ComplaintPreviewBlock() override;
  const QList<ComplaintTryOut>& entries() const { return entries_; }
  int controllerCount() const { return int(descriptions_.size()); }
  void addEntry();
  void removeEntry(int index);
  void setPainLevel(int index, double value);
  void togglePainCharacter(int index, const QString& character);

 private:
  void rebuild();
  QList<ComplaintTryOut> entries_;
  std::vector<std::unique_ptr<ui::TextController>> descriptions_;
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

 private:
  records::AnamnesisFormFill* fill_ = nullptr;
  records::AnamnesisFormRenderer* renderer_ = nullptr;
  records::AnswerProgressBar* counter_ = nullptr;
  ComplaintPreviewBlock* complaints_ = nullptr;
};

}  // namespace tolvane::questionnaires
