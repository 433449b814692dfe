/*
 * Works out the results of the document editor's actions without touching widgets or the database.
 * The insert functions return a new text with its cursor, documentSaveQuestion picks the wording
 * of the dialog, and planDocumentTextWrite turns a save into rows. The plan relies on the caller
 * having worked out textChanged, the trimmed text and the version beforehand. Carrying out the
 * plan, in the order row first and duplicates after, is left to the caller.
 */
#include "officedocuments/editor/DocumentEditorRules.h"

#include "model/DocumentVersion.h"

#include <algorithm>

namespace tolvane::officedocs {

namespace {

// A range of the text, clamped and put in order.
std::pair<int, int> orderedRange(const QString& text, const TextSelection& s) {
  // The selection may be older than the text or run backwards. For a text of 5 characters, {9, 2}
  // is clamped to {5, 2} and swapped to {2, 5}.
  const int size = int(text.size());
  int a = std::clamp(s.start, 0, size);
  int b = std::clamp(s.end, 0, size);
  if (a > b) std::swap(a, b);
  return {a, b};
}

}  // namespace

EditedText insertAtSelection(const QString& text, std::optional<TextSelection> selection, const QString& snippet) {
  if (!selection) return {text + snippet, int(text.size() + snippet.size())};
  const auto [a, b] = orderedRange(text, *selection);
  // With "abcdef", selection {4, 1} and snippet "X" the range is 1 to 4, giving "aXef" and cursor
  // 2.
  return {text.left(a) + snippet + text.mid(b), int(a + snippet.size())};
}

EditedText insertAtLineStart(const QString& text, std::optional<TextSelection> selection, const QString& marker) {
  const int cursor = selection ? orderedRange(text, *selection).first : int(text.size());
  // The search starts one before the cursor, so a line break right at the cursor still ends the
  // current line. In "ab\ncd" with cursor 4 it finds index 2 and the line starts at 3; without a
  // break, -1 + 1 gives 0. Cursor 0 is handled apart because lastIndexOf takes -1 as "from the
  // last character".
  const int lineStart = cursor == 0 ? 0 : int(text.lastIndexOf(u'\n', cursor - 1)) + 1;
  return {text.left(lineStart) + marker + text.mid(lineStart), int(cursor + marker.size())};
}

QList<PlaceholderChip> placeholderChips() {
  return {
      {QStringLiteral("{{praxis}}"), QStringLiteral("Name der Praxis")},
      {QStringLiteral("{{inhaber}}"), QStringLiteral("Inhaber der Praxis")},
      {QStringLiteral("{{strasse}}"), QStringLiteral("Straße und Hausnummer")},
      {QStringLiteral("{{plz_ort}}"), QStringLiteral("PLZ und Ort")},
      {QStringLiteral("{{anschrift}}"), QStringLiteral("Straße, PLZ und Ort in einer Zeile")},
      {QStringLiteral("{{telefon}}"), QStringLiteral("Telefonnummer")},
      {QStringLiteral("{{email}}"), QStringLiteral("E-Mail-Adresse")},
      {QStringLiteral("{{website}}"), QStringLiteral("Website")},
  };
}

QList<FieldMarkerChip> fieldMarkerChips() {
  return {
      {QStringLiteral("[ ] "), QStringLiteral("Ankreuzfeld — Pflicht, ohne Haken keine Unterschrift")},
      {QStringLiteral("[?] "), QStringLiteral("Ja/Nein-Frage — Pflicht")},
      {QStringLiteral("[_] "), QStringLiteral("Freitext — freiwillig, z. B. „Falls ja, welches\"")},
  };
}

DocumentSaveQuestion documentSaveQuestion(const QString& type, bool textChanged) {
  const bool feeTerms = type == QLatin1String(kFeeAgreementType);
  // Fee terms are kept out of this branch, so they get their own question even when textChanged is
  // false.
  if (!feeTerms && !textChanged)
    return {QStringLiteral("Textbausteine speichern"),
            QStringLiteral("Neue und geänderte Bausteine unterschreiben nur die Patienten, die eine der gewählten "
                           "Behandlungen bekommen — beim nächsten Fragebogen. Alle anderen Unterschriften bleiben "
                           "gültig."),
            QStringLiteral("Textbausteine gespeichert.")};
  if (feeTerms)
    return {QStringLiteral("Bedingungen speichern"),
            QStringLiteral("Die Bedingungen stehen ab sofort in jeder neuen Honorarvereinbarung. Bereits "
                           "unterschriebene Vereinbarungen bleiben gültig."),
            QStringLiteral("Bedingungen gespeichert.")};
  return {QStringLiteral("Alle Patienten unterschreiben neu"),
          QStringLiteral("Mit dem geänderten Text gilt eine neue Fassung der ") + documentTypeTitle(type) +
              QStringLiteral(". Bereits erteilte Unterschriften decken sie nicht ab — jeder Patient unterschreibt "
                             "sie beim nächsten Fragebogen erneut."),
          QStringLiteral("Neue Fassung gespeichert.")};
}

bool documentTextChanged(const QString& mainText, const QString& type, const QList<OfficeDocument>& documents) {
  return trimText(mainText) != trimText(documentBaseText(type, documents));
}

DocumentTextWrite planDocumentTextWrite(const DocumentTextSave& save, const QList<OfficeDocument>& documents) {
  QList<OfficeDocument> ofType = documentsOfType(save.type, documents);
  DocumentTextWrite write;
  if (ofType.isEmpty()) {
    OfficeDocument row;
    row.officeId = save.officeId;
    row.type = save.type;
    row.title = documentTypeTitle(save.type);
    // An empty content keeps the built-in text in force.
    row.content = save.textChanged ? save.trimmedText : QString();
    row.version = save.version;
    // Stays unset for a row created just for its blocks, since the wording itself did not change.
    if (save.textChanged) row.contentChangedAt = save.now;
    row.consentBlocks = save.consentBlocks;
    row.createdAt = save.now;
    row.updatedAt = save.now;
    row.deleted = false;
    write.row = std::move(row);
    write.isNew = true;
    return write;
  }
  OfficeDocument row = ofType.takeFirst();
  // Copied before the first change below, so the caller can hand both states of the row to the
  // update.
  write.before = row;
  row.title = documentTypeTitle(save.type);
  // Content and its change time move together; a save of blocks alone leaves both as stored.
  if (save.textChanged) {
    row.content = save.trimmedText;
    row.contentChangedAt = save.now;
  }
  row.version = save.version;
  // No value means "leave the stored blocks alone". An emptied list arrives as "[]", which is a
  // value and does replace them.
  if (save.consentBlocks) row.consentBlocks = save.consentBlocks;
  row.updatedAt = save.now;
  write.row = std::move(row);
  // takeFirst has already taken the kept row out, so what is left are the further rows of the
  // type.
  write.duplicates = std::move(ofType);
  return write;
}

QString editedDocumentVersion(const QString& type, const QString& trimmedText, const std::optional<Office>& office) {
  return documentVersionId(baseVersionOf(type), type, replacePlaceholders(trimmedText, office));
}

}  // namespace tolvane::officedocs
