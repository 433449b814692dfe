/*
 * Puts up the two kinds of dialog the exports need: one that lets the user pick a period, and one
 * that saves finished bytes to a file. The period dialog works on indices into its list, and its
 * handlers record the choice and the confirmation in shared values that the coroutine reads once
 * the dialog has ended. The ZIP and DATEV saves differ only in title and extension and share one
 * path for asking and writing. A cancelled dialog comes back as no value, while a failed write
 * comes back as an exception, so callers can tell the two apart.
 */
#include "payments/exports/ExportDialogs.h"

#include "payments/exports/InvoicePdfZip.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/fields/SelectField.h"
#include "ui/text/ThemedText.h"

#include <QCoro/QCoroSignal>
#include <QSaveFile>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvane::payments {

std::optional<int> preselectedPdfExportPeriod(const QList<PdfExportPeriod>& periods) {
  if (periods.isEmpty()) return std::nullopt;
  // buildPdfExportPeriods puts the group without a month in front, so with [open, April, March]
  // this picks index 1, April. Only a list with no month at all falls through to index 0.
  for (int i = 0; i < periods.size(); ++i)
    if (periods[i].month) return i;
  return 0;
}

QString pdfExportLargePeriodWarning(const PdfExportPeriod& period) {
  // The limit itself is still quiet: 300 invoices give an empty text, 301 give the warning. The
  // dialog relies on the empty text to hide the label.
  if (period.invoices.size() <= kPdfExportLargePeriod) return {};
  return QStringLiteral("%1 Rechnungen: Das Packen kann einige Minuten dauern und braucht viel Speicher. Für die "
                        "Steuerberatung reicht meist ein Monat.")
      .arg(period.invoices.size());
}

QCoro::Task<std::optional<PdfExportPeriod>> choosePdfExportPeriod(QPointer<QWidget> context,
                                                                  QList<PdfExportPeriod> periods) {
  const std::optional<int> first = preselectedPdfExportPeriod(periods);
  if (!first || !context) co_return std::nullopt;
  // Shared with the change handler, which writes the index; the coroutine reads it only after the
  // dialog has finished.
  auto chosen = std::make_shared<int>(*first);

  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  QList<int> indices;
  for (int i = 0; i < periods.size(); ++i) indices << i;
  // Created ahead of the field because the change handler needs a pointer to it, yet added to the
  // layout last, so it stands below the explanation.
  auto* warning = new ui::AppText(pdfExportLargePeriodWarning(periods[*first]), {}, body);
  warning->setObjectName(QStringLiteral("invoice_pdf_export_large_warning"));
  warning->setVisible(!warning->text().isEmpty());
  // The handler goes into the field's parameters before the field exists, so it gets this holder,
  // which is filled right after construction.
  auto selectHolder = std::make_shared<QPointer<ui::SelectField<int>>>();
  QPointer<ui::AppText> warningGuard(warning);
  ui::SelectField<int>::Params p;
  p.options.label = QStringLiteral("Zeitraum");
  p.options.onDarkSurface = true;
  p.items = indices;
  p.value = *first;
  p.itemLabel = [periods](const int& i) {
    return pdfExportPeriodLabel(periods[i].month, periods[i].invoices.size());
  };
  // The field shows a new value only when told: it is told here.
  p.onChanged = [chosen, periods, selectHolder, warningGuard](std::optional<int> i) {
    // A cleared selection keeps the previous index, so `chosen` always points into `periods`.
    if (!i) return;
    *chosen = *i;
    if (*selectHolder) (*selectHolder)->setValue(*i);
    if (warningGuard) {
      warningGuard->setText(pdfExportLargePeriodWarning(periods[*i]));
      warningGuard->setVisible(!warningGuard->text().isEmpty());
    }
  };
  auto* select = new ui::SelectField<int>(p, body);
  *selectHolder = select;
  select->setObjectName(QStringLiteral("invoice_pdf_export_period"));
  layout->addWidget(select);
  layout->addWidget(new ui::AppText(
      QStringLiteral("Alle Rechnungs-PDFs der Auswahl kommen in eine ZIP-Datei, z. B. für die Steuerberatung. Ein "
                     "Monat zählt nach dem Zahlungseingang. Danach gelten die Rechnungen als exportiert und stehen "
                     "nur noch über den Filter in der Liste."),
      {}, body));
  layout->addWidget(warning);

  ui::AppDialogParams d;
  d.kind = DialogAlertKind::panel;
  d.title = QStringLiteral("Rechnungen als ZIP speichern");
  d.body = body;
  d.confirmLabel = QStringLiteral("Speichern");
  d.confirmIcon = ui::icons::save;
  d.cancelLabel = QStringLiteral("Abbrechen");
  // A panel closes without a result: "Speichern" says so itself.
  auto saved = std::make_shared<bool>(false);
  d.onConfirm = [saved] { *saved = true; };
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context.data(), std::move(d));
  // A dialog that has already closed will not emit its signal again, and waiting for it then would
  // never resume.
  if (dialog && !dialog->isClosed()) co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  if (!*saved) co_return std::nullopt;
  co_return periods.value(*chosen);
}

QCoro::Task<std::optional<QString>> saveExportWithDialog(QPointer<QWidget> context, QString title, QString fileName,
                                                         QString extension, QByteArray bytes) {
  QCoro::Task<std::optional<QString>> asking = ui::showSaveFileDialog(context, title, fileName, {extension});
  const std::optional<QString> path = co_await std::move(asking);
  if (!path) co_return std::nullopt;
  // Written beside the target and moved over it: a failed write never
  // leaves half an export under the chosen name.
  QSaveFile file(*path);
  // The three steps run in order and stop at the first failure. A short write counts as one, and
  // because commit() is then skipped, QSaveFile drops its temporary data and an existing target
  // keeps its old content.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(QStringLiteral("Datei %1 nicht geschrieben: %2").arg(*path, file.errorString()).toStdString());
  co_return path;
}

QCoro::Task<std::optional<QString>> saveInvoiceZipWithDialog(QPointer<QWidget> context, QString fileName,
                                                             QByteArray bytes) {
  return saveExportWithDialog(context, QStringLiteral("Rechnungen speichern"), std::move(fileName),
                              QStringLiteral("zip"), std::move(bytes));
}

QCoro::Task<std::optional<QString>> saveDatevBatchWithDialog(QPointer<QWidget> context, QString title,
                                                             QString fileName, QByteArray bytes) {
  return saveExportWithDialog(context, std::move(title), std::move(fileName), QStringLiteral("csv"),
                              std::move(bytes));
}

}  // namespace tolvane::payments
