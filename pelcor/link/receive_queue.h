#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelcor {

// Bytes a line received and nobody has read yet, oldest first, kept in a
// ring. The ring starts small and doubles whenever a delivery does not fit,
// so taking in n bytes costs O(n) copying in all however much piles up
// unread; reads and drops only move the ring's head. Not synchronised: the
// owner guards it.
class ReceiveQueue {
 public:
  static constexpr std::size_t kInitialCapacity = 1024;

  ReceiveQueue();
  ReceiveQueue(const ReceiveQueue&) = delete;
  ReceiveQueue& operator=(const ReceiveQueue&) = delete;

  // Adds bytes after the newest ones. Throws std::bad_alloc when the ring
  // has to grow and cannot; the queue is then unchanged.
  void Append(const std::uint8_t* bytes, std::size_t count);
  // Moves up to `maxCount` of the oldest bytes to `out` (or, with a null
  // `out`, drops them); returns how many.
  std::size_t Take(std::uint8_t* out, std::size_t maxCount);
  void Clear() { head_ = 0; size_ = 0; }

  std::size_t Size() const { return size_; }
  // The ring's size: it never shrinks while the queue lives.
  std::size_t Capacity() const { return capacity_; }

 private:
  void GrowToHold(std::size_t needed);
  // Copies `count` bytes starting `offset` bytes after the head to `out`.
  void CopyOut(std::size_t offset, std::uint8_t* out, std::size_t count) const;

  std::unique_ptr<std::uint8_t[]> ring_;
  std::size_t capacity_ = kInitialCapacity;
  std::size_t head_ = 0;  // index of the oldest byte
  std::size_t size_ = 0;
};

}  // namespace pelcor
