#include "communication/preview/SafeMailBrowser.h"

#include "ui/images/StoredImageRules.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QTextDocument>

namespace tolvane::communication {

SafeMailBrowser::SafeMailBrowser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setReadOnly(true);
  connect(this, &QTextBrowser::anchorClicked, this, &SafeMailBrowser::openLink);
}

void SafeMailBrowser::setMailHtml(const QString& html) {
  static const QRegularExpression script(QStringLiteral("<script[\\s\\S]*?(</script\\s*>|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
  QString clean = html;
  clean.remove(script);
  setHtml(clean);
}

void SafeMailBrowser::setLogo(const QUrl& url, const QImage& image) {
  logoUrl_ = url;
  logo_ = image;
  if (document()) document()->addResource(QTextDocument::ImageResource, url, image);
}

void SafeMailBrowser::setLinkOpener(std::function<void(const QUrl&)> opener) { opener_ = std::move(opener); }

bool SafeMailBrowser::isOpenableLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                           scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"));
}

void SafeMailBrowser::openLink(const QUrl& url) {
  if (!isOpenableLink(url)) return;
  if (opener_) opener_(url);
  else QDesktopServices::openUrl(url);
}

QVariant SafeMailBrowser::loadResource(int type, const QUrl& name) {
  // Nothing is read from disk or the network: only what the mail carries
  // in itself and the logo the caller loaded. A refused resource answers an
  // empty value, never an invalid one: on an invalid answer the text
  // document reads a local file of that name itself.
  if (type != QTextDocument::ImageResource) return QVariant::fromValue(QByteArray());
  if (!logoUrl_.isEmpty() && name == logoUrl_ && !logo_.isNull()) return logo_;
  if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
    if (const auto bytes = ui::decodeDataUrl(name.toString())) {
      QImage image;
      if (image.loadFromData(*bytes)) return image;
    }
  }
  return QVariant::fromValue(QImage());
}

}  // namespace tolvane::communication
