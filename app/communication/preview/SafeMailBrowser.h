#pragma once
// The HTML view of a stored mail body (backend-rendered, written by staff,
// or a call-to-action fragment). Qt's text document runs no scripts; this
// view loads no resource either except `data:` images and the practice's
// logo, which the caller fetched through the authenticated storage client
// and hands over. Links open only on a click, and only http(s), mailto and
// tel links, through the desktop's handler.

#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <functional>

namespace tolvane::communication {

// The HTML without its script elements.
QString withoutScripts(const QString& html);

// What a mail's HTML may load: a `data:` image, or the handed-over logo at
// its address. Anything else answers an empty value (never an invalid one:
// on an invalid answer a text document reads a local file of that name).
QVariant mailResource(int type, const QUrl& name, const QUrl& logoUrl, const QImage& logo);

// A text document for drawing a mail's HTML fragment, with the same rule.
class SafeMailDocument : public QTextDocument {
  Q_OBJECT
 public:
  explicit SafeMailDocument(QObject* parent = nullptr) : QTextDocument(parent) {}
  void setLogo(const QUrl& url, const QImage& image);

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  QUrl logoUrl_;
  QImage logo_;
};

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
