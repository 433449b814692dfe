#include "data/sync/PageMapping.h"

#include "data/repositories/EntityRegistry.h"
#include "data/repositories/OwnWriteTracker.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace tolvane {

QThreadPool& pageMappingPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    // The UI thread writes, the embedded backend (when it runs in the
    // process) serves; the others map. Idle threads end after a while.
    p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 2, 2, 6));
    p->setExpiryTimeout(30'000);
    return p;
  }();
  return *pool;
}

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

std::optional<PageTail> peekPageTail(const QByteArray& text) {
  const char* p = text.constData();
  const char* const end = p + text.size();
  while (p < end && isJsonSpace(*p)) ++p;
  if (p == end) return PageTail{};
  if (*p++ != '[') return std::nullopt;
  PageTail tail;
  const char* lastStart = nullptr;
  const char* lastEnd = nullptr;
  int depth = 0;
  bool inString = false;
  bool closed = false;
  bool expectElement = true;  // after '[' or ','
  for (; p < end; ++p) {
    const char c = *p;
    if (depth == 0) {
      if (isJsonSpace(c)) continue;
      if (c == ']' && (tail.rows == 0 || !expectElement)) {
        closed = true;
        ++p;
        break;
      }
      if (c == ',' && !expectElement) {
        expectElement = true;
        continue;
      }
      // Rows are objects; anything else goes the long way.
      if (c != '{' || !expectElement) return std::nullopt;
      lastStart = p;
      depth = 1;
      expectElement = false;
      ++tail.rows;
      continue;
    }
    if (inString) {
      if (c == '\\') ++p;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '{':
      case '[': ++depth; break;
      case '}':
      case ']':
        if (--depth == 0) lastEnd = p + 1;
        break;
      default: break;
    }
  }
  if (!closed) return std::nullopt;
  while (p < end && isJsonSpace(*p)) ++p;
  if (p != end) return std::nullopt;
  if (tail.rows == 0) return tail;
  std::optional<Json> last = parseJsonBytes(QByteArray::fromRawData(lastStart, qsizetype(lastEnd - lastStart)));
  if (!last || !last->is_object()) return std::nullopt;
  tail.last = std::move(*last);
  return tail;
}

QFuture<std::shared_ptr<const Json>> parsePageText(QByteArray text) {
  return QtConcurrent::run(&pageMappingPool(), [text = std::move(text)]() -> std::shared_ptr<const Json> {
    try {
      if (text.trimmed().isEmpty()) return std::make_shared<const Json>(Json::array());
      if (std::optional<Json> parsed = parseJsonBytes(text)) return std::make_shared<const Json>(std::move(*parsed));
    } catch (...) {
    }
    return nullptr;
  });
}

std::shared_ptr<MappedPage> mapPageRowsHere(const TableConfigBase& config, std::shared_ptr<const Json> rows) {
  auto page = std::make_shared<MappedPage>();
  page->rows = std::move(rows);
  const Json& list = *page->rows;
  page->mapped.resize(list.is_array() ? list.size() : 0);
  size_t index = 0;
  for (const Json& row : list) {
    MappedRow& out = page->mapped[index++];
    out.id = backendRowId(row);
    out.changedAt = backendRowTime(row);
    try {
      out.entity = config.convertRow(row);
    } catch (...) {
      out.error = std::current_exception();
    }
  }
  return page;
}

QFuture<std::shared_ptr<MappedPage>> mapPageRows(std::shared_ptr<const TableConfigBase> config,
                                                 std::shared_ptr<const Json> rows) {
  return QtConcurrent::run(&pageMappingPool(), [config = std::move(config), rows = std::move(rows)] {
    return mapPageRowsHere(*config, rows);
  });
}

}  // namespace tolvane
