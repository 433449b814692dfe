// The legal text editor against the local backend: filled once from the
// first documents list, blocks checked before anything is written, a
// consent saved with only blocks keeps the built-in text, a changed text
// updates the lower of two rows and retires the other, and the page's
// chips, reset and save question.
#include "officedocuments/editor/PracticeDocumentEditor.h"
#include "RecordedKindToasts.h"
#include "WhiteWritingPalette.h"

#include "../../data/tests/RepositoryFixture.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/AppDatabase.h"
#include "db/EditorDraftStore.h"
#include "db/OpenDatabase.h"
#include "officedocuments/editor/ConsentBlockRules.h"
#include "officedocuments/editor/DocumentEditorRules.h"
#include "shell/WindowCaptionBar.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/MultiPickerField.h"
#include "ui/fields/PickerDialogs.h"
#include "ui/feedback/Toast.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>

namespace tolvane::officedocs {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

using EditorToasts = RecordedKindToasts;

// Each test builds its view model or page from the real dependencies, with the toasts recorded and
// the clock fixed. The practice is loaded beforehand, but the model learns of it on its own, so
// tests that depend on its name wait for office().
class DocumentEditorTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()));
  }
  PracticeDocumentEditorDependencies deps() {
    PracticeDocumentEditorDependencies d = PracticeDocumentEditorDependencies::from(locator);
    d.toast = toasts;
    // New blocks take their ids from this clock, so the ids are predictable and two blocks added
    // in one test fall into the same millisecond.
    d.nowMs = [] { return qint64(1700000000000); };
    return d;
  }
  static shell::PracticeDocumentEditorRouteArgs args(const char* type, std::optional<QString> initial = {}) {
    shell::PracticeDocumentEditorRouteArgs a;
    a.docType = QString::fromLatin1(type);
    a.initialText = std::move(initial);
    return a;
  }
  // Stores a row with a version and a change date that no save in these tests would produce, so a
  // later comparison shows whether the save replaced them. The returned row carries the id the
  // store gave it; if adding fails, the expectation reports it and the unsaved row is returned.
  OfficeDocument addDocument(const char* type, const char* content) {
    OfficeDocument d;
    d.officeId = office();
    d.type = QString::fromLatin1(type);
    d.title = documentTypeTitle(d.type);
    d.content = QString::fromUtf8(content);
    d.version = QStringLiteral("old");
    d.contentChangedAt = DateTime::utc(2026, 1, 2);
    auto stored = await(entities().add(d));
    EXPECT_TRUE(stored);
    return stored.value_or(d);
  }
  // The store keeps retired rows with their deleted flag set, so they have to be filtered out
  // here.
  QList<OfficeDocument> liveDocuments(const char* type) {
    QList<OfficeDocument> out;
    for (const OfficeDocument& d : entities().getAll<OfficeDocument>())
      if (d.type == QLatin1String(type) && !d.deleted) out << d;
    return out;
  }
  std::shared_ptr<EditorToasts> toasts = std::make_shared<EditorToasts>();
};

// The count of change signals is the contract with the page: one for each real edit, none when a
// value is set to what it already was.
TEST_F(DocumentEditorTest, EveryEditReachesThePageAsANewStateAndNothingElseDoes) {
  PracticeDocumentEditorViewModel model(args(kConsentType), deps());
  model.activate();
  ASSERT_TRUE(runUntil([&] { return model.isInitialised(); }));
  model.addConsentBlock();
  int told = 0;
  // Connected after loading and after the block was added, so neither of these is counted.
  QObject::connect(&model, &ui::ViewModelBase::changed, [&] { ++told; });
  struct Step {
    const char* name;
    std::function<void()> edit;
    int told;
  };
  // The steps build on each other: "the same treatments" is no change only because the step before
  // has set {4}, and the removal at the end takes away the one block there is.
  const QList<Step> steps = {
      {"a key in the text", [&] { model.mainText().setText(model.mainText().text() + "x"); }, 1},
      {"the same text again", [&] { model.mainText().setText(model.mainText().text()); }, 0},
      {"a block's title", [&] { model.editableBlocks()[0].title->setText("Beckenboden"); }, 1},
      {"a block's treatments", [&] { model.setConsentBlockTreatments(model.editableBlocks()[0].id, {4}); }, 1},
      {"the same treatments", [&] { model.setConsentBlockTreatments(model.editableBlocks()[0].id, {4}); }, 0},
      {"a block removed", [&] { model.removeConsentBlock(model.editableBlocks()[0].id); }, 1},
  };
  for (const Step& step : steps) {
    told = 0;
    step.edit();
    EXPECT_EQ(told, step.told) << step.name;
  }
  EXPECT_EQ(model.state().text, model.mainText().text());
  EXPECT_TRUE(model.state().blocks.list.isEmpty());
}

TEST_F(DocumentEditorTest, AConsentWithOnlyBlocksKeepsTheBuiltInTextAndChecksBlocksFirst) {
  PracticeDocumentEditorViewModel model(args(kConsentType), deps());
  // Before anything is loaded there is nothing to compare, and this must not count as a change.
  EXPECT_FALSE(model.hasChanges());
  model.activate();
  ASSERT_TRUE(runUntil([&] { return model.isInitialised(); }));
  // Without a stored row and without an initial text, the editor is filled with the built-in
  // wording.
  EXPECT_EQ(model.mainText().text(), builtInDocumentText(QString::fromLatin1(kConsentType)));
  EXPECT_TRUE(model.isBuiltInText());

  model.addConsentBlock();
  model.addConsentBlock();  // same millisecond: the counter form
  ASSERT_EQ(model.editableBlocks().size(), 2u);
  EXPECT_EQ(model.editableBlocks()[0].id, QStringLiteral("b1700000000000"));
  EXPECT_EQ(model.editableBlocks()[1].id, QStringLiteral("b1700000000000_1"));
  EXPECT_FALSE(model.hasChanges()) << "untouched new blocks are no change";

  // The blanks around the title are typed on purpose: the toast and the stored block both show it
  // trimmed.
  model.editableBlocks()[0].title->setText(QStringLiteral("  Beckenboden "));
  model.editableBlocks()[0].content->setText(QStringLiteral("Untersuchung {{praxis}}"));
  EXPECT_TRUE(model.consentBlocksChanged());
  // The block has a title and a content but no treatment, so the save returns false before writing
  // a row.
  EXPECT_FALSE(await(model.saveDocumentText(nullptr)));
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("denied: „Beckenboden\" gilt noch für keine Behandlung.")});
  EXPECT_TRUE(liveDocuments(kConsentType).isEmpty());

  // Now the first block is complete. The second, still untouched, neither blocks the save nor
  // reaches the row, which holds one block below.
  model.setConsentBlockTreatments(model.editableBlocks()[0].id, {12, 4});
  ASSERT_TRUE(await(model.saveDocumentText(nullptr)));
  EXPECT_FALSE(model.state().isSaving);
  const QList<OfficeDocument> rows = liveDocuments(kConsentType);
  ASSERT_EQ(rows.size(), 1);
  // The built-in text is not copied into the row: the content stays empty, and with it the change
  // date, because only the blocks were edited.
  EXPECT_EQ(rows[0].content.value_or(QString()), QString());
  EXPECT_FALSE(rows[0].contentChangedAt);
  EXPECT_EQ(rows[0].consentBlocks, consentBlocksStoredForm({ConsentBlock{QStringLiteral("b1700000000000"),
                                                                         QStringLiteral("Beckenboden"),
                                                                         QStringLiteral("Untersuchung {{praxis}}"),
                                                                         {12, 4}}}));
  EXPECT_EQ(rows[0].title, QStringLiteral("Einwilligungserklärung"));
  EXPECT_TRUE(rows[0].version.startsWith(QStringLiteral("ew-")));
  // The backend holds the blocks as parsed JSON.
  const Json stored = backendRow(QStringLiteral("office_document"), *rows[0].id).value("consent_blocks", Json());
  EXPECT_TRUE(stored.is_array()) << stored.dump();
}

TEST_F(DocumentEditorTest, ATextChangeUpdatesTheLowerRowAndRetiresTheOther) {
  // Added first and so given the lower id; this is the row the editor shows and later updates.
  const OfficeDocument first = addDocument(kPrivacyType, "Alter Text");
  const OfficeDocument second = addDocument(kPrivacyType, "Doppelt");
  PracticeDocumentEditorViewModel model(args(kPrivacyType), deps());
  model.activate();
  // The version below is worked out with the practice's name in the text:
  // the test saves once the practice is there, as it is long before a user
  // has typed anything.
  ASSERT_TRUE(runUntil([&] { return model.isInitialised() && model.office(); }));
  EXPECT_EQ(model.mainText().text(), QStringLiteral("Alter Text"));

  // Text is compared after trimming, so line breaks at either end do not make a new version that
  // everyone would have to sign.
  model.mainText().setText(QStringLiteral("\n Alter Text \n\n"));
  EXPECT_FALSE(model.hasChanges()) << "surrounding blanks are no change";
  // Saving without a change counts as a success, yet it leaves the duplicate row alone; tidying up
  // happens only with a real write.
  EXPECT_TRUE(await(model.saveDocumentText(nullptr)));
  EXPECT_EQ(liveDocuments(kPrivacyType).size(), 2) << "nothing written without a change";

  // The trailing line break is dropped before storing. The placeholder is kept as typed and is not
  // replaced by the practice's name.
  model.mainText().setText(QStringLiteral("Neuer Text von {{praxis}}\n"));
  EXPECT_TRUE(model.isTextChanged());
  ASSERT_TRUE(await(model.saveDocumentText(nullptr)));
  const QList<OfficeDocument> rows = liveDocuments(kPrivacyType);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].id, first.id);
  EXPECT_EQ(rows[0].content, QStringLiteral("Neuer Text von {{praxis}}"));
  ASSERT_TRUE(rows[0].contentChangedAt);
  EXPECT_NE(*rows[0].contentChangedAt, DateTime::utc(2026, 1, 2));
  // The version is derived from the trimmed text together with the practice, which is why the test
  // had to wait for the office above.
  EXPECT_EQ(rows[0].version, editedDocumentVersion(QString::fromLatin1(kPrivacyType),
                                                   QStringLiteral("Neuer Text von {{praxis}}"), model.office()));
  // The duplicate is marked as deleted in the backend and not removed.
  EXPECT_TRUE(backendRow(QStringLiteral("office_document"), *second.id).value("deleted", false));
  // The view model reports no success itself; that toast comes from the page, as the test of the
  // page shows.
  EXPECT_TRUE(toasts->shown.isEmpty());
}

// Another device files the document's PDF while this editor is open: the
// save of the new text writes the text's columns alone, so the file stays.
TEST_F(DocumentEditorTest, ASaveKeepsTheFileAnotherDeviceStoredMeanwhile) {
  const OfficeDocument stored = addDocument(kPrivacyType, "Alter Text");
  PracticeDocumentEditorViewModel model(args(kPrivacyType), deps());
  model.activate();
  ASSERT_TRUE(runUntil([&] { return model.isInitialised() && model.office(); }));
  // Written after the editor has loaded its row, so the editor's copy knows no file. Sending the
  // whole row back would overwrite the new path with nothing.
  writeAsAnotherDevice(QStringLiteral("office_document"), *stored.id,
                       Json{{"file_url", "office/1/datenschutz.pdf"}});
  model.mainText().setText(QStringLiteral("Neuer Text"));
  ASSERT_TRUE(await(model.saveDocumentText(nullptr)));
  const Json row = backendRow(QStringLiteral("office_document"), *stored.id);
  EXPECT_EQ(row.value("content", Json()), Json("Neuer Text"));
  EXPECT_EQ(row.value("file_url", Json()), Json("office/1/datenschutz.pdf"));
}

// What is typed and not saved outlives a killed program: an editor opened
// again on the reopened local file takes it back and says so; saving,
// discarding or typing the stored text back leaves nothing to restore.
class DocumentEditorDraftTest : public DocumentEditorTest {
 protected:
  // The base set-up signs in and wires the services first; the drafts are attached after it.
  void SetUp() override {
    DocumentEditorTest::SetUp();
    reopen();
  }
  // The program started again: its local file opened anew.
  void reopen() {
    // The old store is released before the file is opened again. View models hold a reference to
    // it as well, so a test has to let them go before calling this.
    drafts.reset();
    drafts = practiceDocumentDrafts(localFile.reopen());
  }
  // An editor that shares the fixture's drafts. It is returned once it is filled, the point at
  // which a kept draft has been taken back, and its owner ends it by letting the pointer go.
  std::unique_ptr<PracticeDocumentEditorViewModel> opened(const char* type) {
    PracticeDocumentEditorDependencies d = deps();
    d.drafts = drafts;
    auto model = std::make_unique<PracticeDocumentEditorViewModel>(args(type), std::move(d));
    model->activate();
    EXPECT_TRUE(runUntil([&] { return model->isInitialised(); }));
    return model;
  }
  static inline const QString kRestored = QStringLiteral("info: Ungespeicherte Änderungen wurden wiederhergestellt.");
  // Declared before the drafts, so that it is destroyed after the store that was opened on it.
  tolvane::testing::ReopenedLocalFile localFile;
  std::shared_ptr<db::EditorDraftStore> drafts;
};

TEST_F(DocumentEditorDraftTest, AnEditorOpenedAfterAKillTakesTheTypedTextBack) {
  addDocument(kPrivacyType, "Alter Text");
  {
    auto first = opened(kPrivacyType);
    // The draft must be kept by typing alone: nothing calls for it, and the end of this block
    // gives the editor no other chance.
    first->mainText().setText(QStringLiteral("Alter Text, ergänzt um zweihundert Zeichen"));
    ASSERT_TRUE(first->hasChanges());
    // Killed: nothing saved, nothing asked (the view model is simply gone).
  }
  {
    // A second draft of another document type: each has its own entry, so neither may replace the
    // other.
    auto first = opened(kConsentType);
    first->addConsentBlock();
    first->editableBlocks()[0].title->setText(QStringLiteral("Beckenboden"));
    first->editableBlocks()[0].content->setText(QStringLiteral("Untersuchung"));
    ASSERT_TRUE(first->hasChanges());
  }
  reopen();
  // Only what the reopened editors say counts from here on.
  toasts->shown.clear();
  auto privacy = opened(kPrivacyType);
  EXPECT_EQ(privacy->mainText().text(), QStringLiteral("Alter Text, ergänzt um zweihundert Zeichen"));
  // The restored text is still measured against the stored "Alter Text", so the editor knows that
  // there is something to save.
  EXPECT_TRUE(privacy->hasChanges());
  EXPECT_EQ(toasts->shown, QStringList{kRestored});
  auto consent = opened(kConsentType);
  ASSERT_EQ(consent->editableBlocks().size(), 1u);
  EXPECT_EQ(consent->editableBlocks()[0].title->text(), QStringLiteral("Beckenboden"));
  EXPECT_EQ(consent->editableBlocks()[0].content->text(), QStringLiteral("Untersuchung"));
  EXPECT_TRUE(consent->hasChanges());
  EXPECT_EQ(toasts->shown, (QStringList{kRestored, kRestored}));
}

TEST_F(DocumentEditorDraftTest, WhatEndsTheEditsDropsThem) {
  addDocument(kPrivacyType, "Alter Text");
  struct Case {
    const char* name;
    std::function<void(PracticeDocumentEditorViewModel&)> end;
  };
  // The saving case has to come last: it stores "Neuer Text", and a further round typing the same
  // words would be no change and keep no draft.
  const QList<Case> cases = {
      {"discarded", [](PracticeDocumentEditorViewModel& m) { m.dropDraft(); }},
      {"typed back", [](PracticeDocumentEditorViewModel& m) { m.mainText().setText(QStringLiteral("Alter Text")); }},
      {"saved",
       [](PracticeDocumentEditorViewModel& m) {
         ASSERT_TRUE(runUntil([&] { return m.office().has_value(); }));
         ASSERT_TRUE(await(m.saveDocumentText(nullptr)));
       }},
  };
  // A draft is kept per practice and document type, for example "office:1:" followed by the type's
  // name for practice 1.
  const QString key = QStringLiteral("office:%1:%2").arg(office()).arg(QString::fromLatin1(kPrivacyType));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto first = opened(kPrivacyType);
      first->mainText().setText(QStringLiteral("Neuer Text"));
      // The check that the draft exists comes first; otherwise its absence after the end would
      // prove nothing.
      ASSERT_TRUE(drafts->load(key)) << "kept while typed";
      c.end(*first);
    }
    reopen();
    // Looked up on the reopened file, so the draft is gone from the disk and not just from memory.
    EXPECT_FALSE(drafts->load(key));
    toasts->shown.clear();
    auto again = opened(kPrivacyType);
    EXPECT_FALSE(toasts->shown.contains(kRestored));
  }
}

TEST_F(DocumentEditorTest, AnEmptyTextIsRefused) {
  // The initial text given with the route is trimmed when the editor is filled.
  PracticeDocumentEditorViewModel model(args(kFeeAgreementType, QStringLiteral("  Bedingungen  ")), deps());
  model.activate();
  ASSERT_TRUE(runUntil([&] { return model.isInitialised(); }));
  EXPECT_EQ(model.mainText().text(), QStringLiteral("Bedingungen"));
  // Blanks and line breaks alone count as empty after trimming, so the save is refused and no row
  // is written.
  model.mainText().setText(QStringLiteral(" \n "));
  EXPECT_FALSE(await(model.saveDocumentText(nullptr)));
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("denied: Der Text darf nicht leer sein.")});
  EXPECT_TRUE(liveDocuments(kFeeAgreementType).isEmpty());
}

TEST_F(DocumentEditorTest, ThePageInsertsChipsResetsAndAsksBeforeSaving) {
  PracticeDocumentEditorPage page(args(kConsentType, QStringLiteral("Eigener Text")), deps());
  // Two levels: the outer one tells whether the page closed at all, the inner one is the result it
  // closed with, which may itself be empty.
  std::optional<std::optional<bool>> closed;
  page.onClose = [&](std::optional<bool> r) { closed = r; };
  page.resize(900, 900);
  page.show();
  PracticeDocumentEditorViewModel& m = page.model();
  ASSERT_TRUE(runUntil([&] { return m.isInitialised(); }));
  QApplication::processEvents();
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("practice-document-warning"))->isVisible());

  auto* edit = page.findChild<QPlainTextEdit*>(QStringLiteral("practice-document-text"));
  ASSERT_NE(edit, nullptr);
  QTextCursor cur = edit->textCursor();
  // Position 3 lies between "Eig" and "ener", which makes the place of each insertion visible.
  cur.setPosition(3);
  edit->setTextCursor(cur);
  // This chip puts its mark at the start of the text wherever the cursor stands. The four
  // characters push the cursor from 3 to 7, and so the placeholder inserted next still lands after
  // "Eig".
  page.findChild<QPushButton*>(QStringLiteral("document-field-chip-[?] "))->click();
  EXPECT_EQ(m.mainText().text(), QStringLiteral("[?] Eigener Text"));
  page.findChild<QPushButton*>(QStringLiteral("document-placeholder-chip-{{praxis}}"))->click();
  EXPECT_EQ(m.mainText().text(), QStringLiteral("[?] Eig{{praxis}}ener Text"));

  auto* reset = page.findChild<QWidget*>(QStringLiteral("practice-document-reset"));
  ASSERT_TRUE(reset->isVisible());
  // Back on the built-in text the action has nothing left to do and hides. With no row stored, the
  // built-in text is also the starting point, hence no changes.
  m.resetToBuiltInText();
  QApplication::processEvents();
  EXPECT_FALSE(reset->isVisible());
  EXPECT_FALSE(m.hasChanges());

  m.mainText().setText(QStringLiteral("Geändert"));
  // Started but not awaited: the save stops at its question, and waiting for it here would block
  // the test before it can answer.
  QCoro::Task<bool> saving = page.save();
  ASSERT_TRUE(runUntil([&] { return page.findChild<ui::AppDialog*>() != nullptr; }));
  ui::AppDialog* dialog = page.findChild<ui::AppDialog*>();
  EXPECT_EQ(dialog->params().title, QStringLiteral("Alle Patienten unterschreiben neu"));
  // The answer lets the suspended save go on; it then writes, shows the toast and closes the page
  // with true.
  dialog->confirm();
  EXPECT_TRUE(await(std::move(saving)));
  EXPECT_EQ(closed, std::optional<std::optional<bool>>(std::optional<bool>(true)));
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("info: Neue Fassung gespeichert.")});
  EXPECT_EQ(liveDocuments(kConsentType).value(0).content, QStringLiteral("Geändert"));
}

// The program's palette writes white on its teal pages: the editor's white
// cards still show their titles, hints and descriptions dark, and the
// reset action visibly (it was an invisible white button where a click on
// what looked like a blank spot put the standard text in).
TEST_F(DocumentEditorTest, TheCardsWritingAndTheResetActionAreVisibleOnTheirWhite) {
  // Set before the page is built and alive until after it is gone, so the widgets take their
  // colours from the program's palette throughout.
  const WhiteWritingPalette program;
  PracticeDocumentEditorPage page(args(kConsentType, QStringLiteral("Eigener Text")), deps());
  // Tall enough for the cards to be drawn without scrolling; a label outside the picture could not
  // be measured.
  page.resize(1000, 2600);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.model().isInitialised(); }));
  QApplication::processEvents();
  const QImage drawn = page.grab().toImage();
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    drawn.save(QString::fromLocal8Bit(shots) + QStringLiteral("/document_editor.png"));
  // Counts the pixels darker than a grey value of 150 inside the widget's rectangle on the page's
  // picture. Coordinates are clamped to the picture, so a rectangle that reaches past its edge
  // reads the edge again instead of an invalid pixel.
  const auto darkPixels = [&](QWidget* w) {
    const QRect box(w->mapTo(&page, QPoint(0, 0)), w->size());
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        if (qGray(drawn.pixel(std::clamp(x, 0, drawn.width() - 1), std::clamp(y, 0, drawn.height() - 1))) < 150)
          ++dark;
    return dark;
  };
  int labels = 0;
  for (QFrame* card : page.findChildren<QFrame*>()) {
    if (!card->property("editorCard").toBool() || !card->isVisible()) continue;
    for (QLabel* label : card->findChildren<QLabel*>()) {
      // Very short labels such as a number or a sign have too few pixels for the threshold below.
      if (!label->isVisible() || label->text().size() < 4) continue;
      ++labels;
      EXPECT_GT(darkPixels(label), 10) << label->text().toStdString() << ": no dark writing on the white card";
    }
  }
  // Guards the loop: if the cards lost their marker property, no label would be checked and the
  // test would pass without having looked at anything.
  EXPECT_GE(labels, 12);
  QWidget* reset = page.findChild<QWidget*>(QStringLiteral("practice-document-reset"));
  ASSERT_TRUE(reset && reset->isVisible());
  EXPECT_GT(darkPixels(reset), 20) << "\"Auf Standard zurücksetzen\" is not to be seen on its card";
}

// Keys typed into the text field stay, where the cursor stands, and the
// model holds the same text: the field reports the cursor before the text,
// and the old text must not come back over the key.
TEST_F(DocumentEditorTest, TypedKeysAndBackspaceReachTheTextWhereTheCursorStands) {
  struct Case {
    const char* name;
    int cursor;  // -1: the end
    QString keys;
    int backspaces;
    QString expected;
  };
  // In the third case the cursor stands after "Eigener"; two keys and two backspaces there must
  // restore the text exactly. In the last, five backspaces take away " Text", the blank included.
  const QList<Case> cases{
      {"at the end", -1, QStringLiteral(" Hallo Welt"), 0, QStringLiteral("Eigener Text Hallo Welt")},
      {"at the start", 0, QStringLiteral("Hallo "), 0, QStringLiteral("Hallo Eigener Text")},
      {"in the middle, then corrected", 7, QStringLiteral("xx"), 2, QStringLiteral("Eigener Text")},
      {"backspace alone", -1, QString(), 5, QStringLiteral("Eigener")},
  };
  // A new page for each case, so neither the text nor the cursor of one case carries over into the
  // next.
  for (const Case& c : cases) {
    PracticeDocumentEditorPage page(args(kConsentType, QStringLiteral("Eigener Text")), deps());
    page.resize(900, 900);
    page.show();
    PracticeDocumentEditorViewModel& m = page.model();
    ASSERT_TRUE(runUntil([&] { return m.isInitialised(); }));
    QApplication::processEvents();
    auto* edit = page.findChild<QPlainTextEdit*>(QStringLiteral("practice-document-text"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTextCursor cur = edit->textCursor();
    cur.setPosition(c.cursor < 0 ? int(edit->toPlainText().size()) : c.cursor);
    edit->setTextCursor(cur);
    // A key as the window system delivers it: press and release, one after the other.
    const auto key = [edit](int code, const QString& text) {
      QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
      QApplication::sendEvent(edit, &press);
      QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
      QApplication::sendEvent(edit, &release);
      // Events run after each key, so that the way from the field to the model and back is
      // finished before the next key. An old text written back would show at once.
      QApplication::processEvents();
    };
    for (const QChar ch : c.keys) key(QKeySequence(QString(ch))[0].key(), QString(ch));
    for (int i = 0; i < c.backspaces; ++i) key(Qt::Key_Backspace, QString());
    EXPECT_EQ(edit->toPlainText(), c.expected) << c.name;
    // Both sides are compared: the field alone could look right while the model, which is what
    // gets saved, lags behind.
    EXPECT_EQ(m.mainText().text(), c.expected) << c.name;
    page.onClose = [](std::optional<bool>) {};
  }
}

// The first key changes the text and shows the note that everyone signs
// anew: the field the user types in stays where it was.
TEST_F(DocumentEditorTest, TheFirstKeyLeavesTheTextFieldInItsPlace) {
  // The text is stored first and no initial text is passed, so the editor opens without a change
  // and the note is hidden until the key is pressed.
  addDocument(kConsentType, "Eigener Text");
  PracticeDocumentEditorPage page(args(kConsentType), deps());
  page.onClose = [](std::optional<bool>) {};
  page.resize(1280, 900);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.model().isInitialised(); }));
  QApplication::processEvents();
  auto* edit = page.findChild<QPlainTextEdit*>(QStringLiteral("practice-document-text"));
  auto* warning = page.findChild<QWidget*>(QStringLiteral("practice-document-warning"));
  ASSERT_TRUE(edit && warning);
  EXPECT_FALSE(warning->isVisibleTo(&page));
  // Measured relative to the page, so the position of the window on the screen plays no part.
  const QPoint before = edit->mapTo(&page, QPoint(0, 0));
  edit->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QApplication::sendEvent(edit, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QApplication::sendEvent(edit, &release);
  // Showing the note triggers a new layout, which may need more than one round of events to
  // settle.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // The note has to appear, or the unchanged position below would say nothing.
  EXPECT_TRUE(warning->isVisibleTo(&page));
  EXPECT_EQ(edit->mapTo(&page, QPoint(0, 0)), before);
}

// The page fills the frameless window, whose caption controls lie over its
// top-right corner: "Speichern" ends left of them, or a click on it would
// minimise, maximise or close the window.
TEST_F(DocumentEditorTest, SaveEndsLeftOfTheWindowsCaptionControls) {
  QWidget window;
  window.resize(1280, 800);
  auto* page = new PracticeDocumentEditorPage(args(kConsentType, QStringLiteral("Eigener Text")), deps(), &window);
  page->onClose = [](std::optional<bool>) {};
  // No layout connects page and window here, so the page is given the window's size by hand to
  // reach its top-right corner.
  page->resize(window.size());
  window.show();
  ASSERT_TRUE(runUntil([&] { return page->model().isInitialised(); }));
  QApplication::processEvents();
  auto* save = page->findChild<QPushButton*>(QStringLiteral("practice-document-save"));
  ASSERT_NE(save, nullptr);
  const QRect button(save->mapTo(&window, QPoint(0, 0)), save->size());
  const shell::CaptionBarStyle caption = shell::CaptionBarStyle::forWidget(page);
  // The controls' area starts at the window's width of 1280 less their own width and at the upper
  // edge. Their size comes from the style the page itself is given, not from fixed numbers.
  const QRect controls(window.width() - caption.width(), 0, caption.width(), caption.height);
  EXPECT_FALSE(button.intersects(controls)) << "\"Speichern\" ends at x " << button.right();
}


// A block's treatments are chosen in the kit's searchable picker: it shows
// the block's treatments that still exist, finds a treatment by its short
// name too, and a confirmed choice becomes the block's treatments, the id
// of a treatment that no longer exists dropping out with it.
TEST_F(DocumentEditorTest, ABlocksTreatmentsAreChosenInTheSearchablePicker) {
  // Stores a treatment and returns the id it was given, or 0 if it could not be stored, which the
  // expectation has then already reported.
  const auto treatment = [this](const char* name, const char* shortName) {
    Treatment t;
    t.officeId = office();
    t.name = QString::fromUtf8(name);
    t.shortName = QString::fromUtf8(shortName);
    t.priceCents = 2500;
    auto stored = await(entities().add(t));
    EXPECT_TRUE(stored && stored->id);
    return stored.value_or(t).id.value_or(0);
  };
  const qint64 pelvic = treatment("Beckenbodentherapie", "BB");
  const qint64 manual = treatment("Manuelle Therapie", "MT");
  OfficeDocument consent;
  consent.officeId = office();
  consent.type = QString::fromLatin1(kConsentType);
  consent.title = documentTypeTitle(consent.type);
  consent.content = QStringLiteral("Einwilligung");
  consent.version = QStringLiteral("old");
  // The second id belongs to no treatment; it stands for one that has been removed since the block
  // was written.
  consent.consentBlocks = consentBlocksStoredForm(
      {ConsentBlock{QStringLiteral("b1"), QStringLiteral("Beckenboden"), QStringLiteral("Untersuchung"),
                    {pelvic, 987654}}});
  ASSERT_TRUE(await(entities().add(consent)));

  PracticeDocumentEditorPage page(args(kConsentType), deps());
  page.resize(900, 900);
  page.show();
  PracticeDocumentEditorViewModel& m = page.model();
  // The treatments arrive separately from the text; until both are there the field could not name
  // the block's choice.
  ASSERT_TRUE(runUntil([&] { return m.isInitialised() && m.treatments().size() == 2; }));
  QApplication::processEvents();
  ASSERT_EQ(m.editableBlocks().size(), 1u);
  // Looked up afresh for each use, because the page may build the field anew when the block's
  // treatments change.
  const auto field = [&page] {
    return page.findChild<ui::MultiPickerField<Treatment>*>(QStringLiteral("consent-block-treatments-b1"));
  };
  ASSERT_NE(field(), nullptr);
  EXPECT_EQ(field()->fieldText(), QStringLiteral("Beckenbodentherapie"));

  field()->tap();
  QApplication::processEvents();
  ui::AppDialog* dialog = nullptr;
  // The dialog need not be a child of the page, so the open one is searched for in all top-level
  // windows, passing over dialogs already closed.
  for (QWidget* w : QApplication::topLevelWidgets())
    for (auto* d : w->findChildren<ui::AppDialog*>())
      if (!d->isClosed()) dialog = d;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Behandlungen"));
  auto* body = dialog->findChild<ui::SearchPickerBody*>();
  ASSERT_NE(body, nullptr);
  body->searchController()->setText(QStringLiteral("mt"));
  // The search ignores case, "mt" finding "MT". The number is the treatment's place in the full
  // list, not in the filtered one, and toggle takes the same number.
  ASSERT_EQ(body->shownItems(), QList<int>{1}) << "found by its short name";
  body->toggle(1);
  dialog->confirm();
  QApplication::processEvents();
  // Widgets marked for later deletion are removed now, so that the next lookup cannot find the
  // replaced field under the same name.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The treatment already chosen stays although the search had hidden it, the new one joins it,
  // and the id 987654 is gone.
  EXPECT_EQ(m.editableBlocks()[0].treatmentIds, (QList<qint64>{pelvic, manual}));
  ASSERT_NE(field(), nullptr);
  EXPECT_EQ(field()->fieldText(), QStringLiteral("Beckenbodentherapie, Manuelle Therapie"));
}

}  // namespace
}  // namespace tolvane::officedocs
