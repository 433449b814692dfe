/*
 * Reads a branded HTML mail back into its parts and renders those parts as plain text. The HTML
 * goes through gumbo, loaded on first use; small helpers search its tree, and parseBrandedEmail
 * finds the heading first and reaches the header, body and footer rows from there. The body
 * becomes a list of blocks, where anything not recognised is kept as raw HTML, and toPlainText
 * later walks the same blocks. The reading depends on the mail's markup, its tags, classes and
 * some inline styles, so a change to that markup has to be matched here.
 */
#include "communication/preview/BrandedEmail.h"

#include <gumbo.h>

#include <QRegularExpression>
#include <QStringList>

#include <functional>

#include "GumboLibrary.h"
#include "core/LibraryOnDemand.h"

namespace tolvane::communication {

namespace {

// gumbo is opened at the first branded e-mail read instead of at every
// start of the program.
struct GumboLibrary {
  // The types are taken from gumbo's header with decltype, so a pointer cannot disagree with the
  // function it stands for. All four are set or all are null.
  decltype(&gumbo_parse_with_options) parse = nullptr;
  decltype(&gumbo_destroy_output) destroy = nullptr;
  decltype(&gumbo_get_attribute) attribute = nullptr;
  const GumboOptions* defaultOptions = nullptr;
};

// Loaded once, on the first call, by a static whose initialisation the language makes thread-safe.
// A failure is kept as well: later calls get the same empty table and do not try again.
const GumboLibrary& gumboLibrary() {
  static const GumboLibrary library = [] {
    GumboLibrary l;
    void* handle = openLibraryOnDemand(TOLVANE_GUMBO_LIBRARY);
    if (!handle) return l;
    // If one symbol is missing everything is reset, so testing `parse` alone tells whether the
    // whole library can be used.
    if (!resolveFromLibrary(handle, "gumbo_parse_with_options", l.parse) ||
        !resolveFromLibrary(handle, "gumbo_destroy_output", l.destroy) ||
        !resolveFromLibrary(handle, "gumbo_get_attribute", l.attribute) ||
        !resolveFromLibrary(handle, "kGumboDefaultOptions", l.defaultOptions))
      l = {};
    return l;
  }();
  return library;
}

// ---- the few selectors the reading needs, over gumbo's tree

using Node = const GumboNode*;

// Accepts null, which lets the search helpers be chained without checking every step.
bool isElement(Node n) { return n && n->type == GUMBO_NODE_ELEMENT; }
bool isTag(Node n, GumboTag tag) { return isElement(n) && n->v.element.tag == tag; }

// Nullopt means the attribute is absent or `n` is no element; an attribute present but empty gives
// an empty string. The value is copied, so it outlives the tree.
std::optional<QString> attribute(Node n, const char* name) {
  if (!isElement(n)) return std::nullopt;
  const GumboAttribute* a = gumboLibrary().attribute(&n->v.element.attributes, name);
  if (!a) return std::nullopt;
  return QString::fromUtf8(a->value);
}

// Compares whole class names: "wrap" is found in "outer wrap" but not in "wrapper".
bool hasClass(Node n, const char* cls) {
  const auto classes = attribute(n, "class");
  return classes && classes->split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String(cls));
}

// The first element below `n` (not `n` itself), in document order.
Node firstBelow(Node n, const std::function<bool(Node)>& matches) {
  if (!isElement(n)) return nullptr;
  const GumboVector& children = n->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    Node child = static_cast<Node>(children.data[i]);
    if (!isElement(child)) continue;
    if (matches(child)) return child;
    // Goes down into a child before looking at its next sibling, which is what makes the result
    // the first in document order.
    if (Node found = firstBelow(child, matches)) return found;
  }
  return nullptr;
}

// Also searches below a match, so nested matches are listed too, each after the element that
// contains it. A null `n` gives an empty list.
QList<Node> allBelow(Node n, const std::function<bool(Node)>& matches) {
  QList<Node> out;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(Node)> collect = [&](Node parent) {
    if (!isElement(parent)) return;
    const GumboVector& children = parent->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      Node child = static_cast<Node>(children.data[i]);
      if (!isElement(child)) continue;
      if (matches(child)) out << child;
      collect(child);
    }
  };
  collect(n);
  return out;
}

auto tagMatch(GumboTag tag) {
  return [tag](Node n) { return isTag(n, tag); };
}

// Adds text exactly as it stands, with no separator between elements: a br contributes nothing,
// and comments are skipped.
void appendText(Node n, QString& out) {
  if (!n) return;
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
    out += QString::fromUtf8(n->v.text.text);
    return;
  }
  if (!isElement(n)) return;
  const GumboVector& children = n->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) appendText(static_cast<Node>(children.data[i]), out);
}

// The character data of every text node below, trimmed.
QString brandTextOf(Node n) {
  QString out;
  appendText(n, out);
  return out.trimmed();
}

// A paragraph's text with "\n" for each br.
void appendInline(Node n, QString& out) {
  if (!isElement(n)) return;
  const GumboVector& children = n->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    Node c = static_cast<Node>(children.data[i]);
    if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE || c->type == GUMBO_NODE_CDATA)
      out += QString::fromUtf8(c->v.text.text);
    else if (isTag(c, GUMBO_TAG_BR))
      out += QLatin1Char('\n');
    else if (isElement(c))
      appendInline(c, out);
  }
}

// Differs from brandTextOf in keeping line breaks: "a", a br and "b" give "a\nb" here and "ab"
// there. The result is not trimmed; the caller does that.
QString paragraphInlineText(Node p) {
  QString out;
  appendInline(p, out);
  return out;
}

// Skips whitespace nodes and other elements between the rows. Null in gives null out, so the
// lookup of the footer row may follow a body row that was not found.
Node nextSiblingRow(Node n) {
  if (!n || !n->parent || !isElement(n->parent)) return nullptr;
  const GumboVector& siblings = n->parent->v.element.children;
  for (unsigned i = n->index_within_parent + 1; i < siblings.length; ++i) {
    Node s = static_cast<Node>(siblings.data[i]);
    if (isTag(s, GUMBO_TAG_TR)) return s;
  }
  return nullptr;
}

// The element's outer HTML as it stands in the source.
QString outerHtml(Node n, const QByteArray& source) {
  // `n` must be an element, as its fields are read without a check. The positions are byte offsets
  // into the UTF-8 text given to the parser, so `source` has to be that same array; offsets into a
  // QString would slip after the first umlaut.
  const GumboElement& e = n->v.element;
  const qsizetype start = qsizetype(e.start_pos.offset);
  qsizetype end = qsizetype(e.end_pos.offset) + qsizetype(e.original_end_tag.length);
  // Elements the parser added itself have no original tag, and a missing end tag can leave no
  // usable range. The plain text is returned in these cases.
  if (e.original_tag.length == 0 || end <= start || end > source.size()) return brandTextOf(n);
  return QString::fromUtf8(source.mid(start, end - start));
}

// ---- the parts of the document

std::optional<PreviewCallout> parseCallout(Node table) {
  // A callout needs a link with an href and at least one paragraph with text; otherwise the caller
  // keeps the table as HTML.
  Node link = firstBelow(table, tagMatch(GUMBO_TAG_A));
  const auto href = attribute(link, "href");
  if (!link || !href) return std::nullopt;
  QStringList texts;
  for (Node p : allBelow(table, tagMatch(GUMBO_TAG_P)))
    if (const QString t = brandTextOf(p); !t.isEmpty()) texts << t;
  if (texts.isEmpty()) return std::nullopt;
  PreviewCallout c;
  // A single paragraph is the description and there is no title. With two or more the first is the
  // title and the last the description.
  if (texts.size() >= 2) c.title = texts.first();
  c.description = texts.last();
  c.buttonLabel = brandTextOf(link);
  c.href = *href;
  return c;
}

std::optional<PreviewAppointmentRow> parseAppointmentRow(Node tr) {
  const QList<Node> cells = allBelow(tr, tagMatch(GUMBO_TAG_TD));
  // Rows with fewer than four cells are not appointments. The cells are read by position: weekday,
  // date with its extras, time, status.
  if (cells.size() < 4) return std::nullopt;
  PreviewAppointmentRow row;
  const QList<Node> spans = allBelow(cells[1], tagMatch(GUMBO_TAG_SPAN));
  row.date = spans.isEmpty() ? brandTextOf(cells[1]) : brandTextOf(spans.first());
  // The first span is the date, so the extras start at 1. "vorher 10:30" loses its seven-character
  // prefix and gives "10:30" as the previous time; other text that is not empty becomes the
  // detail.
  for (qsizetype i = 1; i < spans.size(); ++i) {
    const QString t = brandTextOf(spans[i]);
    if (t.startsWith(QLatin1String("vorher "))) row.previous = t.mid(7);
    else if (!t.isEmpty()) row.detail = t;
  }
  row.weekday = brandTextOf(cells[0]);
  row.time = brandTextOf(cells[2]);
  const QString status = brandTextOf(cells[3]);
  for (EmailAppointmentStatus s :
       {EmailAppointmentStatus::newAppointment, EmailAppointmentStatus::moved, EmailAppointmentStatus::canceled}) {
    // Matches the exact label that emailAppointmentStatusLabel gives. Any other text leaves the
    // row's status at its default.
    if (status == emailAppointmentStatusLabel(s)) {
      row.status = s;
      break;
    }
  }
  return row;
}

// Goes through the cell's direct children in order. Successive paragraphs are collected into one
// text block, and each other element becomes a block of its own. Text standing directly in the
// cell, outside an element, is not taken over. `cell` must be an element.
QList<PreviewBlock> parseBrandedEmailBody(Node cell, const QByteArray& source) {
  QList<PreviewBlock> blocks;
  QStringList paragraphs;
  // Closes the paragraphs collected so far. It has to run before another block is added, or the
  // text would end up behind the element it precedes.
  auto flush = [&] {
    if (paragraphs.isEmpty()) return;
    blocks << PreviewTextBlock{paragraphs.join(QStringLiteral("\n\n"))};
    paragraphs.clear();
  };
  const GumboVector& children = cell->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    Node child = static_cast<Node>(children.data[i]);
    if (!isElement(child)) continue;
    if (isTag(child, GUMBO_TAG_P)) {
      paragraphs << paragraphInlineText(child).trimmed();
      continue;
    }
    flush();
    // Tested before the callout: a "dt" cell marks an appointment table, even if that table also
    // holds a link and a nested table.
    if (isTag(child, GUMBO_TAG_TABLE) &&
        firstBelow(child, [](Node n) { return isTag(n, GUMBO_TAG_TD) && hasClass(n, "dt"); })) {
      PreviewAppointmentTable table;
      QStringList lines;
      // Rows that cannot be read as appointments are passed over. The text is built from the same
      // rows, so table and text list the same appointments.
      for (Node tr : allBelow(child, tagMatch(GUMBO_TAG_TR)))
        if (const auto row = parseAppointmentRow(tr)) {
          table.rows << *row;
          lines << row->toText();
        }
      table.text = lines.join(QLatin1Char('\n'));
      // A link and a nested table together suggest a callout. If parseCallout still finds no
      // usable parts, the element is kept as an HTML block instead of being lost.
      blocks << table;
    } else if (isTag(child, GUMBO_TAG_TABLE) && firstBelow(child, tagMatch(GUMBO_TAG_A)) &&
               firstBelow(child, tagMatch(GUMBO_TAG_TABLE))) {
      if (const auto callout = parseCallout(child)) blocks << PreviewCalloutBlock{*callout};
      else blocks << PreviewHtmlBlock{outerHtml(child, source), brandTextOf(child)};
    } else {
      blocks << PreviewHtmlBlock{outerHtml(child, source), brandTextOf(child)};
    }
  }
  // Needed for a body that ends in paragraphs, since no further element would close them.
  flush();
  return blocks;
}

// The small note has no class and is known only by this piece of inline style. The match is
// literal: "font-size: 13px" with a blank would not count.
bool isSmallNote(Node n) {
  const auto style = attribute(n, "style");
  return style && style->contains(QLatin1String("font-size:13px"));
}

std::optional<PreviewFooterNote> parseFooterNote(Node footer) {
  Node note = firstBelow(footer, [](Node n) { return isTag(n, GUMBO_TAG_P) && isSmallNote(n); });
  if (!note) return std::nullopt;
  PreviewFooterNote out{brandTextOf(note), std::nullopt, std::nullopt};
  if (Node link = firstBelow(note, tagMatch(GUMBO_TAG_A))) {
    // Text and target come from the note's first link; a note without a link leaves both unset.
    out.linkText = brandTextOf(link);
    out.href = attribute(link, "href");
  }
  return out;
}

// The website is the first link left after passing over phone numbers and links of the small note.
// Only the direct parent is checked for the note's style, not elements further up.
std::optional<QString> parseFooterWebsite(Node footer) {
  for (Node a : allBelow(footer, tagMatch(GUMBO_TAG_A))) {
    if (attribute(a, "href").value_or(QString()).startsWith(QLatin1String("tel:"))) continue;
    if (isElement(a->parent) && isSmallNote(a->parent)) continue;
    return brandTextOf(a);
  }
  return std::nullopt;
}

// Made only when the library is there (gumboLibrary().parse).
struct GumboTree {
  // Owns the parse result for the length of a scope. The nodes refer to memory of this output, so
  // none may be kept after the tree is gone; what the preview holds are copied strings.
  explicit GumboTree(const QByteArray& source)
      : output(gumboLibrary().parse(gumboLibrary().defaultOptions, source.constData(), size_t(source.size()))) {}
  ~GumboTree() { gumboLibrary().destroy(gumboLibrary().defaultOptions, output); }
  // A copy would destroy the same output twice.
  GumboTree(const GumboTree&) = delete;
  GumboTree& operator=(const GumboTree&) = delete;
  GumboOutput* output;
};

}  // namespace

// These labels are also what parseAppointmentRow recognises. If one is changed, mails that carry
// the former wording are read without a status.
QString emailAppointmentStatusLabel(EmailAppointmentStatus status) {
  switch (status) {
    case EmailAppointmentStatus::newAppointment: return QStringLiteral("NEU");
    case EmailAppointmentStatus::moved: return QStringLiteral("VERSCHOBEN");
    case EmailAppointmentStatus::canceled: return QStringLiteral("ABGESAGT");
    case EmailAppointmentStatus::none: break;
  }
  return {};
}

QString PreviewAppointmentRow::toText() const {
  QString out = weekday + QStringLiteral(", ") + date + QStringLiteral(", ") + time;
  if (detail && !detail->isEmpty()) out += QStringLiteral(" (") + *detail + QLatin1Char(')');
  if (status != EmailAppointmentStatus::none) {
    const QString label = emailAppointmentStatusLabel(status);
    // Turns the capitals of the label into a normal word: "VERSCHOBEN" becomes "Verschoben".
    out += QStringLiteral(" – ") + label.left(1) + label.mid(1).toLower();
  }
  if (previous && !previous->isEmpty()) out += QStringLiteral(", vorher ") + *previous;
  return out;
}

// A cheap look at the text before any parsing. Both pieces must appear in exactly this case and
// quoting; whether the structure can really be read shows only in parseBrandedEmail.
bool isBrandedEmailHtml(const QString& body) {
  return body.contains(QLatin1String("class=\"wrap\"")) && body.contains(QLatin1String("<!doctype html>"));
}

// Nullopt means the mail could not be read as a branded one: no parser, no h1, or no colour on the
// cell around it. Everything else is optional, and a missing part leaves its field unset or empty.
std::optional<BrandedEmailPreview> parseBrandedEmail(const QString& html) {
  // Without the parser the mail is shown as it is, as one it cannot read.
  if (!gumboLibrary().parse) return std::nullopt;
  // Must outlive the tree and stay unchanged, because outerHtml cuts pieces out of it by the
  // parser's offsets.
  const QByteArray source = html.toUtf8();
  const GumboTree tree(source);
  Node root = tree.output->root;
  Node h1 = firstBelow(root, tagMatch(GUMBO_TAG_H1));
  if (!h1 || !isElement(h1->parent)) return std::nullopt;
  // The h1 is the anchor: its parent has to be the coloured header cell, and the body and footer
  // are the next two table rows after that cell's row. Wrapping the h1 in a further element would
  // make the colour check below fail.
  Node headerCell = h1->parent;
  const auto brandColor = attribute(headerCell, "bgcolor");
  if (!brandColor) return std::nullopt;

  BrandedEmailPreview preview;
  preview.brandColor = brandColor->trimmed();
  Node headerRow = isElement(headerCell->parent) ? headerCell->parent : nullptr;
  Node bodyRow = nextSiblingRow(headerRow);
  Node footerRow = nextSiblingRow(bodyRow);
  Node bodyCell = bodyRow ? firstBelow(bodyRow, tagMatch(GUMBO_TAG_TD)) : nullptr;
  Node footerCell = footerRow ? firstBelow(footerRow, tagMatch(GUMBO_TAG_TD)) : nullptr;

  if (Node wrap = firstBelow(root, [](Node n) { return isTag(n, GUMBO_TAG_TABLE) && hasClass(n, "wrap"); })) {
    // The practice's name is expected in the first cell of the wrap table. If that cell contains
    // the h1 it is the header itself or encloses it, and the name stays empty rather than
    // repeating the heading.
    Node first = firstBelow(wrap, [](Node n) { return isTag(n, GUMBO_TAG_TD) && isTag(n->parent, GUMBO_TAG_TR); });
    if (first && !firstBelow(first, tagMatch(GUMBO_TAG_H1))) preview.practiceName = brandTextOf(first);
  }
  if (Node kicker = firstBelow(headerCell, tagMatch(GUMBO_TAG_P))) preview.kicker = brandTextOf(kicker);
  preview.heading = brandTextOf(h1);
  if (bodyCell) preview.blocks = parseBrandedEmailBody(bodyCell, source);
  if (footerCell) {
    if (Node img = firstBelow(footerCell, tagMatch(GUMBO_TAG_IMG))) preview.logoUrl = attribute(img, "src");
    if (Node tel = firstBelow(footerCell, [](Node n) {
          return isTag(n, GUMBO_TAG_A) && attribute(n, "href").value_or(QString()).startsWith(QLatin1String("tel:"));
        }))
      preview.phone = brandTextOf(tel);
    preview.website = parseFooterWebsite(footerCell);
    preview.footerNote = parseFooterNote(footerCell);
  }
  // Without a credit element `credit` is null and brandTextOf gives an empty text. The default
  // wording is then filled in, but `showCredit` is false and keeps it out of the plain text.
  Node credit = firstBelow(root, [](Node n) { return hasClass(n, "tv-credit"); });
  preview.showCredit = credit != nullptr;
  const QString creditText = brandTextOf(credit);
  preview.creditText = creditText.isEmpty() ? QString::fromLatin1(kDefaultCreditText) : creditText;
  return preview;
}

// For display only, since the result no longer works as a link target. The scheme is removed in
// any case, and just one trailing slash is cut.
QString websiteDisplayText(const QString& website) {
  static const QRegularExpression scheme(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
  QString out = website;
  out.remove(scheme);
  if (out.endsWith(QLatin1Char('/'))) out.chop(1);
  return out;
}

// The target is written out after the button's label, because plain text cannot carry a link.
QString calloutPlainText(const PreviewCallout& callout) {
  QStringList lines;
  if (callout.title && !callout.title->isEmpty()) lines << *callout.title;
  lines << callout.description << callout.buttonLabel + QStringLiteral(": ") + callout.href;
  return lines.join(QLatin1Char('\n'));
}

QString creditLineText(const QString& creditText) {
  return creditText + QStringLiteral(" – ") + QString::fromLatin1(kProductWebDomain);
}

// Renders the body blocks, the footer and the credit line in that order. Empty parts are dropped
// before joining, so no separator is left over.
QString BrandedEmailPreview::toPlainText() const {
  static const QRegularExpression edgeBreaks(QStringLiteral("^\\n+|\\n+$"));
  static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
  QStringList pieces;
  for (const PreviewBlock& block : blocks) {
    QString piece;
    // Works on a copy, as `remove` changes its string and this method is const. Only line breaks
    // at the edges are cut; blanks at the start of a line stay.
    if (const auto* text = std::get_if<PreviewTextBlock>(&block)) piece = QString(text->text).remove(edgeBreaks);
    else if (const auto* table = std::get_if<PreviewAppointmentTable>(&block))
      piece = QString(table->text).remove(edgeBreaks);
    else if (const auto* callout = std::get_if<PreviewCalloutBlock>(&block)) piece = calloutPlainText(callout->callout);
    else if (const auto* html = std::get_if<PreviewHtmlBlock>(&block)) piece = html->text;
    if (!piece.trimmed().isEmpty()) pieces << piece;
  }
  QString body = pieces.join(QStringLiteral("\n\n"));
  // Runs over the joined body, so it also limits breaks inside a block: four in a row become two,
  // which leaves one empty line at most.
  body.replace(manyBreaks, QStringLiteral("\n\n"));
  body = body.trimmed();

  QStringList footerLines;
  if (const QString name = practiceName.trimmed(); !name.isEmpty()) footerLines << name;
  if (const QString tel = phone.value_or(QString()).trimmed(); !tel.isEmpty()) footerLines << QStringLiteral("Telefon ") + tel;
  if (const QString site = websiteDisplayText(website.value_or(QString()).trimmed()); !site.isEmpty())
    footerLines << site;
  if (footerNote) {
    // An empty entry, which the join turns into a blank line between the contact lines and the
    // note.
    footerLines << QString();
    QString note = footerNote->text;
    if (footerNote->href && !footerNote->href->isEmpty())
      note += QLatin1Char('\n') + footerNote->linkText.value_or(QString()) + QStringLiteral(": ") + *footerNote->href;
    footerLines << note;
  }
  const QString footer =
      footerLines.isEmpty() ? QString() : QStringLiteral("—\n") + footerLines.join(QLatin1Char('\n'));
  QStringList parts;
  // `showCredit` alone decides on the credit line; `creditText` may be filled while it is false.
  for (const QString& part : {body, footer, showCredit ? creditLineText(creditText) : QString()})
    if (!part.isEmpty()) parts << part;
  return parts.join(QStringLiteral("\n\n"));
}

// Keys are compared exactly, apart from outer blanks. A missing or unknown kind gets the general
// title "Nachricht", so a new kind without an entry still shows something sensible.
QString emailKindTitle(const std::optional<QString>& kind) {
  static const std::pair<const char*, const char*> kTitles[] = {
      {"new_appointments", "Terminbestätigung"},
      {"appointment_changes", "Terminänderung"},
      {"appointment_reminder", "Terminerinnerung"},
      {"open_appointments_reminder", "Offene Termine"},
      {"booking_request", "Terminanfrage"},
      {"booking_decision", "Terminanfrage"},
      {"invoice", "Rechnung"},
      {"invoice_reminder", "Zahlungserinnerung"},
      {"invoice_dunning", "Mahnung"},
      {"invoice_wrong_amount", "Zahlung"},
      {"invoice_overpaid", "Zahlung"},
      {"co_payment_request", "Zuzahlung"},
      {"prescription_scan", "Rezept"},
      {"birthday", "Glückwunsch"},
      {"review_request", "Feedback"},
      {"recall", "Erinnerung"},
      {"statistics_direct_send", "Nachricht"},
  };
  const QString k = kind.value_or(QString()).trimmed();
  for (const auto& [key, title] : kTitles)
    if (k == QLatin1String(key)) return QString::fromUtf8(title);
  return QStringLiteral("Nachricht");
}

}  // namespace tolvane::communication
