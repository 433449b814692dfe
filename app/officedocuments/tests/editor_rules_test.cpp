// The legal text editor's rules: consent block ids, the blocks as saved,
// their problems and stored form, where chips insert, what a save asks and
// which rows it writes.
#include "officedocuments/editor/ConsentBlockRules.h"
#include "officedocuments/editor/DocumentEditorRules.h"

#include "core/Json.h"
#include "model/DocumentVersion.h"

#include <gtest/gtest.h>

namespace tolvane::officedocs {
namespace {

// Feeds plain values to the editor's rule functions and compares whole results, with no backend or
// widget involved. Consent blocks pass through trimming, comparison with the stored list, the
// problem check and the JSON form; that form is also what a planned save writes into the row. The
// chip cases work on a text and a selection and expect the new text together with the new cursor.
// The save cases start from rows with recognisable old values, so a kept field can be told from an
// overwritten one.
ConsentBlock block(const char* id, const char* title, const char* content, QList<qint64> treatments = {}) {
  return ConsentBlock{QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(content),
                      std::move(treatments)};
}

// An id is "b" plus the clock's milliseconds. When it is taken, the clock is read again and a
// counter is added, and the counter rises until the id is free. With b1000 and b1000_1 taken and
// the clock standing at 1000, the third reading gives b1000_2.
TEST(ConsentBlockIds, ATakenCandidateReadsTheClockAgainWithACounter) {
  struct Case {
    const char* name;
    QSet<QString> taken;
    // The readings the clock gives, in order; the length of the list is also the number of
    // readings expected.
    QList<qint64> clock;
    const char* expected;
  };
  const QList<Case> cases = {
      {"free", {}, {1000}, "b1000"},
      {"taken once", {"b1000"}, {1000, 1000}, "b1000_1"},
      {"the time moved on", {"b1000"}, {1000, 1001}, "b1001_1"},
      {"taken twice", {"b1000", "b1000_1"}, {1000, 1000, 1000}, "b1000_2"},
  };
  for (const Case& c : cases) {
    qsizetype next = 0;
    const QList<qint64> clock = c.clock;
    // One reading too many repeats the last value instead of running past the list. The count in
    // next still goes up, so the surplus reading shows in the check below.
    const QString id = nextConsentBlockId(c.taken, [&] { return clock.at(std::min(next++, clock.size() - 1)); });
    EXPECT_EQ(id, QString::fromUtf8(c.expected)) << c.name;
    // Guards against reusing the first reading for the retries: each further candidate must take a
    // fresh one.
    EXPECT_EQ(next, c.clock.size()) << c.name;
  }
}

// A block is dropped only when title, content and treatments are all empty after trimming. That is
// why b3 stays with its blanks removed: treatment 7 is still a choice the user made. The treatment
// order {3, 1} is kept as chosen, not sorted.
TEST(ConsentBlocks, SavedFormTrimsAndDropsUntouchedBlocks) {
  const QList<ConsentBlock> edited = {
      block("b1", "", ""),                                   // a new block never filled in
      block("b2", "  Becken \n", "\n Text  \n\n", {3, 1}),   // blanks around title and content
      block("b3", " ", " ", {7}),                            // only treatments chosen
  };
  const QList<ConsentBlock> expected = {block("b2", "Becken", "Text", {3, 1}), block("b3", "", "", {7})};
  EXPECT_EQ(currentConsentBlocks(edited), expected);
}

// Order counts for blocks and for treatment ids alike, so a mere reordering is a change.
// Surrounding blanks and untouched new blocks are not, because they are gone before the
// comparison.
TEST(ConsentBlocks, WhatCountsAsAChange) {
  const QList<ConsentBlock> stored = {block("b1", "A", "x", {1, 2}), block("b2", "B", "y", {3})};
  struct Case {
    const char* name;
    QList<ConsentBlock> edited;
    bool changed;
  };
  const QList<Case> cases = {
      {"the same", stored, false},
      {"only surrounding blanks", {block("b1", " A ", "x\n\n", {1, 2}), block("b2", "B", " y", {3})}, false},
      {"treatments reordered", {block("b1", "A", "x", {2, 1}), stored[1]}, true},
      {"a block removed", {stored[0]}, true},
      {"blocks reordered", {stored[1], stored[0]}, true},
      {"an untouched new block", {stored[0], stored[1], block("b3", "", "")}, false},
      {"a title edited", {block("b1", "A2", "x", {1, 2}), stored[1]}, true},
  };
  // Only the edited side is normalised here. The stored list is compared as it is, which works
  // because its texts already are in trimmed form.
  for (const Case& c : cases) EXPECT_EQ(consentBlocksDiffer(currentConsentBlocks(c.edited), stored), c.changed) << c.name;
}

// A problem names the block by its title and falls back to a general wording when the title is
// empty. A missing title is no problem in itself.
TEST(ConsentBlocks, TheFirstProblemStopsTheSave) {
  struct Case {
    ConsentBlock block;
    // Empty when the block may be saved.
    std::optional<QString> problem;
  };
  const QList<Case> cases = {
      {block("b1", "Becken", "", {1}), QStringLiteral("„Becken\" hat keinen Text.")},
      {block("b1", "Becken", "Text"), QStringLiteral("„Becken\" gilt noch für keine Behandlung.")},
      {block("b1", "", "Text"), QStringLiteral("Ein Textbaustein gilt noch für keine Behandlung.")},
      {block("b1", "", "", {4}), QStringLiteral("Ein Textbaustein hat keinen Text.")},
      {block("b1", "Becken", "Text", {1}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(consentBlockProblem(c.block), c.problem) << c.block.title.toStdString();
  // The list is checked in order and stops at the first hit: b1 passes, b2 lacks a treatment and
  // is reported, and b3, which has no text either, never gets a message.
  EXPECT_EQ(firstConsentBlockProblem({block("b1", "Ok", "T", {1}), block("b2", "Zweit", "T"), block("b3", "X", "")}),
            QStringLiteral("„Zweit\" gilt noch für keine Behandlung."));
}

// The JSON is compared as an exact string, so key order, the missing spaces and the order of the
// treatment ids all belong to the form. An empty title is written out, not left away, and the
// quotation mark inside the content is escaped.
TEST(ConsentBlocks, StoredFormKeepsKeyOrderAndReadsBack) {
  // An empty list is stored as an empty array, not as an empty string.
  EXPECT_EQ(consentBlocksStoredForm({}), QStringLiteral("[]"));
  const QList<ConsentBlock> blocks = {block("b1", "Becken", "Text „x\"", {5, 2}), block("b2", "", "y", {9})};
  const QString stored = consentBlocksStoredForm(blocks);
  EXPECT_EQ(stored, QStringLiteral("[{\"id\":\"b1\",\"title\":\"Becken\",\"content\":\"Text „x\\\"\",\"treatment_ids\":[5,2]},"
                                   "{\"id\":\"b2\",\"title\":\"\",\"content\":\"y\",\"treatment_ids\":[9]}]"));
  // Reading back must restore equal blocks, including the escaped quotation mark and the unsorted
  // ids 5, 2.
  EXPECT_EQ(parseConsentBlocks(std::optional<QString>(stored)), blocks);
}

// Both functions change the list in place and return whether the id was found. Setting treatments
// replaces the earlier ones: b2 loses its 2 and holds just 8 and 3.
TEST(ConsentBlocks, TreatmentsAndRemovalByBlockId) {
  QList<ConsentBlock> blocks = {block("b1", "A", "x", {1}), block("b2", "B", "y", {2})};
  EXPECT_TRUE(setConsentBlockTreatments(blocks, QStringLiteral("b2"), {8, 3}));
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(blocks[1].treatmentIds, (QList<qint64>{8, 3}));
  // A copy to show that an unknown id leaves the whole list as it was, besides returning false.
  const QList<ConsentBlock> before = blocks;
  EXPECT_FALSE(setConsentBlockTreatments(blocks, QStringLiteral("nope"), {1}));
  EXPECT_FALSE(removeConsentBlockById(blocks, QStringLiteral("nope")));
  EXPECT_EQ(blocks, before);
  EXPECT_TRUE(removeConsentBlockById(blocks, QStringLiteral("b1")));
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].id, QStringLiteral("b2"));
}

// The snippet replaces the selected range, whichever end was set first, and positions past the
// text are held to its end. In the 10 characters of the text, position 40 counts as 10, so the 5
// characters of the snippet leave the cursor at 15.
TEST(EditorChips, SnippetsGoToTheSelectionOrTheEnd) {
  struct Case {
    const char* name;
    // Start and end as character positions; equal values are a bare cursor, no value means the
    // field has no known selection.
    std::optional<TextSelection> selection;
    EditedText expected;
  };
  const QString text = QStringLiteral("Hallo Welt");
  const QList<Case> cases = {
      {"no selection appends", std::nullopt, {QStringLiteral("Hallo Welt{{p}}"), 15}},
      {"a cursor", TextSelection{5, 5}, {QStringLiteral("Hallo{{p}} Welt"), 10}},
      {"a range replaced", TextSelection{6, 10}, {QStringLiteral("Hallo {{p}}"), 11}},
      {"a range chosen backwards", TextSelection{10, 6}, {QStringLiteral("Hallo {{p}}"), 11}},
      {"beyond the end", TextSelection{40, 40}, {QStringLiteral("Hallo Welt{{p}}"), 15}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(insertAtSelection(text, c.selection, QStringLiteral("{{p}}")), c.expected) << c.name;
}

// A marker goes in front of the line that holds the smaller end of the selection and replaces
// nothing. The cursor keeps its place in the text by moving on with the marker's 4 characters: 9
// becomes 13, and the selection 17 to 3 counts as 3 and becomes 7. Without a selection the end of
// the text, 19, counts, which gives 23.
TEST(EditorChips, MarkersGoToTheStartOfTheCursorsLine) {
  struct Case {
    const char* name;
    std::optional<TextSelection> selection;
    EditedText expected;
  };
  const QString text = QStringLiteral("eins\nzwei drei\nvier");
  const QList<Case> cases = {
      {"middle of a line", TextSelection{9, 9}, {QStringLiteral("eins\n[ ] zwei drei\nvier"), 13}},
      {"start of the text", TextSelection{0, 0}, {QStringLiteral("[ ] eins\nzwei drei\nvier"), 4}},
      {"right behind a line break", TextSelection{5, 5}, {QStringLiteral("eins\n[ ] zwei drei\nvier"), 9}},
      {"a selection counts by its start", TextSelection{17, 3}, {QStringLiteral("[ ] eins\nzwei drei\nvier"), 7}},
      {"no selection: the last line", std::nullopt, {QStringLiteral("eins\nzwei drei\n[ ] vier"), 23}},
  };
  for (const Case& c : cases) EXPECT_EQ(insertAtLineStart(text, c.selection, QStringLiteral("[ ] ")), c.expected) << c.name;
  // An empty text is one empty line, so the marker becomes the whole text and the cursor stands
  // behind it.
  EXPECT_EQ(insertAtLineStart(QString(), std::nullopt, QStringLiteral("[_] ")), (EditedText{QStringLiteral("[_] "), 4}));
}

// Changed consent or privacy text asks about everyone signing again, while a consent save without
// changed text speaks of its blocks alone. The fee agreement gets the same question either way.
TEST(EditorSave, TheQuestionByTypeAndChange) {
  struct Case {
    const char* type;
    bool textChanged;
    const char* title;
    const char* toast;
  };
  const QList<Case> cases = {
      {kConsentType, false, "Textbausteine speichern", "Textbausteine gespeichert."},
      {kConsentType, true, "Alle Patienten unterschreiben neu", "Neue Fassung gespeichert."},
      {kPrivacyType, true, "Alle Patienten unterschreiben neu", "Neue Fassung gespeichert."},
      {kFeeAgreementType, true, "Bedingungen speichern", "Bedingungen gespeichert."},
      {kFeeAgreementType, false, "Bedingungen speichern", "Bedingungen gespeichert."},
  };
  for (const Case& c : cases) {
    const DocumentSaveQuestion q = documentSaveQuestion(QString::fromLatin1(c.type), c.textChanged);
    EXPECT_EQ(q.title, QString::fromUtf8(c.title)) << c.type << c.textChanged;
    EXPECT_EQ(q.doneToast, QString::fromUtf8(c.toast)) << c.type << c.textChanged;
  }
  // Only the opening is compared: it has to name the privacy document by its own noun, which the
  // shared title does not do.
  EXPECT_TRUE(documentSaveQuestion(QString::fromLatin1(kPrivacyType), true)
                  .text.startsWith(QStringLiteral("Mit dem geänderten Text gilt eine neue Fassung der "
                                                  "Datenschutzerklärung. Bereits")));
}

// A stored row whose old values ("alt", "old", "kept", the times 500 and 1000) differ from what a
// save brings, so each check can tell where a field came from.
OfficeDocument row(qint64 id, const char* type, const char* content, bool deleted = false) {
  OfficeDocument d;
  d.id = id;
  d.officeId = 4;
  d.type = QString::fromLatin1(type);
  d.title = QStringLiteral("alt");
  d.content = QString::fromUtf8(content);
  d.fileUrl = QStringLiteral("kept");
  d.version = QStringLiteral("old");
  d.contentChangedAt = DateTime::fromMillisecondsSinceEpoch(1000);
  d.consentBlocks = QStringLiteral("[\"stored\"]");
  d.createdAt = DateTime::fromMillisecondsSinceEpoch(500);
  d.deleted = deleted;
  return d;
}

// The plan updates the live row of the type with the lowest id and returns the other live ones as
// duplicates. From the ids 9, 2, 5 (deleted) and 7 it writes 2 and retires 7 and 9. Rows of
// another type do not count, so a lone privacy row still leads to a new consent row.
TEST(EditorSave, WhichRowsASaveWrites) {
  const DateTime now = DateTime::fromMillisecondsSinceEpoch(9000);
  struct Case {
    const char* name;
    const char* type;
    QList<OfficeDocument> documents;
    bool textChanged;
    // No value leaves the row's stored blocks alone; a value, even "[]", replaces them.
    std::optional<QString> blocks;
    bool isNew;
    // Empty for a new row, which has no id before it is written.
    std::optional<qint64> writtenId;
    QString content;
    // Moves to now only when the text changed; a save of blocks alone keeps the old time, or none
    // on a new row.
    std::optional<DateTime> changedAt;
    std::optional<QString> storedBlocks;
    QList<qint64> duplicates;
  };
  const QList<Case> cases = {
      {"a new row with the text", kConsentType, {row(1, kPrivacyType, "p")}, true, std::nullopt, true, std::nullopt,
       QStringLiteral("Neu"), now, std::nullopt, {}},
      {"a new consent with blocks only keeps the built-in text", kConsentType, {}, false, QStringLiteral("[]"), true, std::nullopt,
       QString(), std::nullopt, QStringLiteral("[]"), {}},
      {"an update of the text", kConsentType, {row(3, kConsentType, "c")}, true, std::nullopt, false, 3, QStringLiteral("Neu"), now,
       QStringLiteral("[\"stored\"]"), {}},
      {"blocks only keep content and change time", kConsentType, {row(3, kConsentType, "c")}, false, QStringLiteral("[]"), false, 3,
       QStringLiteral("c"), DateTime::fromMillisecondsSinceEpoch(1000), QStringLiteral("[]"), {}},
      {"the lower id is updated, the others retired", kConsentType,
       {row(9, kConsentType, "x"), row(2, kConsentType, "c"), row(5, kConsentType, "y", true),
        row(7, kConsentType, "z")},
       true, QStringLiteral("[]"), false, 2, QStringLiteral("Neu"), now, QStringLiteral("[]"), {7, 9}},
  };
  for (const Case& c : cases) {
    const QString type = QString::fromLatin1(c.type);
    // The save carries "Neu" in each case, also when the text counts as unchanged, so a row
    // without "Neu" shows that the flag decides and not the text.
    const DocumentTextSave save{type, QStringLiteral("Neu"), c.textChanged, c.blocks, QStringLiteral("ew-1"), 4, now};
    const DocumentTextWrite w = planDocumentTextWrite(save, c.documents);
    EXPECT_EQ(w.isNew, c.isNew) << c.name;
    EXPECT_EQ(w.row.id, c.writtenId) << c.name;
    EXPECT_EQ(w.row.content, c.content) << c.name;
    EXPECT_EQ(w.row.contentChangedAt, c.changedAt) << c.name;
    EXPECT_EQ(w.row.consentBlocks, c.storedBlocks) << c.name;
    // Version, title and update time are written on each planned save, even when only the blocks
    // changed.
    EXPECT_EQ(w.row.version, QStringLiteral("ew-1")) << c.name;
    EXPECT_EQ(w.row.title, documentTypeTitle(type)) << c.name;
    EXPECT_EQ(w.row.updatedAt, now) << c.name;
    EXPECT_FALSE(w.row.deleted) << c.name;
    // Just an update has a file address and a creation time to preserve.
    if (!c.isNew) {
      EXPECT_EQ(w.row.fileUrl, QStringLiteral("kept")) << c.name;
      EXPECT_EQ(w.row.createdAt, DateTime::fromMillisecondsSinceEpoch(500)) << c.name;
    }
    QList<qint64> retired;
    for (const OfficeDocument& d : w.duplicates) retired.append(*d.id);
    // Compared as a list, so the duplicates must also come in ascending order of id.
    EXPECT_EQ(retired, c.duplicates) << c.name;
  }
}

// Both sides are compared without their surrounding blanks. A stored row holding only a blank
// counts as having no text of its own, so the edited text is measured against the built-in one.
TEST(EditorSave, TextChangeIgnoresSurroundingBlanksAndFallsBackToTheBuiltInText) {
  const QString type = QString::fromLatin1(kConsentType);
  EXPECT_FALSE(documentTextChanged(QStringLiteral("\n  c \n\n"), type, {row(1, kConsentType, "c")}));
  EXPECT_TRUE(documentTextChanged(QStringLiteral("d"), type, {row(1, kConsentType, "c")}));
  EXPECT_FALSE(documentTextChanged(builtInDocumentText(type) + QStringLiteral("\n"), type, {row(1, kConsentType, " ")}));
}

// The placeholder is filled with the office's data before the id is formed, so the id stands for
// the text a patient reads and not for the template.
TEST(EditorSave, TheVersionCoversTheFilledTextUnderTheTypesBase) {
  Office office;
  office.name = QStringLiteral("Praxis Nord");
  const QString type = QString::fromLatin1(kPrivacyType);
  EXPECT_EQ(editedDocumentVersion(type, QStringLiteral("Wir: {{praxis}}"), office),
            documentVersionId(QStringLiteral("tolvane-2026-10"), type, QStringLiteral("Wir: Praxis Nord")));
}

}  // namespace
}  // namespace tolvane::officedocs
