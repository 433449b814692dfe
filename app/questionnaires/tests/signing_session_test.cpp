// The signing page's memory between screens with a real check controller:
// the walk through the blocks of one document, the documents still to
// sign, and a text that changes after signing, which takes the signature,
// read mark and answers of exactly that document with it.

#include "questionnaires/signing/SigningSession.h"

#include "../../data/tests/RepositoryFixture.h"
#include "model/PracticeDocumentText.h"
#include "ui/drawing/SignatureCheck.h"

#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// Replaces the real judge and accepts every drawing, so the tests depend on the order of events
// and not on image analysis. The bytes are taken by value, which keeps them in the coroutine's own
// frame.
QCoro::Task<SignatureVerdict> judgedGenuine(QByteArray) { co_return SignatureVerdict::signature; }

// Builds a document of office 1, the same id the fixture gives its office. The type doubles as the
// title.
OfficeDocument document(const char* type, QString content) {
  OfficeDocument d;
  d.officeId = 1;
  d.type = QLatin1String(type);
  d.title = QLatin1String(type);
  d.content = std::move(content);
  return d;
}

// Starts each test with two unsigned documents, first datenschutz with one check box, then
// einwilligung with a yes/no question and a free text. Field ids start again at f1 in each
// document.
class SigningSessionTest : public ::testing::Test {
 protected:
  SigningSessionTest() : checks(judgedGenuine, [] {}, 0), session(checks) {
    office.id = 1;
    office.city = QStringLiteral(" Kiel ");
    inputs.office = office;
    inputs.documents = {document("datenschutz", QStringLiteral("Datenschutz\n[ ] Ich habe gelesen")),
                        document("einwilligung", QStringLiteral("Einwilligung\n[?] Fotos erlaubt?\n[_] Bemerkung"))};
    session.setInputs(inputs);
  }
  // Brings the current document to a judged signature, but leaves answers and place to the test.
  // The judgement arrives asynchronously, hence the wait. A failed assertion leaves only this
  // helper, not the test that called it.
  void signCurrent() {
    const QString type = session.currentDocument()->type;
    checks.markReadToEnd(type, true);
    checks.setSignature(type, QByteArray("png-") + type.toUtf8());
    ASSERT_TRUE(testing::runUntil([&] { return !checks.isChecking(type); }));
  }
  Office office;
  SigningInputs inputs;
  // Must stay declared before the session, which is constructed from it and sees its changes:
  // members are built in this order and destroyed in reverse.
  ui::SignatureCheckController checks;
  SigningSession session;
};

// Clears one obstacle at a time, and each check shows the next one coming up: unread, answers,
// place, signature, running check. Setting them in another order would hide the steps between.
TEST_F(SigningSessionTest, WalksTheBlocksOfADocumentAndMovesOn) {
  ASSERT_EQ(session.pendingDocuments().size(), 2);
  EXPECT_EQ(session.place(), QStringLiteral("Kiel"));
  EXPECT_EQ(session.currentDocument()->type, QStringLiteral("datenschutz"));
  EXPECT_EQ(session.blockOfCurrent(), DocumentSigningBlock::unread);
  checks.markReadToEnd("datenschutz", true);
  EXPECT_EQ(session.blockOfCurrent(), DocumentSigningBlock::answersMissing);
  session.setAnswer("datenschutz", "f1", true);
  // Emptying the place counts as an edit, which is what keeps the city away when the inputs are
  // set again.
  EXPECT_TRUE(session.setPlace(QString()));
  EXPECT_EQ(session.blockOfCurrent(), DocumentSigningBlock::placeMissing);
  session.setInputs(inputs);  // the office's city does not come back once edited
  EXPECT_EQ(session.place(), QString());
  session.setPlace(QStringLiteral("Lübeck"));
  EXPECT_EQ(session.blockOfCurrent(), DocumentSigningBlock::unsigned_);
  checks.setSignature("datenschutz", "png");
  // Has to be asked before the wait below lets the check finish; afterwards this state is gone.
  EXPECT_EQ(session.blockOfCurrent(), DocumentSigningBlock::verifying);
  ASSERT_TRUE(testing::runUntil([&] { return !checks.isChecking("datenschutz"); }));
  EXPECT_TRUE(session.canProceed());
  EXPECT_FALSE(session.position().isLast);

  session.previousDocument();  // already the first
  EXPECT_EQ(session.position().number, 1);
  session.nextDocument();
  EXPECT_EQ(session.currentDocument()->type, QStringLiteral("einwilligung"));
  EXPECT_TRUE(session.position().isLast);
  session.nextDocument();  // already the last
  EXPECT_EQ(session.position().number, 2);
  EXPECT_EQ(session.submissions(), std::nullopt);  // the consent is not signed yet
}

TEST_F(SigningSessionTest, ACurrentSignatureTakesTheDocumentOffTheList) {
  PatientSignature signed_;
  signed_.officeId = 1;
  signed_.patientId = 7;
  signed_.documentType = QStringLiteral("datenschutz");
  // Takes the version from the session itself, so the signature matches the current text whatever
  // way versions are computed.
  signed_.documentVersion = session.pendingDocuments().first().version;
  signed_.signedAt = DateTime::now();
  signed_.createdAt = signed_.signedAt;
  inputs.signatures = {signed_};
  session.setInputs(inputs);
  ASSERT_EQ(session.pendingDocuments().size(), 1);
  EXPECT_EQ(session.currentDocument()->type, QStringLiteral("einwilligung"));
  // The remaining document moves up to index 0 and is both first and last.
  EXPECT_EQ(session.position(), (SigningPosition{0, 1, 1, true}));
}

TEST_F(SigningSessionTest, AChangedTextDropsOnlyThatDocumentsSignature) {
  // Signing acts on whichever document is current, so the move to the next one must come between
  // the two calls.
  signCurrent();
  session.setAnswer("datenschutz", "f1", true);
  session.nextDocument();
  session.setAnswer("einwilligung", "f1", false);
  session.setAnswer("einwilligung", "f2", QStringLiteral(" gern "));
  signCurrent();
  const auto both = session.submissions();
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2);
  EXPECT_EQ((*both)[1].document.version, session.pendingDocuments()[1].version);
  ASSERT_TRUE((*both)[1].proposedData);
  // The "no" to f1 is stored as false rather than left out, and f2 loses its outer blanks.
  EXPECT_EQ((*both)[1].proposedData->dump(), R"({"document_answers":{"f1":false,"f2":"gern"}})");

  // The practice's consent text changes (a synced row) before saving.
  const QString oldVersion = session.pendingDocuments()[1].version;
  inputs.documents[1].content = QStringLiteral("Einwilligung, neue Fassung\n[?] Fotos erlaubt?");
  // The session compares the new texts with those it held and clears what belonged to the changed
  // one. The type is the same as before; only the version differs.
  session.setInputs(inputs);
  ASSERT_EQ(session.pendingDocuments().size(), 2);
  EXPECT_NE(session.pendingDocuments()[1].version, oldVersion);
  EXPECT_FALSE(checks.hasSignature("einwilligung"));
  EXPECT_FALSE(checks.isReadToEnd("einwilligung"));
  EXPECT_TRUE(session.answersOf("einwilligung").isEmpty());
  // The first document is still marked as read, so "unread" also shows that the session stayed on
  // the consent.
  EXPECT_EQ(session.blockOfCurrent(), DocumentSigningBlock::unread);
  // One document that is not ready holds back the whole result, including the one still signed.
  EXPECT_EQ(session.submissions(), std::nullopt);  // nothing of the old signature is saved
  EXPECT_TRUE(checks.hasSignature("datenschutz"));
  EXPECT_EQ(session.answersOf("datenschutz").value("f1"), QVariant(true));
}

}  // namespace
}  // namespace tolvane::questionnaires
