#pragma once
// The three letters about a statutory co-payment, laid out from a
// `LetterContext`: the receipt ("Quittung"), the written payment request
// ("Zahlungsaufforderung") and the form for the health insurer after a
// failed collection (§ 43c SGB V). Each copy of a letter is a run of pages
// of its own under its optional copy label; the footer counts the pages of
// the whole document. Needs a QGuiApplication for the fonts.

#include "documents/PdfEngine.h"
#include "documents/PdfLayoutContext.h"
#include "model/FeatureEnums.h"
#include "model/LetterContext.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::documents {

// A letter's title: the display font in ink at `size` points, line spacing 2.
PdfBlock letterTitleText(const PdfLayoutContext& context, const QString& text, double size);

// One run per copy label, in order; no labels: one copy without a label.
// An unreadable logo gives a letterhead without it.
PdfDocumentPlan buildCoPaymentRequestPdf(const LetterContext& letter, GkvCoPaymentPdfKind kind,
                                         const QList<std::optional<QString>>& copyLabels = {std::nullopt});
QByteArray writeCoPaymentLetterPdf(const LetterContext& letter, GkvCoPaymentPdfKind kind,
                                   const QList<std::optional<QString>>& copyLabels = {std::nullopt});

// The two labelled copies of a receipt printed twice.
QList<std::optional<QString>> duplicateReceiptCopyLabels();
// Those two when the practice prints receipts twice, else one copy without a label.
QList<std::optional<QString>> receiptCopyLabels(const Office& office);

}  // namespace tolvane::documents
