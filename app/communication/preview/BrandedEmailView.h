#pragma once
// A practice e-mail drawn as a mail program shows it: a white page with a
// card at most 600 wide, the header in the derived primary colour with the
// kicker and the heading, the body blocks, the footer with the practice's
// contact, and the credit line under the card. A painter over the preview
// model; the view has no actions.

#include "communication/preview/BrandedEmail.h"
#include "communication/preview/EmailPalette.h"

#include <QImage>
#include <QWidget>

class QPainter;

namespace tolvane::communication {

// Lays the preview out at `width` and, with a painter, draws it; answers
// the height it takes. `logo`: the loaded logo, or a null image. HTML
// blocks are drawn by a text document that loads nothing but data images
// and that logo.
int paintBrandedEmail(QPainter* painter, const BrandedEmailPreview& preview, int width, const QImage& logo = {});

class BrandedEmailPreviewView : public QWidget {
  Q_OBJECT
 public:
  explicit BrandedEmailPreviewView(BrandedEmailPreview preview, QWidget* parent = nullptr);
  void setPreview(const BrandedEmailPreview& preview);
  void setLogo(const QImage& logo);
  const BrandedEmailPreview& preview() const { return preview_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The logo of `logoUrl` from the practice's storage, once per address.
  void requestLogo();

  BrandedEmailPreview preview_;
  QImage logo_;
  bool logoRequested_ = false;
};

}  // namespace tolvane::communication
