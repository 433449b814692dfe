#pragma once
// An optional long text in 8 bytes, its characters in one block of their
// own in the narrowest form that gives them back exactly: one byte a
// character when every character is Latin-1 (nearly all of a German
// practice's texts), else the UTF-16 code units as a QString holds them.
// A QString costs its 24 bytes in the row and a block of 16 bytes of
// header, 2 bytes a character and the terminator apart (a RareText another
// block of 24 bytes besides); the calendar's 200,000 appointments carry a
// report and a note each, the prescriptions their diagnosis and goals.
//
// Meant for texts read now and then (a tile's note, a report, a form's
// field, a prescription's copy of the patient's address) and not compared
// in bulk: each read makes the QString it gives, so `*`, `value()`, `->`
// and `value_or` give the text by value. A short text a result repeats
// from row to row gets one block for all of them, as the rows' reading
// shares the QStrings (see SharedBlocks below); texts a hot path reads
// (the names the calendar paints and the lists sort by) stay QString.
//
// Reads and writes as CompactOptional<QString> does (has_value, *, ->,
// value_or, ==, <, std::nullopt, conversion to and from std::optional):
// unset reads the null string, a set empty text (also one given as the
// null string) the empty one, and the two stay apart. A copy shares the
// block, which is never written once made.

#include "core/CompactOptional.h"

#include <QAnyStringView>
#include <QHash>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvane {

namespace packedtext {

// The block: its holders, the length with the form in its top bit, then
// the characters (bytes for Latin-1, UTF-16 code units else).
struct Block {
  std::atomic<std::uint32_t> holders;
  std::uint32_t lengthAndForm;
  static constexpr std::uint32_t kUtf16 = 0x8000'0000u;

  qsizetype length() const noexcept { return qsizetype(lengthAndForm & ~kUtf16); }
  bool isLatin1() const noexcept { return (lengthAndForm & kUtf16) == 0; }
  const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  const char16_t* units() const noexcept { return reinterpret_cast<const char16_t*>(this + 1); }
};
static_assert(sizeof(Block) == 8);

// The block for a present text, counted once; the one shared empty block
// for an empty one (also the null string). Throws std::length_error past
// 2^31 - 1 characters.
Block* pack(QStringView text);
inline Block* again(Block* block) noexcept {
  if (block) block->holders.fetch_add(1, std::memory_order_relaxed);
  return block;
}
void release(Block* block) noexcept;
// The text a block holds, made anew (the empty block reads as the empty,
// not null, text).
QString unpack(const Block& block);
// The characters in place, valid while the block is held.
inline QAnyStringView view(const Block& block) noexcept {
  if (block.isLatin1()) return QLatin1StringView(block.bytes(), block.length());
  return QStringView(block.units(), block.length());
}
bool equal(const Block& block, QStringView text) noexcept;

// The blocks of the short texts one result shares (the rows' reading holds
// each repeated short text once, see RepeatedTexts): while a result is read
// on a thread, every text packed there whose characters are one of the
// result's held texts gets that text's one block instead of a block of its
// own. A held text is known by the address and length of its characters,
// which are its own and unchanged while the result holds it; any other
// text packs as before. Installed for its thread while it lives; nests.
class SharedBlocks {
 public:
  SharedBlocks() noexcept;
  ~SharedBlocks();
  SharedBlocks(const SharedBlocks&) = delete;
  SharedBlocks& operator=(const SharedBlocks&) = delete;

  // A text the result holds until this ends.
  void offer(const QString& held);
  // The block for the held text `text` is, counted once more; none for
  // another text.
  static Block* find(QStringView text);

 private:
  struct Entry {
    qsizetype length;
    Block* block;
  };
  QHash<const char16_t*, Entry> held_;
  qsizetype longest_ = 0;
  SharedBlocks* previous_;
};

}  // namespace packedtext

template <class T>
struct Packed;

template <>
class CompactOptional<Packed<QString>> : public OrderedAsOptional<CompactOptional<Packed<QString>>, QString> {
 public:
  using value_type = QString;
  using Optional = std::optional<QString>;

  CompactOptional() noexcept = default;
  CompactOptional(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
  explicit CompactOptional(const std::optional<QString>& v) : block_(v ? packedtext::pack(*v) : nullptr) {}
  template <class U = QString>
    requires(std::is_constructible_v<QString, U &&> && !std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<QString>>)
  explicit(!std::is_convertible_v<U&&, QString>) CompactOptional(U&& v)  // NOLINT: as std::optional
      : block_(packedtext::pack(QString(std::forward<U>(v)))) {}
  CompactOptional(const CompactOptional& other) noexcept : block_(packedtext::again(other.block_)) {}
  CompactOptional(CompactOptional&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  ~CompactOptional() { packedtext::release(block_); }

  CompactOptional& operator=(const CompactOptional& other) noexcept {
    if (block_ != other.block_) replace(packedtext::again(other.block_));
    return *this;
  }
  CompactOptional& operator=(CompactOptional&& other) noexcept {
    if (this != &other) replace(std::exchange(other.block_, nullptr));
    return *this;
  }
  CompactOptional& operator=(std::nullopt_t) noexcept {
    replace(nullptr);
    return *this;
  }
  template <class O>
    requires std::is_same_v<std::remove_cvref_t<O>, std::optional<QString>>
  CompactOptional& operator=(O&& v) {
    replace(v ? packedtext::pack(*v) : nullptr);
    return *this;
  }
  template <class U = QString>
    requires(std::is_constructible_v<QString, U &&> && !std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<QString>>)
  CompactOptional& operator=(U&& v) {
    replace(packedtext::pack(QString(std::forward<U>(v))));
    return *this;
  }

  operator std::optional<QString>() const {  // NOLINT: passes where a std::optional is read
    if (!has_value()) return std::nullopt;
    return packedtext::unpack(*block_);
  }

  bool has_value() const noexcept { return block_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }

  QString value() const {
    if (!has_value()) throw std::bad_optional_access();
    return packedtext::unpack(*block_);
  }
  // Unset, `*` reads the null string, as CompactOptional<QString> does.
  QString operator*() const { return block_ ? packedtext::unpack(*block_) : QString(); }
  // `note->trimmed()`: the text made for the one call.
  struct Arrow {
    QString value;
    const QString* operator->() const noexcept { return &value; }
  };
  Arrow operator->() const { return Arrow{**this}; }

  template <class U>
  QString value_or(U&& fallback) const {
    return has_value() ? packedtext::unpack(*block_) : static_cast<QString>(std::forward<U>(fallback));
  }

  // The characters without making a QString, valid while this text is
  // neither changed nor dropped; unset, the null view.
  QAnyStringView view() const noexcept { return block_ ? packedtext::view(*block_) : QAnyStringView(); }
  qsizetype size() const noexcept { return block_ ? block_->length() : 0; }

  void reset() noexcept { replace(nullptr); }
  template <class... Args>
  QString emplace(Args&&... args) {
    replace(packedtext::pack(QString(std::forward<Args>(args)...)));
    return packedtext::unpack(*block_);
  }

  std::optional<QString> toOptional() const { return *this; }

  // A text has one form (Latin-1 whenever every character fits), so two
  // blocks of one text hold the same bytes.
  friend bool operator==(const CompactOptional& a, const CompactOptional& b) noexcept {
    if (a.block_ == b.block_) return true;
    if (!a.block_ || !b.block_) return false;
    return a.block_->lengthAndForm == b.block_->lengthAndForm &&
           QAnyStringView::equal(packedtext::view(*a.block_), packedtext::view(*b.block_));
  }
  friend bool operator==(const CompactOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const CompactOptional& a, const std::optional<QString>& b) noexcept {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || packedtext::equal(*a.block_, *b);
  }
  // Against a text in the other optional forms, as the optionals they read
  // as (unset equals unset).
  friend bool operator==(const CompactOptional& a, const CompactOptional<QString>& b) noexcept {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || packedtext::equal(*a.block_, *b);
  }
  friend bool operator==(const CompactOptional& a, const CompactOptional<Rare<QString>>& b) noexcept {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || packedtext::equal(*a.block_, *b);
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<QString>> &&
             !std::is_same_v<std::remove_cvref_t<U>, CompactOptional<QString>> &&
             !std::is_same_v<std::remove_cvref_t<U>, CompactOptional<Rare<QString>>> &&
             requires(const QString& t, const U& u) {
               { t == u } -> std::convertible_to<bool>;
             })
  friend bool operator==(const CompactOptional& a, const U& b) {
    return a.has_value() && packedtext::unpack(*a.block_) == b;
  }

 private:
  void replace(packedtext::Block* block) noexcept {
    packedtext::release(block_);
    block_ = block;
  }

  packedtext::Block* block_ = nullptr;
};

using PackedText = CompactOptional<Packed<QString>>;

}  // namespace tolvane
