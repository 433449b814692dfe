#pragma once
// The invoice editor's dialogs: a position ("Posten erstellen" /
// "Posten bearbeiten"), the one-off billing address, the treatment count,
// a date, and the two questions before issuing and before closing a
// prescription without invoice. Each hands its answer to a callback and
// decides nothing else. UI thread only.

#include "billing/editor/InvoiceEditorRules.h"
#include "core/DateTime.h"
#include "core/Result.h"
#include "model/InvoiceNotes.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

namespace ui {
class AppDialog;
}

// What the position dialog answers.
struct InvoiceItemDialogResult {
  QString description;
  qint64 quantity = 1;
  qint64 unitPriceCents = 0;
  bool operator==(const InvoiceItemDialogResult&) const = default;
};
// What each field of the position dialog says against its text (none: the
// text passes): "Bitte eine Beschreibung eingeben.", "Mindestens 1",
// "Ungültiger Betrag" (an empty price passes).
struct InvoiceItemFieldMessages {
  std::optional<QString> description;
  std::optional<QString> quantity;
  std::optional<QString> price;
  bool passes() const { return !description && !quantity && !price; }
};
InvoiceItemFieldMessages invoiceItemFieldMessages(const QString& description, const QString& quantity,
                                                  const QString& price);
// The form's check: the first field's message; else the trimmed answer (an
// empty price is 0).
Result<InvoiceItemDialogResult> invoiceItemDialogResult(const QString& description, const QString& quantity,
                                                        const QString& price);

ui::AppDialog* openInvoiceItemDialog(QWidget* context, const std::optional<InvoiceEditorLine>& line,
                                     std::function<void(InvoiceItemDialogResult)> done);
// "Übernehmen" hands over the four fields as typed, "Zurücksetzen" (only
// while an override is set) none.
ui::AppDialog* openRecipientDialog(QWidget* context, const RecipientOverride& current, bool overrideSet,
                                   std::function<void(std::optional<RecipientOverride>)> done);
// The entered count, 0 for an empty or unreadable one.
ui::AppDialog* openTreatmentCountDialog(QWidget* context, qint64 current, std::function<void(qint64)> done);
qint64 treatmentCountOf(const QString& text);
// A day from 1 January two years before the start's year to 1 January two
// years after it, typed or picked in German form.
ui::AppDialog* openInvoiceDatePicker(QWidget* context, const DateTime& start, std::function<void(DateTime)> done);
// "Rechnung wirklich erstellen?" with the warnings.
ui::AppDialog* openCreateWarningDialog(QWidget* context, const QStringList& warnings, std::function<void()> confirmed);
// "Ohne Rechnung abschließen" for the patient's name.
ui::AppDialog* openCloseWithoutInvoiceDialog(QWidget* context, const QString& patientName,
                                             std::function<void()> confirmed);

}  // namespace tolvane
