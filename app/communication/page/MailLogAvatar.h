#pragma once
// The round avatar of a sent row, 32 × 32: the recipient's picture for a
// single message whose patient has one, else (and while the picture loads,
// or when it cannot) the initials or a bulk mail's recipient count on the
// theme's secondary colour.

#include "communication/page/MessageLists.h"

#include <QWidget>

namespace tolvane::ui {
class SupabaseImage;
}

namespace tolvane::communication {

class MailLogAvatar : public QWidget {
  Q_OBJECT
 public:
  explicit MailLogAvatar(const SentMessageGroup& group, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  ui::SupabaseImage* picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  ui::SupabaseImage* picture_ = nullptr;
};

}  // namespace tolvane::communication
