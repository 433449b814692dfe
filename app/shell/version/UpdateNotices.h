#pragma once
// What the running application shows of the version record: the banner
// that offers a newer version, the update-required page (also the only
// page of the application when the start-up check finds the version
// blocked), the gate that lays that page over everything while the
// registered service says required, and the host around the main screen
// that checks again after its first frame, every 6 hours and on every
// change of the record, offering an available update at most once a day.
//
// Download actions only open the configured web address in the browser
// (http and https only); the application never fetches or runs an
// installer itself. UI thread only.
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <tuple>

class QTimer;

namespace tolvane::ui {
class ActionBanner;
}

namespace tolvane::shell {

class AppVersionService;
class PreferenceStore;

inline constexpr char kUpdateNoticeLastShownKey[] = "update_notice_last_shown";
inline constexpr std::chrono::seconds kDownloadRetryDelay{30};
inline constexpr std::chrono::hours kUpdateCheckInterval{6};

// Opens a web address in the external browser; answers whether it opened.
using UrlOpener = std::function<bool(const QUrl&)>;
// Runs `call` after `delay` unless `context` is gone by then.
using LaterCall = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> call)>;

// The seams of the download actions; empty members take the desktop's.
struct DownloadSeams {
  UrlOpener openUrl;           // QDesktopServices::openUrl
  LaterCall later;             // QTimer::singleShot
  QString downloadPage;        // downloadPageUrl()
};

// An http(s) address with a host, rebuilt from its parts; none for
// anything else (other schemes, relative or empty texts).
std::optional<QUrl> webAddress(const QString& text);
// Opens `text` when it is a web address; logs and ignores anything else,
// and logs "Could not launch update URL" when the browser did not open it.
bool openWebAddress(const QString& text, const UrlOpener& openUrl = {});

// The update-required page's state: a download that was started offers a
// second try 30 s later; the page never returns to its first state.
struct UpdateRequiredState {
  bool downloadStarted = false;
  bool retryOffered = false;
  auto fields() const { return std::tie(downloadStarted, retryOffered); }
  TOLVANE_STATE_RECORD(UpdateRequiredState)
};

class UpdateRequiredViewModel : public ui::BaseViewModel<UpdateRequiredState> {
  Q_OBJECT
 public:
  explicit UpdateRequiredViewModel(DownloadSeams seams = {}, QObject* parent = nullptr);
  bool downloadStarted() const { return state().downloadStarted; }
  bool retryOffered() const { return state().retryOffered; }
  // Ignored while a started download does not offer its retry yet.
  void startDownload(const QString& address);

 private:
  DownloadSeams seams_;
};

// "Neue Version erforderlich", the message (or the standard text), and the
// download button; after a launch the spinner with its note and, 30 s
// later, "Erneut herunterladen". Covers its whole area and takes all input.
class UpdateRequiredPage : public QWidget {
  Q_OBJECT
 public:
  UpdateRequiredPage(std::optional<QString> message, DownloadSeams seams = {}, QWidget* parent = nullptr);
  UpdateRequiredViewModel* model() const { return model_; }
  QString bodyText() const;
  // The button that starts (or restarts) the download, or null.
  QWidget* downloadButton() const { return button_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  std::optional<QString> message_;
  QString downloadPage_;
  UpdateRequiredViewModel* model_;
  QWidget* column_ = nullptr;
  QWidget* button_ = nullptr;
};

// The slim bar offering an available update; an empty box of no size
// unless the service says available and not required (or without one).
class UpdateBanner : public QWidget {
  Q_OBJECT
 public:
  // `service` null: the registered one, if any.
  explicit UpdateBanner(AppVersionService* service = nullptr, DownloadSeams seams = {}, QWidget* parent = nullptr);
  bool offered() const;
  bool launching() const { return launching_; }
  ui::ActionBanner* bar() const { return bar_; }
  QSize sizeHint() const override;

 private:
  void refresh();
  void launch();
  QPointer<AppVersionService> service_;
  DownloadSeams seams_;
  ui::ActionBanner* bar_;
  bool launching_ = false;
};

// Lays the update-required page over `content` while the service says
// required; otherwise shows the content unchanged. Without content it is
// the shell's full-window layer, open to the pointer while not required.
class UpdateRequiredGate : public QWidget {
  Q_OBJECT
 public:
  UpdateRequiredGate(QWidget* content, AppVersionService* service = nullptr, DownloadSeams seams = {},
                     QWidget* parent = nullptr);
  UpdateRequiredPage* page() const { return page_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void refresh();
  void setBelowEnabled(bool enabled);
  QPointer<AppVersionService> service_;
  DownloadSeams seams_;
  QWidget* content_;
  UpdateRequiredPage* page_ = nullptr;
};

// Around the main screen's content: after its first frame it checks the
// record and offers an available update, then every 6 hours; it watches
// the record's changes. The dialog shows at most once per calendar day,
// also across restarts (the day is stored before it shows).
class UpdateCheckHost : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    AppVersionService* service = nullptr;     // null: the registered one
    PreferenceStore* preferences = nullptr;   // null: the registered one
    std::function<QDate()> today;             // local date
    // Shows the offer; answers whether the user chose to download.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString text)> askToDownload;
    DownloadSeams seams;
  };
  UpdateCheckHost(QWidget* content, Options options, QWidget* parent = nullptr);
  // Leaves the record's channel it joined at the first show.
  ~UpdateCheckHost() override;
  bool dialogOpen() const { return dialogOpen_; }
  // The check and the offer; failures end it silently.
  QCoro::Task<void> checkForUpdateAndNotify();
  QTimer* periodicTimer() const { return timer_; }

 protected:
  bool event(QEvent* e) override;

 private:
  static QCoro::Task<void> run(QPointer<UpdateCheckHost> self);
  Options options_;
  QTimer* timer_;
  bool dialogOpen_ = false;
  bool started_ = false;
  QPointer<AppVersionService> watched_;
};

// The new-version dialog's text: the trimmed message, else the standard
// one with the version.
QString newVersionDialogText(const std::optional<QString>& message, const std::optional<QString>& latestVersion);
// The banner's offer text.
QString updateBannerText(const std::optional<QString>& latestVersion);

}  // namespace tolvane::shell
