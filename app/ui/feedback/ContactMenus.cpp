/*
 * Builds the copy, write and call menus for displayed e-mail addresses and phone numbers, and
 * supplies a plain page that closes on Escape. An entry list is made first, then showMenu turns it
 * into a styled popup whose actions run later, when the user picks one. Link entries build a QUrl
 * from the shown text and hand it to openUrl, which uses one process-wide replaceable opener or
 * else the desktop's handler.
 */
#include "ui/feedback/ContactMenus.h"

#include "ui/EscapeRouting.h"
#include "ui/feedback/PointMenus.h"
#include "ui/feedback/Toast.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Theme.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QHBoxLayout>

namespace tolvane::ui {

// The layout makes the content a child of the page, so it is destroyed with it; null content gives
// an empty page.
EscapeClosablePage::EscapeClosablePage(QWidget* content, QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  if (content) l->addWidget(content);
}

// Key events start at the focused widget, so without this a freshly shown page might not receive
// Escape.
void EscapeClosablePage::showEvent(QShowEvent*) { setFocus(Qt::OtherFocusReason); }

void EscapeClosablePage::keyPressEvent(QKeyEvent* e) {
  if (routeEscapeKey(*e, escapeHook, this)) {
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);  // on to the other handlers
}

QString chatBaseUrl() { return QStringLiteral(TOLVANE_CHAT_BASE_URL); }
QString mapSearchBaseUrl() { return QStringLiteral(TOLVANE_MAP_SEARCH_BASE_URL); }

QUrl phoneCallUrl(const QString& shownNumber) {
  QUrl url;
  url.setScheme(QStringLiteral("tel"));
  url.setPath(shownNumber);
  return url;
}

// Setting the path separately means the address is not parsed as a URL: a "?" in it is encoded
// instead of starting a query.
QUrl mailtoUrl(const QString& address) {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address);
  return url;
}

// "+49 (30) 12-34" becomes "+49301234"; only ASCII digits pass the range test.
QUrl clickToChatUrl(const QString& shownNumber) {
  QString digits;
  for (QChar c : shownNumber)
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')) digits += c;
  QUrl url(chatBaseUrl());
  QString path = url.path();
  // Keeps the number a path segment of its own, whether or not the base address ends in a slash.
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  url.setPath(path + digits);
  return url;
}

QUrl mapSearchUrl(const QString& shownAddress) {
  QUrl url(mapSearchBaseUrl());
  QUrlQuery query(url);
  // Other parameters of the base address stay, but an existing "query" would leave two values.
  query.removeAllQueryItems(QStringLiteral("query"));
  // Encoded beforehand so that separators stay inside the value: "Weg 3 & 4" gives
  // "Weg%203%20%26%204", not a second parameter.
  query.addQueryItem(QStringLiteral("query"), QString::fromUtf8(QUrl::toPercentEncoding(shownAddress)));
  url.setQuery(query);
  return url;
}

QPoint contactMenuAnchor(std::optional<QPoint> lastPress, const QSize& overlaySize) {
  if (lastPress) return *lastPress;
  return QPoint(overlaySize.width() / 2, overlaySize.height() / 2);
}

namespace {
// Returns a reference, so setUrlOpener and openUrl work on the same object; it is empty until set.
std::function<void(const QUrl&)>& urlOpener() {
  static std::function<void(const QUrl&)> opener;
  return opener;
}

// The clipboard is filled at once; the delayed toast works on copies because f may be gone when
// the timer fires.
void copyWithToast(const ContactField& f, const QString& text, const QString& toastText) {
  QGuiApplication::clipboard()->setText(text);
  QPointer<QWidget> field = f.field;
  const std::optional<QColor> accent = f.accent;
  // The toast follows a moment later, only while the field still exists.
  QTimer::singleShot(100, field, [field, toastText, accent] {
    if (!field) return;
    if (ToastService* toasts = toastServiceOrNull()) toasts->showInfo(field, toastText, accent);
  });
}

QMenu* showMenu(const ContactField& f, const QList<ContactMenuEntry>& entries) {
  if (!f.field) return nullptr;
  QWidget* window = f.field->window();
  const QColor bg = f.accent.value_or(secondaryColor(f.field));
  const QColor fg = onPrimaryColor(f.field);
  auto* menu = new QMenu(window);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  giveMenuRoundedSurface(menu, 24);
  menu->setStyleSheet(QStringLiteral("QMenu { background-color: %1; border: none; border-radius: 24px; padding: 8px; }"
                                     "QMenu::item { color: %2; padding: 10px 16px; border-radius: 12px; }"
                                     "QMenu::item:selected { background-color: rgba(255,255,255,0.12); }")
                          .arg(bg.name(), fg.name()));
  for (const ContactMenuEntry& e : entries) {
    QPixmap pm(20, 20);
    // A new pixmap starts with undefined pixels, which would show around the icon.
    pm.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the pixmap is copied into a QIcon.
      QPainter p(&pm);
      paintIcon(p, QRectF(0, 0, 20, 20), e.icon, 20, fg);
    }
    QAction* a = menu->addAction(QIcon(pm), e.label);
    // Copied because the entry list is a temporary of the caller, while the action fires after
    // this function has returned.
    auto action = e.action;
    QObject::connect(a, &QAction::triggered, menu, [action] {
      if (action) action();
    });
  }
  const QPoint anchor = contactMenuAnchor(f.lastPress, window->size());
  // popup() returns immediately, and the anchor is in window coordinates, hence the mapping to
  // global ones.
  menu->popup(window->mapToGlobal(anchor));
  return menu;
}
}  // namespace

// Passing an empty function brings back the desktop's handler.
void setUrlOpener(std::function<void(const QUrl&)> opener) { urlOpener() = std::move(opener); }

void openUrl(const QUrl& url) {
  if (urlOpener()) {
    urlOpener()(url);
    return;
  }
  QDesktopServices::openUrl(url);  // a failing launch is not reported
}

QList<ContactMenuEntry> emailMenuEntries(const ContactField& f, const QString& address) {
  QList<ContactMenuEntry> out;
  out.append({icons::copyRounded, QStringLiteral("Kopieren"),
              [f, address] { copyWithToast(f, address, QStringLiteral("E-Mail in die Zwischenablage kopiert.")); }});
  // Without an onWriteEmail callback the menu has two entries instead of three.
  if (f.onWriteEmail) out.append({icons::chatRounded, QStringLiteral("E-Mail schreiben"), f.onWriteEmail});
  out.append({icons::externalMail, QStringLiteral("Externes E-Mail-Programm"), [address] { openUrl(mailtoUrl(address)); }});
  return out;
}

QList<ContactMenuEntry> phoneMenuEntries(const ContactField& f, const QString& number) {
  return {
      {icons::copyRounded, QStringLiteral("Kopieren"),
       [f, number] { copyWithToast(f, number, QStringLiteral("Telefonnummer in die Zwischenablage kopiert.")); }},
      {icons::callRounded, QStringLiteral("Anrufen"), [number] { openUrl(phoneCallUrl(number)); }},
      {icons::chatRounded, QStringLiteral("Whatsapp"), [number] { openUrl(clickToChatUrl(number)); }},
  };
}

QMenu* showEmailContextMenu(const ContactField& field, const QString& address) {
  return showMenu(field, emailMenuEntries(field, address));
}
QMenu* showPhoneContextMenu(const ContactField& field, const QString& number) {
  return showMenu(field, phoneMenuEntries(field, number));
}

}  // namespace tolvane::ui
