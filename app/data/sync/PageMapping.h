#pragma once
// The work on a backend page that needs nothing of the UI thread runs on a
// small pool of its own: finding the rows in the page's text, and reading
// each row into its local row values with the table's reader (the row parsed from its
// bytes there, the field cipher's decryption included). The UI thread keeps what needs its state: the staleness check
// against the change tracker, the delta loads' writes, the stamps (a bulk
// load's rows go to the bulk writer's thread, see AppDatabase::bulkWriter).
// Pages of the tables that load side by side are mapped at the same time,
// and a table's next page is fetched while the current one is mapped.

#include "core/DateTime.h"
#include "core/Json.h"
#include "data/sync/PageText.h"
#include "db/Sqlite.h"

#include <QByteArray>
#include <QFuture>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace tolvane {

class TableConfigBase;

// One backend row read with the table's reader: its local row values (bound
// as they are by the write) or the reader's error, and the row's id and
// change time as the load reads them.
struct MappedRow {
  std::optional<QList<db::SqlValue>> values;
  // In place of `values` when the page was mapped for a bulk load's writer.
  std::optional<db::EncodedRow> encoded;
  std::exception_ptr error;
  std::optional<qint64> id;
  std::optional<DateTime> changedAt;
};

// The rows of one page: found in its text (each row parsed from its own
// bytes when it is read), or a value parsed whole (a text the short way
// does not take, rows fetched by id, tests). Read-only once made, so any
// thread may read it.
class PageRows {
 public:
  explicit PageRows(Json whole);
  // Rows found by the strict pass, read by the parser.
  PageRows(QByteArray text, std::vector<RowSpan> spans);
  // Rows found by the bulk parser, read by it.
  PageRows(PaddedText text, std::vector<RowSpan> spans);

  // The page from its text: rows found in it where it plainly is an array
  // of objects (by the bulk parser, or where it refuses, by the strict
  // pass), else the text parsed whole (an empty text is an empty page);
  // null for a text that is not JSON.
  static std::shared_ptr<const PageRows> fromText(const QByteArray& text);

  bool isArray() const { return !whole_ || whole_->is_array(); }
  // Whether the rows were found in the text (read one by one) rather than parsed whole.
  bool rowsFoundInText() const { return !whole_; }
  // Whether the bulk parser found the rows and reads them.
  bool rowsReadInBulk() const { return bulk_; }
  size_t size() const;
  bool empty() const { return size() == 0; }
  // Row i of a page parsed whole (nullptr otherwise): no parse needed.
  const Json* parsedRow(size_t i) const;
  // Row i as its own value: parsed from its bytes, or copied.
  Json row(size_t i) const;
  // The same into `into`, whose room (a row read before) is used again
  // where the bulk parser reads the row.
  void readRow(size_t i, Json& into) const;
  // The page as one value, as the parser reads the whole text.
  Json toJson() const;

 private:
  std::optional<Json> whole_;
  QByteArray text_;
  PaddedText padded_;  // the text, where the bulk parser reads the rows
  bool bulk_ = false;
  std::vector<RowSpan> spans_;
};

struct MappedPage {
  std::shared_ptr<const PageRows> rows;
  std::vector<MappedRow> mapped;  // one per row, in row order
};

// What the paging needs of a page before it is parsed: the number of rows
// and the last row (parsed alone), from one pass over the text that
// follows strings and nesting. Nothing unless the text is an array of
// objects; an empty text is an empty page.
struct PageTail {
  size_t rows = 0;
  Json last;  // null for an empty page
};
std::optional<PageTail> peekPageTail(const QByteArray& text);

// The pool the pages are parsed and mapped on.
QThreadPool& pageMappingPool();

// Lets the last reference to a page (its parsed JSON, its mapped rows) go
// on the pool: freeing a megabyte of nodes is work the UI thread need not do.
void releaseOnPool(std::shared_ptr<const void> held);

// PageRows::fromText on the pool.
QFuture<std::shared_ptr<const PageRows>> parsePageText(QByteArray text);

// A page being mapped: its rows go to the pool in parts of kMappingPartRows,
// mapped at the same time, each into its own slots of `page->mapped`; the
// page is mapped when every part has finished.
struct PageMapping {
  static constexpr size_t kMappingPartRows = 250;
  std::shared_ptr<MappedPage> page;
  std::vector<QFuture<void>> parts;
};

// Reads every row of the page with the config's reader on the pool. The
// caller waits for every part before its config may go (the load holds its
// repository while it runs and awaits every mapping it starts); the rows
// are only read, so the UI thread may read them at the same time.
// `form`: the rows' values as they are, or encoded for the bulk writer
// (MappedRow::encoded), which then binds them without converting.
enum class MappedForm { Values, Encoded };
PageMapping mapPageRows(const TableConfigBase& config, std::shared_ptr<const PageRows> rows,
                        MappedForm form = MappedForm::Values);

// The same mapping on the calling thread (pages too small for the hop).
PageMapping mapPageRowsHere(const TableConfigBase& config, std::shared_ptr<const PageRows> rows,
                            MappedForm form = MappedForm::Values);

}  // namespace tolvane
