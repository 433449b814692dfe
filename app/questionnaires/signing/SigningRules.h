#pragma once
// The plain rules of signing practice documents on the device: where the
// page stands among the pending documents, what still keeps the patient on
// a document, which answers and block hashes a signature row records, and
// the small texts the signed PDFs print. Pure and thread-safe.

#include "core/Json.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "officedocuments/DocumentBlockView.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::questionnaires {

using officedocs::DocumentAnswers;

// One document the patient still has to sign, bound to the version id of
// exactly the text shown.
struct PendingDocument {
  QString title;
  QString type;
  QString version;
  bool operator==(const PendingDocument&) const = default;
};

// The shown document among `count` pending ones: the stored index clamped
// into the list; number 0 and no index when nothing is pending.
struct SigningPosition {
  std::optional<int> index;
  int number = 0;
  int count = 0;
  bool isLast = true;  // also when nothing is pending
  bool operator==(const SigningPosition&) const = default;
};
SigningPosition signingPosition(int count, int currentIndex);

// "2/<pagesAfter + 2>  <title> (<k> von <n>)", or "… Dokumente" without a
// shown document: the documents page is always the flow's second page.
QString signingPageTitle(int pagesAfter, const std::optional<PendingDocument>& current, int number, int count);

// The field ids, in block order, of check boxes not answered true and of
// yes/no questions without a bool answer; free text is never required.
QStringList missingRequiredFields(const QString& text, const DocumentAnswers& answers);

// What is known of the shown document when judging whether it may be left.
struct SigningFacts {
  bool readToEnd = false;
  bool answersComplete = false;
  QString place;
  bool hasSignature = false;
  std::optional<SignatureVerdict> verdict;
  bool checking = false;
};
// The first block that applies; an unknown verdict (a failed check) or no
// verdict yet does not block.
std::optional<DocumentSigningBlock> signingBlockOf(const SigningFacts& facts);

// The place the office's city gives while the patient has not edited the
// place and it is empty; none when the place stays as it is.
std::optional<QString> placeFromOffice(bool placeEdited, const QString& place, const std::optional<Office>& office);

// The types whose shown text changed (another version id) or that are no
// longer pending: their signature, read mark and verdict must go, since a
// signature belongs to the one version it was drawn under.
QStringList typesWithChangedText(const QList<PendingDocument>& before, const QList<PendingDocument>& after);

// {"f1": true, "f3": "text"}: bools of check boxes and yes/no questions,
// trimmed non-empty free text, in block order; none when nothing is taken.
std::optional<Json> documentAnswersPayload(const QString& text, const DocumentAnswers& answers);
// The row's proposed data: "document_answers" and "document_blocks" when
// present, none when both are empty and always none for the fee agreement.
std::optional<Json> signatureProposedData(const QString& type, const QString& text, const DocumentAnswers& answers,
                                          const QMap<QString, QString>& blockValues);

// "<office>/<patient>/signature_<ms>_<type>.png" in the signatures bucket.
QString signatureStoragePath(qint64 officeId, qint64 patientId, qint64 signedAtMs, const QString& type);

// "<title> vom dd.MM.yyyy", the title of a filed signed document.
QString signedDocumentTitle(const QString& title, const QDate& signedOn);

// Money in the signed PDFs: "12,34 EUR", no thousands separator.
QString pdfMoney(qint64 cents);

// The PDF fonts have no long dashes: "–" and "—" become "-".
QString pdfDashes(QString text);

struct AddressLines {
  QString name;
  QString street;
  QString city;
  bool operator==(const AddressLines&) const = default;
};
// First and last name; street and house number; zip and city, each part
// trimmed and the non-empty ones joined by a blank.
AddressLines patientAddressLines(const Patient& patient);

// The mark printed before a field: "[X]"/"[ ]" for a check box, "Ja",
// "Nein" or "[ ]" for a yes/no question.
QString answerMark(DocumentBlockKind kind, const DocumentAnswers& answers, const QString& fieldId);
// A free-text answer as printed: the text, or "-" when missing or blank.
QString freeTextAnswerText(const DocumentAnswers& answers, const QString& fieldId);

// The left column of the sign-off row: the trimmed place and the date,
// the non-empty ones joined by ", ".
QString signoffPlaceAndDate(const QString& place, const QDate& signedOn);

}  // namespace tolvane::questionnaires
