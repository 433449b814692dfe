#pragma once
// Plain pages that close on Escape, and the copy / write / call menus of
// displayed e-mail addresses and phone numbers. Links are built from QUrl
// parts and opened with QDesktopServices, never through a shell; the chat
// and map base addresses are settings of the build.
#include "ui/theme/Icons.h"

#include <QPoint>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace tolvane::ui {

// The base of full pages pushed as plain pages: takes the focus when shown
// and closes on Escape (key-down only) unless its hook handles the key.
class EscapeClosablePage : public QWidget {
  Q_OBJECT
 public:
  explicit EscapeClosablePage(QWidget* content = nullptr, QWidget* parent = nullptr);
  // Answers true when it handled Escape itself.
  std::function<bool()> escapeHook;

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
};

QString chatBaseUrl();       // build setting
QString mapSearchBaseUrl();  // build setting

// "tel:" + the number as shown.
QUrl phoneCallUrl(const QString& shownNumber);
// "mailto:" with the address as path.
QUrl mailtoUrl(const QString& address);
// The click-to-chat address + the number with all but digits and "+" removed.
QUrl clickToChatUrl(const QString& shownNumber);
// The map search for a shown address.
QUrl mapSearchUrl(const QString& shownAddress);

// The recorded pointer position, else the centre of the overlay.
QPoint contactMenuAnchor(std::optional<QPoint> lastPress, const QSize& overlaySize);

struct ContactMenuEntry {
  IconGlyph icon;
  QString label;
  std::function<void()> action;
};
struct ContactField {
  QWidget* field = nullptr;
  std::optional<QColor> accent;
  std::function<void()> onWriteEmail;
  std::optional<QPoint> lastPress;  // in the field's window
};
QList<ContactMenuEntry> emailMenuEntries(const ContactField& field, const QString& address);
QList<ContactMenuEntry> phoneMenuEntries(const ContactField& field, const QString& number);

// Opens the menu at the anchor; returns it (it deletes itself when closed).
QMenu* showEmailContextMenu(const ContactField& field, const QString& address);
QMenu* showPhoneContextMenu(const ContactField& field, const QString& number);

// How links are opened (tests record them instead).
void setUrlOpener(std::function<void(const QUrl&)> opener);
void openUrl(const QUrl& url);

}  // namespace tolvane::ui
