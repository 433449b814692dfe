#pragma once
// A message as a mail program shows it: the recipient with an avatar, an
// "HTML" / "Text" switch and the date above the mail; the mail drawn as
// the branded preview (or, for a body that is no branded document, in the
// safe HTML view), or its plain-text form.

#include "communication/preview/BrandedEmail.h"
#include "model/Communication.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QStackedWidget;

namespace tolvane::ui {
class SegmentedChoice;
}

namespace tolvane::communication {

struct EmailPreviewCardParams {
  QString recipientName;
  QString recipientAddress;
  QString dateLabel;
  std::optional<BrandedEmailPreview> preview;  // none: `html` in the safe HTML view
  QString html;
  QString plainText;
  bool showPlainText = false;
  // The switch's choice: 0 "HTML", 1 "Text".
  std::function<void(int)> onSwitch;
  // What the avatar holds; none: the initials of the recipient's name.
  std::optional<QString> avatarText = std::nullopt;
  // The "HTML" / "Text" switch; a mail that is no branded document shows
  // its HTML only, in the body's size and without an outer margin.
  bool formatSwitch = true;
  // The block a plain mail ends with, in a framed box of its own below it.
  std::optional<QString> trailingHtml = std::nullopt;
};

class EmailPreviewCard : public QWidget {
  Q_OBJECT
 public:
  explicit EmailPreviewCard(EmailPreviewCardParams params, QWidget* parent = nullptr);
  void setShowPlainText(bool plain);
  // A new mail in the same card (an editor's text changed): the preview and
  // its plain-text form.
  void setContent(const BrandedEmailPreview& preview, const QString& plainText);
  bool showsPlainText() const;
  ui::SegmentedChoice* formatSwitch() const { return switch_; }
  QString shownText() const;  // the plain-text form while it shows
  QWidget* trailingBox() const { return trailing_; }

 private:
  EmailPreviewCardParams params_;
  ui::SegmentedChoice* switch_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QWidget* htmlView_ = nullptr;
  QWidget* htmlPage_ = nullptr;  // the view, with the trailing box when there is one
  QWidget* trailing_ = nullptr;
};

// The read-only dialog of a sent (or held, or bulk) message.
class SentEmailDetailDialog {
 public:
  // Opens over `context`'s window; answers the dialog's card widget, whose
  // child EmailPreviewCard carries the switch.
  static QWidget* open(QWidget* context, const SentEmail& email, const QString& patientName);
  // A row of the sent list: for a bulk mail (`email` its first message) the
  // header "Sammel-E-Mail (N Empfänger)" over every recipient, the note
  // when the mails were personalised, and no "Doch senden".
  struct Recipient {
    QString name;
    QString address;
  };
  static QWidget* open(QWidget* context, const SentEmail& email, const QString& label, QList<Recipient> recipients,
                       bool bulk, bool personalised);
};

}  // namespace tolvane::communication
