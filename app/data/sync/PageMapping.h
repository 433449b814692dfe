#pragma once
// The work on a backend page that needs nothing of the UI thread runs on a
// small pool of its own: parsing the page's text, and reading its rows into
// entities with the table's reader (the field cipher's decryption
// included). The UI thread keeps what needs its state: the staleness check
// against the change tracker, the delta loads' writes, the stamps (a bulk
// load's rows go to the bulk writer's thread, see AppDatabase::bulkWriter).
// Pages of the tables that load side by side are mapped at the same time,
// and a table's next page is fetched while the current one is mapped.

#include "core/DateTime.h"
#include "core/Json.h"
#include "db/Sqlite.h"

#include <QByteArray>
#include <QFuture>

#include <any>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace tolvane {

class TableConfigBase;

// One backend row read with the table's reader: the entity or the reader's
// error, the entity's local row values (bound as they are by the write), and
// the row's id and change time as the load reads them.
struct MappedRow {
  std::optional<std::any> entity;
  std::optional<QList<db::SqlValue>> values;
  std::exception_ptr error;
  std::optional<qint64> id;
  std::optional<DateTime> changedAt;
};

struct MappedPage {
  std::shared_ptr<const Json> rows;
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

// Parses a page's text on the pool: its JSON value (an empty text is an
// empty page), or null for a text that is not JSON.
QFuture<std::shared_ptr<const Json>> parsePageText(QByteArray text);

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
PageMapping mapPageRows(const TableConfigBase& config, std::shared_ptr<const Json> rows);

// The same mapping on the calling thread (pages too small for the hop).
PageMapping mapPageRowsHere(const TableConfigBase& config, std::shared_ptr<const Json> rows);

}  // namespace tolvane
