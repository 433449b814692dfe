#pragma once
// The HTML view of a stored mail body (backend-rendered, written by staff,
// or a call-to-action fragment). Qt's text document runs no scripts; this
// view loads no resource either except `data:` images and the practice's
// logo, which the caller fetched through the authenticated storage client
// and hands over. Links open only on a click, and only http(s), mailto and
// tel links, through the desktop's handler.

#include <QImage>
#include <QTextBrowser>
#include <QUrl>

#include <functional>

namespace tolvane::communication {

class SafeMailBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  explicit SafeMailBrowser(QWidget* parent = nullptr);

  // Shows the HTML without its script elements.
  void setMailHtml(const QString& html);
  // The one remote image shown: the logo at its stored address.
  void setLogo(const QUrl& url, const QImage& image);
  // What opens a clicked link; default QDesktopServices::openUrl.
  void setLinkOpener(std::function<void(const QUrl&)> opener);

  static bool isOpenableLink(const QUrl& url);

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  void openLink(const QUrl& url);

  QUrl logoUrl_;
  QImage logo_;
  std::function<void(const QUrl&)> opener_;
};

}  // namespace tolvane::communication
