#include "communication/preview/SentEmailDetail.h"

#include "communication/preview/MailHtml.h"

namespace tolvane::communication {

SentEmailDetailViewModel::SentEmailDetailViewModel(SentEmail email, QString patientName)
    : email_(std::move(email)), patientName_(std::move(patientName)) {}

const std::optional<BrandedEmailPreview>& SentEmailDetailViewModel::preview() const {
  if (!parsed_) {
    parsed_ = true;
    if (isBrandedEmailHtml(email_.body)) preview_ = parseBrandedEmail(email_.body);
  }
  return preview_;
}

QString SentEmailDetailViewModel::rendererHtml() const { return flattenEmailHtml(email_.body); }

QString SentEmailDetailViewModel::plainText() const {
  if (const auto& p = preview()) return p->toPlainText();
  return htmlToPlainText(email_.body);
}

bool SentEmailDetailViewModel::setPlainText(int segment) {
  const bool next = segment == 1;
  if (next == plainText_) return false;
  plainText_ = next;
  return true;
}

}  // namespace tolvane::communication
