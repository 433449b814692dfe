/*
 * Finds the table inside the raw rows of a statement and proposes which column feeds which booking
 * field. findStatementTable picks the header row, gives the columns distinct names and pads the
 * data rows to them. proposeBankImportMapping then compares the header words with German and
 * English synonyms, mergeBankImportMapping lets a server mapping take precedence, and fieldColumns
 * inverts the result into the form parseStatementRows takes. Columns are known by header name
 * throughout, which is why those names must be unique.
 */
#include "payments/import/BankStatementTable.h"

#include <QRegularExpression>
#include <QSet>

namespace tolvane::payments {

namespace {

int filledCells(const QStringList& row) {
  int n = 0;
  for (const QString& c : row) n += c.trimmed().isEmpty() ? 0 : 1;
  return n;
}

// Splits at everything that is not a letter from a to z, an umlaut or ß: "Soll/Haben" gives "soll"
// and "haben", and the number in "Betrag (2)" disappears.
QStringList wordsOf(const QString& header) {
  static const QRegularExpression word(QStringLiteral("[a-zäöüß]+"));
  QStringList words;
  for (auto it = word.globalMatch(header.toLower()); it.hasNext();) words << it.next().captured();
  return words;
}

// A synonym of one word matches a word equal to it or, from six letters on,
// one that starts or ends with it; one of several words needs each as a word.
bool matches(const QStringList& words, const QString& synonym) {
  const QStringList parts = synonym.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // The order of the words does not matter: "soll haben" also matches "Haben/Soll".
  if (parts.size() > 1) {
    for (const QString& p : parts)
      if (!words.contains(p)) return false;
    return true;
  }
  for (const QString& w : words)
    if (w == synonym || (synonym.size() >= 6 && (w.startsWith(synonym) || w.endsWith(synonym)))) return true;
  return false;
}

bool matchesAny(const QStringList& words, const QStringList& synonyms) {
  for (const QString& s : synonyms)
    if (matches(words, s)) return true;
  return false;
}

// Recognises columns that describe the statement's own account. They are kept out of the proposal,
// because "IBAN Auftragskonto" or "Account Name" would otherwise be taken for the counterparty
// through "iban" or "name".
bool isOwnAccount(const QStringList& words) {
  for (const QString& w : words)
    if (w.endsWith(QStringLiteral("auftragskonto")) || w.endsWith(QStringLiteral("auftraggeberkonto")) ||
        w == QStringLiteral("kontoinhaber"))
      return true;
  return words.contains(QStringLiteral("account")) && words.contains(QStringLiteral("name"));
}

// Serves both as the synonyms of the purpose and as an exclusion for the booking text. It has to
// stand above kHeaderSynonyms, which copies it during initialisation.
const QStringList kPurposeSynonyms = {QStringLiteral("verwendungszweck"), QStringLiteral("zweck"),
                                      QStringLiteral("purpose"), QStringLiteral("payment reference"),
                                      QStringLiteral("reference")};

// Columns that hold an amount, but not the booking's.
const QStringList kAmountExclusions = {QStringLiteral("saldo"),         QStringLiteral("kontostand"),
                                       QStringLiteral("balance"),       QStringLiteral("original"),
                                       QStringLiteral("foreign"),       QStringLiteral("fremdwährung"),
                                       QStringLiteral("fremdwaehrung"), QStringLiteral("ursprungsbetrag"),
                                       QStringLiteral("auslagenersatz")};
// The order of `words` is a ranking: an earlier synonym wins over a later one, wherever its header
// stands.
struct HeaderSynonyms {
  BankImportField field;
  QStringList words;
};
// A field's header words, the fields in the order they take their column.
const QList<HeaderSynonyms> kHeaderSynonyms = {
    {BankImportField::bookingText,
     {QStringLiteral("buchungsart"), QStringLiteral("umsatzart"), QStringLiteral("umsatztyp"),
      QStringLiteral("transaktionstyp"), QStringLiteral("vorgang"), QStringLiteral("buchungstext"),
      QStringLiteral("transaction type"), QStringLiteral("type")}},
    {BankImportField::bookingDate,
     {QStringLiteral("buchungstag"), QStringLiteral("buchungsdatum"), QStringLiteral("buchung"),
      QStringLiteral("booking"), QStringLiteral("datum"), QStringLiteral("date")}},
    {BankImportField::valueDate,
     {QStringLiteral("wertstellung"), QStringLiteral("valuta"), QStringLiteral("wert"), QStringLiteral("value")}},
    {BankImportField::credit, {QStringLiteral("gutschrift"), QStringLiteral("haben"), QStringLiteral("eingang")}},
    {BankImportField::debit, {QStringLiteral("lastschrift"), QStringLiteral("soll"), QStringLiteral("ausgang")}},
    {BankImportField::amount, {QStringLiteral("betrag"), QStringLiteral("umsatz"), QStringLiteral("amount")}},
    {BankImportField::currency, {QStringLiteral("währung"), QStringLiteral("waehrung"), QStringLiteral("currency")}},
    {BankImportField::purpose, kPurposeSynonyms},
    {BankImportField::counterpartyIban,
     {QStringLiteral("iban"), QStringLiteral("kontonummer"), QStringLiteral("account number")}},
    {BankImportField::counterpartyName,
     {QStringLiteral("zahlungspflichtiger"), QStringLiteral("auftraggeber"), QStringLiteral("empfänger"),
      QStringLiteral("empfaenger"), QStringLiteral("begünstigter"), QStringLiteral("beguenstigter"),
      QStringLiteral("zahlungsbeteiligter"), QStringLiteral("partner"), QStringLiteral("payee"),
      QStringLiteral("counterparty"), QStringLiteral("name")}},
};

}  // namespace

// The widest row sets the measure for the header search, so narrower lines above the table, such
// as account details, are passed over. Gives none when no row has three filled cells or no header
// is found.
std::optional<StatementTable> findStatementTable(const QList<QStringList>& rows, const QString& sourceName,
                                                 const QDate& today) {
  int widest = 0;
  qsizetype width = 0;
  for (const QStringList& row : rows) {
    widest = std::max(widest, filledCells(row));
    width = std::max(width, row.size());
  }
  if (widest < 3) return std::nullopt;
  const AmountReader read = sourceName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                                ? AmountReader(parseXlsxStatementAmount)
                                : AmountReader(parseStatementAmount);
  qsizetype headerAt = -1;
  // The last row is not considered, since a header needs at least one row below it.
  for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
    // One cell fewer than the widest row is allowed, because a header may leave one column
    // unnamed, for example that of the debit/credit mark.
    if (filledCells(rows[i]) < widest - 1) continue;
    bool valueInside = false;
    for (const QString& cell : rows[i])
      if (!cell.trimmed().isEmpty() && (parseStatementDate(cell, today) || read(cell))) valueInside = true;
    if (valueInside) continue;
    headerAt = i;
    break;
  }
  if (headerAt < 0) return std::nullopt;
  const QList<QStringList> data = rows.mid(headerAt + 1);
  QStringList names;
  // Runs to the widest row and not to the header's end, so values to the right of the last header
  // still get a column.
  for (qsizetype c = 0; c < width; ++c) {
    QString name = c < rows[headerAt].size() ? rows[headerAt][c].trimmed() : QString();
    if (name.isEmpty()) {
      bool any = false, onlyMarks = true;
      for (const QStringList& row : data) {
        const QString cell = c < row.size() ? row[c].trimmed().toLower() : QString();
        if (cell.isEmpty()) continue;
        any = true;
        if (cell != QLatin1String("s") && cell != QLatin1String("h")) onlyMarks = false;
      }
      // "Soll/Haben" is a name proposeBankImportMapping recognises as the mark column. Other
      // unnamed columns with content are numbered from 1; empty ones stay unnamed for now, so that
      // those at the end can be dropped.
      if (any) name = onlyMarks ? QStringLiteral("Soll/Haben") : QStringLiteral("Spalte %1").arg(c + 1);
    }
    names << name;
  }
  while (!names.isEmpty() && names.last().isEmpty()) names.removeLast();
  if (names.isEmpty()) return std::nullopt;
  QHash<QString, int> seen;
  for (qsizetype c = 0; c < names.size(); ++c) {
    if (names[c].isEmpty()) continue;
    const int n = ++seen[names[c]];
    // A second "Betrag" becomes "Betrag (2)". Without this the mapping, keyed by name, could not
    // tell the two apart and indexOf would find the first for both.
    if (n > 1) names[c] += QStringLiteral(" (%1)").arg(n);
  }
  // Columns still unnamed here are empty ones between named columns. They keep a place so that the
  // cell positions stay aligned with the headers.
  for (qsizetype c = 0; c < names.size(); ++c)
    if (names[c].isEmpty()) names[c] = QStringLiteral("Spalte %1").arg(c + 1);
  StatementTable table;
  table.sourceName = sourceName;
  table.headers = names;
  for (const QStringList& row : data) {
    QStringList cells;
    // Short rows are padded to the header's length. Nothing is lost on the right, as the dropped
    // columns had neither a name nor a value.
    for (qsizetype c = 0; c < names.size(); ++c) cells << (c < row.size() ? row[c].trimmed() : QString());
    table.rows << cells;
  }
  return table;
}

// Assigns in passes from the most specific to the most general: the mark, the payer and payee
// pair, the ranked synonyms, and last a wider search for the purpose. A header gets at most one
// field and a field at most one header.
QHash<QString, BankImportField> proposeBankImportMapping(const QStringList& headers) {
  QHash<QString, BankImportField> mapping;
  QSet<BankImportField> used;
  QList<QStringList> words;
  QList<bool> own;
  for (const QString& h : headers) {
    words << wordsOf(h);
    own << isOwnAccount(words.last());
  }
  const auto isFree = [&](int i) { return !own[i] && !mapping.contains(headers[i]); };
  const auto assign = [&](int i, BankImportField field) {
    mapping.insert(headers[i], field);
    used.insert(field);
  };

  // The debit/credit mark.
  for (int i = 0; i < headers.size(); ++i) {
    if (!isFree(i)) continue;
    const QStringList& w = words[i];
    const bool mark = matches(w, QStringLiteral("soll haben")) || matches(w, QStringLiteral("debit credit")) ||
                      matches(w, QStringLiteral("kennzeichen")) || matches(w, QStringLiteral("kennung")) ||
                      (w.size() == 2 && w.contains(QStringLiteral("s")) && w.contains(QStringLiteral("h")));
    if (mark) {
      assign(i, BankImportField::debitCreditMark);
      break;
    }
  }
  // Payer and payee, when a statement names both.
  const QStringList payerWords = {QStringLiteral("zahlungspflichtige"), QStringLiteral("auftraggeber")};
  const QStringList payeeWords = {QStringLiteral("empfänger"), QStringLiteral("empfaenger"),
                                  QStringLiteral("begünstigter"), QStringLiteral("beguenstigter")};
  int payer = -1, payee = -1;
  for (int i = 0; i < headers.size(); ++i) {
    if (!isFree(i)) continue;
    const bool isPayer = matchesAny(words[i], payerWords), isPayee = matchesAny(words[i], payeeWords);
    // A header naming both sides, such as "Auftraggeber/Empfänger", counts as neither. It stays
    // free and can become the counterparty name through the synonyms.
    if (payer < 0 && isPayer && !isPayee) payer = i;
    if (payee < 0 && isPayee && !isPayer) payee = i;
  }
  // A payer or payee column on its own is not assigned here; the synonyms below treat it as the
  // counterparty name.
  if (payer >= 0 && payee >= 0) {
    assign(payer, BankImportField::counterpartyName);
    assign(payee, BankImportField::payeeName);
  }

  // Keeps a matching header from the wrong field: "Betrag Original" is not the amount, and
  // "Vorgang/Verwendungszweck" is left for the purpose although "vorgang" is a booking text
  // synonym.
  const auto excluded = [&](BankImportField field, int i) {
    switch (field) {
      case BankImportField::amount:
      case BankImportField::credit:
      case BankImportField::debit:
      case BankImportField::currency:
        return matchesAny(words[i], kAmountExclusions);
      case BankImportField::bookingText:
        return matchesAny(words[i], kPurposeSynonyms);
      default:
        return false;
    }
  };
  const auto take = [&](BankImportField field, const QStringList& synonyms) {
    if (used.contains(field)) return;
    // Synonyms are the outer loop, so rank comes before position: with "Datum" to the left of
    // "Buchungstag" the booking date still takes "Buchungstag".
    for (const QString& synonym : synonyms)
      for (int i = 0; i < headers.size(); ++i)
        if (isFree(i) && !excluded(field, i) && matches(words[i], synonym)) {
          assign(i, field);
          return;
        }
  };
  // The order of the list matters: the booking text is served before the booking date, whose
  // synonym "buchung" would also match the start of "Buchungstext".
  for (const HeaderSynonyms& s : kHeaderSynonyms) take(s.field, s.words);
  // Takes effect only if the purpose is still open. With "Buchungstag", "Buchungsart" and
  // "Buchungstext", the booking text has taken "Buchungsart", and "Buchungstext" becomes the
  // purpose.
  take(BankImportField::purpose,
       {QStringLiteral("buchungstext"), QStringLiteral("buchungsdetails"), QStringLiteral("umsatzdetails"),
        QStringLiteral("details"), QStringLiteral("beschreibung"), QStringLiteral("description"),
        QStringLiteral("text")});
  return mapping;
}

// Server entries are copied first for the headers present, and the proposal then fills headers and
// fields still open. The two passes must stay separate: a server field on a column far right also
// has to block a proposal for the same field further left.
QHash<QString, BankImportField> mergeBankImportMapping(const QHash<QString, BankImportField>& server,
                                                       const QHash<QString, BankImportField>& proposal,
                                                       const QStringList& headers) {
  QHash<QString, BankImportField> merged;
  QSet<BankImportField> used;
  for (const QString& h : headers)
    if (server.contains(h)) {
      // Two headers may carry the same field here, as the server's entries are not checked against
      // each other; fieldColumns settles that.
      merged.insert(h, server.value(h));
      used.insert(server.value(h));
    }
  for (const QString& h : headers)
    if (!merged.contains(h) && proposal.contains(h) && !used.contains(proposal.value(h))) {
      merged.insert(h, proposal.value(h));
      used.insert(proposal.value(h));
    }
  return merged;
}

// Walks the headers and not the hash, whose order is undefined, so the choice between two columns
// of one field is the same on every run.
QHash<BankImportField, QString> fieldColumns(const QHash<QString, BankImportField>& mapping, const QStringList& headers) {
  QHash<BankImportField, QString> columns;
  // The first header (from the left) of a field is its column.
  for (const QString& h : headers)
    if (mapping.contains(h) && !columns.contains(mapping.value(h))) columns.insert(mapping.value(h), h);
  return columns;
}

}  // namespace tolvane::payments
