/*
 * Turns an office's data into the shared parts of its printed documents: colours derived from one
 * brand colour, fonts, page margins, letterhead, address field, tables, footer, status pills and
 * date cells. `PdfLayoutContext::create` decodes the logo and derives palette and fonts once; the
 * const methods then read that state and return `PdfBlock` values, so nothing is drawn until the
 * engine paints them. Design lengths are multiplied by the context's scale at the place of use,
 * while `textStyle` scales the font sizes it is given itself. The footer is built from the
 * `Office` alone, without a context. The one mutable state shared between calls is the notice
 * about unreadable logos, guarded by its own mutex.
 */
#include "documents/PdfLayoutContext.h"

#include "core/Log.h"

#include <QCryptographicHash>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>

#include <QMutex>
#include <QSet>

#include <cmath>

namespace tolvane::documents {

namespace {

// Alpha, red, green, blue from the highest byte down; stands in for a brand colour that is absent
// or cannot be parsed.
constexpr quint32 kDefaultBrand = 0xFF088177;

// An absent value and one of spaces alone both become the empty string, so callers need only test
// `isEmpty()`.
QString trimmed(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// Only truly empty parts are skipped, so parts have to be trimmed first. The separator never
// leads, trails or doubles: {"", "Berlin"} joined with a space gives "Berlin".
QString joinNonEmpty(const QStringList& parts, const QString& separator) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.isEmpty()) kept.append(p);
  return kept.join(separator);
}

// Tests the trimmed line but keeps the line as it was, including spaces at its ends.
QStringList withoutBlankLines(const QStringList& lines) {
  QStringList kept;
  for (const QString& l : lines)
    if (!l.trimmed().isEmpty()) kept.append(l);
  return kept;
}

// Channels as reals from 0 to 1, so repeated darkening does not round.
struct Rgb {
  double r = 0, g = 0, b = 0, a = 1;
  static Rgb of(const QColor& c) { return {c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }
  QColor color() const { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
};

// Undoes the sRGB transfer curve for one channel from 0 to 1; luminance may only be summed from
// such linear values.
double channelLuminance(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// The three weights add up to 1, so black gives 0 and white gives 1. Alpha plays no part.
double luminance(const Rgb& c) {
  return 0.2126 * channelLuminance(c.r) + 0.7152 * channelLuminance(c.g) + 0.0722 * channelLuminance(c.b);
}

// Accepts six hex digits (RRGGBB, made opaque by the prepended FF) or eight (AARRGGBB), with or
// without '#'. Any other length, such as the short form "#fff", and any digit that is not hex
// leave the default colour in place; the caller is not told.
Rgb parsedBrand(const std::optional<QString>& brandColor) {
  QString digits = trimmed(brandColor).remove(QLatin1Char('#'));
  if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
  quint32 value = kDefaultBrand;
  if (digits.size() == 8) {
    bool ok = false;
    const uint parsed = digits.toUInt(&ok, 16);
    if (ok) value = parsed;
  }
  return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0,
          ((value >> 24) & 0xFF) / 255.0};
}

Rgb tinted(const Rgb& c, double t) { return {1 - (1 - c.r) * t, 1 - (1 - c.g) * t, 1 - (1 - c.b) * t, 1}; }

// The family as the process knows it: itself, or the registered family
// it is substituted by (a font file may name its family after an optical
// size); DejaVu Sans when neither is there.
QString availableFamily(const QString& family) {
  if (QFontDatabase::hasFamily(family)) return family;
  // Substitutes are tried in their listed order and the first one the font database knows wins.
  for (const QString& substitute : QFont::substitutes(family))
    if (QFontDatabase::hasFamily(substitute)) return substitute;
  return QStringLiteral("DejaVu Sans");
}

PdfFont fontOrFallback(const QString& family, int weight, bool italic) {
  return PdfFont{availableFamily(family), weight, italic};
}

// For texts that must not change the height of what surrounds them: no wrapping, later paragraphs
// dropped, and whatever is too wide is cut off instead of running into the neighbour.
PdfTextOptions singleClippedLine() {
  PdfTextOptions o;
  o.softWrap = false;
  o.clip = true;
  o.maxLines = 1;
  return o;
}

}  // namespace

QColor parsePdfBrandColor(const std::optional<QString>& brandColor) { return parsedBrand(brandColor).color(); }

double relativeLuminance(const QColor& color) { return luminance(Rgb::of(color)); }

QColor pdfTint(const QColor& color, double t) { return tinted(Rgb::of(color), t).color(); }

// Everything is derived from the unrounded `brand`, not from the `QColor` already stored in the
// palette. The three tints differ only in their share of brand colour: 5 % for fills, 15 % for
// lines, 30 % for borders.
PdfPalette PdfPalette::fromBrandColor(const std::optional<QString>& brandColor) {
  const Rgb brand = parsedBrand(brandColor);
  PdfPalette p;
  p.brand = brand.color();
  Rgb text = brand;
  for (int i = 0; i < 20; ++i) {
    // Contrast ratio of the text against white; 7 is reached once the luminance is at most 0.1.
    // Each round takes 10 % off every channel. Even a white brand colour gets there after ten
    // rounds (0.9^10 is about 0.349, luminance just under 0.1), so the limit of 20 merely bounds
    // the loop. A colour dark enough at the start is kept unchanged.
    if (1.05 / (luminance(text) + 0.05) >= 7) break;
    text = {text.r * 0.9, text.g * 0.9, text.b * 0.9, 1};
  }
  p.brandText = text.color();
  // Text on a brand-coloured area: black on light colours, white on dark ones. Pure yellow has a
  // luminance of about 0.93 and gets black.
  p.onBrand = luminance(brand) > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
  p.line = tinted(brand, 0.15).color();
  p.fill = tinted(brand, 0.05).color();
  p.border = tinted(brand, 0.3).color();
  return p;
}

// The values are assigned by position, so their order has to follow the fields of `PdfFontSet`.
// Each family is looked up separately, so one may fall back while the other is found.
PdfFontSet PdfFontSet::standard() {
  const QString roboto = QStringLiteral("Roboto");
  return {fontOrFallback(roboto, 400, false), fontOrFallback(roboto, 500, false), fontOrFallback(roboto, 700, false),
          fontOrFallback(roboto, 400, true), fontOrFallback(QStringLiteral("Newsreader"), 400, false)};
}

namespace {

// `mutex` guards both other fields; hold it for every access to them.
struct UnreadableLogoNotice {
  QMutex mutex;
  std::function<void()> notice;
  QSet<QByteArray> told;  // the digests of the logos already told
};

// Created on first use, which C++ makes safe against two threads arriving at once, and shared by
// the whole process.
UnreadableLogoNotice& unreadableLogoNotice() {
  static UnreadableLogoNotice state;
  return state;
}

// Logs every time, but calls the notice once per logo content: the SHA-256 digest recognises the
// same bytes when the next document is created from them.
void tellUnreadableLogo(const QByteArray& bytes) {
  logf("⚠️ Praxislogo nicht lesbar (%1 Bytes): Dokument ohne Logo erstellt", bytes.size());
  UnreadableLogoNotice& state = unreadableLogoNotice();
  std::function<void()> notice;
  {
    const QMutexLocker lock(&state.mutex);
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    // Without a notice the digest is not recorded, so a notice set later still hears of this logo.
    if (!state.notice || state.told.contains(digest)) return;
    state.told.insert(digest);
    // Copied under the lock and called after its release: the notice may itself call
    // `setUnreadableLogoNotice`, which would deadlock on the non-recursive mutex if it were still
    // held.
    notice = state.notice;
  }
  notice();
}

}  // namespace

// Forgets the logos already told, so the new notice hears of each of them again. An empty function
// turns the notice off.
void setUnreadableLogoNotice(std::function<void()> notice) {
  UnreadableLogoNotice& state = unreadableLogoNotice();
  const QMutexLocker lock(&state.mutex);
  state.notice = std::move(notice);
  state.told.clear();
}

// Empty bytes mean that there is no logo and raise no notice. Bytes that cannot be decoded do, and
// leave a null image; creation goes on, and `letterhead` then shows the practice's name instead.
PdfLayoutContext PdfLayoutContext::create(const Office& office, const QByteArray& logoBytes, double scale) {
  QImage logo;
  if (!logoBytes.isEmpty()) {
    logo = QImage::fromData(logoBytes);
    if (logo.isNull()) tellUnreadableLogo(logoBytes);
  }
  return PdfLayoutContext(office, PdfPalette::fromBrandColor(office.brandColor), PdfFontSet::standard(),
                          std::move(logo), scale);
}

PdfLayoutContext::PdfLayoutContext(Office office, PdfPalette palette, PdfFontSet fonts, QImage logo, double scale)
    : office_(std::move(office)), palette_(std::move(palette)), fonts_(std::move(fonts)), logo_(std::move(logo)),
      scale_(scale) {}

// The sender line can be hidden only on the office's own stationery; without that, the second
// setting has no effect.
bool PdfLayoutContext::hidesSenderLine() const {
  return usesOwnStationery() && office_.hideLetterSenderLine.value_or(false);
}

PdfPageTheme PdfLayoutContext::pageTheme(QSizeF pageSize, bool foldMarks) const {
  const double s = scale_;
  PdfPageTheme theme;
  theme.pageSize = pageSize;
  // `QMarginsF` takes left, top, right, bottom: 25 mm on the left, 12 above, 20 on the right, 10
  // below, each times the scale. The page size itself is not scaled.
  theme.margins = QMarginsF(25 * kPdfMm * s, 12 * kPdfMm * s, 20 * kPdfMm * s, 10 * kPdfMm * s);
  if (foldMarks && !usesOwnStationery()) {
    const QColor faint = palette_.faint;
    // Captures colour and scale by value because the function is kept in the theme and runs at
    // painting time, when this context may be gone. The origin is the corner of the page, not of
    // the content area, so the marks start at the paper's edge.
    theme.background = [faint, s](QPainter& p, const QSizeF&) {
      p.setPen(QPen(faint, 0.6, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(0, 105 * kPdfMm * s), QPointF(6 * kPdfMm * s, 105 * kPdfMm * s));
      p.drawLine(QPointF(0, 148.5 * kPdfMm * s), QPointF(4 * kPdfMm * s, 148.5 * kPdfMm * s));
    };
  }
  return theme;
}

// `size` and `letterSpacing` are expected unscaled; a caller that multiplies them by the scale
// would apply it twice. Bold wins when both bold and medium are set, and a missing colour becomes
// the palette's ink.
PdfTextStyle PdfLayoutContext::textStyle(const PdfTextStyleOptions& o) const {
  PdfTextStyle style;
  style.font = o.bold ? fonts_.bold : o.medium ? fonts_.medium : fonts_.regular;
  style.size = o.size * scale_;
  if (o.letterSpacing) style.letterSpacing = *o.letterSpacing * scale_;
  style.lineSpacing = 2 * scale_;
  style.color = o.color.value_or(palette_.ink);
  style.decoration = o.decoration;
  style.decorationColor = style.color;
  return style;
}

// Uses `brandText`, the darkened brand colour, so that the small capitals stay readable on a light
// ground even when the brand colour is pale.
PdfBlock PdfLayoutContext::headerCell(const QString& text, PdfTextAlign alignment) const {
  const double s = scale_;
  PdfTextOptions o;
  o.align = alignment;
  return pdfPadding(QMarginsF(9 * s, 5.5 * s, 9 * s, 5.5 * s),
                    pdfText(text.toUpper(),
                            textStyle({.size = 7.5, .medium = true, .letterSpacing = 0.6, .color = palette_.brandText}),
                            o));
}

// Setting an alignment makes the box take all the room of its cell; without it the box would
// shrink to its child and there would be nothing to align within.
PdfBlock PdfLayoutContext::tableCell(const PdfBlock& child, PdfAlignment alignment) const {
  const double s = scale_;
  PdfBoxOptions o;
  o.padding = QMarginsF(9 * s, 5 * s, 9 * s, 5 * s);
  o.alignment = alignment;
  return pdfBox(o, child);
}

PdfDecoration PdfLayoutContext::cardDecoration() const {
  PdfDecoration d;
  d.fill = palette_.fill;
  d.radius = 6 * scale_;
  return d;
}

// Lines between rows only: the outer sides and the column separators keep the default width 0,
// which means none.
PdfTableBorder PdfLayoutContext::tableBorder() const {
  PdfTableBorder b;
  b.horizontalInside = PdfBorderSide{0.6, palette_.line};
  return b;
}

PdfBlock PdfLayoutContext::smallLabel(const QString& text) const {
  return pdfText(text.toUpper(),
                 textStyle({.size = 7.5, .medium = true, .letterSpacing = 0.6, .color = palette_.brand}));
}

// Title and suffix are spans of one text, so they share a line and wrap together; the three spaces
// are the gap between them. The display font is set afterwards because the options of `textStyle`
// choose only among regular, medium and bold.
PdfBlock PdfLayoutContext::sectionTitle(const QString& text, const QString& suffix) const {
  PdfTextStyle title = textStyle({.size = 24});
  title.font = fonts_.display;
  QList<PdfSpan> spans{PdfSpan{text, title}};
  if (!suffix.trimmed().isEmpty())
    spans.append(PdfSpan{QStringLiteral("   ") + suffix, textStyle({.size = 10, .color = palette_.faint})});
  return pdfRichText(spans);
}

// `strongTitle` changes two things: the title is set in normal size and case instead of small
// brand-coloured capitals, and the text turns from ink to muted, even if the title is empty. With
// `fillMain` off the box is only as wide as its content needs.
PdfBlock PdfLayoutContext::infoBox(const QString& text, const QString& title, bool strongTitle) const {
  const double s = scale_;
  QList<PdfBlock> children;
  if (!title.isEmpty()) {
    children.append(strongTitle ? pdfText(title, textStyle({.medium = true}))
                                : pdfText(title.toUpper(), textStyle({.size = 7.5, .medium = true, .letterSpacing = 0.3,
                                                                      .color = palette_.brand})));
    children.append(pdfGap(5 * s, 0));
  }
  children.append(pdfText(text, textStyle({.size = 9, .color = strongTitle ? palette_.muted : palette_.ink})));
  PdfBoxOptions box;
  box.padding = QMarginsF(8 * s, 3 * s, 8 * s, 3 * s);
  box.decoration.fill = Qt::white;
  box.decoration.border = PdfBorder::all(0.8, palette_.border);
  box.decoration.radius = 6 * s;
  return pdfBox(box, pdfRow(children, {.cross = PdfCrossAxis::end, .fillMain = false}));
}

PdfBlock PdfLayoutContext::dataTable(const QList<PdfLabelValue>& rows, const std::optional<PdfLabelValue>& total,
                                     const std::optional<PdfLabelValue>& note) const {
  const double s = scale_;
  const PdfFlexOptions stacked{.cross = PdfCrossAxis::stretch, .fillMain = false};
  PdfTextOptions right;
  right.align = PdfTextAlign::right;
  QList<PdfBlock> children;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const PdfBlock row =
        pdfRow({pdfText(rows[i].label, textStyle({.size = 9, .color = palette_.faint})), pdfGap(12 * s, 0),
                pdfExpanded(pdfText(rows[i].value, textStyle({.size = 9, .medium = true}), right))},
               {.cross = PdfCrossAxis::start});
    // The 4 points of space belong above each row but the first, so they do not add to the card's
    // top padding.
    children.append(i == 0 ? row : pdfPadding(QMarginsF(0, 4 * s, 0, 0), row));
  }
  // A filled box without child or width: it becomes a line only because the column around it
  // stretches its children to the full width.
  const auto rule = [&] {
    PdfBoxOptions o;
    o.height = 0.8;
    o.decoration.fill = palette_.border;
    return pdfBox(o);
  };
  if (total) {
    children << pdfGap(0, 9 * s) << rule() << pdfGap(0, 7 * s)
             << pdfRow({pdfText(total->label, textStyle({.size = 10, .color = palette_.muted})),
                        pdfText(total->value, textStyle({.size = 13, .bold = true, .color = palette_.brand}))},
                       {.main = PdfMainAxis::spaceBetween, .cross = PdfCrossAxis::end});
  }
  if (note) {
    children << pdfGap(0, 8 * s) << rule() << pdfGap(0, 7 * s)
             << pdfText(note->label, textStyle({.size = 9, .color = palette_.faint})) << pdfGap(0, 2 * s)
             << pdfText(note->value, textStyle({.size = 9, .medium = true}));
  }
  PdfBoxOptions card;
  card.padding = QMarginsF(16 * s, 12 * s, 16 * s, 12 * s);
  card.decoration.fill = palette_.fill;
  card.decoration.border = PdfBorder::all(0.8, palette_.border);
  card.decoration.radius = 11 * s;
  return pdfBox(card, pdfColumn(children, stacked));
}

// Stacked heights on the left are 9 mm of space, 45 mm of field and 10 mm of space, 64 mm in all
// before scaling. The position of the recipient on the page depends on them, so a change to one
// moves the address.
PdfBlock PdfLayoutContext::addressWindow(const QStringList& recipientLines,
                                         const std::optional<PdfBlock>& infoColumn) const {
  const double s = scale_;
  const double fieldWidth = 80 * kPdfMm * s;
  const PdfFlexOptions stacked{.cross = PdfCrossAxis::stretch, .fillMain = false};

  PdfBoxOptions zone;
  // The zone keeps its 17.7 mm even when the sender line is hidden and the box has no child. With
  // the 2 mm gap after it, the recipient starts 19.7 mm into the field either way, which leaves
  // 25.3 mm for the recipient's lines.
  zone.height = 17.7 * kPdfMm * s;
  std::optional<PdfBlock> sender;
  if (!hidesSenderLine()) {
    PdfBoxOptions underlined;
    underlined.padding = QMarginsF(0, 0, 0, 2 * s);
    underlined.decoration.border.bottom = PdfBorderSide{0.6, palette_.line};
    PdfTextOptions oneLine;
    // Wrapping stays on, so a sender line that is too long ends at a line break and the rest is
    // dropped.
    oneLine.maxLines = 1;
    oneLine.clip = true;
    // Aligning to the end of the main axis puts the sender line at the bottom of the zone, just
    // above the recipient.
    sender = pdfColumn({pdfBox(underlined, pdfText(senderLine(), textStyle({.size = 7, .color = palette_.faint}),
                                                    oneLine))},
                       {.main = PdfMainAxis::end, .cross = PdfCrossAxis::stretch});
  }
  QList<PdfBlock> field{pdfBox(zone, sender), pdfGap(0, 2 * kPdfMm * s)};
  for (const QString& line : withoutBlankLines(recipientLines)) field.append(pdfText(line, textStyle()));

  PdfBoxOptions fieldBox;
  fieldBox.width = fieldWidth;
  fieldBox.height = 45 * kPdfMm * s;
  fieldBox.padding = QMarginsF(5 * kPdfMm * s, 0, 0, 0);
  const PdfBlock left = pdfColumn({pdfGap(fieldWidth, 9 * kPdfMm * s), pdfBox(fieldBox, pdfColumn(field, stacked)),
                                   pdfGap(fieldWidth, 10 * kPdfMm * s)},
                                  {.cross = PdfCrossAxis::start, .fillMain = false});
  PdfBoxOptions info;
  // 9 mm of space plus the 45 mm field: aligned to the bottom right, an info column lower than
  // this ends level with the address field.
  info.minHeight = 54 * kPdfMm * s;
  info.alignment = PdfAlignment::bottomRight();
  const PdfBlock right = infoColumn ? pdfBox(info, *infoColumn) : PdfBlock();
  return pdfRow({left, pdfGap(8 * kPdfMm * s, 0), pdfExpanded(right)}, {.cross = PdfCrossAxis::start});
}

PdfBlock PdfLayoutContext::letterhead() const {
  const double s = scale_;
  PdfBoxOptions block;
  block.height = 24 * kPdfMm * s;
  // An empty block of the same 24 mm, so what follows starts at the same height with and without a
  // printed letterhead.
  if (usesOwnStationery()) return pdfBox(block);

  PdfBlock identity;
  if (!logo_.isNull()) {
    // Only the height is fixed; the width follows from the logo's proportions.
    identity = pdfImage(logo_, std::nullopt, 16 * kPdfMm * s, PdfAlignment::centerLeft());
  } else {
    const QString name = trimmed(office_.name);
    PdfBoxOptions aligned;
    aligned.alignment = PdfAlignment::centerLeft();
    identity = pdfBox(aligned, pdfText(name.isEmpty() ? QStringLiteral("Ihre Praxis") : name,
                                       textStyle({.size = 15, .medium = true, .color = palette_.brand})));
  }
  const QString dot = QStringLiteral(" · ");
  QList<PdfBlock> lines;
  for (const QString& line : {joinNonEmpty({streetLine(), cityLine()}, dot),
                              joinNonEmpty({trimmed(office_.phoneNumber), trimmed(office_.email)}, dot)}) {
    // A line with no data is left out; if both are empty, the contact column has no children and
    // the identity stands alone.
    if (!line.isEmpty()) lines.append(pdfText(line, textStyle({.size = 8.5, .color = palette_.muted})));
  }
  const PdfBlock contact = pdfColumn(lines, {.cross = PdfCrossAxis::end, .fillMain = false});
  const PdfBlock row = pdfRow({pdfExpanded(identity), pdfGap(14 * s, 0), contact}, {.cross = PdfCrossAxis::center});
  PdfBoxOptions rule;
  rule.height = 1.1 * s;
  rule.decoration.fill = palette_.brand;
  // The rule takes its own height and the expanded row the remainder: at scale 1, 24 mm are about
  // 68.0 points, less 1.1 for the rule leaves 66.9. That keeps the rule on the lower edge of the
  // block whatever the logo's size.
  return pdfBox(block, pdfColumn({pdfExpanded(row), pdfBox(rule)}, {.cross = PdfCrossAxis::stretch}));
}

QString PdfLayoutContext::streetLine() const {
  return joinNonEmpty({trimmed(office_.street), trimmed(office_.houseNumber)}, QStringLiteral(" "));
}

QString PdfLayoutContext::cityLine() const {
  return joinNonEmpty({trimmed(office_.zip), trimmed(office_.city)}, QStringLiteral(" "));
}

// Missing parts leave no stray dot: a name without a street, with zip "10115" and city "Berlin",
// gives "Name · 10115 Berlin".
QString PdfLayoutContext::senderLine() const {
  return joinNonEmpty({trimmed(office_.name), streetLine(), cityLine()}, QStringLiteral(" · "));
}

PracticeFooterLines PracticeFooterLines::fromOffice(const Office& office, bool invoiceDetails) {
  const QString street = joinNonEmpty({trimmed(office.street), trimmed(office.houseNumber)}, QStringLiteral(" "));
  const QString city = joinNonEmpty({trimmed(office.zip), trimmed(office.city)}, QStringLiteral(" "));
  PracticeFooterLines lines;
  const QString name = trimmed(office.name);
  lines.practice.append(name.isEmpty() ? QStringLiteral("Ihre Praxis") : name);
  const QString owner = trimmed(office.invoiceOwnerName);
  if (invoiceDetails && !owner.isEmpty()) {
    // The owner takes the second line, so street and city are joined into the third and the column
    // does not grow to four.
    lines.practice << QStringLiteral("Inh. ") + owner << joinNonEmpty({street, city}, QStringLiteral(", "));
  } else {
    lines.practice << street << city;
  }
  const QString phone = trimmed(office.phoneNumber), fax = trimmed(office.fax);
  lines.contact << joinNonEmpty({phone.isEmpty() ? QString() : QStringLiteral("Tel. ") + phone,
                                 fax.isEmpty() ? QString() : QStringLiteral("Fax ") + fax},
                                QStringLiteral(" · "))
                << trimmed(office.email);
  const QString tax = trimmed(office.invoiceTaxNumber), vat = trimmed(office.invoiceVatId);
  // The tax number goes before the VAT id when both are set. The website takes this third line
  // when neither is there or no invoice details are wanted.
  if (invoiceDetails && !(tax.isEmpty() && vat.isEmpty()))
    lines.contact << (!tax.isEmpty() ? QStringLiteral("Steuer-Nr. ") + tax : QStringLiteral("USt-IdNr. ") + vat);
  else
    lines.contact << trimmed(office.website);
  if (invoiceDetails) {
    const QString iban = trimmed(office.invoiceIban), bic = trimmed(office.invoiceBic);
    lines.bank << trimmed(office.invoiceBankName) << (iban.isEmpty() ? QString() : QStringLiteral("IBAN ") + iban)
               << (bic.isEmpty() ? QString() : QStringLiteral("BIC ") + bic);
  }
  lines.practice = withoutBlankLines(lines.practice);
  lines.contact = withoutBlankLines(lines.contact);
  lines.bank = withoutBlankLines(lines.bank);
  return lines;
}

// The height is fixed at 44 points times the scale and does not depend on the page count, so the
// layout need not repeat the flow on account of this footer.
PdfBlock buildPdfFooter(const PdfFont& regular, const PdfFont& medium, const Office& office, int pageNumber,
                        int pageCount, const PdfFooterOptions& options) {
  const double s = options.scale;
  const QColor grey(0x5E, 0x76, 0x80);
  const auto style = [&](const PdfFont& font, QColor color) {
    PdfTextStyle t;
    t.font = font;
    t.size = 7.5 * s;
    t.lineSpacing = 1.2 * s;
    t.color = color;
    return t;
  };
  // A document of one page gets an empty text instead of a number. The block still stands in the
  // row below, so the columns keep being spread as four children.
  const QString pageText = pageCount >= 2 ? QStringLiteral("Seite %1 von %2").arg(pageNumber).arg(pageCount) : QString();
  const PdfBlock page = pdfText(pageText, style(regular, grey), singleClippedLine());
  PdfBoxOptions block;
  block.height = 44 * s;
  if (office.usesOwnLetterStationery) {
    block.alignment = PdfAlignment::bottomRight();
    return pdfBox(block, page);
  }
  const PracticeFooterLines lines = PracticeFooterLines::fromOffice(office, options.invoiceDetails);
  const auto column = [&](const QStringList& texts, bool firstStrong) {
    QList<PdfBlock> children;
    for (qsizetype i = 0; i < texts.size(); ++i) {
      const bool strong = firstStrong && i == 0;
      children.append(
          pdfText(texts[i], style(strong ? medium : regular, strong ? options.color : grey), singleClippedLine()));
    }
    return pdfColumn(children, {.cross = PdfCrossAxis::start, .fillMain = false});
  };
  PdfBoxOptions rule;
  rule.height = 0.75 * s;
  // The same 15 % share as `PdfPalette::line`, computed from the office because there is no
  // context here.
  rule.decoration.fill = pdfTint(parsePdfBrandColor(office.brandColor), 0.15);
  const PdfBlock row = pdfRow({column(lines.practice, true), column(lines.contact, false),
                               column(lines.bank, false), page},
                              {.main = PdfMainAxis::spaceBetween, .cross = PdfCrossAxis::end});
  // Rule, gap and columns are pushed to the bottom of the fixed height, so with fewer lines the
  // rule moves down and the free space stays above it.
  return pdfBox(block, pdfColumn({pdfBox(rule), pdfGap(0, 8 * s), row},
                                 {.main = PdfMainAxis::end, .cross = PdfCrossAxis::stretch}));
}

// Muted on the light fill is the starting point, which `neutral` keeps. `planned` alone gets a
// border, as its white background would not stand out on white paper.
PdfBlock PdfStyles::statusPill(const PdfLayoutContext& context, const QString& text, PracticeStatusKind kind) {
  const PdfPalette& p = context.palette();
  const double s = context.scale();
  QColor color = p.muted, background = p.fill;
  PdfBorder border;
  switch (kind) {
    case PracticeStatusKind::positive:
      color = p.positive;
      background = p.positiveBackground;
      break;
    case PracticeStatusKind::negative:
      color = p.negative;
      background = p.negativeBackground;
      break;
    case PracticeStatusKind::planned:
      color = p.brand;
      background = Qt::white;
      border = PdfBorder::all(0.8, p.border);
      break;
    case PracticeStatusKind::neutral:
      break;
  }
  const double dot = 4.5 * s;
  // The colour is captured by value because the function runs when the page is painted, long after
  // this call has returned.
  const PdfBlock circle = pdfPainter(dot, dot, [color](QPainter& painter, const QSizeF& size) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(QPointF(0, 0), size));
  });
  PdfBoxOptions pill;
  pill.padding = QMarginsF(7 * s, 1.6 * s, 7 * s, 1.6 * s);
  pill.decoration.fill = background;
  pill.decoration.border = border;
  pill.decoration.radius = 8 * s;
  return pdfBox(pill, pdfRow({circle, pdfGap(4 * s, 0), pdfText(text, context.textStyle({.size = 8, .medium = true,
                                                                                           .color = color}))},
                             {.cross = PdfCrossAxis::center, .fillMain = false}));
}

// Qt counts from 1 for Monday to 7 for Sunday and returns 0 for an invalid date, which gives an
// empty text. Sunday is names[6], "So". The fixed table keeps the names independent of the
// system's language.
QString pdfWeekdayAbbreviation(const QDate& date) {
  static const char* const names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  const int day = date.dayOfWeek();
  return day >= 1 && day <= 7 ? QString::fromLatin1(names[day - 1]) : QString();
}

// `options.fontSize` is unscaled, since the styles go through `textStyle`. When struck, every part
// gets the line through it and the same grey, in place of its own colour.
PdfBlock PdfStyles::dateCell(const PdfLayoutContext& context, const std::optional<QDate>& date,
                             const QString& fallback, const PdfDateCellOptions& options) {
  const QColor struckColor(0x87, 0x9A, 0x97);
  const double k = context.scale();
  const auto style = [&](double size, bool bold, std::optional<double> spacing, QColor color) {
    return context.textStyle({.size = size,
                              .bold = bold,
                              .letterSpacing = spacing,
                              .decoration = options.struck ? PdfTextDecoration::lineThrough : PdfTextDecoration::none,
                              .color = options.struck ? struckColor : color});
  };
  PdfTextOptions oneLine;
  oneLine.softWrap = false;
  oneLine.maxLines = 1;
  // Without a valid date the fallback is shown alone, with neither weekday nor secondary text, and
  // unlike the date it may wrap.
  if (!date || !date->isValid())
    return pdfText(fallback, style(options.fontSize, false, std::nullopt, context.palette().ink));
  PdfBoxOptions weekdayBox;
  // A fixed width for the weekday makes the dates of rows below one another start at the same
  // place, however wide the letters are.
  weekdayBox.width = 14 * k;
  QList<PdfBlock> parts{
      pdfBox(weekdayBox, pdfText(pdfWeekdayAbbreviation(*date).toUpper(),
                                 style(7.5, true, 0.4, context.palette().brand), oneLine)),
      pdfGap(3 * k, 0),
      pdfText(date->toString(QStringLiteral("dd.MM.yyyy")), style(options.fontSize, false, std::nullopt,
                                                                   context.palette().ink), oneLine)};
  if (!options.secondary.isEmpty()) {
    parts.append(pdfGap(6 * k, 0));
    parts.append(pdfText(options.secondary, style(options.fontSize - 0.5, false, std::nullopt, QColor(0x4F, 0x66, 0x62)),
                         oneLine));
  }
  return pdfRow(parts, {.cross = PdfCrossAxis::end, .fillMain = false});
}

// Replaces the en dash, the em dash and the euro sign with plain ASCII: "10–12 €" becomes "10-12
// EUR". The text may grow, by two characters for each euro sign.
QString pdfSafeText(const QString& text) {
  QString out = text;
  out.replace(QChar(0x2013), QLatin1Char('-'));
  out.replace(QChar(0x2014), QLatin1Char('-'));
  out.replace(QChar(0x20AC), QStringLiteral("EUR"));
  return out;
}

// Ignores case and surrounding spaces and takes both spellings of cancelled, so " Paid " counts as
// final. An empty or unknown status does not.
bool isFinalInvoiceStatus(const QString& status) {
  const QString s = status.trimmed().toLower();
  return s == QLatin1String("issued") || s == QLatin1String("paid") || s == QLatin1String("cancelled") ||
         s == QLatin1String("canceled");
}

}  // namespace tolvane::documents
