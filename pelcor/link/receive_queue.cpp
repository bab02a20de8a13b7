#include "link/receive_queue.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace pelcor {

ReceiveQueue::ReceiveQueue() : ring_(std::make_unique<std::uint8_t[]>(kInitialCapacity)) {}

void ReceiveQueue::CopyOut(std::size_t offset, std::uint8_t* out, std::size_t count) const {
  const std::size_t start = (head_ + offset) % capacity_;
  const std::size_t first = std::min(count, capacity_ - start);
  std::memcpy(out, ring_.get() + start, first);
  std::memcpy(out + first, ring_.get(), count - first);
}

void ReceiveQueue::GrowToHold(std::size_t needed) {
  std::size_t capacity = capacity_;
  while (capacity < needed) {
    if (capacity > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
    capacity *= 2;
  }
  // make_unique_for_overwrite: the new ring is filled below, zeroing it
  // first would touch every byte twice.
  auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  CopyOut(0, grown.get(), size_);  // the oldest byte lands at index 0
  ring_ = std::move(grown);
  capacity_ = capacity;
  head_ = 0;
}

void ReceiveQueue::Append(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  if (count > capacity_ - size_) GrowToHold(size_ + count);
  const std::size_t tail = (head_ + size_) % capacity_;
  const std::size_t first = std::min(count, capacity_ - tail);
  std::memcpy(ring_.get() + tail, bytes, first);
  std::memcpy(ring_.get(), bytes + first, count - first);
  size_ += count;
}

std::size_t ReceiveQueue::Take(std::uint8_t* out, std::size_t maxCount) {
  const std::size_t count = std::min(maxCount, size_);
  if (out != nullptr) CopyOut(0, out, count);
  head_ = (head_ + count) % capacity_;
  size_ -= count;
  if (size_ == 0) head_ = 0;  // the next delivery starts at the front, in one piece
  return count;
}

}  // namespace pelcor
