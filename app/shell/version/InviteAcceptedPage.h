#pragma once
// The page a person lands on after accepting an invitation, which is also
// the download chooser: the application per platform (addresses from the
// backend's `app_version` rows, else the configured fallbacks and store
// listings) and the way on into the web sign-in or, with a session, the
// calendar. UI thread only.
#include "core/Json.h"
#include "shell/routing/RoutePages.h"
#include "shell/version/UpdateNotices.h"
#include "ui/theme/Icons.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvane {
class BackendClient;
}

namespace tolvane::shell {

class Navigator;

// The addresses of the settings file (`download_fallback_windows`,
// `download_fallback_macos`, `store_listing_ios`, `store_listing_android`),
// neutral placeholders by default.
struct DownloadFallbacks {
  QString windows;
  QString macos;
  QString appStore;
  QString playStore;
};
DownloadFallbacks downloadFallbacks(const QString& settingsFile = {});

// platform → trimmed address of the rows with both present (a later row
// replaces an earlier one).
QMap<QString, QString> downloadAddressesFromRows(const Json& rows);

// A platform's card: icon, name, the action line and, with an action, the
// download symbol; without one it is drawn faint and does not react.
class PlatformDownloadCard : public QWidget {
  Q_OBJECT
 public:
  PlatformDownloadCard(QString name, QString actionLine, ui::IconGlyph icon, bool highlighted,
                       std::function<void()> action, QWidget* parent = nullptr);
  const QString& name() const { return name_; }
  const QString& actionLine() const { return actionLine_; }
  bool hasAction() const { return bool(action_); }
  void tap();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString name_;
  QString actionLine_;
  bool highlighted_;
  std::function<void()> action_;
};

class InviteAcceptedPage : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    BackendClient* client = nullptr;  // null: the registered one
    std::optional<QString> email;
    DownloadFallbacks fallbacks = downloadFallbacks();
    UrlOpener openUrl;                // empty: the desktop's browser
    Navigator* navigator = nullptr;   // null: the one the page lies in
  };
  explicit InviteAcceptedPage(Options options, QWidget* parent = nullptr);

  const QMap<QString, QString>& addresses() const { return addresses_; }
  // The map's entry for "windows" or "macos", else that platform's fallback.
  QString addressFor(const QString& platform) const;
  // Reads the rows again (the page does it when it is first shown; until
  // then the fixed download choices stand).
  QCoro::Task<void> loadDownloadAddresses();
  // The card of a platform ("macOS", "Windows", "iPhone / iPad", "Android").
  PlatformDownloadCard* card(const QString& name) const;
  // "Im Web fortfahren".
  void continueOnTheWeb();
  QWidget* continueButton() const { return continue_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void rebuildCards();
  Options options_;
  bool loadStarted_ = false;
  QMap<QString, QString> addresses_;
  QWidget* cards_ = nullptr;
  QWidget* continue_ = nullptr;
};

// The page of InviteAcceptedRoute (the page registry's own entry).
RoutePageBuilder inviteAcceptedPageBuilder();

}  // namespace tolvane::shell
