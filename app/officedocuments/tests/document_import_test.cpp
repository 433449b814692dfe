// Reading the practice's texts from a file: the answer's reading, the
// request body of a PDF and of a photo, merging and discarding suggestions,
// the preview line, and the import against the local backend, which has no
// AI service and refuses the call: the error is shown and the earlier
// suggestions stay.
#include "officedocuments/import/PracticeDocumentImport.h"
#include "RecordedKindToasts.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/TextContrast.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvane::officedocs {
namespace {

using tolvane::testing::await;

using ImportToasts = RecordedKindToasts;

using S = PracticeDocumentSuggestion;

// An answer that is not a JSON object gives an empty optional. An object always gives a result
// here, even when no text in it is usable, so callers can tell a malformed answer from one that
// found nothing.
TEST(PracticeDocumentImportRules, TheAnswerAsItIsRead) {
  EXPECT_FALSE(parsePracticeDocumentAnalysis(Json::array()));
  EXPECT_FALSE(parsePracticeDocumentAnalysis(Json("text")));
  // Each English key is mapped to its German kind, and texts and notes are trimmed. The blank
  // consent and the empty note drop out, and the number 3 becomes the note "3". The suggestions
  // come out with privacy before the fee agreement, which is neither the order written here nor
  // the alphabetical order of the keys, so the parser sets it.
  const auto read = parsePracticeDocumentAnalysis(
      Json{{"fee_agreement", " Bedingungen "}, {"privacy", "# Datenschutz"}, {"consent", "   "}, {"notes", {" a ", "", 3}}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->suggestions, (QList<S>{{"datenschutz", "# Datenschutz"}, {"honorarvereinbarung", "Bedingungen"}}));
  EXPECT_EQ(read->notes, (QStringList{"a", "3"}));
  // A null text counts as not found, not as a wrong type, so the result exists with an empty list.
  EXPECT_TRUE(parsePracticeDocumentAnalysis(Json{{"consent", nullptr}})->suggestions.isEmpty());
  // Notes must be a list. A plain string throws even though the consent text beside it is usable,
  // so no partial result comes back.
  EXPECT_THROW(parsePracticeDocumentAnalysis(Json{{"consent", "x"}, {"notes", "eine"}}), std::runtime_error);
}

TEST(PracticeDocumentImportRules, APdfGoesAsItIsAPhotoAsAJpegOfAtMost1600) {
  const QByteArray pdf = "%PDF-1.4 text";
  // The upper-case ending still counts as a PDF, and the decoded bytes must equal the input
  // exactly.
  const Json asPdf = practiceDocumentRequestBody(pdf, QStringLiteral("SCAN.PDF"));
  EXPECT_EQ(asPdf["mime_type"], "application/pdf");
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(asPdf["file_base64"].get<std::string>())), pdf);

  // The longer side is brought down to 1600 and the ratio kept: 2000 x 1000 is scaled by 0.8 to
  // 1600 x 800. The PNG is also re-encoded, so the body names image/jpeg whatever the ending of
  // the picked file.
  QImage photo(2000, 1000, QImage::Format_RGB32);
  photo.fill(Qt::white);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(photo.save(&buffer, "PNG"));
  const Json asImage = practiceDocumentRequestBody(png, QStringLiteral("Einwilligung.png"));
  EXPECT_EQ(asImage["mime_type"], "image/jpeg");
  const QImage sent =
      QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(asImage["file_base64"].get<std::string>())), "JPEG");
  EXPECT_EQ(sent.size(), QSize(1600, 800));
  // Bytes that cannot be decoded as an image throw while the body is built, before any request
  // could be made from it.
  EXPECT_THROW(practiceDocumentRequestBody("not an image", QStringLiteral("x.jpg")), std::runtime_error);
}

TEST(PracticeDocumentImportRules, SuggestionsMergeAndDiscardAndTheirPreviewLine) {
  const QList<S> older = {{"datenschutz", "D1"}, {"einwilligung", "E1"}};
  // Merging goes by kind: the newer consent takes the place of E1, while the privacy text, absent
  // from the new list, stays.
  EXPECT_EQ(mergeSuggestions(older, {{"einwilligung", "E2"}}), (QList<S>{{"datenschutz", "D1"}, {"einwilligung", "E2"}}));
  PracticeDocumentImportState state{false, older, {"Hinweis"}};
  // The notes belong to the whole set of suggestions. They survive while one suggestion is left
  // and go together with the last one.
  state = withoutSuggestion(state, {"einwilligung", "E1"});
  EXPECT_EQ(state.notes, QStringList{"Hinweis"});
  state = withoutSuggestion(state, {"datenschutz", "D1"});
  EXPECT_TRUE(state.suggestions.isEmpty());
  EXPECT_TRUE(state.notes.isEmpty());

  // The preview is the first line that is not blank, without its block marker. A level-2 heading
  // keeps its "## " and leading spaces stay. A line of 95 letters is cut to 90, and the " …" is
  // added on top of that limit.
  const QList<QPair<QString, QString>> lines = {
      {"\n  \n# Datenschutzerklärung\nText", "Datenschutzerklärung"},
      {"## Abschnitt", "## Abschnitt"},
      {"- Punkt", "Punkt"},
      {"[?] Einverstanden", "Einverstanden"},
      {"[_] Unterschrift", "Unterschrift"},
      {"  eingerückt", "  eingerückt"},
      {QString(95, u'a'), QString(90, u'a') + QStringLiteral(" …")},
      {"", ""},
  };
  for (const auto& [text, line] : lines) EXPECT_EQ(suggestionPreviewLine(text), line) << text.toStdString();
  EXPECT_EQ(suggestionLabel(QStringLiteral("honorarvereinbarung")), QStringLiteral("Honorarvereinbarung (Bedingungen)"));
}

class DocumentImportTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override { signIn(); }
  // Only the file picker is replaced, so no dialog opens and every import gets the same small PDF.
  // The other ports stay those of the signed-in locator until a test overrides them.
  PracticeDocumentImportPorts ports() {
    PracticeDocumentImportPorts p = PracticeDocumentImportPorts::from(locator);
    p.pickFile = [](QWidget*) { return std::optional<ui::PickedFile>(ui::PickedFile{"Unterlagen.pdf", "%PDF-1.4 x"}); };
    return p;
  }
  std::shared_ptr<ImportToasts> toasts = std::make_shared<ImportToasts>();
};

TEST_F(DocumentImportTest, TheLocalBackendRefusesTheReadingAndEarlierSuggestionsStay) {
  PracticeDocumentImportPorts p = ports();
  // One answer per import, in order: two texts with a note, a newer consent alone, then an object
  // without any text.
  QList<Json> answers = {Json{{"privacy", "# Datenschutz"}, {"consent", "# Einwilligung"}, {"notes", {"Seite 2 fehlt"}}},
                         Json{{"consent", "# Neue Einwilligung"}}, Json{{"notes", Json::array()}}};
  // The real port is copied before it is replaced. Calling p.analyze inside the new lambda would
  // otherwise call the lambda itself without end.
  const auto backend = p.analyze;
  int calls = 0;
  p.analyze = [&](Json body) -> QCoro::Task<Json> {
    EXPECT_EQ(body["mime_type"], "application/pdf");
    if (calls < answers.size()) {
      const Json answer = answers[calls++];
      // The answer is passed as a parameter because a coroutine keeps its parameters in its own
      // frame. A capture would be gone with the temporary lambda if the task were resumed later.
      return [](Json a) -> QCoro::Task<Json> { co_return a; }(answer);
    }
    ++calls;
    return backend(std::move(body));
  };
  QList<S> reviewed;
  bool saved = false;
  p.review = [&](QPointer<QWidget>, QString kind, QString text) -> QCoro::Task<bool> {
    reviewed << S{kind, text};
    // The flag is read when the review is called, so setting it to true further down changes what
    // the next review returns.
    return [](bool s) -> QCoro::Task<bool> { co_return s; }(saved);
  };
  QWidget page;
  // The ports must be complete before this line, since the section receives them here. It is
  // declared after its parent page and so is destroyed first, which takes it out of the page's
  // children before the page deletes them.
  PracticeDocumentImportSection section(p, toasts, &page);
  PracticeDocumentImportViewModel& model = section.model();

  await(model.importDocument());
  await(model.importDocument());
  // The second import replaced the consent and kept the privacy text. Its answer had no notes, so
  // the note of the first import is gone.
  EXPECT_EQ(model.state().suggestions, (QList<S>{{"datenschutz", "# Datenschutz"}, {"einwilligung", "# Neue Einwilligung"}}));
  EXPECT_TRUE(model.state().notes.isEmpty());
  EXPECT_EQ(section.findChildren<QLabel*>(QStringLiteral("import-preview")).size(), 2);
  EXPECT_TRUE(section.findChild<QWidget*>(QStringLiteral("import-einwilligung")));
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
    section.resize(900, 300);
    section.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/document-import.png"));
  }

  // Nothing recognised: a warning, the suggestions stay.
  await(model.importDocument());
  // The local backend's answer: the function is not available here.
  await(model.importDocument());
  // Three prepared answers and the one call passed on to the local backend.
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(toasts->shown,
            (QStringList{"denied: Im Dokument wurde keine Datenschutzerklärung, Einwilligung oder Honorarvereinbarung "
                         "gefunden.",
                         "warning: Für diese Praxis ist kein KI-Anbieter eingerichtet, darum wertet die App das "
                         "Dokument nicht aus. Die eigenen Texte lassen sich weiterhin über „Text bearbeiten“ von Hand "
                         "eintragen."}));
  // The refusal must also end the running state, not only leave the two suggestions in place.
  EXPECT_FALSE(model.state().analyzing);
  EXPECT_EQ(model.state().suggestions.size(), 2);

  // Leaving the editor unsaved keeps the suggestion; saving removes it.
  await(model.review(model.state().suggestions[0]));
  EXPECT_EQ(model.state().suggestions.size(), 2);
  saved = true;
  await(model.review(model.state().suggestions[0]));
  EXPECT_EQ(model.state().suggestions, (QList<S>{{"einwilligung", "# Neue Einwilligung"}}));
  EXPECT_EQ(reviewed.size(), 2);
  EXPECT_EQ(reviewed[0], (S{"datenschutz", "# Datenschutz"}));
}

TEST_F(DocumentImportTest, TheSuggestionCardsTextsStandOutFromTheirWhiteCard) {
  PracticeDocumentImportPorts p = ports();
  p.analyze = [](Json) -> QCoro::Task<Json> {
    co_return Json{{"privacy", "# Datenschutz"}, {"consent", "# Einwilligung"}, {"notes", {"Seite 2 fehlt"}}};
  };
  // On the teal page, whose palette writes white.
  QWidget page;
  const tolvane::testing::ProgramPalette programPalette(page);
  auto* column = new QVBoxLayout(&page);
  auto* section = new PracticeDocumentImportSection(p, toasts, &page);
  column->addWidget(section);
  await(section->model().importDocument());
  // This stops the test if the import brought nothing, because a page without cards would have no
  // card texts to measure.
  ASSERT_EQ(section->model().state().suggestions.size(), 2);
  page.resize(900, 420);
  page.show();
  const QList<tolvane::testing::UnreadableText> unreadable = tolvane::testing::unreadableTexts(page);
  EXPECT_TRUE(unreadable.isEmpty()) << tolvane::testing::describe(unreadable).toStdString();
}

}  // namespace
}  // namespace tolvane::officedocs
