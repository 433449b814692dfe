#pragma once
// The two reception-desk cards of the practice page: "Praxis-QR-Code"
// (the practice's fixed code that leads a phone to the questionnaire the
// practice opened for that patient) and "Thekendisplay" (the patients'
// web app), each with its code on screen and its A4 poster to save or
// print. The practice code is fetched once per card when the card is
// first shown (the channel keeps it per practice for the run); while it is
// shown, the card follows the questionnaire session and reads its status
// row again every 30 seconds, since a session whose last sign of life is
// older than 90 seconds no longer leads anywhere. UI thread only.

#include "core/DateTime.h"
#include "core/Stream.h"
#include "data/services/PracticeQrSessionWatch.h"
#include "model/Office.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::ui {
class ShareMenuButton;
class ThemedText;
class ToastService;
}  // namespace tolvane::ui

namespace tolvane::practice {

inline constexpr const char* kPracticeQrUnavailableText = "Der Praxis-QR-Code ist gerade nicht abrufbar.";
inline constexpr const char* kCounterDisplayUnavailableText =
    "Die Praxis-Kennung fehlt noch — das Thekendisplay ist gerade nicht verfügbar.";
inline constexpr int kPracticeQrStatusRefreshMs = 30000;

// "Aktiv[ auf <Gerät>] seit HH:mm — der Code führt gerade zu einem
// Fragebogen." while the session's last heartbeat is at most 90 s old,
// else "Nicht freigegeben — der Code zeigt nur einen Hinweis.".
QString practiceQrStatusText(const std::optional<FormQrSession>& session, const DateTime& now);

// What the poster exports reach; `from` fills the real ones (the current
// practice, its logo from storage, the save and print dialogs, the toasts).
struct PosterExportPorts {
  std::function<std::optional<Office>()> currentOffice;
  std::function<QCoro::Task<QByteArray>(QString logoUrl)> downloadLogo;
  std::function<QCoro::Task<bool>(QPointer<QWidget>, QByteArray, QString title, QString fileName)> save;
  std::function<QCoro::Task<bool>(QPointer<QWidget>, QByteArray, QString documentName)> print;
  std::function<ui::ToastService*()> toasts;
  static PosterExportPorts from(ServiceLocator& locator);
};

// The step both exports share: the stationery flag and the logo (only on
// the practice's own paper none is loaded), the build-and-output step, and
// its toasts ("Vorgang abgebrochen." when it handed nothing over, "PDF
// konnte nicht erstellt werden." on an error) while `context` lives.
using PosterStep = std::function<QCoro::Task<bool>(QByteArray logo, bool ownStationery)>;
QCoro::Task<void> runPosterExport(PosterExportPorts ports, QPointer<QWidget> context, std::optional<Office> office,
                                  PosterStep step);

// One card's values: the channel (looked up once), the link's fetch (once)
// and its result, the session stream (made only once a link is there), and
// the flag of a running export.
class PracticeQrCodeCardState {
 public:
  enum class Link { notFetched, fetching, none, ready };
  explicit PracticeQrCodeCardState(std::function<std::shared_ptr<PracticeQrChannel>()> channel,
                                   std::function<Stream<std::optional<FormQrSession>>(PracticeQrChannel&)> sessions = {});
  ~PracticeQrCodeCardState();
  PracticeQrCodeCardState(const PracticeQrCodeCardState&) = delete;
  PracticeQrCodeCardState& operator=(const PracticeQrCodeCardState&) = delete;
  PracticeQrChannel& qrChannel();
  // Starts the fetch at the first call; later calls only read.
  QCoro::Task<void> fetchOnce();
  Link link() const { return link_; }
  const std::optional<QString>& qrUrl() const { return url_; }
  // The stream, made at the first read and only while a link is there.
  std::optional<Stream<std::optional<FormQrSession>>> sessionStatus();
  bool hasSessionStream() const { return sessions_.has_value(); }
  bool exporting = false;

 private:
  std::function<std::shared_ptr<PracticeQrChannel>()> channelFactory_;
  std::function<Stream<std::optional<FormQrSession>>(PracticeQrChannel&)> sessionFactory_;
  std::shared_ptr<PracticeQrChannel> channel_;
  std::optional<Stream<std::optional<FormQrSession>>> sessions_;
  Link link_ = Link::notFetched;
  std::optional<QString> url_;
  // False once the state is gone: a fetch answered after its card left
  // writes nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The code of a text, black modules on white, `size` square.
class QrCodeView : public QWidget {
  Q_OBJECT
 public:
  QrCodeView(QString data, int size, QWidget* parent = nullptr);
  const QString& data() const { return data_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString data_;
};

class PracticeQrSection : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    std::function<std::shared_ptr<PracticeQrChannel>()> channel;
    std::function<Stream<std::optional<FormQrSession>>(PracticeQrChannel&)> sessions;  // none: the channel's
    PosterExportPorts ports;
    std::function<DateTime()> now;  // none: the system clock
  };
  PracticeQrSection(Inputs inputs, QWidget* parent = nullptr);
  ~PracticeQrSection() override;
  static Inputs inputsFrom(ServiceLocator& locator);

  // The poster of the fetched link; nothing while one runs or without a link.
  QCoro::Task<void> exportPracticeQrPdf(bool print);
  // Stops the status refresh and the session's subscription.
  void dispose();
  // What the 30-second refresh does: the status row read again at the clock.
  void refreshStatus() { renderStatus(); }

  PracticeQrCodeCardState& state() { return state_; }
  QString statusText() const;
  QString messageText() const;  // the progress or the unavailable line
  ui::ShareMenuButton* shareMenu() const { return share_; }
  QTimer* statusTimer() const { return timer_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void renderStatus();
  Inputs inputs_;
  PracticeQrCodeCardState state_;
  QVBoxLayout* body_ = nullptr;
  ui::ThemedText* status_ = nullptr;
  ui::ShareMenuButton* share_ = nullptr;
  QTimer* timer_ = nullptr;
  Subscription session_;
  std::optional<FormQrSession> latest_;
  bool started_ = false;
};

class CounterDisplaySection : public QWidget {
  Q_OBJECT
 public:
  // `webApp`: the patients' web app this build names.
  CounterDisplaySection(std::optional<Office> office, QString webApp, PosterExportPorts ports,
                        QWidget* parent = nullptr);
  // Saves (print false) or prints the poster; nothing while one runs.
  QCoro::Task<void> exportCounterDisplayPdf(bool print);
  bool exporting() const { return exporting_; }
  const std::optional<QString>& link() const { return link_; }
  ui::ShareMenuButton* shareMenu() const { return share_; }

 private:
  void render();
  std::optional<Office> office_;
  std::optional<QString> link_;
  PosterExportPorts ports_;
  QVBoxLayout* body_ = nullptr;
  ui::ShareMenuButton* share_ = nullptr;
  bool exporting_ = false;
};

}  // namespace tolvane::practice
