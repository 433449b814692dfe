// App feedback against the local backend: the stored row, the private
// screenshot, the practice that cannot be read, and the panel's send flow.

#include "shell/info/FeedbackSendFlow.h"
#include "shell/info/FeedbackService.h"

#include "core/Json.h"
#include "core/tests/TaskWait.h"
#include "data/client/BackendClient.h"
#include "server/LocalBackendFixture.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"
#include "ui/tests/support/PngBytes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QBuffer>

namespace tolvane::shell {
namespace {

using tolvane::testing::await;

using ToastLog = ::tolvane::testing::InfoErrorToasts;

// A small picture that encodes to the same bytes on each call, so a later call can be compared
// with what was downloaded.
QByteArray samplePng() {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  return ::tolvane::testing::pngBytes(image);
}

// Gives each test its own backend fixture and a client that stays signed out until signIn is
// called.
class FeedbackTest : public ::testing::Test {
 protected:
  FeedbackTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), {}}) {}
  void signIn() { await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password)); }
  // The id source returns a fixed value, so the file name of a screenshot can be foretold. The
  // service holds a pointer to the client, which therefore has to outlive it.
  std::shared_ptr<FeedbackService> service(FeedbackService::OfficeIdSource office) {
    return std::make_shared<FeedbackService>(&client, std::move(office), [] { return QStringLiteral("0b6c5d2e-8f1a-4c3b-9d7e-1a2b3c4d5e6f"); });
  }
  // Reads the table with the service key and not through the client, so the result does not depend
  // on who is signed in. The order by id puts the oldest row first.
  Json rows() {
    auto r = fx.request("GET", QStringLiteral("/rest/v1/feedback?select=*&order=id"), {}, {},
                        {{"apikey", fx.serviceKey().toUtf8()}, {"Authorization", "Bearer " + fx.serviceKey().toUtf8()}});
    EXPECT_EQ(r.status, 200);
    return r.json();
  }
  // Declared before the client because the client's settings are read from it. Members are
  // destroyed in reverse, so the client goes before its backend.
  backend::LocalBackendFixture fx;
  BackendClient client;
};

TEST_F(FeedbackTest, SignedOutTheRowIsStoredWithoutSenderAndWithoutPicture) {
  auto feedback = service([] { return std::optional<qint64>(); });
  // Without a practice there is no folder for the picture, so the upload gives no key, while the
  // feedback itself is still accepted.
  EXPECT_FALSE(await(feedback->uploadScreenshot(samplePng())).has_value());
  EXPECT_TRUE(await(feedback->submit(std::nullopt, QStringLiteral("  Toll!  "), QStringLiteral(" Profil "))));
  const Json stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  // Message and screen are stored without the blanks around them.
  EXPECT_EQ(stored[0]["message"], "Toll!");
  EXPECT_EQ(stored[0]["source"], "praxis");
  EXPECT_EQ(stored[0]["screen"], "Profil");
  EXPECT_TRUE(stored[0]["user_email"].is_null());
  EXPECT_FALSE(stored[0].contains("image_url"));
}

TEST_F(FeedbackTest, BlanksOnlySendNothing) {
  auto feedback = service([] { return std::optional<qint64>(); });
  EXPECT_FALSE(await(feedback->submit(std::nullopt, QStringLiteral(" \n\t "), QString())));
  auto toasts = std::make_shared<ToastLog>();
  FeedbackSendFlow flow({feedback, toasts, samplePng(), QStringLiteral("Profil"), {}, {}, {}});
  flow.setText(QStringLiteral("   "));
  EXPECT_FALSE(flow.canSend());
  // Called although canSend is false: send has to stop by itself, without a toast and without a
  // row.
  await(flow.send());
  EXPECT_TRUE(toasts->infos.isEmpty());
  EXPECT_TRUE(toasts->errors.isEmpty());
  EXPECT_EQ(rows().size(), 0u);
}

TEST_F(FeedbackTest, AMembersScreenshotLiesInThePracticeFolderAndNeedsASession) {
  signIn();
  const qint64 office = fx.officeId();
  auto feedback = service([office] { return std::optional<qint64>(office); });
  const auto key = await(feedback->uploadScreenshot(samplePng()));
  ASSERT_TRUE(key.has_value());
  // The folder is the practice's id, so office 7 would give "7/feedback/" followed by the fixed id
  // and ".png". The returned key has the bucket name "images/" in front.
  const QString path = QString::number(office) + QStringLiteral("/feedback/0b6c5d2e-8f1a-4c3b-9d7e-1a2b3c4d5e6f.png");
  EXPECT_EQ(*key, QStringLiteral("images/") + path);
  EXPECT_TRUE(await(feedback->submit(key, QStringLiteral("Mit Bild"), QStringLiteral("Kalender / Termine"))));
  const Json stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["office_id"], office);
  EXPECT_EQ(stored[0]["user_email"], toStd(fx.admin().email));
  EXPECT_EQ(stored[0]["image_url"], toStd(*key));
  // Both the plain and the public address are tried without any credentials, and both have to be
  // refused.
  for (const QString& address : {QStringLiteral("/storage/v1/object/images/") + path,
                                 QStringLiteral("/storage/v1/object/public/images/") + path}) {
    const auto anonymous = fx.request("GET", address);
    EXPECT_GE(anonymous.status, 400) << address.toStdString();
  }
  // The bucket is passed separately here, so the path goes without "images/". The signed-in member
  // gets back the same bytes.
  EXPECT_EQ(await(client.storage().download(QStringLiteral("images"), path)), samplePng());
}

TEST_F(FeedbackTest, AnUnreadablePracticeLeavesOutPracticeAndPicture) {
  signIn();
  // The source throws instead of returning nothing. The service has to turn that into "no
  // practice", so that the feedback is not lost with it.
  auto feedback = service([]() -> std::optional<qint64> { throw std::runtime_error("keine Praxis-Zeile"); });
  EXPECT_EQ(feedback->currentOfficeId(), std::nullopt);
  EXPECT_FALSE(await(feedback->uploadScreenshot(samplePng())).has_value());
  EXPECT_TRUE(await(feedback->submit(std::nullopt, QStringLiteral("Ohne Praxis"), QString())));
  const Json stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(stored[0].contains("office_id"));
  // The empty screen name is left out of the row as well.
  EXPECT_FALSE(stored[0].contains("screen"));
}

TEST_F(FeedbackTest, TheSendFlowShowsSendingThenOneToastAndKeepsTheTextAfterAFailure) {
  signIn();
  const qint64 office = fx.officeId();
  auto toasts = std::make_shared<ToastLog>();
  int closed = 0;
  // The last callback counts how often the panel is asked to close.
  FeedbackSendFlow flow({service([office] { return std::optional<qint64>(office); }), toasts, samplePng(),
                         QStringLiteral("Profil"), {}, {}, [&] { ++closed; }});
  QList<bool> sendingSeen;
  QObject::connect(&flow, &FeedbackSendFlow::changed, [&] { sendingSeen << flow.sending(); });
  flow.setText(QStringLiteral("Bitte mehr Farben"));
  // Setting the text may have announced a change as well; only the changes made by send are to be
  // compared.
  sendingSeen.clear();
  await(flow.send());
  // Exactly two changes: one when sending begins and one when it has ended.
  EXPECT_EQ(sendingSeen, (QList<bool>{true, false}));
  EXPECT_EQ(toasts->infos, QStringList{QString::fromUtf8(kFeedbackSentText)});
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(rows()[0]["image_url"].is_string());

  // The message is over the backend's limit: the row is refused.
  flow.setText(QString(5000, QLatin1Char('x')));
  await(flow.send());
  EXPECT_EQ(toasts->errors, QStringList{QString::fromUtf8(kFeedbackFailedText)});
  // After the refusal the text is still there to be sent again, the panel has not been closed a
  // second time, and the flow has left its sending state.
  EXPECT_EQ(flow.text().size(), 5000);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(flow.sending());
}

}  // namespace
}  // namespace tolvane::shell
