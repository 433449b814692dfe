#pragma once
// What the sent-message dialog shows of one message: the branded preview
// of its body (read once, on first use), the flattened HTML when the body
// is no branded document, and the plain-text form; it opens in the HTML
// view.

#include "communication/preview/BrandedEmail.h"
#include "model/Communication.h"

#include <QString>

#include <optional>

namespace tolvane::communication {

class SentEmailDetailViewModel {
 public:
  SentEmailDetailViewModel(SentEmail email, QString patientName);

  const SentEmail& email() const { return email_; }
  const QString& patientName() const { return patientName_; }
  const std::optional<BrandedEmailPreview>& preview() const;
  QString rendererHtml() const;
  QString plainText() const;
  bool showsPlainText() const { return plainText_; }
  // The "HTML" / "Text" switch: 1 shows the text, any other index the
  // HTML. Whether the view changed.
  bool setPlainText(int segment);

 private:
  SentEmail email_;
  QString patientName_;
  bool plainText_ = false;
  mutable bool parsed_ = false;
  mutable std::optional<BrandedEmailPreview> preview_;
};

}  // namespace tolvane::communication
