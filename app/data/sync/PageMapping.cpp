#include "data/sync/PageMapping.h"

#include "core/Allocator.h"

#include "data/repositories/EntityRegistry.h"
#include "data/repositories/OwnWriteTracker.h"
#include "model/FieldCipher.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tolvane {

QThreadPool& pageMappingPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    // A few threads: the pages come in at the rate the backend answers and
    // the bulk writer writes, and four threads map them faster than that (a
    // first load's rows need about a second and a half of one core per
    // 260,000). Eight made the load no faster on a busy machine, and each
    // thread keeps what it held in its own heap arena (with eight the
    // first load's peak was 320–440 MB, with four 190–260 MB). Idle threads
    // end after a while.
    p->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 4));
    p->setExpiryTimeout(30'000);
    return p;
  }();
  return *pool;
}

void releaseOnPool(std::shared_ptr<const void> held) {
  // Whoever else holds it lets it go where they are.
  if (!held || held.use_count() > 1) return;
  pageMappingPool().start([held = std::move(held)]() mutable {
    held.reset();
    // What a load's pages and rows free lies between blocks still in use.
    FreedHeapReturnedScope::releaseFreedHeapNowAndThen();
  });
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
      // Most of a page is the contents of strings: jump to the next quote;
      // it ends the string unless an odd run of backslashes escapes it.
      const char* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
      if (!quote) return std::nullopt;
      const char* run = quote;
      while (run > p && run[-1] == '\\') --run;
      p = quote;
      if ((quote - run) % 2 == 0) inString = false;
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

PageRows::PageRows(Json whole) : whole_(std::move(whole)) {}

PageRows::PageRows(QByteArray text, std::vector<RowSpan> spans) : text_(std::move(text)), spans_(std::move(spans)) {}

PageRows::PageRows(PaddedText text, std::vector<RowSpan> spans)
    : padded_(std::move(text)), bulk_(true), spans_(std::move(spans)) {}

std::shared_ptr<const PageRows> PageRows::fromText(const QByteArray& text) {
  try {
    if (text.trimmed().isEmpty()) return std::make_shared<const PageRows>(Json::array());
    {
      PaddedText padded(text);
      if (std::optional<std::vector<RowSpan>> spans = findPageRows(padded, kMaxJsonDepth))
        return std::make_shared<const PageRows>(std::move(padded), std::move(*spans));
    }
    // What the bulk parser does not take, the strict pass and the parser decide.
    if (std::optional<std::vector<RowSpan>> spans = splitPageRows(text.constData(), size_t(text.size()), kMaxJsonDepth))
      return std::make_shared<const PageRows>(text, std::move(*spans));
    if (std::optional<Json> parsed = parseJsonBytes(text)) return std::make_shared<const PageRows>(std::move(*parsed));
  } catch (...) {
    // Nothing is lost: unreadable text is answered with no page (null, below), which the caller checks.
  }
  return nullptr;
}

size_t PageRows::size() const {
  if (!whole_) return spans_.size();
  return whole_->is_array() ? whole_->size() : 0;
}

const Json* PageRows::parsedRow(size_t i) const { return whole_ ? &(*whole_)[i] : nullptr; }

Json PageRows::row(size_t i) const {
  Json out;
  readRow(i, out);
  return out;
}

void PageRows::readRow(size_t i, Json& into) const {
  if (whole_) {
    into = (*whole_)[i];
    return;
  }
  const RowSpan& span = spans_[i];
  if (bulk_ && readPageRowInto(padded_, span, kMaxJsonDepth, into)) return;
  const char* const text = bulk_ ? padded_.data() : text_.constData();
  std::optional<Json> parsed = parseJsonBytes(QByteArray::fromRawData(text + span.offset, qsizetype(span.length)));
  // The page's pass checked the text as the parser does: a refusal here is a fault of that pass.
  if (!parsed) throw std::logic_error("a row of the page could not be parsed alone");
  into = std::move(*parsed);
}

Json PageRows::toJson() const {
  if (whole_) return *whole_;
  Json rows = Json::array();
  for (size_t i = 0; i < spans_.size(); ++i) rows.push_back(row(i));
  return rows;
}

QFuture<std::shared_ptr<const PageRows>> parsePageText(QByteArray text) {
  return QtConcurrent::run(&pageMappingPool(), [text = std::move(text)] { return PageRows::fromText(text); });
}

namespace {

std::shared_ptr<MappedPage> emptyMapping(std::shared_ptr<const PageRows> rows) {
  auto page = std::make_shared<MappedPage>();
  page->rows = std::move(rows);
  page->mapped.resize(page->rows->size());
  return page;
}

// Rows [from, to) of the page into their slots; a row found in the text is
// parsed here, its value let go once the range is read.
void mapRowRange(const TableConfigBase& config, MappedPage& page, size_t from, size_t to, MappedForm form) {
  const PageRows& rows = *page.rows;
  // Each row is read into the room of the row before (the same table's
  // keys, mostly in the same order), let go once the range is read.
  Json parsed;
  // The range's rows share many of their encrypted values (a practice's
  // doctors, insurers, towns, names): each opened once.
  FieldCipher::OpenedValues opened;
  // A bulk load's rows of the range are encoded into one block, handed to
  // their slots at the end, or earlier where long texts (documents) make
  // it large: the room and the block stand side by side until then.
  constexpr qsizetype kMostBlockBytes = 4 * 1024 * 1024;
  std::optional<db::EncodedRows> encoded;
  std::vector<size_t> encodedSlots;
  if (form == MappedForm::Encoded) {
    encoded.emplace();
    encodedSlots.reserve(to - from);
  }
  auto handOut = [&] {
    std::vector<db::EncodedRow> made = encoded->finish();
    for (size_t k = 0; k < encodedSlots.size(); ++k) page.mapped[encodedSlots[k]].encoded = std::move(made[k]);
    encodedSlots.clear();
  };
  for (size_t i = from; i < to; ++i) {
    MappedRow& out = page.mapped[i];
    try {
      const Json* row = rows.parsedRow(i);
      if (!row) {
        rows.readRow(i, parsed);
        row = &parsed;
      }
      out.id = backendRowId(*row);
      out.changedAt = backendRowTime(*row);
      // A row parsed here is this thread's own: its values are opened where
      // they stand, and the reader takes it as opened (no copy, no second
      // look for values to open).
      std::optional<FieldCipher::OpenedInPlace> openedHere;
      if (row == &parsed) {
        FieldCipher::instance().decryptRowInPlace(config.tableName, parsed, &opened);
        openedHere.emplace(config.tableName, parsed);
      }
      // The entity the reader makes is only the way to the values: it goes
      // here, where it was made, rather than with the page.
      if (encoded) {
        encoded->append(config.rowValuesOfBackendRow(*row));
        encodedSlots.push_back(i);
        if (encoded->bytes() >= kMostBlockBytes) handOut();
      } else {
        out.values = config.rowValuesOfBackendRow(*row);
      }
    } catch (...) {
      out.error = std::current_exception();
    }
  }
  if (encoded && !encodedSlots.empty()) handOut();
}

}  // namespace

PageMapping mapPageRowsHere(const TableConfigBase& config, std::shared_ptr<const PageRows> rows, MappedForm form) {
  PageMapping mapping;
  mapping.page = emptyMapping(std::move(rows));
  mapRowRange(config, *mapping.page, 0, mapping.page->mapped.size(), form);
  return mapping;
}

PageMapping mapPageRows(const TableConfigBase& config, std::shared_ptr<const PageRows> rows, MappedForm form) {
  PageMapping mapping;
  mapping.page = emptyMapping(std::move(rows));
  const size_t count = mapping.page->mapped.size();
  for (size_t from = 0; from < count; from += PageMapping::kMappingPartRows) {
    const size_t to = std::min(count, from + PageMapping::kMappingPartRows);
    mapping.parts.push_back(QtConcurrent::run(&pageMappingPool(), [config = &config, page = mapping.page, from, to, form] {
      mapRowRange(*config, *page, from, to, form);
    }));
  }
  return mapping;
}

}  // namespace tolvane
