#pragma once
// The A4 posters of the practice's reception desk: the counter display
// with the code of the patients' web app ("App für Patienten") and the
// practice's fixed questionnaire code ("Fragebogen ausfüllen"). Both are
// one page in the practice's look: letterhead, a small label, the title,
// the practice name, the QR code in a rounded box, a few lines, and the
// code's content as text at the foot. Lengths in points. Headless, any
// one thread at a time.

#include "model/Office.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::documents {

class PdfBlock;
class PdfLayoutContext;

inline constexpr const char* kCounterDisplayFileName = "thekendisplay-app-fuer-patienten.pdf";
inline constexpr const char* kPracticeQrFileName = "praxis-qr-code.pdf";

struct PosterOptions {
  double gapAfterName = 32;
  double gapAfterCode = 32;
  double codeSize = 300;
  QStringList footerLines;
  double titleSize = 34;
  double topGap = 22 * 72 / 25.4;  // 22 mm
};

// What the poster shows under the code, in the layout context's styles.
using PosterExtraLines = std::function<QList<PdfBlock>(const PdfLayoutContext& layout)>;

QByteArray buildPosterPdf(const QString& documentTitle, bool ownStationery, const PosterExtraLines& extraLines,
                          const QByteArray& logo, const Office& office, const QString& practiceName,
                          const QString& title, const QString& qrContent, const PosterOptions& options = {});

// "Ihre Termine immer dabei", "Termine online buchen" (only with online
// booking), "Fragebögen und Unterlagen am Handy ausfüllen", "Rezept
// fotografieren statt mitbringen".
QStringList counterDisplayBenefits(bool onlineBooking);

QByteArray buildCounterDisplayPdf(bool ownStationery, const QByteArray& logo, const Office& office, const QString& link);
// Without a practice row, a practice that holds only the name.
QByteArray buildPracticeQrPdf(bool ownStationery, const QByteArray& logo, const std::optional<Office>& office,
                              const QString& practiceName, const QString& url);

}  // namespace tolvane::documents
