// The serial line's receive queue on its own: order across the ring's end,
// growth while the ring wraps, and how often it grows.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "link/receive_queue.h"
#include "serial_test_support.h"

namespace pelcor::test {
namespace {

constexpr std::size_t kFirst = ReceiveQueue::kInitialCapacity;

void Append(ReceiveQueue& queue, const Bytes& bytes) { queue.Append(bytes.data(), bytes.size()); }

Bytes Take(ReceiveQueue& queue, std::size_t count) {
  Bytes out(count);
  out.resize(queue.Take(out.data(), count));
  return out;
}

TEST(ReceiveQueueTest, BytesComeOutInOrderAcrossTheEndOfTheRing) {
  ReceiveQueue queue;
  const Bytes all = Pattern(1000 + 700);
  Append(queue, Bytes(all.begin(), all.begin() + 1000));
  const Bytes first = Take(queue, 900);
  Append(queue, Bytes(all.begin() + 1000, all.end()));  // runs past the ring's end
  EXPECT_EQ(queue.Capacity(), kFirst);                  // 800 bytes fit without growing
  EXPECT_EQ(queue.Size(), 800u);
  Bytes got = first;
  const Bytes rest = Take(queue, 5000);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, all);
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_TRUE(Take(queue, 1).empty());
}

TEST(ReceiveQueueTest, GrowingWhileWrappedKeepsTheOrder) {
  ReceiveQueue queue;
  const Bytes all = Pattern(3000);
  Append(queue, Bytes(all.begin(), all.begin() + 1000));
  ASSERT_EQ(queue.Take(nullptr, 600), 600u);  // dropped, not copied
  Append(queue, Bytes(all.begin() + 1000, all.end()));
  EXPECT_EQ(queue.Capacity(), 4 * kFirst);  // 2400 bytes: doubled twice
  EXPECT_EQ(Take(queue, 5000), Bytes(all.begin() + 600, all.end()));
}

TEST(ReceiveQueueTest, ByteByByteTheRingDoublesAFewTimesOnly) {
  ReceiveQueue queue;
  std::set<std::size_t> sizes{queue.Capacity()};
  const std::size_t total = 1 << 20;
  for (std::size_t i = 0; i < total; ++i) {
    const auto byte = static_cast<std::uint8_t>(i % 251);
    queue.Append(&byte, 1);
    sizes.insert(queue.Capacity());
  }
  // 1 KiB to 1 MiB: ten doublings, where fixed 1 KiB steps would be 1023
  // growths, each copying everything held.
  EXPECT_EQ(sizes.size(), 11u);
  EXPECT_EQ(queue.Capacity(), total);
  const Bytes got = Take(queue, total);
  EXPECT_EQ(got, Pattern(total));
}

TEST(ReceiveQueueTest, ClearingKeepsTheRingsSize) {
  ReceiveQueue queue;
  Append(queue, Pattern(5000));
  EXPECT_EQ(queue.Capacity(), 8 * kFirst);
  queue.Clear();
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_EQ(queue.Capacity(), 8 * kFirst);
  Append(queue, Pattern(10, 7));
  EXPECT_EQ(Take(queue, 10), Pattern(10, 7));
}

}  // namespace
}  // namespace pelcor::test
