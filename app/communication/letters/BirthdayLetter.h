#pragma once
// The birthday greeting that goes out by post: the practice's own
// "birthday" template, or the built-in text in the practice's form of
// address, with the patient's placeholders filled, on the letter page of
// the practice. The rows are read straight from the backend and opened
// here, so names never pass through the server in the clear.

#include "communication/letters/LetterDocuments.h"
#include "model/Office.h"
#include "model/Patient.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {
class BackendClient;
}

namespace tolvane::communication {

struct BirthdayLetterData {
  Office office;
  Patient patient;
  QByteArray logo;                      // empty: no logo
  std::optional<QString> templateBody;  // the stored template, not blank
};

// The patient (also when soft-deleted), its practice, the practice's live
// "birthday" template and the logo; none without patient or practice row.
QCoro::Task<std::optional<BirthdayLetterData>> loadBirthdayLetterData(QPointer<BackendClient> client, qint64 patientId);

// The letter's text with the placeholders filled: the practice's own
// stored template, else the built-in one in the patient's form of address
// (the patient's own choice, else the practice's).
QString birthdayLetterText(const BirthdayLetterData& data);
// The text's paragraphs: split at blank lines, trimmed, empty ones dropped.
QStringList letterParagraphs(const QString& text);
// "geburtstagsgruss_<id>.pdf"; with `letterhead` the generated letterhead
// also when the practice prints on its own stationery. Needs a
// QGuiApplication for the fonts.
LetterDocument birthdayLetterDocument(const BirthdayLetterData& data, bool letterhead);

}  // namespace tolvane::communication
