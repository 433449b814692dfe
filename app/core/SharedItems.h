#pragma once
// Lists of shared immutable items. The read models hand out large lists to
// screens that keep the previous one; a list of shared items lets the next
// list after a change share every unchanged item with it. An item is never
// changed once it is in a list: a changed row gets a new item.
//
//   for (const Shared<AppointmentWithDetails>& item : list) paint(item->patient);
//   list[i]->patient
//
// The items sit in chunks of a few hundred that are shared too: a list made
// from the one before with a few items replaced, added or removed (through
// SharedList::Builder) shares every chunk it did not touch, so it costs a
// pointer per chunk instead of a reference on each of 200,000 items (one
// atomic increment on a cache line of its own per item). A list is a value:
// copying it copies one pointer.
//
// A SharedList also says what changed against the list delivered before it
// where its producer knows that cheaply (by item id), so that a screen can
// repaint only what moved.

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvane {

template <class T>
using Shared = std::shared_ptr<const T>;

// What changed from the previous list of the same stream, by item id, each
// list ascending. An item whose id stayed but whose content differs is
// changed; an item that left the list (deleted, no longer joinable, outside
// the list's condition) is removed.
struct ItemChanges {
  // False when the list was not compared with a previous one (the first
  // list of a stream, or a producer that does not track changes): treat
  // every item as new.
  bool known = false;
  QList<qint64> changed;
  QList<qint64> added;
  QList<qint64> removed;

  bool isEmpty() const { return known && changed.isEmpty() && added.isEmpty() && removed.isEmpty(); }
  bool operator==(const ItemChanges&) const = default;
};

template <class T>
class SharedList {
 public:
  // Items per full chunk. A changed item copies the pointers of its chunk.
  static constexpr qsizetype kChunk = 256;
  using value_type = Shared<T>;
  using size_type = qsizetype;
  using difference_type = qsizetype;
  using const_reference = const Shared<T>&;
  using reference = const Shared<T>&;
  using Chunk = std::vector<Shared<T>>;
  using ChunkPtr = std::shared_ptr<const Chunk>;

 private:
  struct Body {
    std::vector<ChunkPtr> chunks;  // none empty
    std::vector<qsizetype> starts;  // index of each chunk's first item
    qsizetype size = 0;
    bool uniform = true;  // every chunk but the last holds kChunk items
    qsizetype chunkStart(qsizetype c) const { return uniform ? c * kChunk : starts[std::size_t(c)]; }
    qsizetype chunkOf(qsizetype i) const {
      if (uniform) return i / kChunk;
      return qsizetype(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
    }
  };
 public:

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Shared<T>;
    using difference_type = qsizetype;
    using pointer = const Shared<T>*;
    using reference = const Shared<T>&;

    const_iterator() = default;
    reference operator*() const { return (*body_->chunks[std::size_t(c_)])[std::size_t(o_)]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() {
      ++i_;
      if (++o_ == qsizetype(body_->chunks[std::size_t(c_)]->size()) && std::size_t(c_ + 1) < body_->chunks.size()) {
        ++c_;
        o_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    const_iterator& operator--() { return *this -= 1; }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --*this;
      return was;
    }
    const_iterator& operator+=(difference_type n) {
      if (n != 0) seek(i_ + n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.i_ - b.i_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

   private:
    friend class SharedList;
    const_iterator(const Body* body, qsizetype i) : body_(body) { seek(i); }
    void seek(qsizetype i) {
      i_ = i;
      c_ = 0;
      o_ = 0;
      if (!body_) return;
      if (i < body_->size) {
        c_ = body_->chunkOf(i);
        o_ = i - body_->chunkStart(c_);
      } else {
        // At or past the end: behind the last chunk's last item.
        c_ = qsizetype(body_->chunks.size()) - 1;
        o_ = qsizetype(body_->chunks.back()->size()) + (i - body_->size);
      }
    }
    const Body* body_ = nullptr;
    qsizetype i_ = 0;  // index in the list
    qsizetype c_ = 0;  // chunk
    qsizetype o_ = 0;  // offset in the chunk
  };
  using iterator = const_iterator;

  SharedList() = default;
  SharedList(const QList<Shared<T>>& items) { *this = fromItems(items.begin(), items.end()); }  // NOLINT: changes unknown
  SharedList(std::initializer_list<Shared<T>> items) { *this = fromItems(items.begin(), items.end()); }
  SharedList(const QList<Shared<T>>& items, ItemChanges changes) : SharedList(items) {
    setChanges(std::move(changes));
  }
  // The same items as `items`, with these changes.
  SharedList(const SharedList& items, ItemChanges changes) : body_(items.body_) { setChanges(std::move(changes)); }
  SharedList(const SharedList&) = default;
  SharedList(SharedList&&) noexcept = default;
  SharedList& operator=(const SharedList&) = default;
  SharedList& operator=(SharedList&&) noexcept = default;

  qsizetype size() const { return body_ ? body_->size : 0; }
  qsizetype count() const { return size(); }
  qsizetype length() const { return size(); }
  bool isEmpty() const { return size() == 0; }
  bool empty() const { return isEmpty(); }

  const Shared<T>& operator[](qsizetype i) const {
    const qsizetype c = chunkOf(i);
    return (*body_->chunks[std::size_t(c)])[std::size_t(i - chunkStart(c))];
  }
  const Shared<T>& at(qsizetype i) const { return (*this)[i]; }
  const Shared<T>& front() const { return (*this)[0]; }
  const Shared<T>& back() const { return (*this)[size() - 1]; }
  const Shared<T>& first() const { return front(); }
  const Shared<T>& last() const { return back(); }
  const Shared<T>& constFirst() const { return front(); }
  const Shared<T>& constLast() const { return back(); }
  Shared<T> value(qsizetype i) const { return i >= 0 && i < size() ? (*this)[i] : Shared<T>{}; }

  const_iterator begin() const { return const_iterator(body_.get(), 0); }
  const_iterator end() const { return const_iterator(body_.get(), size()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  const_iterator constBegin() const { return begin(); }
  const_iterator constEnd() const { return end(); }

  // The items in one plain list (a reference taken on each).
  QList<Shared<T>> toList() const {
    QList<Shared<T>> out;
    out.reserve(size());
    for (const Shared<T>& item : *this) out.append(item);
    return out;
  }

  // The same list, not only the same items: nothing to compare.
  bool isSharedWith(const SharedList& other) const { return body_ == other.body_; }
  // Item by item the same shared objects (not their contents).
  friend bool operator==(const SharedList& a, const SharedList& b) {
    if (a.body_ == b.body_) return true;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

  const ItemChanges& changes() const {
    static const ItemChanges unknown;
    return changes_ ? *changes_ : unknown;
  }
  void setChanges(ItemChanges changes) { changes_ = std::make_shared<const ItemChanges>(std::move(changes)); }

  // The chunks, for producers that skip what two lists share.
  qsizetype chunkCount() const { return body_ ? qsizetype(body_->chunks.size()) : 0; }
  const ChunkPtr& chunk(qsizetype c) const { return body_->chunks[std::size_t(c)]; }
  qsizetype chunkSize(qsizetype c) const { return qsizetype(body_->chunks[std::size_t(c)]->size()); }
  qsizetype chunkStart(qsizetype c) const { return body_->chunkStart(c); }
  // The chunk that holds item `i`.
  qsizetype chunkOf(qsizetype i) const { return body_->chunkOf(i); }

  // Makes a list from single items and from runs of another list's items;
  // a run that covers a whole chunk of that list takes the chunk as it is.
  class Builder {
   public:
    void reserve(qsizetype) {}
    void append(Shared<T> item) {
      flushRun();
      pending_.push_back(std::move(item));
      if (qsizetype(pending_.size()) == kChunk) flushPending();
    }
    // Item `i` of `source`; consecutive items of one source form a run.
    void appendFrom(const SharedList& source, qsizetype i) {
      if (run_ && run_->body_ == source.body_ && runTo_ == i) {
        ++runTo_;
        return;
      }
      flushRun();
      run_ = source;
      runFrom_ = i;
      runTo_ = i + 1;
    }
    // The items [from, to) of `source`.
    void appendRange(const SharedList& source, qsizetype from, qsizetype to) {
      flushRun();
      if (from >= to) return;
      for (qsizetype c = source.chunkOf(from); c < source.chunkCount(); ++c) {
        const qsizetype start = source.chunkStart(c);
        if (start >= to) break;
        const qsizetype end = start + source.chunkSize(c);
        const qsizetype a = std::max(from, start);
        const qsizetype b = std::min(to, end);
        // A whole chunk is shared; a small one is copied, so that the
        // pieces edits leave behind join their neighbours again.
        if (a == start && b == end && (end - start) * 4 >= kChunk) {
          flushPending();
          addChunk(source.chunk(c));
          continue;
        }
        const Chunk& items = *source.chunk(c);
        for (qsizetype k = a; k < b; ++k) {
          pending_.push_back(items[std::size_t(k - start)]);
          if (qsizetype(pending_.size()) == kChunk) flushPending();
        }
      }
    }
    void appendAll(const SharedList& source) { appendRange(source, 0, source.size()); }
    qsizetype size() const {
      return size_ + qsizetype(pending_.size()) + (run_ ? runTo_ - runFrom_ : 0);
    }

    SharedList take() {
      flushRun();
      flushPending();
      SharedList out;
      if (size_ > 0) {
        auto body = std::make_shared<Body>();
        body->chunks = std::move(chunks_);
        body->starts = std::move(starts_);
        body->size = size_;
        body->uniform = true;
        for (std::size_t c = 0; c + 1 < body->chunks.size(); ++c)
          if (qsizetype(body->chunks[c]->size()) != kChunk) body->uniform = false;
        out.body_ = std::move(body);
      }
      *this = Builder{};
      return out;
    }
    SharedList take(ItemChanges changes) {
      SharedList out = take();
      out.setChanges(std::move(changes));
      return out;
    }

   private:
    void flushRun() {
      if (!run_) return;
      const SharedList source = std::move(*run_);
      run_.reset();
      appendRange(source, runFrom_, runTo_);
    }
    void flushPending() {
      if (pending_.empty()) return;
      Chunk items;
      items.swap(pending_);
      pending_.reserve(std::size_t(kChunk));
      addChunk(std::make_shared<const Chunk>(std::move(items)));
    }
    void addChunk(ChunkPtr chunk) {
      starts_.push_back(size_);
      size_ += qsizetype(chunk->size());
      chunks_.push_back(std::move(chunk));
    }

    std::vector<ChunkPtr> chunks_;
    std::vector<qsizetype> starts_;
    qsizetype size_ = 0;
    Chunk pending_;
    // The run of consecutive items of one source not yet added.
    std::optional<SharedList> run_;
    qsizetype runFrom_ = 0;
    qsizetype runTo_ = 0;
  };

  template <class It>
  static SharedList fromItems(It begin, It end) {
    Builder b;
    for (It it = begin; it != end; ++it) b.append(*it);
    return b.take();
  }

 private:

  std::shared_ptr<const Body> body_;
  // Shared, so that copies of a list stay as cheap as copies of its items.
  std::shared_ptr<const ItemChanges> changes_;
};

// The items of `source` for which `keep` holds, in order. `cache` belongs to
// one stream: it remembers what each chunk of the last source came out as,
// so that a source sharing most chunks with the last one is filtered over
// its new chunks only (`keep` must give the same answer for the same item).
template <class T>
struct SharedFilterCache {
  struct Entry {
    typename SharedList<T>::ChunkPtr source;  // kept, so that its address is not reused
    SharedList<T> kept;
  };
  QHash<const void*, Entry> chunks;
};

template <class T, class Keep>
SharedList<T> filterShared(const SharedList<T>& source, Keep keep, SharedFilterCache<T>& cache) {
  typename SharedList<T>::Builder out;
  QHash<const void*, typename SharedFilterCache<T>::Entry> next;
  next.reserve(source.chunkCount());
  for (qsizetype c = 0; c < source.chunkCount(); ++c) {
    const typename SharedList<T>::ChunkPtr& chunk = source.chunk(c);
    auto found = cache.chunks.constFind(chunk.get());
    typename SharedFilterCache<T>::Entry entry;
    if (found != cache.chunks.cend()) {
      entry = found.value();
    } else {
      // A chunk that keeps every item (a table with few soft-deleted rows
      // has many) is kept itself, not copied pointer by pointer.
      const auto& items = *chunk;
      std::size_t k = 0;
      while (k < items.size() && keep(*items[k])) ++k;
      typename SharedList<T>::Builder kept;
      if (k == items.size()) {
        kept.appendRange(source, source.chunkStart(c), source.chunkStart(c) + source.chunkSize(c));
      } else {
        for (std::size_t i = 0; i < k; ++i) kept.append(items[i]);
        for (std::size_t i = k + 1; i < items.size(); ++i)
          if (keep(*items[i])) kept.append(items[i]);
      }
      entry = {chunk, kept.take()};
    }
    out.appendAll(entry.kept);
    next.insert(chunk.get(), std::move(entry));
  }
  cache.chunks = std::move(next);
  return out.take();
}

// How many items at the start of `a` and `b` are the same shared objects;
// chunks both lists share at the same place count at once.
template <class T>
qsizetype sharedPrefix(const SharedList<T>& a, const SharedList<T>& b) {
  if (a.isSharedWith(b)) return a.size();
  const qsizetype n = std::min(a.size(), b.size());
  qsizetype i = 0;
  for (qsizetype c = 0; c < a.chunkCount() && c < b.chunkCount(); ++c) {
    if (a.chunk(c) != b.chunk(c) || a.chunkStart(c) != b.chunkStart(c)) break;
    i = a.chunkStart(c) + a.chunkSize(c);
  }
  for (auto x = a.begin() + i, y = b.begin() + i; i < n && *x == *y; ++x, ++y) ++i;
  return i;
}

// The same at the end, counting at most `most` items.
template <class T>
qsizetype sharedSuffix(const SharedList<T>& a, const SharedList<T>& b, qsizetype most) {
  qsizetype k = 0;
  for (qsizetype ca = a.chunkCount() - 1, cb = b.chunkCount() - 1; ca >= 0 && cb >= 0; --ca, --cb) {
    const qsizetype tail = a.size() - a.chunkStart(ca);
    if (a.chunk(ca) != b.chunk(cb) || tail != b.size() - b.chunkStart(cb) || tail > most) break;
    k = tail;
  }
  while (k < most && a[a.size() - 1 - k] == b[b.size() - 1 - k]) ++k;
  return k;
}

// From item `i` on, where the run of items at the same index of `a` and `b`
// for which `same` holds ends (at most `n`, no more than either size).
// Chunks both lists share at the same place count at once: `same` must
// hold for an item and itself.
template <class T, class Same>
qsizetype linedUpPrefix(const SharedList<T>& a, const SharedList<T>& b, qsizetype i, qsizetype n, Same same) {
  if (i >= n) return i;
  qsizetype ca = a.chunkOf(i);
  qsizetype cb = b.chunkOf(i);
  while (i < n) {
    while (a.chunkStart(ca) + a.chunkSize(ca) <= i) ++ca;
    while (b.chunkStart(cb) + b.chunkSize(cb) <= i) ++cb;
    const qsizetype sa = a.chunkStart(ca);
    const qsizetype sb = b.chunkStart(cb);
    if (sa == i && sb == i && a.chunk(ca) == b.chunk(cb)) {
      i = std::min(sa + a.chunkSize(ca), n);
      continue;
    }
    const qsizetype end = std::min({sa + a.chunkSize(ca), sb + b.chunkSize(cb), n});
    const auto& xa = *a.chunk(ca);
    const auto& xb = *b.chunk(cb);
    for (; i < end; ++i)
      if (!same(xa[std::size_t(i - sa)], xb[std::size_t(i - sb)])) return i;
  }
  return i;
}

// The same from the end: with `k` items at the ends already lined up, how
// many do (at most `most`).
template <class T, class Same>
qsizetype linedUpSuffix(const SharedList<T>& a, const SharedList<T>& b, qsizetype k, qsizetype most, Same same) {
  if (k >= most) return k;
  const qsizetype na = a.size();
  const qsizetype nb = b.size();
  qsizetype ca = a.chunkOf(na - 1 - k);
  qsizetype cb = b.chunkOf(nb - 1 - k);
  while (k < most) {
    const qsizetype ia = na - 1 - k;
    const qsizetype ib = nb - 1 - k;
    while (a.chunkStart(ca) > ia) --ca;
    while (b.chunkStart(cb) > ib) --cb;
    const qsizetype sa = a.chunkStart(ca);
    const qsizetype sb = b.chunkStart(cb);
    if (sa + a.chunkSize(ca) == ia + 1 && sb + b.chunkSize(cb) == ib + 1 && a.chunk(ca) == b.chunk(cb)) {
      k = std::min(k + a.chunkSize(ca), most);
      continue;
    }
    const qsizetype steps = std::min({ia - sa + 1, ib - sb + 1, most - k});
    const auto& xa = *a.chunk(ca);
    const auto& xb = *b.chunk(cb);
    for (qsizetype s = 0; s < steps; ++s, ++k)
      if (!same(xa[std::size_t(ia - s - sa)], xb[std::size_t(ib - s - sb)])) return k;
  }
  return k;
}

// Calls `f(i, i + shift)` for every `i` in [from, to) where `a[i]` and
// `b[i + shift]` are different objects; chunks both lists share at the same
// (shifted) place are skipped whole. Both indexes must lie in their lists.
template <class T, class F>
void forEachDifferentItemShifted(const SharedList<T>& a, const SharedList<T>& b, qsizetype from, qsizetype to,
                                 qsizetype shift, F f) {
  if (from >= to) return;
  qsizetype ca = a.chunkOf(from);
  qsizetype cb = b.chunkOf(from + shift);
  for (qsizetype i = from; i < to;) {
    const qsizetype j = i + shift;
    while (a.chunkStart(ca) + a.chunkSize(ca) <= i) ++ca;
    while (b.chunkStart(cb) + b.chunkSize(cb) <= j) ++cb;
    const qsizetype sa = a.chunkStart(ca);
    const qsizetype sb = b.chunkStart(cb);
    if (sa == i && sb == j && a.chunk(ca) == b.chunk(cb) && sa + a.chunkSize(ca) <= to) {
      i += a.chunkSize(ca);
      continue;
    }
    const qsizetype end = std::min({sa + a.chunkSize(ca), sb + b.chunkSize(cb) - shift, to});
    const auto& xa = *a.chunk(ca);
    const auto& xb = *b.chunk(cb);
    for (; i < end; ++i)
      if (xa[std::size_t(i - sa)] != xb[std::size_t(i + shift - sb)]) f(i, i + shift);
  }
}

// Calls `f(i)` for every index below both sizes where `a` and `b` hold
// different objects; chunks both lists share at the same place are skipped
// whole.
template <class T, class F>
void forEachDifferentItem(const SharedList<T>& a, const SharedList<T>& b, F f) {
  const qsizetype n = std::min(a.size(), b.size());
  qsizetype ca = 0;
  qsizetype cb = 0;
  for (qsizetype i = 0; i < n;) {
    while (a.chunkStart(ca) + a.chunkSize(ca) <= i) ++ca;
    while (b.chunkStart(cb) + b.chunkSize(cb) <= i) ++cb;
    const qsizetype sa = a.chunkStart(ca);
    const qsizetype sb = b.chunkStart(cb);
    if (sa == i && sb == i && a.chunk(ca) == b.chunk(cb)) {
      i += a.chunkSize(ca);
      continue;
    }
    const qsizetype end = std::min({sa + a.chunkSize(ca), sb + b.chunkSize(cb), n});
    const auto& xa = *a.chunk(ca);
    const auto& xb = *b.chunk(cb);
    for (; i < end; ++i)
      if (xa[std::size_t(i - sa)] != xb[std::size_t(i - sb)]) f(i);
  }
}

// The changes from `before` to `after` by the ids `idOf` gives, for lists
// whose equal items are the same shared object (a pointer that differs is a
// change); none when an id repeats. For lists small enough to walk whole.
template <class T, class IdOf>
std::optional<ItemChanges> changesByItem(const SharedList<T>& before, const SharedList<T>& after, IdOf idOf) {
  QHash<qint64, const T*> was;
  was.reserve(before.size());
  for (const Shared<T>& item : before) {
    const qint64 id = idOf(*item);
    if (was.contains(id)) return std::nullopt;
    was.insert(id, item.get());
  }
  ItemChanges changes{true, {}, {}, {}};
  QSet<qint64> seen;
  seen.reserve(after.size());
  for (const Shared<T>& item : after) {
    const qint64 id = idOf(*item);
    if (seen.contains(id)) return std::nullopt;
    seen.insert(id);
    const auto old = was.constFind(id);
    if (old == was.cend()) {
      changes.added.append(id);
    } else if (old.value() != item.get()) {
      changes.changed.append(id);
    }
  }
  for (auto it = was.cbegin(); it != was.cend(); ++it)
    if (!seen.contains(it.key())) changes.removed.append(it.key());
  for (QList<qint64>* ids : {&changes.changed, &changes.added, &changes.removed}) std::sort(ids->begin(), ids->end());
  return changes;
}

// Every value of `rows` as its own shared item, in order.
template <class T>
SharedList<T> shareEach(const QList<T>& rows) {
  typename SharedList<T>::Builder out;
  for (const T& row : rows) out.append(std::make_shared<const T>(row));
  return out.take();
}

// The values behind `items`, in order (a deep copy).
template <class T>
QList<T> valuesOf(const SharedList<T>& items) {
  QList<T> out;
  out.reserve(items.size());
  for (const Shared<T>& item : items) out.append(*item);
  return out;
}
template <class T>
QList<T> valuesOf(const QList<Shared<T>>& items) {
  QList<T> out;
  out.reserve(items.size());
  for (const Shared<T>& item : items) out.append(*item);
  return out;
}

}  // namespace tolvane
