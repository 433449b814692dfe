// The "KI-Scanner" dialog over a scripted AI function and a scripted card
// read: which page a recognised document opens with which values and
// toast, the patient matching passes, the card errors that leave the
// dialog open, an undecodable upload that closes it, and a card read that
// ends after the dialog was closed.

#include "../../data/tests/RepositoryFixture.h"
#include "CaptureTestSupport.h"
#include "capture/AiDocumentScan.h"
#include "capture/PrescriptionScanFlow.h"
#include "capture/CardReaderService.h"
#include "capture/dialog/DocumentCaptureDialog.h"
#include "capture/dialog/PatientMatching.h"
#include "capture/overlay/AnalysisProgressMessages.h"
#include "core/OwnedCoroutine.h"
#include "core/tests/TaskWait.h"
#include "shell/routing/RouteArgs.h"
#include "ui/feedback/Dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace tolvane::capture {
namespace {

using namespace testsupport;
using tolvane::testing::await;

// Builds one patient record with an id, both names and optionally a birth date. The names go
// through fromUtf8 because the tests pass plain literals such as "Müller", whose umlaut takes two
// bytes in UTF-8.
std::shared_ptr<const PatientWithDetails> patient(qint64 id, const char* first, const char* last,
                                                  std::optional<QDate> birth = std::nullopt) {
  auto p = std::make_shared<PatientWithDetails>();
  p->patient.id = id;
  p->patient.firstName = QString::fromUtf8(first);
  p->patient.lastName = QString::fromUtf8(last);
  // The record holds a DateTime, so the calendar parts are passed on one by one. Without a birth
  // date the field keeps its default, and that is what "no birth date stored" means in the
  // matching table.
  if (birth) p->patient.birthDate = DateTime::local(birth->year(), birth->month(), birth->day());
  return p;
}

// Pins the order in which matchPatient decides. A name match with the right birth date beats the
// list order, then a name match without a stored date counts, and the first word of the scanned
// first name is tried too. With the list {without, other} and a scan born on 1961-04-02, id 3 is
// passed over because its 1970 date contradicts the scan, so id 2 is found.
TEST(PatientMatching, StrictThenLenientThenTheFirstWord) {
  const QDate born(1961, 4, 2);
  // Three records share the name Zuri Müller and differ in the birth date alone, so the id that
  // comes back tells which pass found it.
  const auto withDate = patient(1, "Zuri", "Müller", born);
  const auto without = patient(2, "Zuri", "Müller");
  const auto other = patient(3, "Zuri", "Müller", QDate(1970, 1, 1));
  const auto twoNames = patient(4, "Ida Maria", "Kern");
  const auto ida = patient(5, "Ida", "Kern");
  const auto idaLater = patient(6, "Ida", "Kern");
  // The birth date here is the one read from the scan, not the patient's. An empty found means
  // that no patient may be returned at all.
  struct Case {
    const char* name;
    PatientItems list;
    std::optional<QDate> birth;
    const char* first;
    const char* last;
    std::optional<qint64> found;
  };
  // The order inside the lists is part of the test: in the first case the undated patient stands
  // first, so a search that took the first name match would return 2 instead of 1. The two Ida
  // Kern records differ in their id alone, so 5 shows that the earlier entry wins a tie.
  const QList<Case> cases = {
      {"the birth date first, though listed later", PatientItems({without, withDate}), born, "Zuri", "Müller", 1},
      {"without birth date when no one has the right one", PatientItems({without, other}), born, "Zuri", "Müller", 2},
      {"no birth dates: the earlier in the list", PatientItems({ida, idaLater}), std::nullopt, "Ida", "Kern", 5},
      {"a scan without birth date never finds one with", PatientItems({withDate}), std::nullopt, "Zuri", "Müller",
       std::nullopt},
      {"names folded and trimmed", PatientItems({withDate}), born, "  zURI ", "MÜLLER", 1},
      {"no transliteration", PatientItems({withDate}), born, "Zuri", "Mueller", std::nullopt},
      {"the scan's first word finds the stored one", PatientItems({ida}), std::nullopt, "Ida Maria", "Kern", 5},
      {"a stored second name is not found by one", PatientItems({twoNames}), std::nullopt, "Ida", "Kern", std::nullopt},
      {"an empty name never matches", PatientItems({ida}), std::nullopt, "", "Kern", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto hit = matchPatient(c.list, c.birth, QString::fromUtf8(c.first), QString::fromUtf8(c.last));
    // Both branches become an optional id, so a miss compares equal to an empty found and the
    // pointer is followed on a hit alone.
    EXPECT_EQ(hit ? hit->patient.id : std::optional<qint64>(), c.found) << c.name;
  }
}

// Values the card lacks appear in two ways in the prefill: an unset street is there as JSON null,
// while an unset birth date leaves its key out. Code that reads the map has to cope with both.
TEST(PatientMatching, TheHealthCardFormAndTheCardToasts) {
  InsuredPersonData card;
  card.firstName = QStringLiteral("Ida");
  card.lastName = QStringLiteral("Kern");
  card.sex = QStringLiteral("W");
  card.insurerName = QStringLiteral("AOK Nordost");
  // The map is const, and looking up a key that is absent from a const Json object is undefined.
  // That is why the missing birth date is asked for with contains, while street can be read
  // directly.
  const Json map = healthCardPrefill(card);
  EXPECT_EQ(map["first_name"], "Ida");
  EXPECT_EQ(map["sex"], "W");
  EXPECT_EQ(map["insurance_type"], "gesetzlich");
  EXPECT_TRUE(map["street"].is_null());
  EXPECT_FALSE(map.contains("birth_date"));
  // Once the date is set, a second call gives it as ISO text, 1961-04-02, unlike the dotted
  // 02.04.1961 that the scripted document scans carry.
  card.birthDate = QDate(1961, 4, 2);
  EXPECT_EQ(healthCardPrefill(card)["birth_date"], "1961-04-02");

  EXPECT_EQ(cardReaderToastText(CardReaderError::noCard), QStringLiteral("Es steckt keine Karte im Lesegerät."));
  EXPECT_EQ(cardReaderToastText(CardReaderError::unsupportedPlatform),
            QStringLiteral("Das Kartenlesen ist auf diesem Gerät nicht verfügbar."));
}

// Sets the kind together with the JSON body so that the two agree. The body is taken by value and
// moved in, so callers can pass a temporary.
FunctionResponse reply(int status, Json body) {
  FunctionResponse r;
  r.status = status;
  r.data.kind = FunctionData::Kind::Json;
  r.data.json = std::move(body);
  return r;
}

// Holds the scripted inputs and the recorded outputs of one dialog. The functions made by parts()
// capture this and read the members when they are called, so a test can change patients or
// scanReply between two dialogs, and the fixture has to stay in place until the tasks using it
// have ended.
struct DialogFixture {
  QWidget window;
  std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
  CameraScript camera;
  PatientItems patients;
  PrescriptionItems prescriptions;
  // Has no "data" key on purpose: a test that sets nothing gets a document of unknown type with no
  // values.
  Json scanReply = Json{{"type", "unknown"}};
  // A function rather than a value, so that a test can also let the card read throw.
  std::function<InsuredPersonData()> card = [] { return InsuredPersonData(); };
  QList<shell::RouteObject> routes;
  QStringList functionsCalled;

  DialogFixture() { window.resize(1000, 800); }

  // Gives new parts over the same recorders. The toasts object goes to the dialog and to the
  // capture sources alike, so one list shows what either of them said, in order.
  DocumentCaptureParts parts() {
    DocumentCaptureParts p;
    p.capture.cameras = std::make_shared<FakeCameraFacility>(&camera);
    p.capture.toasts = toasts;
    p.toasts = toasts;
    // Stands in for the AI backend and notes the name of each function called. The mirror test is
    // answered with "not mirrored"; any other name gets the scripted scan. A scanReply of type
    // "prescription" with data {first_name: Ida} goes out as {data: {first_name: Ida, type:
    // prescription}}.
    p.ai = ownedCoroutine([this](QString name, Json) -> QCoro::Task<FunctionResponse> {
      functionsCalled << name;
      if (name == u"gemini_detect_mirror") co_return reply(200, Json{{"mirrored", false}});
      // Works on a copy, so the type added on the next line does not end up in scanReply and a
      // second analysis gets the same answer. The default object covers a script without "data".
      Json data = scanReply.value("data", Json::object());
      data["type"] = scanReply["type"];
      co_return reply(200, Json{{"data", data}});
    });
    // The script runs inside the coroutine, so an exception it throws is kept in the task and
    // comes out where the dialog awaits it, as a failing reader's would.
    p.readHealthCard = ownedCoroutine([this]() -> QCoro::Task<InsuredPersonData> { co_return card(); });
    // The optional is filled even when the list is empty, so a practice without patients is told
    // apart from a list that could not be delivered.
    p.patients = ownedCoroutine([this]() -> QCoro::Task<std::optional<PatientItems>> { co_return PatientItems(patients); });
    p.prescriptions =
        ownedCoroutine([this]() -> QCoro::Task<std::optional<PrescriptionItems>> { co_return PrescriptionItems(prescriptions); });
    // Needs no captured state: the static coroutine below refers to neither the fixture nor the
    // lambda, so nothing can go away under it.
    p.treatments = [] { return emptyTreatments(); };
    // Routes are recorded instead of opened, so the tests can look at the arguments a page would
    // have been given.
    p.pushRoute = [this](shell::RouteObject r) { routes << r; };
    return p;
  }
  static QCoro::Task<QList<Treatment>> emptyTreatments() { co_return QList<Treatment>(); }

  ui::AppDialog* open() { return openDocumentCaptureDialog(&window, parts()); }
  // Searches the dialog's child objects and gives null if the body is not among them. The tests
  // call it right after opening, while the dialog still stands.
  static DocumentCaptureDialog* body(ui::AppDialog* d) { return d->findChild<DocumentCaptureDialog*>(); }
};

TEST(DocumentCaptureDialog, RoutesWhatWasRecognised) {
  // Has to be a picture that really decodes, since the last block of this test shows that
  // undecodable bytes never reach gemini_scan.
  const QByteArray photo = pictureBytes(120, 80, "JPG");
  // The dates are dotted German text, as printed on the form. They have to be parsed before they
  // can meet the stored values: 02.04.1961 is the patient's QDate(1961, 4, 2), and 10.03.2024 is
  // the waiting prescription's 2024-03-10.
  const Json rx = {{"first_name", "Ida"}, {"last_name", "Kern"}, {"birth_date", "02.04.1961"},
                   {"date", "10.03.2024"}, {"insurance_company", "AOK"}};

  // A prescription of someone not in the practice: the new-patient page,
  // the whole scan (with the picture) inside its prefill.
  {
    DialogFixture f;
    f.scanReply = {{"type", "prescription"}, {"data", rx}};
    ui::AppDialog* dialog = f.open();
    // Runs the analysis to its end, so the toast and the route are already recorded when the
    // checks below begin.
    await(DialogFixture::body(dialog)->analyseDocument(photo));
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_EQ(f.toasts->shown,
              (std::vector<ShownToast>{{"info", "Rezept gefunden für neuen Patienten — bitte Stammdaten prüfen"}}));
    ASSERT_EQ(f.routes.size(), 1);
    // The result is null when the route carries arguments of another page, so the ASSERT below
    // checks which page was opened and guards the reads after it.
    const auto* args = f.routes[0].argsAs<shell::PatientDetailRouteArgs>();
    ASSERT_NE(args, nullptr);
    ASSERT_TRUE(args->prefilledScanData);
    // The patient's own fields lie at the top level, where the form finds them. The complete scan
    // goes along under "_prescription_scan" for the prescription that follows.
    const Json& prefill = args->prefilledScanData->value;
    EXPECT_EQ(prefill["first_name"], "Ida");
    EXPECT_EQ(prefill["_prescription_scan"]["insurance_company"], "AOK");
    const Json& picture = prefill["_prescription_scan"]["_scan_image_bytes"];
    ASSERT_TRUE(picture.is_binary());
    // Json keeps binary data as unsigned bytes, hence the cast into a QByteArray for comparing.
    // Equality byte for byte shows that the picture was neither turned nor encoded again.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(picture.get_binary().data()), qsizetype(picture.get_binary().size())),
              photo);
    // Comparing the whole list fixes the order as well: the mirror test runs before the scan, and
    // neither is called twice.
    EXPECT_EQ(f.functionsCalled, (QStringList{"gemini_detect_mirror", "gemini_scan"}));
  }

  // The patient is there with a prescription of that day awaiting its scan.
  {
    DialogFixture f;
    f.scanReply = {{"type", "prescription"}, {"data", rx}};
    f.patients = PatientItems({patient(8, "Ida", "Kern", QDate(1961, 4, 2))});
    // Three things have to fit for this one to be picked up: patientId 8 is the patient in the
    // list, the date is the scan's 10.03.2024, and no scan image path is set. The record is
    // changed through edit() and read through the arrow.
    auto waiting = std::make_shared<PrescriptionWithDetails>();
    waiting->prescription.edit().id = 31;
    waiting->prescription.edit().patientId = 8;
    waiting->prescription.edit().date = DateTime::local(2024, 3, 10);
    f.prescriptions = PrescriptionItems({waiting});
    ui::AppDialog* dialog = f.open();
    await(DialogFixture::body(dialog)->analyseDocument(photo));
    EXPECT_EQ(f.toasts->shown, (std::vector<ShownToast>{{"info", "Bestehendes Rezept für Ida Kern gefunden"}}));
    ASSERT_EQ(f.routes.size(), 1);
    const auto* args = f.routes[0].argsAs<shell::PrescriptionDetailRouteArgs>();
    ASSERT_NE(args, nullptr);
    // The flag tells the page to take the scanned values over into the existing prescription, id
    // 31, that is handed along with it.
    EXPECT_TRUE(args->carryoverFromScan);
    ASSERT_TRUE(args->prescriptionWithDetails.get());
    EXPECT_EQ(args->prescriptionWithDetails->prescription->id, 31);

    // The same prescription already scanned: a new one, with the warning.
    auto scanned = std::make_shared<PrescriptionWithDetails>(*waiting);
    // The image path is the one difference from the waiting prescription. Patient and date still
    // match, so the changed outcome can only come from the scan it already has.
    scanned->prescription.edit().scanImagePath = QStringLiteral("1/8/scan.jpg");
    f.prescriptions = PrescriptionItems({scanned});
    // The fixture is used a second time, so the first run's route and toast have to go. Otherwise
    // value(0) below would still return the page opened before.
    f.routes.clear();
    f.toasts->shown.clear();
    ui::AppDialog* again = f.open();
    await(DialogFixture::body(again)->analyseDocument(photo));
    ASSERT_EQ(f.toasts->shown.size(), 1u);
    EXPECT_EQ(f.toasts->shown[0].kind, "warning") << f.toasts->shown[0].text.toStdString();
    // The rest of the wording is left open; the kind and the date are what the user needs to
    // recognise the duplicate.
    EXPECT_TRUE(f.toasts->shown[0].text.startsWith(QStringLiteral("Ein gleiches Rezept vom 10.03.2024")));
    // With no route pushed, QList::value gives a default route, where operator[] would read
    // outside the list. The ASSERT then reports the failure.
    const auto* fresh = f.routes.value(0).argsAs<shell::PrescriptionDetailRouteArgs>();
    ASSERT_NE(fresh, nullptr);
    // Neither the existing prescription nor the carry-over flag may be passed here, or the new
    // scan would be written into the one already scanned.
    EXPECT_FALSE(fresh->prescriptionWithDetails.get());
    EXPECT_FALSE(fresh->carryoverFromScan);
  }

  // An identity card: the found patient, or the form with what it holds.
  {
    DialogFixture f;
    // The card has no birth date, so the patient in the list has none either: by the matching
    // rules a scan without a date does not find a patient with one.
    f.scanReply = {{"type", "id_or_document"}, {"data", {{"first_name", "Ida"}, {"last_name", "Kern"}}}};
    f.patients = PatientItems({patient(8, "Ida", "Kern")});
    await(DialogFixture::body(f.open())->analyseDocument(photo));
    EXPECT_EQ(f.toasts->shown, (std::vector<ShownToast>{{"info", "Patient gefunden: Ida Kern"}}));
    const auto* args = f.routes.value(0).argsAs<shell::PatientDetailRouteArgs>();
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->patientWithDetails->patient.id, 8);
  }

  // Type "unknown": the unrecognised toast, the dialog closes, no page.
  {
    DialogFixture f;
    ui::AppDialog* dialog = f.open();
    await(DialogFixture::body(dialog)->analyseDocument(photo));
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_TRUE(f.routes.isEmpty());
    EXPECT_EQ(f.toasts->shown, (std::vector<ShownToast>{{"denied", QString::fromUtf8(kUnrecognisedDocumentText)}}));
  }

  // A text file renamed to .jpg: the scan fails and the dialog closes
  // instead of staying on "Dokument wird analysiert …".
  {
    DialogFixture f;
    ui::AppDialog* dialog = f.open();
    DocumentCaptureDialog* body = DialogFixture::body(dialog);
    // A QCoro task starts running when it is called, not when it is awaited. The dialog has
    // therefore already switched to the analysing text, which is checked before the task goes on
    // to its end.
    QCoro::Task<void> analysing = body->analyseDocument("Einkaufsliste: Milch, Brot");
    EXPECT_EQ(body->textLabel()->text(), QString::fromUtf8(kCaptureAnalysingText));
    await(std::move(analysing));
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_EQ(f.toasts->shown, (std::vector<ShownToast>{{"error", "Scan fehlgeschlagen."}}));
    // The failure comes before the document reading, so no unreadable bytes are sent to it.
    // Whether the mirror test was asked is left open.
    EXPECT_FALSE(f.functionsCalled.contains(QStringLiteral("gemini_scan")));
  }
}

// A backend without the AI document reading: the prescription is read on
// the device, routed as an AI reading would be, and what the reading missed
// is said; a reading that found no prescription says why. Any other failure
// of the AI reading stays "Scan fehlgeschlagen." without a device reading.
TEST(DocumentCaptureDialog, WithoutTheAiReadingThePrescriptionIsReadOnTheDevice) {
  const QByteArray photo = pictureBytes(120, 80, "JPG");
  // Differs from the photo on purpose. With equal bytes the last check of this test could not tell
  // the uploaded picture from the one the device reading gave back.
  const QByteArray prepared = pictureBytes(120, 80, "JPG", Qt::gray);
  // The status scripts what the device reading returns, and routed says whether a page opens
  // afterwards. The toasts are compared as a whole list, so their order counts: the warning comes
  // before the patient's toast.
  struct Case {
    const char* name;
    int aiStatus;
    PrescriptionScanStatus status;
    std::vector<ShownToast> toasts;
    bool routed;
  };
  // Holds six of the nine fields that unreadPrescriptionFields looks for. The three missing ones,
  // insurance number, ICD-10 code and number of treatments, are the ones the warnings below name.
  const Json read = {{"first_name", "Ida"},   {"last_name", "Kern"},          {"birth_date", "02.04.1961"},
                     {"date", "10.03.2024"}, {"insurance_company", "AOK"}, {"treatments", Json::array({{{"short_name", "KG"}}})}};
  // A reading that failed is expected to show the text for ocrImplausible with no fields named.
  // The last case scripts a successful device reading as well, so its error toast shows that a 502
  // does not fall back to the device.
  const std::vector<Case> cases = {
      {"read on the device",
       503,
       PrescriptionScanStatus::recognized,
       {{"warning", "Für diese Praxis ist kein KI-Anbieter eingerichtet. Das Rezept wurde darum auf dem Gerät "
                    "gelesen. Nicht erkannt: Versichertennummer, ICD-10-Code, Anzahl der Behandlungen — bitte auf dem "
                    "Rezept nachsehen und ergänzen."},
        {"info", "Rezept gefunden für neuen Patienten — bitte Stammdaten prüfen"}},
       true},
      {"only part of it read",
       503,
       PrescriptionScanStatus::ocrImplausible,
       {{"warning", "Für diese Praxis ist kein KI-Anbieter eingerichtet. Die Texterkennung auf dem Gerät hat das "
                    "Rezept nur zum Teil gelesen. Nicht erkannt: Versichertennummer, ICD-10-Code, Anzahl der "
                    "Behandlungen — bitte auf dem Rezept nachsehen und ergänzen."},
        {"info", "Rezept gefunden für neuen Patienten — bitte Stammdaten prüfen"}},
       true},
      {"nothing found",
       503,
       PrescriptionScanStatus::failed,
       {{"error", onDeviceReadingText(PrescriptionScanStatus::ocrImplausible, {})}},
       false},
      {"no recognition on the device",
       503,
       PrescriptionScanStatus::ocrUnsupported,
       {{"error", onDeviceReadingText(PrescriptionScanStatus::ocrUnsupported, {})}},
       false},
      {"the AI reading failed otherwise", 502, PrescriptionScanStatus::recognized, {{"error", "Scan fehlgeschlagen."}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogFixture f;
    DocumentCaptureParts parts = f.parts();
    const int aiStatus = c.aiStatus;
    parts.ai = ownedCoroutine([aiStatus](QString, Json) -> QCoro::Task<FunctionResponse> {
      FunctionData data;
      // Status and body change together: 503 comes with "not_available", 502 with
      // "ai_unavailable".
      data.json = aiStatus == 503 ? Json{{"ok", false}, {"error", "not_available"}, {"message", "not here"}}
                                  : Json{{"ok", false}, {"error", "ai_unavailable"}};
      throw FunctionException(aiStatus, data);
      // Never reached, but it makes the lambda a coroutine. Without a co_return the exception
      // would leave the call itself instead of being kept in the task for whoever awaits it.
      co_return FunctionResponse();
    });
    int deviceReadings = 0;
    const PrescriptionScanStatus status = c.status;
    // The counter and the two constants are captured by reference; they outlive the await below,
    // which ends before the loop body does.
    parts.readOnDevice = ownedCoroutine([&, status](QByteArray) -> QCoro::Task<PrescriptionOcrOutcome> {
      ++deviceReadings;
      PrescriptionOcrOutcome outcome;
      outcome.status = status;
      outcome.image = prepared;
      // The other statuses leave the values unset, as a reading that found nothing would.
      if (status == PrescriptionScanStatus::recognized || status == PrescriptionScanStatus::ocrImplausible)
        outcome.values = read;
      co_return outcome;
    });
    ui::AppDialog* dialog = openDocumentCaptureDialog(&f.window, std::move(parts));
    await(DialogFixture::body(dialog)->analyseDocument(photo));
    EXPECT_TRUE(dialog->isClosed());
    // A 503 leads to exactly one device reading, any other failure to none.
    EXPECT_EQ(deviceReadings, aiStatus == 503 ? 1 : 0);
    EXPECT_EQ(f.toasts->shown, c.toasts);
    // Stops the test on a wrong count, since the code below reads the first route.
    ASSERT_EQ(f.routes.size(), c.routed ? 1 : 0);
    if (!c.routed) continue;
    const auto* args = f.routes[0].argsAs<shell::PatientDetailRouteArgs>();
    ASSERT_NE(args, nullptr);
    ASSERT_TRUE(args->prefilledScanData);
    const Json& scan = args->prefilledScanData->value["_prescription_scan"];
    EXPECT_EQ(scan["insurance_company"], "AOK");
    // The picture the device read is the one the prescription keeps.
    const Json& picture = scan["_scan_image_bytes"];
    ASSERT_TRUE(picture.is_binary());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(picture.get_binary().data()), qsizetype(picture.get_binary().size())),
              prepared);
  }
}

// The local backend without an AI provider answers 503 "not_available":
// the scanner says so and what the device read still fills the form; with
// no reading on the device either, it says both.
class ScannerWithoutAiProvider : public tolvane::testing::RepositoryTest {
 protected:
  // gtest runs this before the test body, so the client is signed in by the time a function caller
  // is built over it.
  void SetUp() override { signIn(); }
};

TEST_F(ScannerWithoutAiProvider, SaysSoAndFillsWhatTheDeviceRead) {
  const QByteArray photo = pictureBytes(120, 80, "JPG");
  for (const bool onDevice : {true, false}) {
    SCOPED_TRACE(onDevice);
    DialogFixture f;
    DocumentCaptureParts parts = f.parts();
    // Replaces the scripted AI with calls through the fixture's client, so the 503 comes from the
    // backend instead of being thrown by the test. In the round without onDevice, readOnDevice
    // stays unset, which has to give the same text as a device without text recognition.
    parts.ai = functionCallerOf(&client);
    if (onDevice)
      parts.readOnDevice = ownedCoroutine([](QByteArray bytes) -> QCoro::Task<PrescriptionOcrOutcome> {
        // Only the name could be read: no whole prescription.
        co_return PrescriptionOcrOutcome{PrescriptionScanStatus::ocrImplausible,
                                         Json{{"first_name", "Ida"}, {"last_name", "Kern"}}, bytes};
      });
    ui::AppDialog* dialog = openDocumentCaptureDialog(&f.window, std::move(parts));
    await(DialogFixture::body(dialog)->analyseDocument(photo));
    EXPECT_TRUE(dialog->isClosed());
    ASSERT_FALSE(f.toasts->shown.empty());
    // Holds in both rounds. What follows that sentence and the kind of toast differ, and they are
    // checked separately below.
    EXPECT_TRUE(f.toasts->shown[0].text.startsWith(QStringLiteral("Für diese Praxis ist kein KI-Anbieter eingerichtet.")))
        << f.toasts->shown[0].text.toStdString();
    if (!onDevice) {
      EXPECT_EQ(f.toasts->shown,
                (std::vector<ShownToast>{{"error", onDeviceReadingText(PrescriptionScanStatus::ocrUnsupported, {})}}));
      EXPECT_TRUE(f.routes.isEmpty());
      continue;
    }
    EXPECT_EQ(f.toasts->shown[0].kind, QStringLiteral("warning"));
    ASSERT_EQ(f.routes.size(), 1);
    const auto* args = f.routes[0].argsAs<shell::PatientDetailRouteArgs>();
    ASSERT_NE(args, nullptr);
    ASSERT_TRUE(args->prefilledScanData);
    EXPECT_EQ(args->prefilledScanData->value["first_name"], "Ida");
    EXPECT_EQ(args->prefilledScanData->value["last_name"], "Kern");
  }
}

TEST(UnreadPrescriptionFields, EmptyTextsListsAndMissingKeysCountAsUnread) {
  // Four of the nine values are borderline: a blank " ", a null and an empty list count as unread,
  // while the number 6 counts as read although it is no text. The result carries the German labels
  // for the user, not the JSON keys.
  EXPECT_EQ(unreadPrescriptionFields(Json{{"first_name", " "},
                                          {"last_name", "Kern"},
                                          {"birth_date", nullptr},
                                          {"insurance_company", "AOK"},
                                          {"insurance_number", "A123456789"},
                                          {"date", "10.03.2024"},
                                          {"icd10_code", "M54.5"},
                                          {"treatments", Json::array()},
                                          {"number_of_appointments", 6}}),
            (QStringList{"Vorname", "Geburtsdatum", "Heilmittel"}));
  // An object without any keys leaves all nine fields unread, so this number has to follow when a
  // field is added.
  EXPECT_EQ(unreadPrescriptionFields(Json::object()).size(), 9);
}

TEST(DocumentCaptureDialog, TheHealthCard) {
  // No patient with the card's names: the new-patient form from the card.
  {
    DialogFixture f;
    // No birth date is set and the fixture's patient list is empty, so the lookup finds nobody and
    // the form opens.
    f.card = [] {
      InsuredPersonData c;
      c.firstName = QStringLiteral("Ida");
      c.lastName = QStringLiteral("Kern");
      c.sex = QStringLiteral("W");
      return c;
    };
    ui::AppDialog* dialog = f.open();
    await(DialogFixture::body(dialog)->readHealthCard());
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_EQ(f.toasts->shown, (std::vector<ShownToast>{{"info", "Karte gelesen: Ida Kern — bitte Daten prüfen"}}));
    const auto* args = f.routes.value(0).argsAs<shell::PatientDetailRouteArgs>();
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->prefilledScanData->value["sex"], "W");
  }

  // A card without names never matches.
  {
    DialogFixture f;
    // Both sides have empty names here, so a plain comparison would find patient 8. The form has
    // to open without a patient instead.
    f.patients = PatientItems({patient(8, "", "")});
    await(DialogFixture::body(f.open())->readHealthCard());
    const auto* args = f.routes.value(0).argsAs<shell::PatientDetailRouteArgs>();
    ASSERT_NE(args, nullptr);
    EXPECT_FALSE(args->patientWithDetails.get());
  }

  // Reader failures: their toast, the dialog stays open, nothing routed.
  struct Case {
    const char* name;
    std::function<InsuredPersonData()> read;
    const char* toast;
  };
  // The lambdas name their return type because their bodies only throw: it would be deduced as
  // void, which does not fit the function type. The last case checks that the text of an
  // unexpected exception, "boom", is not shown to the user.
  const QList<Case> cases = {
      {"no card", []() -> InsuredPersonData { throw CardReaderException(CardReaderError::noCard); },
       "Es steckt keine Karte im Lesegerät."},
      {"no reader", []() -> InsuredPersonData { throw CardReaderException(CardReaderError::noReader); },
       "Es ist kein Kartenlesegerät angeschlossen. Bitte Gerät einstecken und erneut versuchen."},
      {"no card channel", []() -> InsuredPersonData { throw CardReaderException(CardReaderError::unsupportedPlatform); },
       "Das Kartenlesen ist auf diesem Gerät nicht verfügbar."},
      {"anything else", []() -> InsuredPersonData { throw std::runtime_error("boom"); },
       "Die Karte konnte nicht gelesen werden."},
  };
  for (const Case& c : cases) {
    DialogFixture f;
    f.card = c.read;
    ui::AppDialog* dialog = f.open();
    await(DialogFixture::body(dialog)->readHealthCard());
    EXPECT_FALSE(dialog->isClosed()) << c.name;
    EXPECT_TRUE(f.routes.isEmpty()) << c.name;
    EXPECT_EQ(f.toasts->shown, (std::vector<ShownToast>{{"error", QString::fromUtf8(c.toast)}})) << c.name;
    // The failure left the dialog open, so the test closes it itself before the fixture it uses is
    // destroyed.
    dialog->closeWith(std::nullopt);
  }
}

// A card read that ends when the test triggers the action. The task runs up to the co_await as
// soon as it is called, so a trigger after the call is not missed. The action has to live until
// then.
QCoro::Task<InsuredPersonData> cardAfter(QAction* gate) {
  co_await qCoro(gate, &QAction::triggered);
  InsuredPersonData c;
  c.firstName = QStringLiteral("Ida");
  c.lastName = QStringLiteral("Kern");
  co_return c;
}

TEST(DocumentCaptureDialog, ACardReadWhileClosingRoutesNothing) {
  DialogFixture f;
  QAction gate;
  DocumentCaptureParts parts = f.parts();
  // A plain lambda is enough: cardAfter keeps its own copy of the pointer in its frame and does
  // not refer back to the lambda.
  parts.readHealthCard = [&gate] { return cardAfter(&gate); };
  ui::AppDialog* dialog = openDocumentCaptureDialog(&f.window, std::move(parts));
  QCoro::Task<void> reading = DialogFixture::body(dialog)->readHealthCard();
  // The order is the point of the test: the read is under way, the dialog is dismissed, and only
  // then does the card arrive.
  dialog->dismiss();
  gate.trigger();
  await(std::move(reading));
  // Gives work that was queued behind the read a chance to run, so that a late route or toast
  // would be caught by the checks below.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(f.routes.isEmpty());
  EXPECT_TRUE(f.toasts->shown.empty());
}

TEST(DocumentCaptureDialog, TheMirrorButtonChangesOnlyThePreview) {
  DialogFixture f;
  QAction gate;
  DocumentCaptureParts parts = f.parts();
  // The analysis waits in the mirror test until the test is done looking.
  int calls = 0;
  // The outer lambda is no coroutine. It passes what it captured as arguments to an inner one
  // without captures, whose frame then holds its own copies. The first call gets true and waits at
  // the gate; later calls throw at once, since the gate is opened a single time and a second
  // waiting call would never end.
  parts.ai = [&gate, &calls](QString, Json) -> QCoro::Task<FunctionResponse> {
    return [](QAction* g, bool first) -> QCoro::Task<FunctionResponse> {
      if (first) co_await qCoro(g, &QAction::triggered);
      throw std::runtime_error("offline");
    }(&gate, calls++ == 0);
  };
  ui::AppDialog* dialog = openDocumentCaptureDialog(&f.window, std::move(parts));
  DocumentCaptureDialog* body = DialogFixture::body(dialog);
  const QByteArray photo = pictureBytes(360, 240, "PNG", QColor(0xE8, 0xE4, 0xD8));
  QCoro::Task<void> analysing = body->analyseDocument(photo);
  // The analysis is held in its first function call here, so the button and the overlay have to be
  // up already.
  ASSERT_NE(body->mirrorButton(), nullptr);
  ASSERT_NE(body->overlay(), nullptr);
  EXPECT_EQ(body->overlay()->messages(), documentCaptureMessages());
  f.window.show();
  // A clock that stands still takes the real time out of the picture before the screenshot is
  // kept.
  body->overlay()->setClock([] { return qint64(1700); });
  body->overlay()->tick();
  tolvane::testing::keepScreenshot(*dialog, "capture_dialog_analysing");
  // An odd number of presses, so the preview goes on, off and on again and ends mirrored. After
  // two it would look as if nothing had happened.
  body->toggleMirrorPreview();
  body->toggleMirrorPreview();
  body->toggleMirrorPreview();
  EXPECT_TRUE(body->mirrorPreview());
  // The captured bytes are still the ones passed in, so mirroring the preview does not touch the
  // picture that is analysed.
  EXPECT_EQ(body->capturedImage(), photo);
  // Lets the held call go on to its "offline" exception, which ends the analysis with the general
  // error toast.
  gate.trigger();
  await(std::move(analysing));
  EXPECT_TRUE(dialog->isClosed());
  EXPECT_EQ(f.toasts->shown, (std::vector<ShownToast>{{"error", "Scan fehlgeschlagen."}}));
}

}  // namespace
}  // namespace tolvane::capture
