// The communication area's widgets as they come: built, the preview card,
// the preview view, the safe HTML view and the sent message dialog ask
// nothing of the backend (a listener records every request) and run no
// timer.

#include "communication/preview/BrandedEmailView.h"
#include "communication/preview/EmailPreviewCard.h"
#include "communication/preview/SafeMailBrowser.h"

#include "../../data/tests/RequestRecorder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

SentEmail brandedMail() {
  QFile f(QStringLiteral(TOLVANE_TEST_DATA "/branded_email.html"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  SentEmail m;
  m.subject = QStringLiteral("Ihre Termine haben sich geändert");
  m.body = QString::fromUtf8(f.readAll());
  return m;
}

TEST(CommunicationLifecycle, BuiltTheyAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  const auto preview = parseBrandedEmail(brandedMail().body);
  QWidget window;
  auto* card = new EmailPreviewCard({QStringLiteral("Eva Roth"), QString(), QString(), preview, QString(),
                                     preview->toPlainText(), false, {}},
                                    &window);
  auto* view = new BrandedEmailPreviewView(*preview, &window);
  auto* html = new SafeMailBrowser(&window);
  html->setMailHtml(QStringLiteral("<img src=\"%1/x.png\">").arg(recorder.baseUrl().toString()));
  QWidget* dialog = SentEmailDetailDialog::open(&window, brandedMail(), QStringLiteral("Eva Roth"));
  EXPECT_TRUE(recorder.requests().isEmpty());
  EXPECT_EQ(recorder.connections(), 0);
  for (const QObject* built : {static_cast<QObject*>(card), static_cast<QObject*>(view), static_cast<QObject*>(html),
                               static_cast<QObject*>(dialog)})
    EXPECT_TRUE(tolvane::testing::activeTimers(built).isEmpty()) << built->metaObject()->className();
}

}  // namespace
}  // namespace tolvane::communication
