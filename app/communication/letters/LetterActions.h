#pragma once
// What the letter dispatch decides and writes: marking a letter sent,
// discarding it, whether a print counts for the question before marking,
// the address check, the status chip, the preview's reload key and the
// page count of the shown letter.

#include "core/DateTime.h"
#include "documents/PdfPrinting.h"
#include "model/Communication.h"
#include "model/Patient.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}
namespace tolvane::ui {
class ToastService;
}

namespace tolvane::communication {

// updateFields on the `sent_email` row; true when the row was updated.
using LetterRowUpdate = std::function<QCoro::Task<bool>(qint64 id, Json fields)>;
LetterRowUpdate defaultLetterRowUpdate(ServiceLocator& locator);

// `status` "sent" and `sent_at` now (UTC). Toasts only while `context`
// lives: "Als verschickt markiert." or the error. False without an id.
QCoro::Task<bool> markLetterSent(QPointer<QWidget> context, ui::ToastService* toasts, SentEmail letter,
                                 LetterRowUpdate update, DateTime now = DateTime::now());
// `deleted` and `error_message` "discarded_by_office"; toasts as above
// ("Brief verworfen."). The row is soft-deleted only.
QCoro::Task<bool> discardLetter(QPointer<QWidget> context, ui::ToastService* toasts, SentEmail letter,
                                LetterRowUpdate update);

// Only pages handed to the printer count as printed: a cancelled dialog,
// unreadable bytes, a failure or a file saved instead do not.
bool countsAsPrinted(documents::PrintResult result);
// Marking asks "Noch nicht gedruckt" unless this view printed the letter.
bool asksBeforeMarkingSent(bool printed);

// Street, zip or city blank (the house number plays no part); false when
// no patient is known.
bool isAddressIncomplete(const Patient* patient);

struct LetterStatusChip {
  QString label;
  QColor color;
  QString explanation;
  bool operator==(const LetterStatusChip&) const = default;
};
LetterStatusChip letterStatusChip(const QString& status, bool addressIncomplete);
// A letter taken back (status "skipped": its invoice was cancelled while the
// letter waited): shown as "Zurückgezogen", never as sent.
QString withdrawnLetterExplanation();

// The patient's letter data joined by U+001F (missing as empty): the
// preview is built again when one of them changes.
QString letterPreviewKey(const Patient* patient);

// The page count shown for a letter: counted in the loaded bytes, kept
// only when above 0 and changed. Whether it changed.
class LetterPageCount {
 public:
  bool store(const QByteArray& bytes);
  std::optional<int> pages() const { return pages_; }

 private:
  std::optional<int> pages_;
};

}  // namespace tolvane::communication
