/*
 * Checks the text of a finished interchange from the outside in and collects a German finding for
 * each rule it sees broken. validateGkv302File cuts the text into segments, checks the envelope,
 * groups the segments into messages and walks these in pairs of SLGA and SLLA. Each message of a
 * pair is first matched against a pattern of its segment tags, and the code after that relies on
 * the order the pattern has proved. The two checks return header segments and totals, which are
 * finally compared with each other. The findings list is passed by reference through all steps and
 * is only appended to, so its order follows the checks.
 */
#include "billing/gkv302/Gkv302Validator.h"

#include "appointments/CoPayment.h"
#include "billing/gkv302/Gkv302Syntax.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

namespace tolvane {

namespace {

const QString kClose = QStringLiteral("\"");

QString quoted(const QString& value) { return QStringLiteral("„") + value + kClose; }

// Its own digit check, not the kit's: the file's reader and checker build
// on Qt's core alone (the fuzz run compiles them so).
bool isDigits(const QString& text, int size) {
  // The range comparison admits ASCII digits alone, whereas QChar::isDigit would also accept
  // decimal digits of other scripts.
  if (text.size() != size) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool isValidYmd(const QString& text) {
  if (!isDigits(text, 8)) return false;
  const int y = text.left(4).toInt();
  const int m = text.mid(4, 2).toInt();
  const int d = text.mid(6, 2).toInt();
  const QDate date(y, m, d);
  return date.isValid() && date.year() == y && date.month() == m && date.day() == d;
}

// "-"? digits "," two digits → cents; anything else has no value.
std::optional<qint64> parseGkvAmount(const QString& text) {
  // Stricter than parseGkvAmountLenient: 12,5 and 5 have no value here. The sign has its own
  // group, so -0,05 is computed as 0 * 100 + 5 and then negated to -5.
  static const QRegularExpression pattern(QStringLiteral("^(-?)(\\d+),(\\d{2})$"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 euros = m.captured(2).toLongLong(&ok);
  if (!ok || euros > 1'000'000'000'000LL) return std::nullopt;  // keeps products within range
  const qint64 cents = euros * 100 + m.captured(3).toLongLong();
  return m.captured(1).isEmpty() ? cents : -cents;
}

// An optional amount: empty counts as 0.
std::optional<qint64> parseOptionalAmount(const QString& text) {
  // Lets callers tell an omitted amount, which is fine and counts as 0, from a malformed one,
  // which comes back without a value.
  if (text.isEmpty()) return 0;
  return parseGkvAmount(text);
}

// Products and sums of any file's amounts stay defined: they stop at the
// limits, which no real file comes near.
qint64 saturatedProduct(qint64 a, qint64 b) {
  qint64 r = 0;
  // An overflowing product has no zero factor, so the signs of the two factors alone decide which
  // limit applies.
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
  return r;
}

qint64 saturatedSum(qint64 a, qint64 b) {
  qint64 r = 0;
  // A sum can overflow only when both operands have the same sign, so looking at one of them is
  // enough.
  if (__builtin_add_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
  return r;
}

// Hundredth-cents to cents, half away from zero.
qint64 centsOf(qint64 hundredthCents) {
  // A quantity in hundredths times a price in cents gives hundredth-cents. For 1,50 units at 12,35
  // that is 150 * 1235 = 185250: the division gives 1852, the rest of 50 adds one, and the result
  // is 1853. Division truncates toward zero and the rest keeps the sign, so -185250 gives -1853.
  const qint64 rest = hundredthCents % 100;
  return hundredthCents / 100 + (rest >= 50 ? 1 : 0) - (rest <= -50 ? 1 : 0);
}

// Callers pass -1 as the fallback and compare with counts or positions that are never negative, so
// unreadable text counts as a mismatch.
qint64 integerOr(const QString& text, qint64 fallback) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? value : fallback;
}

QString tagText(const QList<Gkv302SegmentRecord>& segments, qsizetype from) {
  QString text;
  // The blank after each tag, including the last, is part of what the order patterns match; they
  // break if it is left out.
  for (qsizetype i = from; i < segments.size(); ++i) text += segments[i].tag + QLatin1Char(' ');
  return text;
}

struct Message {
  QString number;
  QString type;
  QList<Gkv302SegmentRecord> segments;  // UNH to UNT
  // Drops UNH and UNT. A message is stored only once its UNT has been added, so there are at least
  // two segments and the length passed here is not negative.
  QList<Gkv302SegmentRecord> inner() const { return segments.mid(1, segments.size() - 2); }
};

// Collects one case from its INV up to the next one. The checks have to wait until it is complete,
// because the prescription date in ZHE and the totals in BES or GZF come after the EHE positions
// they are compared with.
struct OpenCase {
  QString receipt;
  QList<Gkv302SegmentRecord> ehe;
  std::optional<Gkv302SegmentRecord> uri;
  std::optional<Gkv302SegmentRecord> bes;
  std::optional<Gkv302SegmentRecord> gzf;
  QString prescriptionDate;
};

// What one case adds to the message totals, in cents. The co-payment side also takes the flat
// deduction of a BES, or the whole claim of a GZF, so that it can be compared with the GES of the
// SLGA.
struct CaseSums {
  qint64 gross = 0;
  qint64 coPayment = 0;
};

// Checks one complete case and returns its sums. It first tests which segments the processing code
// allows, then adds up the positions, and last compares these sums with the GZF or BES. Amounts
// that can't be read produce a finding and count as 0 in the result, so a mismatch of the message
// totals can follow from them.
CaseSums checkCase(const QString& n, const QString& code, const OpenCase& c, QStringList& findings) {
  const QString label = QStringLiteral("SLLA ") + n + QStringLiteral(", Beleg ") + c.receipt;
  // 01 is the one code treated as a first invoice; any other code, even an unknown one, requires a
  // URI.
  const bool correction = code != QLatin1String("01");
  if (correction && !c.uri)
    findings << label + QStringLiteral(": URI fehlt — Pflicht bei Verarbeitungskennzeichen ") + code +
                    QLatin1Char('.');
  if (!correction && c.uri) findings << label + QStringLiteral(": URI nur im Korrekturverfahren.");
  if (c.uri) {
    const Gkv302SegmentRecord& u = *c.uri;
    // An empty part fails as well as one that is too long, so a single test covers both halves of
    // the finding.
    const auto within = [](const QString& t, int most) { return !t.isEmpty() && t.size() <= most; };
    if (!isDigits(u.component(1), 9) || !within(u.component(2, 1), 14) || !within(u.component(2, 2), 6) ||
        !isDigits(u.component(3), 8) || !within(u.component(4), 10))
      findings << label + QStringLiteral(": URI unvollständig oder zu lang.");
  }
  if (code == QLatin1String("03") && c.bes) findings << label + QStringLiteral(": Zuzahlungsforderung mit BES statt GZF.");
  if (code != QLatin1String("03") && c.gzf)
    findings << label + QStringLiteral(": GZF nur bei der Zuzahlungsforderung (Kennzeichen 03).");
  if (c.bes && !c.bes->component(5).isEmpty() && code != QLatin1String("04"))
    findings << label + QStringLiteral(": Pauschale Korrekturabzug nur bei der Korrekturrechnung (04).");

  // Positions are added up unrounded and rounded once at the end. Two positions of 0,50 units at
  // 0,01 give 50 + 50 = 100 hundredth-cents, which is 1 cent; rounding each position first would
  // give 2.
  qint64 total = 0;      // hundredth-cents
  qint64 eheShare = 0;   // hundredth-cents
  QString earliest;
  for (const Gkv302SegmentRecord& e : c.ehe) {
    const QString position = e.component(2);
    const std::optional<qint64> quantity = parseGkvAmount(e.component(3));
    const std::optional<qint64> price = parseGkvAmount(e.component(4));
    if (!quantity || !price || *quantity < 1 || *price < 1) {
      findings << label + QStringLiteral(": EHE ") + position + QStringLiteral(" mit ungültiger Menge oder Preis.");
      // A position without a usable quantity or price is left out of all further checks and of the
      // total, so the gross comparison below may report a difference as well.
      continue;
    }
    if (!isDigits(position, 5))
      findings << label + QStringLiteral(": Positionsnummer ") + quoted(position) + QStringLiteral(" nicht 5-stellig.");
    const QString date = e.component(5);
    if (isValidYmd(date)) {
      // Eight-digit yyyyMMdd texts sort like the dates they stand for, so comparing strings is
      // enough. Treatment on the day of prescription passes, and a prescription date that is not
      // valid just skips this comparison.
      if (isValidYmd(c.prescriptionDate) && date < c.prescriptionDate)
        findings << label + QStringLiteral(": Leistung am ") + date + QStringLiteral(" vor dem Verordnungsdatum.");
      // Only valid dates get here; the earliest one later decides which statutory fee applies.
      if (earliest.isEmpty() || date < earliest) earliest = date;
    } else {
      findings << label + QStringLiteral(": Leistungsdatum ") + quoted(date) + QStringLiteral(" ungültig.");
    }
    const QString perUnit = e.component(6);
    // The co-payment is given per unit and is therefore multiplied by the quantity, like the
    // price. An empty element adds nothing.
    if (!perUnit.isEmpty()) {
      const std::optional<qint64> share = parseGkvAmount(perUnit);
      if (!share)
        findings << label + QStringLiteral(": EHE-Zuzahlung ungültig.");
      else
        eheShare = saturatedSum(eheShare, saturatedProduct(*quantity, *share));
    }
    total = saturatedSum(total, saturatedProduct(*quantity, *price));
  }

  // The order pattern gives a case either a GZF or a BES, so this branch can finish the case by
  // itself.
  if (c.gzf) {
    const Gkv302SegmentRecord& g = *c.gzf;
    const std::optional<qint64> claim = parseGkvAmount(g.component(1));
    const std::optional<qint64> share = parseOptionalAmount(g.component(2));
    const std::optional<qint64> fee = parseOptionalAmount(g.component(3));
    if (!claim || !share || !fee) {
      findings << label + QStringLiteral(": GZF-Betrag ungültig.");
      return {};
    }
    if (*share != centsOf(eheShare))
      findings << label + QStringLiteral(": GZF-Anteil ") + g.component(2) +
                      QStringLiteral(" ≠ Summe der EHE-Zuzahlungen ") + formatGkvAmount(centsOf(eheShare)) +
                      QLatin1Char('.');
    if (saturatedSum(*share, *fee) != *claim) findings << label + QStringLiteral(": GZF-Forderung ist nicht Anteil plus Pauschale.");
    if (*claim < 1) findings << label + QStringLiteral(": Zuzahlungsforderung ohne Betrag.");
    // A claim carries no gross, which matches the 0,00 that checkSlgaMessage expects in each GES
    // of such a message.
    return {0, *claim};
  }
  // The order pattern has already made sure of a BES at this point; the test protects the
  // dereference below should that pattern change.
  if (!c.bes) return {};

  const Gkv302SegmentRecord& b = *c.bes;
  const std::optional<qint64> gross = parseGkvAmount(b.component(1));
  // An unreadable gross is reported here with the text as found and goes on as 0 in the returned
  // sums.
  if (!gross || *gross != centsOf(total))
    findings << label + QStringLiteral(": BES-Brutto ") + b.component(1) + QStringLiteral(" ≠ Summe der Positionen ") +
                    formatGkvAmount(centsOf(total)) + QLatin1Char('.');
  const std::optional<qint64> coPayment = parseOptionalAmount(b.component(2));
  const std::optional<qint64> share = parseOptionalAmount(b.component(3));
  const std::optional<qint64> fee = parseOptionalAmount(b.component(4));
  const std::optional<qint64> deduction = parseOptionalAmount(b.component(5));
  if (!coPayment || !share || !fee || !deduction) {
    findings << label + QStringLiteral(": BES-Zuzahlung ungültig.");
    return {gross.value_or(0), 0};
  }
  if (*share != centsOf(eheShare))
    findings << label + QStringLiteral(": BES-Anteil ") + b.component(3) +
                    QStringLiteral(" ≠ Summe der EHE-Zuzahlungen ") + formatGkvAmount(centsOf(eheShare)) +
                    QLatin1Char('.');
  // With a share of 5,00 and a fee of 10,00 the co-payment has to be 15,00.
  if (saturatedSum(*share, *fee) != *coPayment) findings << label + QStringLiteral(": BES-Zuzahlung ist nicht Anteil plus Pauschale.");
  const std::optional<DateTime> firstDay = parseYmd(earliest);
  // The fee is looked up for the first treatment day. Without any valid date earliest is empty,
  // parseYmd returns none and the current day is used, so the result then depends on the clock.
  const qint64 statutory = prescriptionFeeCentsOn(firstDay.value_or(DateTime::now()));
  // The statutory fee is an upper limit, and a lower fee passes. The fee must also fit into what
  // the share leaves of the gross: with 12,00 gross and 5,00 share, a fee of 10,00 exceeds the
  // remaining 7,00 and is reported.
  if (*fee > statutory)
    findings << label + QStringLiteral(": Pauschale ") + formatGkvAmount(*fee) +
                    QStringLiteral(" € über der gesetzlichen Verordnungsgebühr ") + formatGkvAmount(statutory) +
                    QStringLiteral(" €.");
  else if (gross && saturatedSum(*gross, -*share) < *fee)
    findings << label + QStringLiteral(": Pauschale über Brutto minus Anteil.");
  // The deduction lowers the payable amount just as a co-payment does, so both go into one sum:
  // 15,00 and 2,00 count as 17,00 against the GES.
  return {gross.value_or(0), saturatedSum(*coPayment, *deduction)};
}

}  // namespace

QString Gkv302SegmentRecord::component(int element, int component) const {
  // An absent element reads as empty text, so the checks can ask for any position without testing
  // the size first. parseOptionalAmount then takes it as 0, while parseGkvAmount finds no value.
  if (element < 1 || element > elements.size()) return {};
  const QStringList& parts = elements[element - 1];
  if (component < 1 || component > parts.size()) return {};
  return parts[component - 1];
}

// The strict counterpart of splitEdifactSegments: it reports irregular input, keeps the raw text
// of each segment and does not accept an unfinished last one.
QList<Gkv302SegmentRecord> tokenizeGkv302Text(const QString& text, QStringList& findings) {
  QList<Gkv302SegmentRecord> segments;
  // The whole text is tested before any splitting. The first character beyond Latin-1 ends the run
  // with an empty list, so validateGkv302File returns that one finding and nothing that merely
  // follows from it.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.unicode() <= 255) continue;
    QString shown(c);
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) shown += text[i + 1];
    findings << QStringLiteral("Zeichen ") + quoted(shown) + QStringLiteral(" liegt außerhalb ISO-8859-1.");
    return segments;
  }

  const auto isTag = [](const QString& tag) {
    return tag.size() == 3 && std::all_of(tag.begin(), tag.end(), [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); });
  };
  QList<QStringList> fields;
  QStringList components;
  QString current;
  // A value of -1 means that no segment is open. Line breaks are skipped in that state, but a
  // blank already opens a segment and ends up in its tag, which isTag then reports.
  qsizetype start = -1;  // where the open segment's raw text begins
  bool released = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const bool lineBreak = c == QLatin1Char('\r') || c == QLatin1Char('\n');
    if (start < 0 && lineBreak) continue;
    if (start < 0) start = i;
    if (released) {
      current += c;
      released = false;
    } else if (c == QLatin1Char('?')) {
      released = true;
    } else if (c == QLatin1Char(':')) {
      components << current;
      current.clear();
    } else if (c == QLatin1Char('+')) {
      components << current;
      fields << components;
      current.clear();
      components.clear();
    } else if (c == QLatin1Char('\'')) {
      components << current;
      fields << components;
      Gkv302SegmentRecord segment;
      segment.tag = fields.first().value(0);
      segment.elements = fields.mid(1);
      // Runs from the first character through the apostrophe: for UNB+A' starting at 0 the
      // apostrophe is at 5, so 6 characters are taken. Release characters stay in, unlike in the
      // elements.
      segment.raw = text.mid(start, i - start + 1);
      if (!isTag(segment.tag))
        findings << QStringLiteral("Ungültige Segmentkennung ") + quoted(segment.tag) + QLatin1Char('.');
      // A segment with a bad tag is kept, so that the counts compared with UNT and UNZ still
      // include it.
      segments << segment;
      current.clear();
      components.clear();
      fields.clear();
      start = -1;
    } else if (lineBreak) {
      // The break is reported and left out of the element, though it remains in the raw text.
      findings << QStringLiteral("Zeilenumbruch innerhalb eines Segments.");
    } else {
      current += c;
    }
  }
  // The unfinished rest is reported but not added to the list.
  if (released || start >= 0) findings << QStringLiteral("Die Datei endet nicht mit einem Segmentende (').");
  return segments;
}

// Checks the totals message and returns FKT, REC and the amounts of GES 00. There is no result
// when the order is wrong, an amount is unreadable or GES 00 is missing, and the caller then skips
// the comparison with the SLLA.
std::optional<Gkv302MessageCheck> checkSlgaMessage(const QString& n, const QList<Gkv302SegmentRecord>& inner,
                                                   QStringList& findings) {
  // At least two GES are required. A match also proves that FKT and REC are the first two
  // segments, which the unguarded inner[0] and inner[1] below depend on.
  static const QRegularExpression order(QStringLiteral("^FKT REC (UST )?(SKO ){0,9}(GES ){2,9}NAM $"));
  const QString tags = tagText(inner, 0);
  if (!order.match(tags).hasMatch()) {
    findings << QStringLiteral("SLGA ") + n + QStringLiteral(": Segmentfolge ") + tags.trimmed() +
                    QStringLiteral(" entspricht nicht FKT REC [UST] [SKO] GES… NAM.");
    return std::nullopt;
  }
  const bool claim = inner[0].component(1) == QLatin1String("03");
  struct Totals {
    qint64 gross = 0;
    qint64 coPayment = 0;
  };
  QList<QPair<QString, Totals>> statuses;  // in order of first occurrence
  for (const Gkv302SegmentRecord& g : inner) {
    if (g.tag != QLatin1String("GES")) continue;
    const QString status = g.component(1);
    const QString label = QStringLiteral("SLGA ") + n + QStringLiteral(": GES ") + status;
    const std::optional<qint64> net = parseGkvAmount(g.component(2));
    const std::optional<qint64> gross = parseGkvAmount(g.component(3));
    const std::optional<qint64> coPayment = parseOptionalAmount(g.component(4));
    if (!net || !gross || !coPayment) {
      findings << label + QStringLiteral(" mit ungültigem Betrag.");
      return std::nullopt;
    }
    if (claim) {
      if (*gross != 0) findings << label + QStringLiteral(" — bei der Zuzahlungsforderung ist das Brutto 0,00.");
      if (*net != *coPayment) findings << label + QStringLiteral(" — Rechnungsbetrag ist nicht die geforderte Zuzahlung.");
    } else if (*net != saturatedSum(*gross, -*coPayment)) {
      findings << label + QStringLiteral(" — Rechnungsbetrag ist nicht Brutto minus Zuzahlung.");
    }
    const auto seen = std::find_if(statuses.begin(), statuses.end(), [&](const auto& s) { return s.first == status; });
    if (seen != statuses.end()) {
      findings << label + QStringLiteral(" doppelt.");
      // A repeated status replaces the earlier amounts instead of adding to them, so it enters the
      // sum below once.
      seen->second = {*gross, *coPayment};
    } else {
      statuses.append({status, {*gross, *coPayment}});
    }
  }
  const auto all = std::find_if(statuses.begin(), statuses.end(), [](const auto& s) { return s.first == QLatin1String("00"); });
  if (all == statuses.end()) {
    findings << QStringLiteral("SLGA ") + n + QStringLiteral(": GES 00 (alle Status) fehlt.");
    return std::nullopt;
  }
  Totals sum;
  // GES 00 is the total of the others and must not be added to itself: with 60,00 and 40,00 in two
  // other statuses it has to show 100,00.
  for (const auto& s : statuses) {
    if (s.first == QLatin1String("00")) continue;
    sum.gross = saturatedSum(sum.gross, s.second.gross);
    sum.coPayment = saturatedSum(sum.coPayment, s.second.coPayment);
  }
  if (sum.gross != all->second.gross || sum.coPayment != all->second.coPayment)
    findings << QStringLiteral("SLGA ") + n + QStringLiteral(": Summe der Status-GES weicht von GES 00 ab.");
  return Gkv302MessageCheck{inner[0], inner[1], all->second.gross, all->second.coPayment};
}

// Checks the message with the single cases and returns FKT, REC and the sums over them. Findings
// within a case do not prevent a result; only a wrong segment order does.
std::optional<Gkv302MessageCheck> checkSllaMessage(const QString& n, const QList<Gkv302SegmentRecord>& inner,
                                                   QStringList& findings) {
  // The size is tested first, since a message may consist of UNH and UNT alone and inner is then
  // empty.
  if (inner.size() < 2 || inner[0].tag != QLatin1String("FKT") || inner[1].tag != QLatin1String("REC")) {
    findings << QStringLiteral("SLLA ") + n + QStringLiteral(": beginnt nicht mit FKT REC.");
    return std::nullopt;
  }
  // One case runs from INV to a single BES or GZF, and at least one case is needed. The tags start
  // at index 2 because FKT and REC were checked above.
  static const QRegularExpression order(QStringLiteral(
      "^(INV (URI )?NAD (IMG )?(EVO )?(EHE (TXT )?(MWS )?)+ZHE (DIA )+(SKZ )?(BES |GZF ))+$"));
  if (!order.match(tagText(inner, 2)).hasMatch()) {
    findings << QStringLiteral("SLLA ") + n +
                    QStringLiteral(": Segmentfolge der Abrechnungsfälle entspricht nicht INV NAD EHE… ZHE DIA… [SKZ] BES.");
    return std::nullopt;
  }
  const QString code = inner[0].component(1);
  Gkv302MessageCheck result{inner[0], inner[1], 0, 0};
  QSet<QString> receipts;
  std::optional<OpenCase> open;
  // Runs at each INV for the case before it and does nothing at the first one. Resetting the
  // optional prevents a case from being counted twice.
  const auto close = [&] {
    if (!open) return;
    const CaseSums sums = checkCase(n, code, *open, findings);
    result.grossCents = saturatedSum(result.grossCents, sums.gross);
    result.coPaymentCents = saturatedSum(result.coPaymentCents, sums.coPayment);
    open.reset();
  };
  for (qsizetype i = 2; i < inner.size(); ++i) {
    const Gkv302SegmentRecord& s = inner[i];
    if (s.tag == QLatin1String("INV")) {
      close();
      open = OpenCase{};
      open->receipt = s.component(4);
      // Receipt numbers must be unique within this message. A repeated empty number is reported as
      // missing again and not as a duplicate, because this test comes first.
      if (open->receipt.isEmpty())
        findings << QStringLiteral("SLLA ") + n + QStringLiteral(": Abrechnungsfall ohne Belegnummer.");
      else if (receipts.contains(open->receipt))
        findings << QStringLiteral("SLLA ") + n + QStringLiteral(": Belegnummer ") + open->receipt +
                        QStringLiteral(" doppelt.");
      receipts.insert(open->receipt);
    } else if (!open) {
      // The pattern puts INV first, so this serves to guard the dereferences in the branches
      // below.
      continue;
    } else if (s.tag == QLatin1String("EHE")) {
      open->ehe << s;
    } else if (s.tag == QLatin1String("URI")) {
      open->uri = s;
    } else if (s.tag == QLatin1String("BES")) {
      open->bes = s;
    } else if (s.tag == QLatin1String("GZF")) {
      open->gzf = s;
    } else if (s.tag == QLatin1String("ZHE")) {
      open->prescriptionDate = s.component(3);
    }
  }
  // The last case has no INV after it to close it; without this call its sums would be missing
  // from the result.
  close();
  return result;
}

void compareSlgaWithSlla(const QString& slgaNumber, const Gkv302MessageCheck& slga, const Gkv302MessageCheck& slla,
                         QStringList& findings) {
  const QString label = QStringLiteral("SLGA ") + slgaNumber + QStringLiteral(" / SLLA");
  // Compares the first component of FKT elements 1 to 5. An element absent on both sides reads as
  // empty twice and counts as equal.
  for (int e = 1; e <= 5; ++e)
    if (slga.fkt.component(e) != slla.fkt.component(e))
      findings << label + QStringLiteral(": FKT-Feld ") + QString::number(e) + QStringLiteral(" weicht ab.");
  // The raw texts must match character for character, so even an extra empty element at the end of
  // one REC is reported.
  if (slga.rec.raw != slla.rec.raw) findings << label + QStringLiteral(": REC (Rechnungsnummer/-datum) weicht ab.");
  if (slga.grossCents != slla.grossCents)
    findings << label + QStringLiteral(": GES-Brutto ") + formatGkvAmount(slga.grossCents) +
                    QStringLiteral(" ≠ Summe BES ") + formatGkvAmount(slla.grossCents) + QLatin1Char('.');
  // The SLLA side includes the flat deductions that checkCase added to the co-payments.
  if (slga.coPaymentCents != slla.coPaymentCents)
    findings << label + QStringLiteral(": GES-Zuzahlung ") + formatGkvAmount(slga.coPaymentCents) +
                    QStringLiteral(" ≠ Summe BES ") + formatGkvAmount(slla.coPaymentCents) + QLatin1Char('.');
}

namespace {

// The interchange header UNB: syntax, both IKs, date and time, reference,
// logical file name and test indicator.
void checkInterchangeHeader(const Gkv302SegmentRecord& first, QStringList& findings) {
  if (first.component(1, 1) != QLatin1String("UNOC") || first.component(1, 2) != QLatin1String("3"))
    findings << QStringLiteral("UNB: Syntax muss UNOC:3 sein.");
  const QString parties[] = {QStringLiteral("Absender"), QStringLiteral("Empfänger")};
  // Elements 2 and 3 map to indexes 0 and 1 of the party names.
  for (int e = 2; e <= 3; ++e)
    if (!isDigits(first.component(e), 9))
      findings << QStringLiteral("UNB: IK ") + parties[e - 2] + QLatin1Char(' ') + quoted(first.component(e)) +
                      QStringLiteral(" hat nicht 9 Ziffern.");
  if (!isDigits(first.component(4, 1), 8) || !isDigits(first.component(4, 2), 4))
    findings << QStringLiteral("UNB: Datum/Uhrzeit ungültig.");
  if (!isDigits(first.component(5), 5)) findings << QStringLiteral("UNB: Datenaustauschreferenz muss 5 Ziffern haben.");
  // Accepts the names gkvLogicalFileName builds from nine digits, such as SL345678S03, and also an
  // A in place of the second S.
  static const QRegularExpression logical(QStringLiteral("^SL\\d{6}[SA]\\d{2}$"));
  if (!logical.match(first.component(7)).hasMatch())
    findings << QStringLiteral("UNB: logischer Dateiname ") + quoted(first.component(7)) + QStringLiteral(" ungültig.");
  const QString indicator = first.component(8);
  if (indicator != QLatin1String("0") && indicator != QLatin1String("1") && indicator != QLatin1String("2"))
    findings << QStringLiteral("UNB: Testindikator muss 0, 1 oder 2 sein.");
}

// One processing code per file, and only known ones.
void checkProcessingCodes(const QList<Message>& messages, QStringList& findings) {
  QStringList codes;
  // The code is read from an FKT directly after UNH. A message without one is passed over here, as
  // its segment order is judged elsewhere.
  for (const Message& m : messages)
    if (m.segments.size() > 1 && m.segments[1].tag == QLatin1String("FKT")) {
      const QString code = m.segments[1].component(1);
      if (!codes.contains(code)) codes << code;
    }
  // Sorting makes the finding list the codes in the same order wherever they occur in the file.
  std::sort(codes.begin(), codes.end());
  if (codes.size() > 1)
    findings << QStringLiteral("Die Datei mischt die Verarbeitungskennzeichen ") + codes.join(QStringLiteral(", ")) +
                    QStringLiteral(" — je Kennzeichen eine eigene Datei (TA1 7.3).");
  static const QStringList known = {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"),
                                    QStringLiteral("04"), QStringLiteral("10")};
  for (const QString& code : codes)
    if (!known.contains(code))
      findings << QStringLiteral("FKT: Verarbeitungskennzeichen ") + quoted(code) + QStringLiteral(" unbekannt.");
}

}  // namespace

// An empty result means that no check objected. Most findings do not stop the run, so one call can
// report several independent problems; it ends early when there are no segments or no complete
// message.
QStringList validateGkv302File(const QString& text) {
  QStringList findings;
  const QList<Gkv302SegmentRecord> segments = tokenizeGkv302Text(text, findings);
  if (segments.isEmpty()) {
    // Text made up of line breaks alone also ends here. If the tokenizer has already given a
    // reason, that finding stands by itself.
    if (findings.isEmpty()) findings << QStringLiteral("Die Datei ist leer.");
    return findings;
  }
  const Gkv302SegmentRecord& first = segments.first();
  const Gkv302SegmentRecord& last = segments.last();
  if (first.tag != QLatin1String("UNB")) findings << QStringLiteral("Die Datei beginnt nicht mit UNB.");
  if (last.tag != QLatin1String("UNZ")) findings << QStringLiteral("Die Datei endet nicht mit UNZ.");

  if (first.tag == QLatin1String("UNB")) checkInterchangeHeader(first, findings);

  QList<Message> messages;
  std::optional<Message> open;
  // The first and last segments are the envelope whatever their tags are, so the loop leaves them
  // out. With one or two segments it does not run at all.
  for (qsizetype i = 1; i + 1 < segments.size(); ++i) {
    const Gkv302SegmentRecord& s = segments[i];
    if (s.tag == QLatin1String("UNH")) {
      if (open) findings << QStringLiteral("Nachricht ") + open->number + QStringLiteral(": UNT fehlt.");
      // A message still open at this point is replaced and never stored, so the UNZ count below
      // does not include it.
      open = Message{s.component(1), s.component(2), {s}};
      continue;
    }
    if (!open) {
      findings << QStringLiteral("Segment ") + s.tag + QStringLiteral(" steht außerhalb einer Nachricht.");
      continue;
    }
    // UNT is added before the count is compared because it counts itself and UNH: UNH, FKT, REC
    // and UNT make 4.
    open->segments << s;
    if (s.tag != QLatin1String("UNT")) continue;
    if (s.component(2) != open->number)
      findings << QStringLiteral("Nachricht ") + open->number + QStringLiteral(": UNT-Referenz passt nicht.");
    if (integerOr(s.component(1), -1) != open->segments.size())
      findings << QStringLiteral("Nachricht ") + open->number + QStringLiteral(": UNT zählt ") + s.component(1) +
                      QStringLiteral(" Segmente, es sind ") + QString::number(open->segments.size()) +
                      QLatin1Char('.');
    messages << *open;
    open.reset();
  }
  if (open) findings << QStringLiteral("Nachricht ") + open->number + QStringLiteral(": UNT fehlt.");

  if (last.tag == QLatin1String("UNZ")) {
    // Only messages closed by a UNT are counted, so a missing UNT can lead to this second finding.
    if (integerOr(last.component(1), -1) != messages.size())
      findings << QStringLiteral("UNZ zählt ") + last.component(1) + QStringLiteral(" Nachrichten, es sind ") +
                      QString::number(messages.size()) + QLatin1Char('.');
    if (last.component(2) != first.component(5)) findings << QStringLiteral("UNZ: Referenz passt nicht zu UNB.");
  }
  if (messages.isEmpty()) {
    findings << QStringLiteral("Die Datei enthält keine Nachricht.");
    return findings;
  }

  for (qsizetype p = 0; p < messages.size(); ++p) {
    const Message& m = messages[p];
    // References run from 1 in file order and are compared as numbers, so 00001 is accepted for
    // the first message.
    if (integerOr(m.number, -1) != p + 1)
      findings << QStringLiteral("Nachricht ") + QString::number(p + 1) + QStringLiteral(": Referenz ") +
                      quoted(m.number) + QStringLiteral(" nicht fortlaufend.");
    // Messages alternate, with SLGA at even indexes and its SLLA right after it; the pairing below
    // builds on this.
    const QString expected = p % 2 == 0 ? QStringLiteral("SLGA") : QStringLiteral("SLLA");
    if (m.type != expected)
      findings << QStringLiteral("Nachricht ") + m.number + QStringLiteral(": ") + expected +
                      QStringLiteral(" erwartet, ") + m.type + QStringLiteral(" gefunden.");
  }

  checkProcessingCodes(messages, findings);

  for (qsizetype p = 0; p + 1 < messages.size(); p += 2) {
    const Message& slga = messages[p];
    const Message& slla = messages[p + 1];
    // The wrong type has been reported above, and checking the contents against the wrong pattern
    // would only add findings that follow from it.
    if (slga.type != QLatin1String("SLGA") || slla.type != QLatin1String("SLLA")) continue;
    // Both messages are checked even if the first one gives no result, so the findings of both
    // appear. The comparison needs the totals of both.
    const std::optional<Gkv302MessageCheck> a = checkSlgaMessage(slga.number, slga.inner(), findings);
    const std::optional<Gkv302MessageCheck> b = checkSllaMessage(slla.number, slla.inner(), findings);
    if (a && b) compareSlgaWithSlla(slga.number, *a, *b, findings);
  }
  return findings;
}

}  // namespace tolvane
