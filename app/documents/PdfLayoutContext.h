#pragma once
// The practice's look of every paper the application lays out itself: the
// palette from the practice's brand colour, the fonts, the letter page with
// its fold marks, the letterhead, the address block for window envelopes,
// the footer with the practice's details and "Seite N von M", and the
// recurring pieces (table cells, cards, labels, titles, status pills).
// Built from the `Office` row and the logo's bytes (fetched by the caller);
// immutable, one document build at a time. Every length is in points and,
// unless it is a line width, multiplied by the context's scale.

#include "documents/PdfEngine.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"

#include <QColor>
#include <QDate>
#include <QImage>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::documents {

struct PdfPalette {
  QColor brand;
  QColor brandText;  // brand darkened to a contrast of 7 : 1 against white
  QColor onBrand;    // text on a brand surface
  QColor ink{0x17, 0x30, 0x2C};
  QColor muted{0x4F, 0x66, 0x62};
  QColor faint{0x87, 0x9A, 0x97};
  QColor line;    // brand tinted to 15 %
  QColor fill;    // 5 %
  QColor border;  // 30 %
  QColor positive{0x2E, 0x7D, 0x4F};
  QColor positiveBackground{0xE6, 0xF3, 0xEA};
  QColor negative{0xB4, 0x47, 0x3F};
  QColor negativeBackground{0xFB, 0xEF, 0xED};

  static PdfPalette fromBrandColor(const std::optional<QString>& brandColor);
};

// "#RRGGBB" or "AARRGGBB" (blanks and "#" ignored); #088177 for anything else.
QColor parsePdfBrandColor(const std::optional<QString>& brandColor);
// WCAG 2.0 relative luminance of the colour's red, green and blue.
double relativeLuminance(const QColor& color);
// Each channel c of `color` as 1 − (1 − c) · t, opaque.
QColor pdfTint(const QColor& color, double t);

struct PdfFontSet {
  PdfFont regular, medium, bold, italic, display;
  // Roboto in four cuts and Newsreader for titles; DejaVu Sans for a family
  // the process has not registered.
  static PdfFontSet standard();
};

struct PdfTextStyleOptions {
  double size = 10;
  bool medium = false;
  bool bold = false;
  std::optional<double> letterSpacing;
  PdfTextDecoration decoration = PdfTextDecoration::none;
  std::optional<QColor> color;  // default ink
};

struct PdfLabelValue {
  QString label;
  QString value;
};

class PdfLayoutContext {
 public:
  // Missing logo bytes give a context without logo; so do bytes that are no
  // image the decoder reads, which are logged and told to the installed
  // unreadable-logo notice, so that the paper still comes out.
  static PdfLayoutContext create(const Office& office, const QByteArray& logoBytes = {}, double scale = 1);
  PdfLayoutContext(Office office, PdfPalette palette, PdfFontSet fonts, QImage logo, double scale);

  const Office& office() const { return office_; }
  const PdfPalette& palette() const { return palette_; }
  const PdfFontSet& fonts() const { return fonts_; }
  const QImage& logo() const { return logo_; }
  double scale() const { return scale_; }

  // Pre-printed letter paper: no letterhead, fold marks or practice footer.
  bool usesOwnStationery() const { return office_.usesOwnLetterStationery; }
  // Only on own stationery may the sender line above the address go.
  bool hidesSenderLine() const;

  // Letter margins and, unless switched off or on own stationery, the fold marks.
  PdfPageTheme pageTheme(QSizeF pageSize = pdfpage::a4, bool foldMarks = true) const;
  PdfTextStyle textStyle(const PdfTextStyleOptions& options = {}) const;

  PdfBlock headerCell(const QString& text, PdfTextAlign alignment = PdfTextAlign::left) const;
  // Placed vertically within its row when the table's cells fill their
  // rows (PdfCellAlignment::fill).
  PdfBlock tableCell(const PdfBlock& child, PdfAlignment alignment = PdfAlignment::centerLeft()) const;
  PdfDecoration cardDecoration() const;
  PdfTableBorder tableBorder() const;
  PdfBlock smallLabel(const QString& text) const;
  PdfBlock sectionTitle(const QString& text, const QString& suffix = {}) const;
  PdfBlock infoBox(const QString& text, const QString& title = {}, bool strongTitle = false) const;
  // The summary card: label–value rows, then an optional total and note.
  PdfBlock dataTable(const QList<PdfLabelValue>& rows, const std::optional<PdfLabelValue>& total = std::nullopt,
                     const std::optional<PdfLabelValue>& note = std::nullopt) const;
  // The address field of a window envelope with the sender line above the
  // recipient, and beside it the optional info column.
  PdfBlock addressWindow(const QStringList& recipientLines, const std::optional<PdfBlock>& infoColumn = std::nullopt) const;
  // 24 mm: logo (or name) at the left, address and contact at the right,
  // a brand rule below; empty on own stationery.
  PdfBlock letterhead() const;

  QString senderLine() const;
  QString streetLine() const;
  QString cityLine() const;

 private:
  Office office_;
  PdfPalette palette_;
  PdfFontSet fonts_;
  QImage logo_;
  double scale_ = 1;
};

// Called when a document is laid out without the practice's logo because its
// bytes are no image the decoder reads: once per logo in a run (the same bytes
// again are not told twice, so a preview drawn anew does not repeat it), on
// the thread that builds the document. The start-up installs one that tells
// the practice; without one there is only the log line. Empty: none.
void setUnreadableLogoNotice(std::function<void()> notice);

struct PracticeFooterLines {
  QStringList practice;
  QStringList contact;
  QStringList bank;
  // With invoice details: owner, tax number (or VAT id) and bank lines.
  static PracticeFooterLines fromOffice(const Office& office, bool invoiceDetails);
};

struct PdfFooterOptions {
  QColor color{0x0E, 0x3D, 0x4F};  // the practice's name
  double scale = 1;
  bool invoiceDetails = false;
};

// The footer of a page, 44 high: a rule, the practice's three columns and
// "Seite N von M" (from two pages on); on own stationery only that text.
PdfBlock buildPdfFooter(const PdfFont& regular, const PdfFont& medium, const Office& office, int pageNumber,
                        int pageCount, const PdfFooterOptions& options = {});

struct PdfDateCellOptions {
  bool struck = false;  // a line through every part, in the struck grey
  double fontSize = 10;
  QString secondary;  // beside the date, half a point smaller; empty: none
};

struct PdfStyles {
  static PdfBlock statusPill(const PdfLayoutContext& context, const QString& text, PracticeStatusKind kind);
  // A date as "MO 03.02.2025" (the weekday small and bold in the brand
  // colour), with an optional secondary text; without a date the fallback
  // text alone.
  static PdfBlock dateCell(const PdfLayoutContext& context, const std::optional<QDate>& date, const QString& fallback,
                           const PdfDateCellOptions& options = {});
};

// "Mo" … "So" of the date's weekday.
QString pdfWeekdayAbbreviation(const QDate& date);

// En and em dashes as "-", "€" as "EUR".
QString pdfSafeText(const QString& text);
// "issued", "paid", "cancelled", "canceled" (trimmed, any case): such an
// invoice has a stored PDF.
bool isFinalInvoiceStatus(const QString& status);

}  // namespace tolvane::documents
