// The print templates against the local backend: only PDFs are taken, an
// upload whose name is taken keeps the stored object and takes the next
// name, the row keeps an address that reads only with a session and opens
// in the viewer, and deleting the row removes its object. Plus the title
// rule and the list's rows.
#include "officedocuments/lists/GeneralDocuments.h"
#include "RecordedKindToasts.h"
#include "WhiteWritingPalette.h"

#include "../../data/tests/RepositoryFixture.h"
#include "data/client/StorageClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "officedocuments/viewer/PdfViewerLoad.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace tolvane::officedocs {
namespace {

using tolvane::testing::await;

using ListToasts = RecordedKindToasts;

// Takes print templates from the picked file to the printed list. The title and path rules are
// checked on plain strings; the fixture then uploads, reads and deletes against a local backend
// with picker, clock and toasts replaced; the widget tests drive the list with stub ports and sent
// mouse events. An upload's type carries the clock's milliseconds and its storage path is built
// from that type, so a name collision shows in both. The fixture signs in and loads the office
// before a test body runs.
TEST(GeneralDocumentRules, TheTitleOfAPickedFile) {
  const QList<QPair<const char*, const char*>> cases = {
      {"Anfahrt.pdf", "Anfahrt"},       {"Befund 2024.PDF", "Befund 2024"}, {"  Hausordnung .Pdf", "Hausordnung"},
      {".pdf", "Dokument"},             {"   ", "Dokument"},               {"plan.pdf.pdf", "plan.pdf"},
      {"Preisliste", "Preisliste"},
  };
  // One ending is cut off in any letter case, then the blanks around the rest: "plan.pdf.pdf"
  // keeps its inner ending. When nothing is left, the title is "Dokument".
  for (const auto& [name, title] : cases)
    EXPECT_EQ(generalDocumentTitle(QString::fromUtf8(name)), QString::fromUtf8(title)) << name;
  // The path consists of the office id and the type, so two templates of one office with the same
  // type would share one stored object.
  EXPECT_EQ(generalDocumentPath(7, generalDocumentType(1700000000123)),
            QStringLiteral("7/documents/general_1700000000123.pdf"));
}

// Uses the real ports towards the fixture's backend and replaces just what a test has to control.
class GeneralDocumentsTest : public tolvane::testing::RepositoryTest {
 protected:
  // The office is loaded last, through the signed-in client. A failed assertion here keeps the
  // test body from running without an office.
  void SetUp() override {
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()));
  }
  // The picker returns the given file at once; no value stands for a cancelled choice.
  GeneralDocumentPorts ports(std::optional<ui::PickedFile> picked) {
    GeneralDocumentPorts p = GeneralDocumentPorts::from(locator);
    p.toast = toasts;
    p.pickPdf = [picked](QWidget*) { return picked; };
    // The clock stands still, so a second upload in the same test runs into the name of the first.
    p.nowMs = [] { return qint64(1700000000000); };
    return p;
  }
  // Deleted rows may still be in the local store, so they are filtered out by their flag.
  QList<OfficeDocument> liveTemplates() {
    QList<OfficeDocument> out;
    for (const OfficeDocument& d : entities().getAll<OfficeDocument>())
      if (d.type.startsWith(QLatin1String("general")) && !d.deleted) out << d;
    return out;
  }
  // One recorder shared by all ports of a test; its list keeps growing until the test clears it.
  std::shared_ptr<ListToasts> toasts = std::make_shared<ListToasts>();
  QWidget context;
};

// The content decides, not the name: both files are called Plan.pdf and both are refused, each
// with its own message.
TEST_F(GeneralDocumentsTest, OnlyAReadablePdfIsStored) {
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* toast;
  };
  const QList<Case> cases = {
      {"empty", QByteArray(), "error: Datei konnte nicht gelesen werden."},
      {"a photo named .pdf", QByteArray("\xFF\xD8\xFF\xE0 photo"), "error: Die Datei ist kein gültiges PDF."},
  };
  for (const Case& c : cases) {
    toasts->shown.clear();
    const auto stored = await(createGeneralDocument(&context, ports(ui::PickedFile{"Plan.pdf", c.bytes})));
    EXPECT_FALSE(stored) << c.name;
    // Compares the whole list, so a second toast would fail as well.
    EXPECT_EQ(toasts->shown, QStringList{QString::fromUtf8(c.toast)}) << c.name;
  }
  toasts->shown.clear();
  // Cancelling the choice is no error and stays silent.
  EXPECT_FALSE(await(createGeneralDocument(&context, ports(std::nullopt))));
  EXPECT_TRUE(toasts->shown.isEmpty());
  // Neither the refused files nor the cancelled choice left a row behind.
  EXPECT_TRUE(liveTemplates().isEmpty());
}

// Follows two templates from upload through reading to the deletion of one, and checks row and
// stored object separately, since either could go without the other.
TEST_F(GeneralDocumentsTest, UploadsNeverOverwriteOpenWithASessionAndDeleteTheirObject) {
  const QByteArray first = "%PDF-1.4\n% Anfahrt\n%%EOF";
  const QByteArray second = "%PDF-1.4\n% Hausordnung\n%%EOF";
  // Both uploads fall in the same millisecond.
  const auto a = await(createGeneralDocument(&context, ports(ui::PickedFile{"Anfahrt.PDF", first})));
  const auto b = await(createGeneralDocument(&context, ports(ui::PickedFile{"Hausordnung.pdf", second})));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(toasts->shown, (QStringList{"info: Dokument hochgeladen.", "info: Dokument hochgeladen."}));
  EXPECT_EQ(a->type, QStringLiteral("general_1700000000000"));
  // The name ending in 000 is taken by the first upload, so the second moves on to 001, and its
  // row's type follows the stored name.
  EXPECT_EQ(b->type, QStringLiteral("general_1700000000001"));
  EXPECT_EQ(a->title, QStringLiteral("Anfahrt"));
  EXPECT_EQ(a->version, QStringLiteral("1"));
  const QString pathA = generalDocumentPath(office(), a->type);
  // Read after the second upload: the bytes are still the first file's, so the collision did not
  // replace them.
  EXPECT_EQ(await(client.storage().download(QStringLiteral("documents"), pathA)), first);
  EXPECT_EQ(liveTemplates().size(), 2);

  // The row's address names the object but is no public link.
  const QString url = a->fileUrl.value_or(QString());
  EXPECT_FALSE(url.contains(QLatin1String("/object/public/"))) << url.toStdString();
  QNetworkAccessManager network;
  // A fresh network manager sends no session with the request, so the public address of the same
  // object has to be refused.
  QNetworkReply* open = network.get(QNetworkRequest(QUrl(client.storage().publicUrl(QStringLiteral("documents"), pathA))));
  // The reply arrives through the event loop, which has to run before the status can be read.
  tolvane::testing::runUntil([open] { return open->isFinished(); });
  EXPECT_GE(open->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
  open->deleteLater();

  // The viewer reads it with the session.
  PdfViewerSource source;
  // The loader gets the row's address as stored and has to work out bucket and path from it; the
  // download below then uses the signed-in client.
  source.url = url;
  source.backendBase = QUrl(fx.baseUrl());
  source.download = [this](StoredObject object) { return client.storage().download(object.bucket, object.path); };
  const PdfLoadOutcome loaded = await(loadPdfViewerBytes(source));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded.bytes, first);

  toasts->shown.clear();
  // Deleting needs no picked file, hence the empty picker.
  EXPECT_TRUE(await(deleteGeneralDocument(&context, ports(std::nullopt), *a)));
  EXPECT_EQ(toasts->shown, QStringList{"info: Dokument wurde gelöscht."});
  ASSERT_EQ(liveTemplates().size(), 1);
  EXPECT_EQ(liveTemplates().front().id, b->id);
  // The download is expected to throw. If it returns, the explicit failure is recorded, as the
  // test would otherwise pass without checking anything.
  try {
    await(client.storage().download(QStringLiteral("documents"), pathA));
    ADD_FAILURE() << "the deleted template's object is still stored";
  } catch (const StorageException& e) {
    // The status must say that the object is gone; another error would not prove the deletion.
    EXPECT_EQ(e.status(), 404);
  }
  // Deleting the first template must not touch the second one's object in the same folder.
  EXPECT_EQ(await(client.storage().download(QStringLiteral("documents"), generalDocumentPath(office(), b->type))),
            second);
}

// Both rows get the same click, but just the one with a file address calls the open callback. The
// delete button is there for both, so a row without a file can still be removed.
TEST(GeneralDocumentListWidget, RowsOpenOnlyWithAnAddress) {
  QList<OfficeDocument> opened;
  GeneralDocumentList list({}, [&](QWidget*, const OfficeDocument& d) { opened << d; });
  // A new list shows its empty note before any documents are set.
  EXPECT_TRUE(list.findChild<QWidget*>(QStringLiteral("general-documents-empty")));
  OfficeDocument withFile;
  withFile.id = 1;
  withFile.title = QStringLiteral("Anfahrt");
  withFile.fileUrl = QStringLiteral("http://127.0.0.1/storage/v1/object/authenticated/documents/5/documents/a.pdf");
  OfficeDocument withoutFile;
  withoutFile.id = 2;
  withoutFile.title = QStringLiteral("Alt");
  list.setDocuments({withFile, withoutFile});
  EXPECT_EQ(list.findChildren<ui::IconActionButton*>(QStringLiteral("general-document-delete")).size(), 2);
  for (const char* name : {"general-document-1", "general-document-2"}) {
    QWidget* row = list.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_TRUE(row) << name;
    const QPointF at(5, 5);
    // Press and release go straight to the row at the same point, so neither a visible window nor
    // the real mouse is needed.
    QMouseEvent press(QEvent::MouseButtonPress, at, row->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(row, &press);
    QCoreApplication::sendEvent(row, &release);
  }
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.front().title, QStringLiteral("Anfahrt"));
}

// On the practice page's teal band (white writing) the white card shows its
// heading, titles and empty note in dark ink, not white on white.
TEST(GeneralDocumentListWidget, TheCardsWritingIsReadableOnItsWhite) {
  const WhiteWritingPalette program;
  // The empty list and the filled one show different labels, so each is drawn and measured.
  for (const bool empty : {true, false}) {
    QWidget band;
    QPalette look = band.palette();
    // The palette is set on the band before the list is created as its child, so the list starts
    // out with the inherited white writing it has to override.
    look.setColor(QPalette::Window, QColor(0x06, 0x67, 0x5F));
    look.setColor(QPalette::WindowText, Qt::white);
    band.setPalette(look);
    auto* list = new GeneralDocumentList({}, {}, &band);
    OfficeDocument d;
    d.id = 1;
    d.title = QStringLiteral("Anfahrtsbeschreibung");
    if (!empty) list->setDocuments({d});
    band.resize(700, 400);
    // The band has no layout, so the list needs its size set by hand.
    list->resize(700, 400);
    band.show();
    // Lets the pending show and layout events run, so the labels have their final places before
    // the picture is taken.
    QApplication::processEvents();
    const QImage drawn = list->grab().toImage();
    int labels = 0;
    for (QLabel* label : list->findChildren<QLabel*>()) {
      if (!label->isVisible() || label->text().isEmpty() || label->text().size() < 4) continue;  // the icon glyph
      ++labels;
      // Label positions are translated into the list's coordinates, because the picture is of the
      // list.
      const QRect box(label->mapTo(list, QPoint(0, 0)), label->size());
      int dark = 0;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
          if (qGray(drawn.pixel(x, y)) < 110) ++dark;
      // White writing on the white card would give no pixel below grey 110; more than ten are
      // asked for, so a few stray ones do not count as writing.
      EXPECT_GT(dark, 10) << label->text().toStdString() << ": no dark writing on the white card";
    }
    // Without this the test would pass when no label was found at all. The filled list must show
    // at least two, the empty one at least one.
    EXPECT_GE(labels, empty ? 1 : 2);
  }
}

// The click on delete only opens the question; the port is called after the confirmation, with the
// row's id.
TEST(GeneralDocumentListWidget, DeletingAsksFirstWithTheTitle) {
  QList<qint64> deleted;
  GeneralDocumentPorts ports;
  // The id is noted as soon as the port is called, in an ordinary function. The inner lambda is
  // the coroutine and captures nothing, so it does not depend on a closure that may be gone when
  // it resumes.
  ports.softDelete = [&](qint64 id) -> QCoro::Task<bool> {
    deleted << id;
    return []() -> QCoro::Task<bool> { co_return true; }();
  };
  QWidget window;
  // The window owns the list as its parent, so the test does not delete it.
  auto* list = new GeneralDocumentList(ports, [](QWidget*, const OfficeDocument&) {}, &window);
  window.resize(800, 600);
  window.show();
  OfficeDocument d;
  d.id = 4;
  d.title = QStringLiteral("Hausordnung");
  list->setDocuments({d});
  list->findChild<ui::IconActionButton*>(QStringLiteral("general-document-delete"))->click();
  // The dialog may appear only after the event loop has run. The assertion stops the test before
  // the pointer below is used without a dialog.
  ASSERT_TRUE(tolvane::testing::runUntil([&] { return window.findChild<ui::AppDialog*>() != nullptr; }));
  ui::AppDialog* dialog = window.findChild<ui::AppDialog*>();
  EXPECT_EQ(dialog->params().title, QStringLiteral("Dokument löschen"));
  EXPECT_EQ(dialog->params().message, QStringLiteral("Dokument \"Hausordnung\" wirklich löschen?"));
  EXPECT_EQ(dialog->params().confirmLabel, QStringLiteral("Löschen"));
  // Nothing may be deleted while the question is still open.
  EXPECT_TRUE(deleted.isEmpty());
  dialog->confirm();
  // The deletion may go on after confirm() returns, so the test waits for the port's call.
  EXPECT_TRUE(tolvane::testing::runUntil([&] { return !deleted.isEmpty(); }));
  EXPECT_EQ(deleted, QList<qint64>{4});
}

}  // namespace
}  // namespace tolvane::officedocs
