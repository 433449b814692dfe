// The reception desk's cards against the local backend: the practice code
// fetched once per card and kept per practice, the error line without a
// code (and then no session stream), the status row as the session ages,
// the 30-second refresh that ends with the card, one poster export at a
// time, and the counter display without a public id. (Built without
// showing, they ask nothing: lifecycle_test.cpp.)
#include "practice/qr/PracticeQrCards.h"

#include "core/ServiceLocator.h"
#include "core/tests/TaskWait.h"
#include "data/client/BackendClient.h"
#include "server/LocalBackendFixture.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/tests/support/RecordingToasts.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace tolvane::practice {
namespace {

using tolvane::testing::await;

// Runs several rounds because handling one event can queue others, such as the next step of a
// coroutine. The fixed count keeps a steady flow of events from holding the test.
void drain() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the event loop until `done` holds, for at most ten seconds.
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The short sleep keeps the loop from using a full core while nothing is pending.
    QThread::msleep(1);
  }
  // Asks once more, so that a condition met in the last round before the time limit still counts.
  return done();
}

// The local backend with a patients' web app address (or none), signed in.
struct QrBackend {
  explicit QrBackend(QString webApp)
      : fx([webApp](backend::LocalBackendOptions& o) { o.patientWebAppUrl = webApp; }),
        client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    // The sign-in has to finish here, before a card can ask for its code over this client.
    await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
    // The id is copied so that the channel's callback does not point back into this struct. The
    // channel holds the client only through a QPointer, which turns null when the client goes.
    const qint64 office = fx.officeId();
    channel = std::make_shared<PracticeQrChannel>(QPointer<BackendClient>(&client),
                                                  [office] { return std::optional<qint64>(office); });
  }
  // Read from the backend's own row, so the expected link does not depend on the code under test.
  QString publicId() { return QString::fromStdString(fx.backend().row(QStringLiteral("office"), fx.officeId())["public_id"].get<std::string>()); }
  // Must stay declared before the client, because members are initialised in this order and the
  // client takes its address and key from the fixture. Destruction runs the other way round, so
  // the backend outlives both the client and the channel.
  backend::LocalBackendFixture fx;
  BackendClient client;
  std::shared_ptr<PracticeQrChannel> channel;
};

// Signals need a QObject with its own moc output, which is why the .moc file is included at the
// end.
class GateSignal : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void opened();
};

// Holds back a port's task until the test lets it go. The flag is needed next to the signal
// because a task that arrives after the release would otherwise wait for a signal that has already
// been sent.
struct Gate {
  GateSignal signal;
  bool open = false;
  void release() {
    // Set before the signal, so that a task started while the signal is being handled passes
    // straight through.
    open = true;
    Q_EMIT signal.opened();
  }
};

// Counts the call before waiting, so the counter also includes tasks that are still held. Both
// pointers must stay valid until the task ends.
QCoro::Task<bool> waitAtGate(Gate* gate, int* calls) {
  ++*calls;
  if (!gate->open) co_await qCoro(&gate->signal, &GateSignal::opened);
  co_return true;
}

// Finishes at once with false, which the card takes as a dialog the user cancelled.
QCoro::Task<bool> declined() { co_return false; }

// Builds a card's inputs over objects owned by the test. The sessions, the counter and the clock
// are held as plain pointers and must outlive the card, while the channel is shared, so several
// cards can use one cache.
PracticeQrSection::Inputs inputsOver(std::shared_ptr<PracticeQrChannel> channel,
                                     StreamController<std::optional<FormQrSession>>* sessions, int* sessionStreams,
                                     DateTime* now) {
  PracticeQrSection::Inputs in;
  in.channel = [channel] { return channel; };
  in.sessions = [sessions, sessionStreams](PracticeQrChannel&) {
    // Counts each stream handed out, which lets a test prove that a card never asked for one.
    ++*sessionStreams;
    return sessions->stream();
  };
  // The clock is read anew on each call, so a test moves time by assigning to its variable.
  in.now = [now] { return *now; };
  return in;
}

TEST(PracticeQrCards, WithoutAWebAppTheCardShowsItsErrorLineAndWatchesNoSession) {
  QrBackend backend{QString()};
  StreamController<std::optional<FormQrSession>> sessions;
  int streams = 0;
  DateTime now = DateTime::now();
  // Declared after the objects the card points to and therefore destroyed before them, taking the
  // card along as its child.
  QWidget window;
  auto* card = new PracticeQrSection(inputsOver(backend.channel, &sessions, &streams, &now), &window);
  // Building the card starts nothing; showing it begins the fetch at once, before the event loop
  // has run.
  EXPECT_EQ(card->state().link(), PracticeQrCodeCardState::Link::notFetched);
  window.show();
  EXPECT_EQ(card->state().link(), PracticeQrCodeCardState::Link::fetching);
  ASSERT_TRUE(waitFor([card] { return card->state().link() == PracticeQrCodeCardState::Link::none; }));
  // Gives any late work a chance to run, so that the zero streams below mean none was opened and
  // not merely none yet.
  drain();
  EXPECT_EQ(card->messageText(), QString::fromUtf8(kPracticeQrUnavailableText));
  EXPECT_FALSE(card->shareMenu());
  EXPECT_EQ(backend.channel->lastError(), QStringLiteral("patient_app_not_configured"));
  EXPECT_EQ(streams, 0);
  EXPECT_FALSE(card->state().hasSessionStream());
  EXPECT_FALSE(card->statusTimer()->isActive());
}

TEST(PracticeQrCards, ACardThatLeavesWhileItsCodeIsFetchedIsNotWrittenToAfterwards) {
  QrBackend backend{QString()};
  StreamController<std::optional<FormQrSession>> sessions;
  int streams = 0;
  DateTime now = DateTime::now();
  QWidget window;
  auto* card = new PracticeQrSection(inputsOver(backend.channel, &sessions, &streams, &now), &window);
  window.show();
  // Makes sure the deletion below really falls into the running fetch.
  ASSERT_EQ(card->state().link(), PracticeQrCodeCardState::Link::fetching);
  // The practice page rebuilds its tab while the answer is on its way.
  delete card;
  // The channel outlives the card and records the error, which shows that the answer has arrived.
  // Draining afterwards runs whatever would still have reached for the deleted card.
  ASSERT_TRUE(waitFor([&backend] { return !backend.channel->lastError().isEmpty(); }));
  drain();
  EXPECT_EQ(streams, 0);
}

TEST(PracticeQrCards, TheCodeIsFetchedOncePerPracticeAndItsStatusAgesWithTheClock) {
  QrBackend backend{QStringLiteral("https://app.example.test")};
  StreamController<std::optional<FormQrSession>> sessions{Replay::Latest};
  int streams = 0;
  // A fixed time makes the status texts predictable; the heartbeat used below is one minute older
  // and still counts as fresh.
  DateTime now = DateTime::local(2026, 3, 4, 10, 0);
  QWidget window;
  auto* card = new PracticeQrSection(inputsOver(backend.channel, &sessions, &streams, &now), &window);
  window.show();
  ASSERT_TRUE(waitFor([card] { return card->state().link() == PracticeQrCodeCardState::Link::ready; }));
  drain();
  EXPECT_EQ(card->state().qrUrl(), std::optional<QString>(QStringLiteral("https://app.example.test/?office=") + backend.publicId()));
  ASSERT_TRUE(card->shareMenu());
  EXPECT_EQ(streams, 1);
  // No session yet: the code only shows a hint.
  EXPECT_EQ(card->statusText(), QStringLiteral("Nicht freigegeben — der Code zeigt nur einen Hinweis."));
  FormQrSession session;
  session.deviceName = QStringLiteral("Empfang");
  session.activatedAt = DateTime::local(2026, 3, 4, 9, 45);
  session.heartbeatAt = DateTime::local(2026, 3, 4, 9, 59);
  sessions.add(session);
  drain();
  EXPECT_EQ(card->statusText(),
            QStringLiteral("Aktiv auf Empfang seit 09:45 — der Code führt gerade zu einem Fragebogen."));
  // With TOLVANE_SCREEN_IMAGE_DIR set the card is kept there to be looked at.
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
    window.resize(520, 560);
    drain();
    window.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/practice-qr-card.png"));
  }
  // The refresh every 30 seconds reads the row again: 91 s after the last
  // heartbeat the code leads nowhere.
  EXPECT_TRUE(card->statusTimer()->isActive());
  EXPECT_EQ(card->statusTimer()->interval(), kPracticeQrStatusRefreshMs);
  // Being a child of the card, the timer is destroyed with it.
  EXPECT_EQ(card->statusTimer()->parent(), card);
  // Only the clock moves and no new session is sent. From 9:59:00 to 10:00:31 are 91 seconds, so
  // the text has to change through the refresh alone, called directly here to spare the wait for
  // the timer.
  now = DateTime::local(2026, 3, 4, 10, 0, 31);
  card->refreshStatus();
  EXPECT_EQ(card->statusText(), QStringLiteral("Nicht freigegeben — der Code zeigt nur einen Hinweis."));

  // A second card of the same practice reads the channel's cache: with the
  // backend refusing every call now, it still gets the code.
  backend::FaultRule refused;
  // The fault covers only the function that delivers the code, so a second fetch would fail and
  // leave the new card without a link.
  refused.pathPattern = QStringLiteral("^/functions/v1/practice_qr");
  refused.status = 500;
  backend.fx.addFault(refused);
  auto* second = new PracticeQrSection(inputsOver(backend.channel, &sessions, &streams, &now), &window);
  second->show();
  // Waits for either outcome; the comparison of the links then tells a cached code from a failed
  // fetch.
  ASSERT_TRUE(waitFor([second] { return second->state().link() != PracticeQrCodeCardState::Link::fetching; }));
  EXPECT_EQ(second->state().qrUrl(), card->state().qrUrl());

  // Disposing stops the timer even though the widget itself still exists.
  card->dispose();
  EXPECT_FALSE(card->statusTimer()->isActive());
}

TEST(PracticeQrCards, OnePosterExportAtATimeAndACancelledDialogSaysSo) {
  QrBackend backend{QStringLiteral("https://app.example.test")};
  StreamController<std::optional<FormQrSession>> sessions;
  int streams = 0;
  DateTime now = DateTime::now();
  auto toasts = std::make_shared<testing::RecordingToasts>();
  Gate gate;
  int saves = 0, prints = 0;
  PracticeQrSection::Inputs in = inputsOver(backend.channel, &sessions, &streams, &now);
  in.ports.currentOffice = [] {
    Office office;
    office.name = QStringLiteral("Praxis am Markt");
    office.usesOwnLetterStationery = true;
    return std::optional<Office>(office);
  };
  // The checks run inside the port, on what the card hands over, before the task stops at the gate
  // and keeps the export open.
  in.ports.save = [&gate, &saves](QPointer<QWidget>, QByteArray pdf, QString title, QString file) {
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(title, QStringLiteral("Praxis-QR-Code speichern"));
    EXPECT_EQ(file, QStringLiteral("praxis-qr-code.pdf"));
    return waitAtGate(&gate, &saves);
  };
  in.ports.print = [&gate, &prints](QPointer<QWidget>, QByteArray, QString) { return waitAtGate(&gate, &prints); };
  in.ports.toasts = [toasts]() -> ui::ToastService* { return toasts.get(); };
  QWidget window;
  auto* card = new PracticeQrSection(in, &window);
  window.show();
  ASSERT_TRUE(waitFor([card] { return card->state().link() == PracticeQrCodeCardState::Link::ready; }));
  drain();

  // The task runs up to the closed gate without being awaited, so the busy state can be checked in
  // the next lines.
  auto saving = card->exportPracticeQrPdf(false);
  EXPECT_TRUE(card->state().exporting);
  EXPECT_TRUE(card->shareMenu()->menu().busy());
  // Comes back although the gate is closed, so the second export ended before reaching the print
  // port, where it would have waited.
  await(card->exportPracticeQrPdf(true));  // while the save runs: nothing
  EXPECT_EQ(prints, 0);
  // Has to come before the await, since nothing else opens the gate and the save would never
  // finish.
  gate.release();
  await(std::move(saving));
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(card->state().exporting);
  // A completed save shows no toast, so the one checked at the end comes from the cancelled
  // dialog.
  EXPECT_TRUE(toasts->shown.empty());

  // A cancelled dialog hands nothing over.
  PracticeQrSection::Inputs cancelling = in;
  // The copied inputs keep the same toasts and channel; only the save port is replaced.
  cancelling.ports.save = [](QPointer<QWidget>, QByteArray, QString, QString) { return declined(); };
  auto* other = new PracticeQrSection(cancelling, &window);
  other->show();
  ASSERT_TRUE(waitFor([other] { return other->state().link() == PracticeQrCodeCardState::Link::ready; }));
  await(other->exportPracticeQrPdf(false));
  // Must be an assertion, because back() on an empty container is undefined.
  ASSERT_FALSE(toasts->shown.empty());
  EXPECT_EQ(toasts->shown.back().text, QStringLiteral("Vorgang abgebrochen."));
}

TEST(PracticeQrCards, TheCounterDisplayNeedsThePublicIdAndTheWebApp) {
  Office office;
  office.name = QStringLiteral("Praxis am Markt");
  // The lambdas set the id on a copy, so the shared office stays without one for the second case.
  // The id is trimmed before it goes into the link.
  const struct {
    const char* what;
    std::optional<Office> office;
    QString webApp;
    std::optional<QString> link;
  } cases[] = {
      {"no practice", std::nullopt, QStringLiteral("https://app.example.test"), std::nullopt},
      {"no public id", office, QStringLiteral("https://app.example.test"), std::nullopt},
      {"no web app", [&] { Office o = office; o.publicId = QStringLiteral("prx-1"); return o; }(), QString(), std::nullopt},
      {"both", [&] { Office o = office; o.publicId = QStringLiteral(" prx-1 "); return o; }(),
       QStringLiteral("https://app.example.test"), QStringLiteral("https://app.example.test/?office=prx-1")},
  };
  for (const auto& c : cases) {
    // The card is built without a parent and never shown, so its link has to be ready after
    // construction.
    CounterDisplaySection card(c.office, c.webApp, {});
    EXPECT_EQ(card.link(), c.link) << c.what;
    // The share menu exists exactly when there is a link to share.
    EXPECT_EQ(bool(card.shareMenu()), bool(c.link)) << c.what;
  }
}

}  // namespace
}  // namespace tolvane::practice

#include "qr_cards_test.moc"
