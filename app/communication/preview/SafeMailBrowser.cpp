/*
 * Shows a mail's HTML and answers its resource requests through one function that browser and
 * drawing document share. A body loses its script elements, goes to setHtml, and the image lookups
 * that follow arrive at mailResource by way of the overridden loadResource. The logo's address and
 * image are kept as a pair, since an image request is matched to the logo by its URL. Clicks take
 * a separate path, through openLink.
 */
#include "communication/preview/SafeMailBrowser.h"

#include "core/StoredCall.h"
#include "ui/images/StoredImageRules.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QTextDocument>

namespace tolvane::communication {

SafeMailBrowser::SafeMailBrowser(QWidget* parent) : QTextBrowser(parent) {
  // With link opening left on, QTextBrowser would navigate to the clicked address itself; switched
  // off, it still emits anchorClicked, which leaves the decision to openLink.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setReadOnly(true);
  connect(this, &QTextBrowser::anchorClicked, this, &SafeMailBrowser::openLink);
}

QString withoutScripts(const QString& html) {
  // The lazy match ends at the first closing tag, so text between two scripts survives; a script
  // that is never closed is cut through to the end of the HTML.
  static const QRegularExpression script(QStringLiteral("<script[\\s\\S]*?(</script\\s*>|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
  QString clean = html;
  return clean.remove(script);
}

QVariant mailResource(int type, const QUrl& name, const QUrl& logoUrl, const QImage& logo) {
  // Nothing is read from disk or the network: only what the mail carries
  // in itself and the logo the caller loaded.
  if (type != QTextDocument::ImageResource) return QVariant::fromValue(QByteArray());
  // The null check matters while the address is known but no image is there yet: the request then
  // falls through to the transparent pixel below.
  if (!logoUrl.isEmpty() && name == logoUrl && !logo.isNull()) return logo;
  if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
    if (const auto bytes = ui::decodeDataUrl(name.toString())) {
      QImage image;
      if (image.loadFromData(*bytes)) return image;
    }
  }
  // A refused image takes no room and shows no broken-image mark (the
  // document draws one for an empty image).
  QImage none(1, 1, QImage::Format_ARGB32);
  none.fill(Qt::transparent);
  return none;
}

void SafeMailDocument::setLogo(const QUrl& url, const QImage& image) {
  logoUrl_ = url;
  logo_ = image;
  addResource(QTextDocument::ImageResource, url, image);
}

QVariant SafeMailDocument::loadResource(int type, const QUrl& name) { return mailResource(type, name, logoUrl_, logo_); }

void SafeMailBrowser::setMailHtml(const QString& html) { setHtml(withoutScripts(html)); }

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
  // An opener that has been set replaces the desktop handler entirely, but it too receives just
  // links that passed isOpenableLink.
  if (opener_) callStored(opener_, url);
  else QDesktopServices::openUrl(url);
}

QVariant SafeMailBrowser::loadResource(int type, const QUrl& name) { return mailResource(type, name, logoUrl_, logo_); }

}  // namespace tolvane::communication
