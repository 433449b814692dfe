#pragma once
// The patient's own questionnaire code, shown in the link dialog when the
// practice's printed code cannot lead to this patient: the personal link
// (marked as opened by QR code) on a dark card, and below it why the
// printed code does not work now.

#include <QWidget>

namespace tolvane::ui {
class ThemedText;
}

namespace tolvane::questionnaires {

class PersonalQrCode : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCodeSize = 200;

  PersonalQrCode(const QString& url, const QString& reason, QWidget* parent = nullptr);

  // What the code carries.
  const QString& codeText() const { return codeText_; }
  QWidget* codeCard() const { return card_; }
  QString hintText() const;
  QWidget* hintWidget() const;

 protected:
  // The hint wraps: it takes the height its lines need at the given width.
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString codeText_;
  QWidget* card_ = nullptr;
  ui::ThemedText* hint_ = nullptr;
};

}  // namespace tolvane::questionnaires
