#pragma once
// The legal text editor's plain decisions: where a chip's snippet goes in
// a text, what the save asks, and which row a save writes (with the
// duplicates of the type it retires). The view model only carries them out.

#include "core/DateTime.h"
#include "model/Communication.h"
#include "model/PracticeDocumentText.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::officedocs {

// A text with its cursor after an edit.
struct EditedText {
  QString text;
  int cursor = 0;
  bool operator==(const EditedText&) const = default;
};

// A selected range [start, end) in either order; none when nothing is
// selected (the text was set by the program or never had the focus).
struct TextSelection {
  int start = 0;
  int end = 0;
};

// Replaces the selection with the snippet, or appends it when there is none;
// the cursor stands right behind the snippet.
EditedText insertAtSelection(const QString& text, std::optional<TextSelection> selection, const QString& snippet);
// Puts the marker at the start of the line that holds the cursor (the
// selection's start, the end of the text without one); the cursor moves on
// by the marker's length.
EditedText insertAtLineStart(const QString& text, std::optional<TextSelection> selection, const QString& marker);

// A placeholder chip and what it stands for, in the order shown.
struct PlaceholderChip {
  QString placeholder;
  QString description;
};
QList<PlaceholderChip> placeholderChips();

// A fill-in field marker (inserted with its trailing blank).
struct FieldMarkerChip {
  QString marker;
  QString description;
  QString label() const { return marker.trimmed(); }
};
QList<FieldMarkerChip> fieldMarkerChips();

// "Textbausteine speichern" when only the consent's blocks changed,
// "Bedingungen speichern" for the fee terms, else a new version for all.
struct DocumentSaveQuestion {
  QString title;
  QString text;
  QString doneToast;
};
DocumentSaveQuestion documentSaveQuestion(const QString& type, bool textChanged);

// Whether the main text differs from the effective text, ignoring the
// surrounding white space.
bool documentTextChanged(const QString& mainText, const QString& type, const QList<OfficeDocument>& documents);

struct DocumentTextSave {
  QString type;
  QString trimmedText;
  bool textChanged = false;
  std::optional<QString> consentBlocks;  // the stored form, for the consent only
  QString version;
  qint64 officeId = 0;
  DateTime now;
};

// What a save writes: a new row when the type has none, else the first row
// of the type updated; the further rows of the type are soft-deleted after.
struct DocumentTextWrite {
  OfficeDocument row;
  OfficeDocument before;  // of an update: the stored row it changes
  bool isNew = false;
  QList<OfficeDocument> duplicates;
};
DocumentTextWrite planDocumentTextWrite(const DocumentTextSave& save, const QList<OfficeDocument>& documents);

// The version id written on every save: over the text with the practice's
// values filled in, under the type's base version (blocks not included).
QString editedDocumentVersion(const QString& type, const QString& trimmedText, const std::optional<Office>& office);

}  // namespace tolvane::officedocs
