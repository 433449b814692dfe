#pragma once
// A template's questions as a fillable form: section cards by group, one
// control per question type, the required mark and the missing-answer hint;
// in compact mode runs of "row – column" questions as one field table. The
// renderer holds no answers: the host passes the text controllers, the
// other answers and a change callback, and hands in new answers to rebuild.
// Also the field table on its own (width-adaptive) and the progress bar.

#include "core/Json.h"
#include "model/AnamnesisField.h"
#include "records/anamnesis/AnamnesisFormRules.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QProgressBar;
class QLabel;

namespace tolvane::ui {
class TextController;
}

namespace tolvane::records {

struct AnamnesisFormRendererParams {
  QString title;
  QList<AnamnesisField> fields;
  QMap<QString, QPointer<ui::TextController>> textControllers;  // text, textarea and number questions
  QMap<QString, Json> answers;                                  // every other answer, by question id
  std::function<void(const QString& id, Json value)> onChanged;
  QSet<QString> missingRequired;
  bool compact = false;
};

// One question's answer control as the renderer shows it: the line, area,
// yes/no choice, option grid, date field or drawing field; none for an info
// question. Unbound when no controller is given.
struct AnswerControlParams {
  Json answer;
  ui::TextController* controller = nullptr;  // text, textarea and number questions
  std::function<void(Json value)> onChanged;   // every other answer
  bool compact = false;
  // The hint of an empty text, textarea or number question.
  QString hint = QStringLiteral("Hinzufügen");
};
QWidget* makeAnswerControl(const AnamnesisField& field, AnswerControlParams params);

// The rows of like questions, one line each from 520 px on, else the row
// title above its cells; rearranged whenever the available width changes.
class AnamnesisFieldTable : public QWidget {
  Q_OBJECT
 public:
  AnamnesisFieldTable(QList<FieldTableRow> rows, QMap<QString, QPointer<ui::TextController>> controllers,
                      std::function<QWidget*(const AnamnesisField&)> underCell, QWidget* parent = nullptr);
  bool wide() const { return wide_; }
  // The cells of a row (for tests): their widgets in order.
  QList<QWidget*> cellsOfRow(const QString& rowTitle) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(bool wide);
  QList<FieldTableRow> rows_;
  QMap<QString, QList<QWidget*>> cells_;
  QMap<QString, QWidget*> titles_;
  QBoxLayout* column_ = nullptr;
  bool wide_ = true;
  bool arranged_ = false;
};

class AnswerProgressBar : public QWidget {
  Q_OBJECT
 public:
  AnswerProgressBar(QList<AnamnesisField> fields, QMap<QString, QPointer<ui::TextController>> controllers,
                    QMap<QString, Json> answers, bool filledWording, QWidget* parent = nullptr);
  void setAnswers(QMap<QString, Json> answers);
  AnswerProgress progress() const;
  QString text() const;

 private:
  void refresh();
  QList<AnamnesisField> fields_;
  QMap<QString, QPointer<ui::TextController>> controllers_;
  QMap<QString, Json> answers_;
  bool filledWording_;
  QProgressBar* bar_ = nullptr;
  QLabel* label_ = nullptr;
};

class AnamnesisFormRenderer : public QWidget {
  Q_OBJECT
 public:
  explicit AnamnesisFormRenderer(AnamnesisFormRendererParams params, QWidget* parent = nullptr);
  // The host's rebuild after an answer changed.
  void setAnswers(QMap<QString, Json> answers, QSet<QString> missingRequired);
  // The widget a question is placed under (the host scrolls to it).
  QWidget* questionWidget(const QString& id) const { return questions_.value(id).data(); }

 private:
  void rebuild();
  QWidget* missingHint(const AnamnesisField& field);

  AnamnesisFormRendererParams params_;
  QBoxLayout* body_ = nullptr;
  QMap<QString, QPointer<QWidget>> questions_;
};

}  // namespace tolvane::records
