/*
 * Turns a text into a counted block and back, taking the shared empty block for an empty text,
 * then a block from the thread's innermost SharedBlocks, and only then allocating a new one. Each
 * block handed out carries one count for its caller, which release() takes back. A block's
 * characters are written before it is returned and only read afterwards.
 */
#include "core/PackedText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace tolvane::packedtext {

namespace {

// Every set empty text: counted by nobody, never freed.
Block emptyBlock{{1}, 0};

bool fitsLatin1(QStringView text) noexcept {
  for (const QChar c : text)
    if (c.unicode() > 0xff) return false;
  return true;
}

// The shared blocks of the result being read on this thread, if any.
thread_local SharedBlocks* currentShared = nullptr;

Block* packApart(QStringView text);

}  // namespace

Block* pack(QStringView text) {
  if (text.isEmpty()) return &emptyBlock;
  if (Block* shared = SharedBlocks::find(text)) return shared;
  return packApart(text);
}

SharedBlocks::SharedBlocks() noexcept : previous_(std::exchange(currentShared, this)) {}

// Sets must end in reverse order of their making, on the same thread, or currentShared is left
// wrong. Blocks still held by texts outlive the set, which drops only its own count.
SharedBlocks::~SharedBlocks() {
  currentShared = previous_;
  for (const Entry& entry : std::as_const(held_)) release(entry.block);
}

void SharedBlocks::offer(const QString& held) {
  if (held.isEmpty()) return;
  held_.insert(QStringView(held).utf16(), Entry{held.size(), nullptr});
  longest_ = std::max(longest_, held.size());
}

Block* SharedBlocks::find(QStringView text) {
  SharedBlocks* shared = currentShared;
  if (!shared || text.size() > shared->longest_) return nullptr;
  const auto found = shared->held_.find(text.utf16());
  // The lookup compares addresses, not characters: the first 4 characters of a held text of 10
  // start at the same address, and only the length tells them apart.
  if (found == shared->held_.end() || found->length != text.size()) return nullptr;
  if (!found->block) found->block = packApart(text);  // counted by this set
  return again(found->block);
}

namespace {

Block* packApart(QStringView text) {
  if (text.size() > qsizetype(~Block::kUtf16)) throw std::length_error("text too long to hold");
  const auto length = std::uint32_t(text.size());
  const bool latin1 = fitsLatin1(text);
  // "abc" takes 8 + 3 bytes; two characters with one above 0xff take 8 + 4. No terminator is
  // stored, so readers go by the length.
  const std::size_t bytes = latin1 ? std::size_t(length) : std::size_t(length) * sizeof(char16_t);
  void* memory = std::malloc(sizeof(Block) + bytes);
  if (!memory) throw std::bad_alloc();
  auto* block = new (memory) Block{{1}, latin1 ? length : (length | Block::kUtf16)};
  if (latin1) {
    auto* out = reinterpret_cast<unsigned char*>(block + 1);
    for (const QChar c : text) *out++ = static_cast<unsigned char>(c.unicode());
  } else {
    std::memcpy(block + 1, text.utf16(), bytes);
  }
  return block;
}

}  // namespace

void release(Block* block) noexcept {
  if (!block || block == &emptyBlock) return;
  // fetch_sub gives the count before the subtraction, so 1 means this was the last holder.
  if (block->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  block->~Block();
  std::free(block);
}

QString unpack(const Block& block) {
  const qsizetype length = block.length();
  if (length == 0) {
    static const QChar none;
    return QString(&none, 0);  // empty, not null
  }
  if (block.isLatin1()) return QString::fromLatin1(block.bytes(), length);
  return QString(reinterpret_cast<const QChar*>(block.units()), length);
}

bool equal(const Block& block, QStringView text) noexcept {
  if (block.length() != text.size()) return false;
  if (block.isLatin1()) return QLatin1StringView(block.bytes(), block.length()) == text;
  return QStringView(block.units(), block.length()) == text;
}

}  // namespace tolvane::packedtext
