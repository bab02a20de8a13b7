// Poll-bounded transfers on descriptors the tests control.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "link/bounded_io.h"

namespace pelcor::io {
namespace {

using namespace std::chrono_literals;

// Both ends are non-blocking, so an empty or full pipe answers at once and only the transfer's own
// poll can wait. A test may close either end early, and the destructor then skips it.
class Pipe {
 public:
  Pipe() {
    if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  }
  ~Pipe() {
    CloseReader();
    CloseWriter();
  }
  int Reader() const { return fds_[0]; }
  int Writer() const { return fds_[1]; }
  void CloseReader() { Close(fds_[0]); }
  void CloseWriter() { Close(fds_[1]); }

 private:
  // Takes the descriptor by reference to leave -1 behind. Without that, a second close could hit
  // an unrelated file that had been given the same number.
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST(BoundedIo, WaitOnADescriptorThatIsNotOpenFails) {
  Pipe pipe;
  // The number is copied first because CloseReader sets the member to -1, and poll skips negative
  // descriptors instead of reporting them as not open.
  const int stale = pipe.Reader();
  pipe.CloseReader();
  EXPECT_EQ(WaitForIo(stale, POLLIN, Deadline(100)), WaitResult::kFailed);
}

TEST(BoundedIo, ReadReportsHowItEnded) {
  Pipe pipe;
  std::uint8_t buffer[8];
  EXPECT_EQ(BoundedRead(pipe.Reader(), buffer, 8, 30).status, Transfer::kTimedOut);
  // A time-out of 0 only looks: with nothing in the pipe it ends as timed out, like the 30 ms
  // read.
  EXPECT_EQ(BoundedRead(pipe.Reader(), buffer, 8, 0).status, Transfer::kTimedOut);
  std::thread late([&pipe] {
    std::this_thread::sleep_for(50ms);
    const std::uint8_t byte = 0x42;
    EXPECT_EQ(::write(pipe.Writer(), &byte, 1), 1);
  });
  // One byte completes a read that asked for eight, so a read returns what has come and does not
  // wait to fill the buffer.
  const TransferResult waited = BoundedRead(pipe.Reader(), buffer, 8, 2000);
  late.join();
  EXPECT_EQ(waited.status, Transfer::kComplete);
  EXPECT_EQ(waited.count, 1);
  EXPECT_EQ(buffer[0], 0x42);
  pipe.CloseWriter();  // end of input completes a read with 0 bytes
  const TransferResult ended = BoundedRead(pipe.Reader(), buffer, 8, 100);
  EXPECT_EQ(ended.status, Transfer::kComplete);
  EXPECT_EQ(ended.count, 0);
  EXPECT_EQ(ended.error, 0);
  // A negative descriptor must be told apart from silence: poll ignores it, so waiting on it alone
  // would end as a time-out, not as EBADF.
  const TransferResult failed = BoundedRead(-1, buffer, 8, 100);
  EXPECT_EQ(failed.status, Transfer::kFailedAtStart);
  EXPECT_EQ(failed.error, EBADF);
}

TEST(BoundedIo, AnEndedTransferNamesItsReason) {
  Pipe pipe;
  std::uint8_t buffer[8];
  EXPECT_EQ(BoundedRead(pipe.Reader(), buffer, 8, 10).error, ETIMEDOUT);
  EXPECT_EQ(BoundedWrite(pipe.Writer(), buffer, 8, 10).error, 0);  // it went
}

TEST(BoundedIo, AHangUpIsToldApartFromSilence) {
  Pipe pipe;
  EXPECT_FALSE(HungUp(pipe.Reader()));  // open, nothing written: silence
  // Closing the only write end raises a hang-up on the read end even though no byte was ever
  // written.
  pipe.CloseWriter();
  EXPECT_TRUE(HungUp(pipe.Reader()));
}

TEST(BoundedIo, WriteReportsTheBytesThatWentBeforeATimeOut) {
  Pipe pipe;
  const int capacity = ::fcntl(pipe.Writer(), F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // With a pipe of 65536 bytes, 65636 are offered. Nobody reads, so 65536 go and the last 100 run
  // into the time-out.
  const std::vector<std::uint8_t> data(static_cast<size_t>(capacity) + 100, 1);
  const TransferResult result =
      BoundedWrite(pipe.Writer(), data.data(), static_cast<int>(data.size()), 50);
  EXPECT_EQ(result.status, Transfer::kTimedOut);
  EXPECT_EQ(result.count, capacity);
  EXPECT_EQ(result.error, ETIMEDOUT);
}

TEST(BoundedIo, WriteCompletesWholeOrFailsAtStart) {
  Pipe pipe;
  const std::vector<std::uint8_t> data(8, 1);
  EXPECT_EQ(BoundedWrite(-1, data.data(), 8, 50).status, Transfer::kFailedAtStart);
  const TransferResult whole = BoundedWrite(pipe.Writer(), data.data(), 8, 50);
  EXPECT_EQ(whole.status, Transfer::kComplete);
  EXPECT_EQ(whole.count, 8);
}

TEST(BoundedIo, ADrainedWriteWaitsUntilTheDeviceIsReadyAgain) {
  Pipe pipe;
  const int capacity = ::fcntl(pipe.Writer(), F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // Exactly what the pipe holds: every byte is accepted, the pipe is full.
  const std::vector<std::uint8_t> data(static_cast<size_t>(capacity), 7);
  const int length = static_cast<int>(data.size());
  const TransferResult accepted = BoundedWrite(pipe.Writer(), data.data(), length, 50);
  EXPECT_EQ(accepted.status, Transfer::kComplete);
  EXPECT_EQ(accepted.count, capacity);

  std::vector<std::uint8_t> sink(data.size());
  // Empties the pipe so that the next write of the same length is again accepted whole.
  ASSERT_EQ(::read(pipe.Reader(), sink.data(), sink.size()), capacity);
  const TransferResult stuck =
      BoundedWrite(pipe.Writer(), data.data(), length, 50, WriteEnd::kDrained);
  // The full count with a time-out is no contradiction: every byte was accepted, but the full pipe
  // never became writable again, which is what kDrained waits for.
  EXPECT_EQ(stuck.status, Transfer::kTimedOut);
  EXPECT_EQ(stuck.count, capacity);

  ASSERT_EQ(::read(pipe.Reader(), sink.data(), sink.size()), capacity);
  // The pipe is empty here, so the write below fills it at once and then waits about 50 ms until
  // this thread makes room.
  std::thread reader([&] {
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(::read(pipe.Reader(), sink.data(), sink.size()), capacity);
  });
  const TransferResult drained =
      BoundedWrite(pipe.Writer(), data.data(), length, 2000, WriteEnd::kDrained);
  reader.join();
  EXPECT_EQ(drained.status, Transfer::kComplete);
  EXPECT_EQ(drained.count, capacity);
}

}  // namespace
}  // namespace pelcor::io
