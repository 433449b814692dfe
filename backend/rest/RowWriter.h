#pragma once
// The rows' reads and writes: insert, update and delete through the policy,
// each with its history row (`audit_log`) and its change event, the ids and
// the stamps; and the JSON writer of the stored rows.

#include "engines/Sql.h"
#include "rest/Policy.h"
#include "rest/Request.h"
#include "rest/Tables.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <vector>

namespace tolvane {
class FieldCipher;
}

namespace tolvane::backend {

// The JSON text of a value exactly as jsonText writes it (compact, keys in
// their order), written without building the text through the JSON
// library's writer for the common kinds: rows and messages are written on
// every change.
QString storedText(const Json& value);

class RowWriter {
 public:
  RowWriter(SqlDb& db, Policy& policy);

  // Each write checks the row against the policy (Policy::checkWrite), stores
  // it, writes its history row and keeps its change event until
  // takeEvents(). Answers the stored row.
  Json insertRow(const Request& ctx, const TableDesc& t, Json row);
  // The same for many rows of one table in their order, as insertRow would
  // store them one by one, in a few statements however many they are: the
  // ids (the rows' and their history rows') asked for at once, the
  // references of all rows checked with one query per column, the rows and
  // their history rows written with one statement per few hundred. A table
  // with unique keys, or a member's write, goes row by row. Answers the
  // stored rows.
  std::vector<Json> insertRows(const Request& ctx, const TableDesc& t, std::vector<Json> rows);
  Json updateRow(const Request& ctx, const TableDesc& t, const Json& old, const Json& fields);
  // Refused while another row refers to it; the caller checks the rules.
  void deleteRow(const Request& ctx, const TableDesc& t, const Json& old);

  // Rows of a condition over the row table (`where` with `params`), ordered
  // by `order` and then by id; a negative limit reads all.
  Json readRows(const TableDesc& t, const QString& where, const std::vector<SqlValue>& params,
                const QString& order, qint64 limit, qint64 offset);
  // One row by id (null when there is none), on PostgreSQL locked for the
  // rest of the transaction in the same round trip (FOR UPDATE); the file's
  // write transaction holds every row.
  Json readRowForUpdate(const TableDesc& t, qint64 id);
  // The same rows as one JSON array text, each row's stored text as it is
  // (the stored text is what parsing and writing it again would give).
  QByteArray readRowsText(const TableDesc& t, const QString& where, const std::vector<SqlValue>& params,
                          const QString& order, qint64 limit, qint64 offset, qint64& count);
  // Only some top-level members of the rows of a condition (in no order),
  // each row an object of those it holds: what a sum over many rows reads
  // instead of every row whole. `keys` are names of the code's own.
  Json readMembers(const TableDesc& t, const QString& where, const std::vector<SqlValue>& params,
                   const std::vector<const char*>& keys);
  // The practice a stored row belongs to (nothing for an unknown row).
  std::optional<qint64> officeOfRowId(const QString& table, qint64 id);

  // The net cents of a practice's stored bookings linked to an invoice, as
  // the bank matching counts them (BankMatching.h), kept for the rest of
  // the transaction once read: a request writing many bookings of one
  // invoice reads them once, not once per booking. The matching keeps a
  // kept net in step with each booking it stores or deletes
  // (moveBookedNet).
  std::optional<qint64> bookedNet(qint64 office, qint64 invoice);
  void keepBookedNet(qint64 office, qint64 invoice, qint64 cents);
  // Moves the transaction's kept net and the stored one (`invoice_booked_net`)
  // by what a write changed: every write of a booking moves both, in the
  // write's own transaction, so that the stored net stays the sum of the
  // bookings whichever process or request wrote them.
  void moveBookedNet(qint64 office, qint64 invoice, qint64 byCents);
  // The stored net of an invoice (none: not stored yet, e.g. bookings
  // written before the table), and storing one summed from the bookings.
  std::optional<qint64> storedBookedNet(qint64 office, qint64 invoice);
  void storeBookedNet(qint64 office, qint64 invoice, qint64 cents);
  // An invoice as the bank matching reads it and what it asks (its total
  // with its dunning fees), kept for the rest of the transaction the same
  // way: a write of an invoice or of a dunning stage forgets them.
  const std::pair<Json, qint64>* keptInvoice(qint64 office, qint64 invoice);
  void keepInvoice(qint64 office, qint64 invoice, Json row, qint64 dueCents);
  void forgetKeptInvoices() { keptInvoices_.clear(); }

  // Rows read by readRows and readRowsText so far (what a request costs).
  quint64 rowsRead() const { return rowsRead_; }

  // The change events of the writes so far, to be announced once their
  // transaction committed; or dropped with it.
  std::vector<ChangeEvent> takeEvents();
  void dropEvents() { pending_.clear(); }

  // The field cipher of a practice's key (none: the practice has no key),
  // for the history's copies of encrypted columns that the server wrote in
  // clear (the copy is kept under the key, or left out without one), and
  // for the tables whose own rows the server seals as it writes them.
  void setPracticeCipher(std::function<std::shared_ptr<const FieldCipher>(qint64 office)> cipher) {
    practiceCipher_ = std::move(cipher);
  }

  // Whether the server's own writes of `t` keep its encrypted columns
  // under the practice's key (the mails; its other writes are of rows the
  // devices seal themselves, or of nothing a patient is named in).
  static bool sealsServerWrites(const TableDesc& t);

 private:
  void sealServerValues(const Request& ctx, const TableDesc& t, qint64 office, Json& row);
  void audit(const Request& ctx, const TableDesc& t, const QString& op, qint64 office, const Json* old,
             const Json* now);
  // Asks for the id of the history row a write of `t` is going to have.
  void countHistoryAhead(const TableDesc& t);
  // The next change stamp of a practice's rows (0: of the rows no practice
  // owns).
  QString nextStamp(qint64 practice);
  // PostgreSQL: takes the write lock of the practice a row's write belongs
  // to and answers it (0 elsewhere, and for the rows no practice owns).
  qint64 lockFor(const Request& ctx, const TableDesc& t, const Json& row);
  qint64 nextId(const QString& table, std::optional<qint64> explicitId);
  // Asks for `count` ids of a table at once; nextId hands them out for the
  // rest of the transaction (ids stored rows hold already are left out, ids
  // left over are skipped).
  void reserveIds(const QString& table, qint64 count);
  // A row's plain insert (id, office, data): written now, or kept while a
  // batch of inserts runs and written by flushInserts() with the others of
  // its table.
  void insertStored(const QString& table, qint64 id, qint64 office, const QString& text);
  void flushInserts();

  SqlDb& db_;
  Policy& policy_;
  qint64 lastStamp_ = 0;
  qint64 clock_ = 0;  // the practice whose stamps the row being written takes
  quint64 rowsRead_ = 0;
  std::vector<ChangeEvent> pending_;
  // The kept nets (office, invoice) and the transaction they belong to.
  std::map<std::pair<qint64, qint64>, qint64> bookedNets_;
  quint64 bookedNetsTransaction_ = 0;
  // While insertRows runs: the moves of the stored nets, one statement per
  // invoice when the batch is written.
  std::map<std::pair<qint64, qint64>, qint64> keptNetMoves_;
  std::map<std::pair<qint64, qint64>, std::pair<Json, qint64>> keptInvoices_;
  quint64 keptInvoicesTransaction_ = 0;
  // The reserved ids by table, and the transaction they were asked in.
  std::map<QString, std::deque<qint64>> reservedIds_;
  quint64 reservedIdsTransaction_ = 0;
  // While insertRows runs: the inserts kept for one statement per table.
  struct KeptInsert {
    QString table;
    qint64 id;
    qint64 office;
    QString text;
  };
  bool keepingInserts_ = false;
  std::vector<KeptInsert> keptInserts_;
  std::function<std::shared_ptr<const FieldCipher>(qint64 office)> practiceCipher_;
};

}  // namespace tolvane::backend
