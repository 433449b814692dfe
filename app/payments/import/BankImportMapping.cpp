/*
 * Keeps one chosen header per field in step with the bookings parsed from it: the constructor and
 * choose() both end in reparse(), so result_ fits columns_ whenever a caller reads it. The choice
 * runs through headerMapping() and fieldColumns() into parseStatementRows(), and the sample, the
 * counts and the right to continue follow from what that returns. Two flags select the view and do
 * not touch the parsed bookings.
 */
#include "payments/import/BankImportMapping.h"

#include "payments/import/BankStatementTable.h"

#include "model/Money.h"

namespace tolvane::payments {

namespace {

// Trimming is for the test alone: text with content comes back with its spaces.
QString orDash(const QString& text) { return text.trimmed().isEmpty() ? QStringLiteral("–") : text; }

QString shownDate(const QDate& date) { return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

}  // namespace

QList<BankImportField> bankImportFieldsInOrder() {
  QList<BankImportField> fields;
  // The index is cast straight to the field, so the enum's values must run from 0 without gaps, in
  // step with EnumInfo's names. columns_ is indexed by the same numbers.
  for (std::size_t i = 0; i < EnumInfo<BankImportField>::names.size(); ++i) fields << BankImportField(i);
  return fields;
}

QString groupedIban(const QString& iban) {
  QString compact = iban;
  compact.remove(QLatin1Char(' '));
  if (compact.isEmpty()) return QStringLiteral("–");
  QStringList groups;
  // mid() stops at the end of the text, so a last group may be shorter: "DE445001051754" becomes
  // "DE44 5001 0517 54".
  for (qsizetype i = 0; i < compact.size(); i += 4) groups << compact.mid(i, 4);
  return groups.join(QLatin1Char(' '));
}

BankImportMapping::BankImportMapping(StatementTable table, const QHash<QString, BankImportField>& proposal,
                                     bool proposedByServer, QDate today)
    : table_(std::move(table)), proposedByServer_(proposedByServer), today_(today) {
  const QList<BankImportField> fields = bankImportFieldsInOrder();
  // Sized before the loop writes by index; a field that the proposal does not cover keeps the
  // empty text, which means no column.
  columns_.resize(fields.size());
  const QHash<BankImportField, QString> firstHeaders = fieldColumns(proposal, table_.headers);
  for (BankImportField f : fields) columns_[int(f)] = firstHeaders.value(f);
  reparse();
}

void BankImportMapping::choose(BankImportField field, const QString& header) {
  // A header the table does not have is stored as no column, so columns_ never names an unknown
  // one.
  columns_[int(field)] = table_.headers.contains(header) ? header : QString();
  reparse();
}

QHash<QString, BankImportField> BankImportMapping::headerMapping() const {
  QHash<QString, BankImportField> mapping;
  // insert() replaces an earlier entry with the same header. If fields 2 and 5 both chose
  // "Betrag", the rows are read with field 5 alone, while columnOf() still returns "Betrag" for
  // both.
  for (BankImportField f : bankImportFieldsInOrder())
    if (!columns_.value(int(f)).isEmpty()) mapping.insert(columns_.value(int(f)), f);
  return mapping;
}

void BankImportMapping::reparse() {
  // today_ is fixed at construction, so each new reading uses the same day, even past midnight.
  result_ = parseStatementRows(table_, fieldColumns(headerMapping(), table_.headers), today_);
}

std::optional<StatementRecord> BankImportMapping::sample() const {
  // With amounts -1250, 0 and 4900 cents the third booking is the sample; with -1250 and 0 it is
  // the first.
  for (const StatementRecord& r : result_.records)
    if (r.amountCents > 0) return r;
  if (result_.records.isEmpty()) return std::nullopt;
  return result_.records.first();
}

void BankImportMapping::openConfirmation() {
  // The check keeps the confirmation view from opening on an empty list.
  if (canContinue()) showConfirmation_ = true;
}

void BankImportMapping::backToEditor() {
  showConfirmation_ = false;
  // Set as well so that the first view comes back with its choices open, even if they were hidden
  // before.
  showEditor_ = true;
}

QString BankImportMapping::introText() const {
  return sample() ? QStringLiteral("Ein Beispiel aus deiner Datei. Stimmen die Angaben, geht es weiter zur Übersicht "
                                   "aller Umsätze.")
                  : QStringLiteral("Mit dieser Zuordnung wurde kein Umsatz erkannt. Wähle unten, in welcher Spalte "
                                   "Buchungstag und Betrag stehen.");
}

QString BankImportMapping::noteText() const {
  return proposedByServer_ ? QStringLiteral("Die Zuordnung hat die KI nur anhand der Spaltenüberschriften "
                                            "vorgeschlagen. Beträge, Namen und Verwendungszwecke sieht sie nicht.")
                           : QStringLiteral("Die Zuordnung ist anhand der Spaltenüberschriften vorgeschlagen.");
}

QString BankImportMapping::confirmationText() const {
  const qsizetype n = result_.records.size();
  if (n == 1) return QStringLiteral("Dieser Umsatz geht in die Kontoeingänge. Stimmen Datum, Betrag und Name?");
  return QStringLiteral("Diese %1 Umsätze gehen in die Kontoeingänge. Stimmen Datum, Betrag und Name?").arg(n);
}

QList<QPair<QString, QString>> BankImportMapping::sampleLines() const {
  const std::optional<StatementRecord> s = sample();
  if (!s) return {};
  // The plus is added here for amounts above 0; zero and negative amounts appear as
  // formatEuroCents() writes them.
  const QString amount = (s->amountCents > 0 ? QStringLiteral("+") : QString()) + formatEuroCents(s->amountCents);
  return {{QStringLiteral("Buchungstag"), shownDate(s->bookingDate)},
          {QStringLiteral("Betrag"), amount},
          {QStringLiteral("Name"), orDash(s->counterpartyName)},
          {QStringLiteral("IBAN"), groupedIban(s->counterpartyIban)},
          {QStringLiteral("Verwendungszweck"), orDash(s->purpose)},
          {QStringLiteral("Buchungstext"), orDash(s->bookingText)}};
}

BankImportPreviewLine bankImportPreviewLine(const StatementRecord& record) {
  return {shownDate(record.bookingDate), formatEuroCents(record.amountCents), record.counterpartyName,
          record.purpose};
}

}  // namespace tolvane::payments
