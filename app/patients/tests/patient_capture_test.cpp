// What the patient page does with a captured card or picture: the health
// card into the form with its failure texts and the busy mark, and an
// identity card picture read by a scripted AI function (or refused as
// undecodable) into the form, the dialog closing either way.

#include "capture/CardReaderService.h"
#include "core/OwnedCoroutine.h"
#include "core/tests/TaskWait.h"
#include "patients/detail/PatientCaptureHandlers.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "ui/feedback/Dialog.h"

#include "PatientPageTestSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using namespace pagetest;
using tolvane::testing::await;

QCoro::Task<capture::InsuredPersonData> cardOf(capture::InsuredPersonData card) { co_return card; }
// The co_return after the throw is never reached, but it makes this function a coroutine. Without
// it the exception would leave the call itself instead of surfacing when the task is awaited.
QCoro::Task<capture::InsuredPersonData> failingRead(CardReaderError error) {
  throw capture::CardReaderException(error);
  co_return capture::InsuredPersonData();
}

// One successful read, then two failures, each on a fresh page so that no text or toast carries
// over from the case before.
TEST(PatientCapture, TheHealthCardIntoTheForm) {
  PageUnderTest t;
  PatientCaptureParts parts;
  parts.toasts = t.toasts;
  capture::InsuredPersonData card;
  card.firstName = QStringLiteral("Ida");
  card.lastName = QStringLiteral("Kern");
  card.sex = QStringLiteral("W");
  bool busyWhileReading = false;
  QPointer<PatientDetailViewModel> viewModel(&t.page());
  // The busy mark is up just while the read runs, so it is sampled from inside the reader; after
  // the await it would already be down. The flag is captured by reference to bring the value back
  // out.
  parts.readHealthCard = [&busyWhileReading, viewModel, card] {
    busyWhileReading = viewModel && viewModel->cardReading();
    return cardOf(card);
  };
  EXPECT_TRUE(await(readCardIntoPatientForm(viewModel, parts, nullptr)));
  EXPECT_TRUE(busyWhileReading);
  EXPECT_FALSE(t.page().cardReading());
  EXPECT_EQ(t.text(PatientTextField::lastName), QStringLiteral("Kern"));
  // The card's sex "W" arrives in the form as female.
  EXPECT_EQ(t.state().gender, GenderType::female);
  EXPECT_EQ(t.toasts->shown.back().text, QStringLiteral("Karte gelesen: Ida Kern"));

  struct Case {
    CardReaderError error;
    const char* toast;
  };
  // Each error has its own text. A failed read returns false, takes the busy mark down and leaves
  // the last name empty.
  for (const Case& c : {Case{CardReaderError::noCard, "Es steckt keine Karte im Lesegerät."},
                        Case{CardReaderError::unreadableData,
                             "Die Karte konnte gelesen werden, enthielt aber keine verwertbaren Versichertendaten."}}) {
    PageUnderTest u;
    PatientCaptureParts failing;
    failing.toasts = u.toasts;
    failing.readHealthCard = [e = c.error] { return failingRead(e); };
    EXPECT_FALSE(await(readCardIntoPatientForm(&u.page(), failing, nullptr))) << c.toast;
    EXPECT_FALSE(u.page().cardReading()) << c.toast;
    EXPECT_EQ(u.toasts->shown.back().kind, "error");
    EXPECT_EQ(u.toasts->shown.back().text, QString::fromUtf8(c.toast));
    EXPECT_TRUE(u.text(PatientTextField::lastName).isEmpty());
  }
}

FunctionResponse jsonReply(int status, Json body) {
  FunctionResponse r;
  r.status = status;
  r.data.kind = FunctionData::Kind::Json;
  r.data.json = std::move(body);
  return r;
}

// Real JPG bytes of a white 200 x 120 image, so the picture passes decoding; what it shows doesn't
// matter because the AI's answer is scripted.
QByteArray photo() {
  QImage image(200, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return out;
}

// Three ways through the scan: a usable answer, a 503 from the AI and bytes that are no image.
// Both failures end in the same error toast with the last name still empty.
TEST(PatientCapture, AnIdentityCardPictureIntoTheForm) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int status;
    Json reply;
    const char* toast;
    const char* kind;
    const char* lastName;
  };
  const QList<Case> cases = {
      {"read", photo(), 200, Json{{"data", {{"first_name", "Ida"}, {"last_name", "Kern"}, {"city", "Jena"}}}},
       "Patientendaten wurden gescannt.", "info", "Kern"},
      {"the AI is not there", photo(), 503, Json{{"ok", false}, {"error", "not_available"}},
       "Fehler beim Scannen des Bildes.", "error", ""},
      {"a text file as picture", QByteArray("kein Bild"), 200, Json{{"data", {{"last_name", "Kern"}}}},
       "Fehler beim Scannen des Bildes.", "error", ""},
  };
  for (const Case& c : cases) {
    PageUnderTest t;
    int calls = 0;
    PatientCaptureParts parts;
    parts.toasts = t.toasts;
    // Counts its calls, so that a request never sent can be told from one that failed. calls and c
    // are held by reference and outlive the await below.
    parts.ai = ownedCoroutine([&calls, &c](QString, Json) -> QCoro::Task<FunctionResponse> {
      ++calls;
      co_return jsonReply(c.status, c.reply);
    });
    QWidget window;
    ui::AppDialogParams params;
    params.body = new QWidget;
    ui::AppDialog* dialog = ui::AppDialog::open(&window, std::move(params));
    // The scan gets the dialog's content box rather than the dialog, and has to close the dialog
    // from there on success and on failure alike.
    await(scanPatientDocumentIntoForm(&t.page(), c.bytes, dialog->contentBox(), parts, &window));
    EXPECT_TRUE(dialog->isClosed()) << c.name;
    ASSERT_FALSE(t.toasts->shown.empty()) << c.name;
    EXPECT_EQ(t.toasts->shown.back().text, QString::fromUtf8(c.toast)) << c.name;
    EXPECT_EQ(t.toasts->shown.back().kind, c.kind) << c.name;
    EXPECT_EQ(t.text(PatientTextField::lastName), QString::fromUtf8(c.lastName)) << c.name;
    // This case is scripted with status 200 and the name "Kern", so a request sent by mistake
    // would fill the form. An empty name and zero calls show that decoding comes first.
    if (c.bytes == "kein Bild") EXPECT_EQ(calls, 0) << "nothing is sent for an undecodable picture";
  }
}

}  // namespace
}  // namespace tolvane::patients
