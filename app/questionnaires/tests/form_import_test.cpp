// Importing a paper form: the prepared picture, the proposed name, the
// answer's mapping, the request body, and the dialog against the local
// backend, where no AI service reads forms.
#include "questionnaires/editor/AnamnesisFormEditorPage.h"
#include "questionnaires/editor/FormImport.h"

#include "capture/dialog/CaptureAnalysisView.h"
#include "capture/tabs/CaptureSourceTabs.h"
#include "core/Log.h"
#include "core/tests/EventDrain.h"
#include "core/tests/TaskWait.h"
#include "data/client/BackendClient.h"
#include "server/LocalBackendFixture.h"
#include "ui/KitServices.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/motion/AnimationBlocks.h"
#include "ui/motion/Illustrations.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace tolvane::questionnaires {
namespace {

// Encodes a white picture in memory, so the tests need no image files. The buffer writes into the
// byte array and has to be open for writing before the encoder uses it.
QByteArray picture(int w, int h, const char* format) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// The longer side is brought down to 1600 and the other follows in proportion. 4000 x 3000 is
// scaled by 0.4 to 1600 x 1200, and 1000 x 3000 gives 1000 * 1600 / 3000 = 533. Smaller pictures
// are not enlarged, and one of exactly 1600 keeps its size.
TEST(FormImport, PicturesGoOutAsJpegOfAtMost1600) {
  const struct {
    int w, h;
    const char* format;
    int outW, outH;
  } cases[] = {{4000, 3000, "JPG", 1600, 1200}, {1600, 1600, "PNG", 1600, 1600}, {800, 600, "PNG", 800, 600},
               {1000, 3000, "JPG", 533, 1600}};
  for (const auto& c : cases) {
    // The prepared picture is base64 text, ready for a JSON body, and is decoded here to look at
    // the real bytes.
    const QByteArray jpeg = QByteArray::fromBase64(prepareFormImage(picture(c.w, c.h, c.format)).toLatin1());
    // The first two bytes of a JPEG. This checks that PNG input is encoded anew as well, even
    // where its size stays the same.
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8")) << c.w;
    const QImage decoded = QImage::fromData(jpeg, "JPG");
    EXPECT_EQ(decoded.width(), c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(decoded.height(), c.outH) << c.w << "x" << c.h;
  }
  try {
    // Input that is no picture has to throw, not return an empty string that would then be sent.
    // The line after it is reached only if nothing was thrown.
    prepareFormImage("kein Bild");
    ADD_FAILURE() << "no picture, no JPEG";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Could not decode image");
  }
}

// Extension, copy marks such as "(2)" or "copy 2", and separators between words are removed. A
// name that only says where the file came from, like "IMG_2041" or "Scan 3", gives no proposal,
// and neither does one with nothing before the extension. In "Bogen - Kopie" only the copy word
// goes. The hyphen stands between spaces there, not between words, and stays.
TEST(FormImport, NamesFromFileNames) {
  const struct {
    const char* file;
    std::optional<QString> name;
  } cases[] = {
      {"Anamnesebogen_Erwachsene-2024 (2).pdf", QStringLiteral("Anamnesebogen Erwachsene 2024")},
      {"IMG_2041.JPG", std::nullopt},
      {"Scan 3.pdf", std::nullopt},
      {"Foto 12.jpg", std::nullopt},
      {"Bogen - Kopie.pdf", QStringLiteral("Bogen -")},
      {"Aufnahmebogen_Physio.pdf", QStringLiteral("Aufnahmebogen Physio")},
      {"  Rücken copy 2.png ", QString::fromUtf8("Rücken")},
      {".pdf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(formNameFromFileName(QString::fromUtf8(c.file)), c.name) << c.file;
}

TEST(FormImport, TheAnswerBecomesFieldsOfTheFormsKind) {
  // Seven elements, of which five become fields. The one with a blank label and the bare string
  // are skipped, and the others are kept with whatever is unusable in them replaced by something
  // the form can hold.
  const Json data = Json::parse(R"({
    "fields": [
      {"label": " Skizze ", "type": "drawing", "template": "body", "group": " Befund "},
      {"label": "Sport", "type": "select", "options": []},
      {"label": "  ", "type": "text"},
      "kein Objekt",
      {"label": "Hinweis", "type": "info", "required": true},
      {"label": "Seit wann?", "type": "unbekannt", "required": "true"},
      {"label": "Wo?", "type": "multiselect", "options": [" Rücken ", "", "Knie"], "required": true}
    ],
    "skipped": [" Name ", "", "Geburtsdatum"]
  })");
  // The factory gets the position in the result, not in the answer. "Hinweis" is the fifth element
  // but the third field, hence id2 and not id4.
  const FieldIdFactory ids = [](int i) { return QStringLiteral("id%1").arg(i); };
  const auto anamnesis = mapImportedFields(data, ids, AnamnesisFormKind::anamnesis);
  ASSERT_TRUE(anamnesis);
  ASSERT_EQ(anamnesis->fields.size(), 5);
  EXPECT_EQ(anamnesis->fields[0].type, AnamnesisFieldType::info) << "no drawings on anamnesis forms";
  EXPECT_EQ(anamnesis->fields[0].label, "Skizze");
  EXPECT_EQ(anamnesis->fields[0].group, QString("Befund"));
  // With no options there would be nothing to choose from, so the question stays answerable as
  // free text. An unknown type ends as text too.
  EXPECT_EQ(anamnesis->fields[1].type, AnamnesisFieldType::text) << "a choice without options";
  EXPECT_EQ(anamnesis->fields[2].id, "id2") << "skipped elements use no id";
  EXPECT_FALSE(anamnesis->fields[2].required) << "information is never required";
  EXPECT_EQ(anamnesis->fields[3].type, AnamnesisFieldType::text);
  // The answer holds the string "true". Anything but a real boolean leaves the question optional.
  EXPECT_FALSE(anamnesis->fields[3].required) << "only the boolean true";
  EXPECT_EQ(anamnesis->fields[4].options, QStringList({QString::fromUtf8("Rücken"), "Knie"}));
  EXPECT_TRUE(anamnesis->fields[4].required);
  EXPECT_EQ(anamnesis->skipped, QStringList({"Name", "Geburtsdatum"}));

  // The same answer read for the other kind. Only here does the drawing stay a drawing, because
  // its template is one the form knows.
  const auto exam = mapImportedFields(data, ids, AnamnesisFormKind::examination);
  ASSERT_TRUE(exam);
  EXPECT_EQ(exam->fields[0].type, AnamnesisFieldType::drawing);
  EXPECT_EQ(exam->fields[0].drawingTemplate, AnamnesisDrawingTemplate::body);
  // A drawing needs a known template even on an examination form. With "knie" the element is kept
  // as information, so its label is not lost.
  const Json unknownTemplate = Json::parse(R"({"fields":[{"label":"S","type":"drawing","template":"knie"}]})");
  EXPECT_EQ(mapImportedFields(unknownTemplate, ids, AnamnesisFormKind::examination)->fields[0].type,
            AnamnesisFieldType::info);

  // No result at all differs from a result without fields. An answer that is not an object, or
  // whose "fields" is not a list, cannot be read as a form.
  EXPECT_FALSE(mapImportedFields(Json::array(), ids, AnamnesisFormKind::anamnesis));
  EXPECT_FALSE(mapImportedFields(Json::parse(R"({"fields":{}})"), ids, AnamnesisFormKind::anamnesis));
  // Compared as text, so the names of the keys, their order and the real boolean all count.
  EXPECT_EQ(jsonText(formReadingBody("QUJD", "image/jpeg", true, AnamnesisFormKind::anamnesis)),
            R"({"file_base64":"QUJD","mime_type":"image/jpeg","skip_complaint_questions":true,"form_kind":"anamnesis"})");
  EXPECT_EQ(importedFieldsText(0), "Keine neuen Felder übernommen.");
  EXPECT_EQ(importedFieldsText(1), "Ein Feld übernommen.");
  EXPECT_EQ(importedFieldsText(3), "3 Felder übernommen.");
}

TEST(FormImport, ThePageMergesTheResult) {
  AnamnesisFormEditorPage page(std::nullopt, AnamnesisFormKind::anamnesis, FormEditorStore{});
  FormImportResult result;
  result.name = QStringLiteral("Aufnahmebogen Physio");
  // Filled by position, so the values follow the order in which the struct declares its members.
  // The group "Allgemein" becomes the title of the one section left after the merge.
  result.fields = {AnamnesisField{"f1_0", "Beruf", AnamnesisFieldType::text, false, {}, QString("Allgemein"), {}}};
  result.skipped = {"Name"};
  page.applyImport(result);
  EXPECT_EQ(page.model().name(), "Aufnahmebogen Physio");
  EXPECT_EQ(page.model().sections().size(), 1) << "the blank starting section went";
  EXPECT_EQ(page.skippedQuestions(), QStringList{"Name"});
  result.name = QStringLiteral("Anderer Name");
  // Without fields the second import can only affect the name. The form already has one by now, so
  // the proposal is ignored.
  result.fields.clear();
  page.applyImport(result);
  EXPECT_EQ(page.model().name(), "Aufnahmebogen Physio") << "a named form keeps its name";
}

// Records toast texts in place of showing them. Errors go into a list of their own, so a test can
// compare that list exactly without other messages getting in the way.
class ErrorToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& t, std::optional<QColor>) override { shown << t; }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown << t; }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { errors << t; }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown << t; }
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    // Only the text is kept. The callbacks are never called, so no test triggers a toast's action
    // by accident.
    shown << t;
  }
  QStringList shown, errors;
};

TEST(FormImport, TheLocalBackendHasNoFormReadingAndTheDialogSaysSo) {
  // Declared before the client, so it is destroyed after it and the server is still there while
  // the client winds down.
  backend::LocalBackendFixture fx;
  BackendClient client{BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}};
  testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  auto toasts = std::make_shared<ErrorToasts>();
  ui::KitServices kit;
  kit.toasts = toasts;
  // The replacement toasts have to be in place before the dialog is built and reports its failure.
  ui::KitServicesScope scope(kit);
  // Starts capturing before the reading, as the log line looked for below is written during it.
  LogCapture logs;

  int results = 0;
  FormImportDialog::Params p;
  p.ids = [](int i) { return QString::number(i); };
  p.kind = AnamnesisFormKind::anamnesis;
  // Uses the real client, so the refusal comes from the backend and passes through the same path
  // as in the program.
  p.call = capture::functionCallerOf(&client);
  p.onResult = [&results](FormImportResult) { ++results; };
  FormImportDialog dialog(std::move(p), capture::CaptureParts{});
  const QByteArray secret = picture(40, 30, "PNG");
  // Runs the event loop until the reading has ended. When it returns, the toast, the log entry and
  // the idle state are all there to check.
  QCoro::waitFor(dialog.readChosenFile(QStringLiteral("Aufnahmebogen.png"), secret));
  EXPECT_EQ(results, 0) << "no empty form";
  EXPECT_FALSE(dialog.busy());
  EXPECT_EQ(toasts->errors, QStringList{QString::fromUtf8(kFormUnreadableText)});
  EXPECT_TRUE(logs.contains(QStringLiteral("analyze_anamnesis_form failed: ")));
  EXPECT_FALSE(logs.contains(QString::fromLatin1(secret.toBase64().left(24)))) << "the file is never logged";

  // Cleared so that the next comparison sees only the message of the second attempt.
  toasts->errors.clear();
  // No bytes stands for a file that could not be opened. It has its own text, because it is the
  // file that failed and not the reading of the form.
  QCoro::waitFor(dialog.readChosenFile(QStringLiteral("leer.pdf"), std::nullopt));
  EXPECT_EQ(toasts->errors, QStringList{"Datei konnte nicht gelesen werden."});
}

// A reading that answers only when the test lets it (status 500: the
// dialog returns to idle), so the busy dialog can be looked at.
struct HeldReading {
  // Works as a gate: the reading waits for its timeout, and it stays shut until release() starts
  // it.
  QTimer gate;
  int calls = 0;
  HeldReading() { gate.setSingleShot(true); }
  capture::FunctionCaller caller() {
    return [this](QString, Json) -> QCoro::Task<FunctionResponse> {
      // Counted before the wait, so a test can see that the call was made while the answer is
      // still held back.
      ++calls;
      co_await qCoro(&gate, &QTimer::timeout);
      co_return FunctionResponse{500, FunctionData{}};
    };
  }
  // The timeout arrives in a later turn of the event loop, not inside this call, so whoever
  // releases must also run the loop. The signal is not stored: a release with no reading waiting
  // does nothing for a later one.
  void release() { gate.start(0); }
};

// Makes the kit in one expression, as the fixture needs it to initialise a member before the scope
// that uses it.
ui::KitServices kitWith(std::shared_ptr<ui::ToastService> toasts) {
  ui::KitServices kit;
  kit.toasts = std::move(toasts);
  return kit;
}

// The busy import dialog of the editor page's "Bogen importieren".
class FormImportProgress : public ::testing::Test {
 protected:
  FormImportProgress() {
    // Holds the illustration at its still frame. With motion running, the comparison of pixels
    // below would depend on the moment it is made.
    ui::setReduceMotionOverride(true);
    page.setFormReader(reading.caller());
    page.resize(900, 800);
  }
  ~FormImportProgress() override {
    // The order matters. The held reading is let go and waited for first, because it still uses
    // the dialog. Then the dialogs are closed, and their deferred deletions run while the page and
    // the toasts still exist.
    reading.release();
    // Set only if the test did not wait for the reading itself. The test with the picture leaves
    // it pending and relies on this line.
    if (task) QCoro::waitFor(std::move(*task));
    for (auto* d : page.findChildren<ui::AppDialog*>()) d->closeWith(std::nullopt);
    for (QWidget* w : ui::modalOverlays())
      if (auto* d = qobject_cast<ui::AppDialog*>(w)) d->closeWith(std::nullopt);
    testing::drainPostedEvents(testing::Deletions::run);
    // The override is global. Left in place, it would apply to the tests that run afterwards in
    // the same process.
    ui::setReduceMotionOverride(std::nullopt);
  }
  // Opens the page's import dialog and reads `file` in it.
  FormImportDialog* read(const QString& fileName, const QByteArray& bytes, ui::MotionClock clock = {}) {
    page.show();
    page.importFromFile();
    FormImportDialog* dialog = nullptr;
    // The dialog may sit in a modal overlay or below the page itself, so both places are searched.
    // If neither has it, the caller gets null and has to check for it.
    for (QWidget* w : ui::modalOverlays())
      if (!dialog) dialog = w->findChild<FormImportDialog*>();
    if (!dialog) dialog = page.findChild<FormImportDialog*>();
    if (!dialog) return nullptr;
    // The coroutine runs at once up to the closed gate and is then kept in the fixture. Waiting
    // for it here would never end, since only the test or the destructor opens the gate.
    task.emplace(dialog->readChosenFile(fileName, bytes));
    // Before the progress appears, which starts its count.
    if (clock && dialog->readingProgress()) dialog->readingProgress()->setClock(std::move(clock));
    testing::drainPostedEvents();
    return dialog;
  }

  std::shared_ptr<ErrorToasts> toasts = std::make_shared<ErrorToasts>();
  ui::KitServices kit = kitWith(toasts);
  ui::KitServicesScope scope{kit};
  // Declared before the page, so that it is destroyed after it: the page's reader holds a pointer
  // to this object.
  HeldReading reading;
  AnamnesisFormEditorPage page{std::nullopt, AnamnesisFormKind::anamnesis, FormEditorStore{}};
  std::optional<QCoro::Task<void>> task;
};

TEST_F(FormImportProgress, APdfShowsThePageBeingReadWithItsFourCaptionsTheLastStaying) {
  // The clock starts at 5000 and not at zero, so captions chosen by absolute time would fail. What
  // counts is the time since the progress appeared.
  qint64 now = 5000;
  FormImportDialog* dialog = read(QStringLiteral("Aufnahmebogen.pdf"), QByteArray("%PDF-1.4 gelesen"), [&now] { return now; });
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->busy());
  EXPECT_EQ(reading.calls, 1);
  // Exactly one of the two progress views exists during a reading. Without a picture to lay the
  // scan over, it is this one.
  ui::BusyCaptions* progress = dialog->readingProgress();
  ASSERT_NE(progress, nullptr) << "a PDF has no picture: the page being read stands in for it";
  EXPECT_EQ(dialog->pictureProgress(), nullptr);
  EXPECT_TRUE(progress->isVisible());

  // The illustration is the reading page, here its still frame.
  QWidget* animation = progress->animationWidget();
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->size(), QSize(180, 220));
  QImage shown(animation->size(), QImage::Format_ARGB32_Premultiplied);
  shown.fill(Qt::transparent);
  // Drawn without the window background, so the ground stays transparent as in the expected
  // picture. Both images have the same size and format, which an exact comparison needs.
  animation->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
  QImage expected(animation->size(), QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is compared.
    QPainter p(&expected);
    ui::DocumentReadingPainter{0, ui::onPrimaryColor(dialog), false}.paint(p, QSizeF(animation->size()));
  }
  EXPECT_EQ(shown, expected);

  const struct {
    qint64 atMs;
    const char* caption;
  } steps[] = {{0, "Bogen wird gelesen …"},           {3999, "Bogen wird gelesen …"},
               {4000, "Fragen werden erkannt …"},      {8000, "Antwortfelder werden aufgebaut …"},
               {12000, "Abschnitte werden sortiert …"}, {95000, "Abschnitte werden sortiert …"}};
  // A caption lasts 4000 ms. At 3999 the first still stands, and at 4000 the second begins. The
  // fourth begins at 12000 and is still there at 95000.
  for (const auto& step : steps) {
    now = 5000 + step.atMs;
    // The clock is moved by hand and the view asked to look at it, so the test covers 95 seconds
    // without waiting.
    progress->tick();
    EXPECT_EQ(dialog->captionText(), QString::fromUtf8(step.caption)) << step.atMs << " ms";
  }

  reading.release();
  QCoro::waitFor(std::move(*task));
  // The task was moved from by the wait above. Emptied, it keeps the destructor from waiting for
  // it a second time.
  task.reset();
  EXPECT_FALSE(dialog->busy());
  EXPECT_EQ(dialog->readingProgress(), nullptr);
  EXPECT_EQ(toasts->errors, QStringList{QString::fromUtf8(kFormUnreadableText)});
}

// With a picture the user sees their own form being scanned, so the other view is used and the one
// for documents must not exist. Its captions are the first three of the four, without the one
// about sorting sections.
TEST_F(FormImportProgress, APictureIsShownUnderTheScanOverlayWithItsThreeCaptions) {
  FormImportDialog* dialog = read(QStringLiteral("Bogen.png"), picture(64, 48, "PNG"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->busy());
  EXPECT_EQ(dialog->readingProgress(), nullptr);
  capture::CaptureAnalysisView* progress = dialog->pictureProgress();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(progress->picture()->hasPicture());
  EXPECT_EQ(progress->mirrorButton(), nullptr) << "the import keeps the picture as it was taken";
  EXPECT_EQ(progress->messages(),
            (QStringList{"Bogen wird gelesen …", "Fragen werden erkannt …", "Antwortfelder werden aufgebaut …"}));
  EXPECT_EQ(dialog->captionText(), "Bogen wird gelesen …");
}

}  // namespace
}  // namespace tolvane::questionnaires
