#pragma once
// What the sent-message dialog shows of one message: the branded preview
// of its body (read once, on first use), the flattened HTML when the body
// is no branded document, and the plain-text form; it opens in the HTML
// view.

#include "communication/preview/BrandedEmail.h"
#include "communication/preview/MailHtml.h"
#include "model/Communication.h"

#include <QString>

#include <optional>

#include <QColor>

namespace tolvane::communication {

// The links of a mail body as the sent-message dialog draws them: each "a"
// element becomes its trimmed text without a target (nothing to tap) —
// a button look ("#06675f", white bold) for the call-to-action links whose
// style says "inline-block", underlined text in `linkColor` for the rest.
QString drawnEmailLinks(const QString& html, const QColor& linkColor);

class SentEmailDetailViewModel {
 public:
  SentEmailDetailViewModel(SentEmail email, QString patientName);

  const SentEmail& email() const { return email_; }
  const QString& patientName() const { return patientName_; }
  const std::optional<BrandedEmailPreview>& preview() const;
  QString rendererHtml() const;
  QString plainText() const;
  // A branded practice e-mail: only then the "HTML" / "Text" switch.
  bool branded() const { return isBrandedEmailHtml(email_.body); }
  // Any other body: its HTML apart from a trailing block, which the
  // dialog shows in a box of its own.
  MailBodyParts bodyParts() const { return splitTrailingBlock(email_.body); }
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
