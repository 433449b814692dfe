#pragma once
// What the statement import's mapping dialog decides, without a window: the
// column chosen for each field (the empty text for none), which view shows,
// the bookings read with the current choice (read again on every change),
// the sample booking and every text of both views. The dialog draws this
// and passes choices on.

#include "payments/import/BankStatementRows.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::payments {

// The twelve fields in the editor's order.
QList<BankImportField> bankImportFieldsInOrder();
// "DE44 5001 0517 5407 3249 31": groups of four, "–" when empty.
QString groupedIban(const QString& iban);

class BankImportMapping {
 public:
  BankImportMapping(StatementTable table, const QHash<QString, BankImportField>& proposal, bool proposedByServer,
                    QDate today);

  const StatementTable& table() const { return table_; }
  // The header chosen for a field; empty: no column.
  QString columnOf(BankImportField field) const { return columns_.value(int(field)); }
  // A choice of the editor (empty: "Keine Spalte"); reads the rows again.
  void choose(BankImportField field, const QString& header);

  // The mapping the rows are read with: for each field with a header, in the
  // fields' order, that header (chosen twice: the later field keeps it).
  QHash<QString, BankImportField> headerMapping() const;
  const StatementParseResult& result() const { return result_; }

  // The first booking above 0, else the first; none without bookings.
  std::optional<StatementRecord> sample() const;
  bool showsEditor() const { return showEditor_ || !sample(); }
  bool showsConfirmation() const { return showConfirmation_; }
  bool canContinue() const { return !result_.records.isEmpty(); }
  // "Passt nicht – Zuordnung anpassen" is offered while the choices are hidden.
  bool offersEditorButton() const { return !showsEditor(); }

  void openEditor() { showEditor_ = true; }
  // "Passt, weiter": only with bookings.
  void openConfirmation();
  // "Zuordnung ändern".
  void backToEditor();

  QString introText() const;
  QString countsText() const { return bankImportCountsText(result_); }
  QString noteText() const;
  QString confirmationText() const;
  // The sample card: label and value, six lines.
  QList<QPair<QString, QString>> sampleLines() const;

 private:
  void reparse();

  StatementTable table_;
  bool proposedByServer_;
  QDate today_;
  QStringList columns_;  // by field index
  bool showEditor_ = false;
  bool showConfirmation_ = false;
  StatementParseResult result_;
};

// A booking of the confirmation list: date, amount (no sign prefix), name, reference.
struct BankImportPreviewLine {
  QString date;
  QString amount;
  QString name;
  QString purpose;
};
BankImportPreviewLine bankImportPreviewLine(const StatementRecord& record);

}  // namespace tolvane::payments
