// The C exports of the request scanner and of the paper sensor answer.
#include <new>

#include "commands/printer_state.h"
#include "commands/request_scanner.h"
#include "pelcor.h"

// One per stream, since it carries the position between pieces. The callback and context are not
// kept in it, so each call may bring its own.
struct ZqRequestScanner {
  pelcor::commands::RequestScanner scanner;
};

namespace {

// Hands the scanner's findings to the C callback.
class CallbackSink final : public pelcor::commands::RequestScanner::Sink {
 public:
  CallbackSink(ZqScanCallback callback, void* context) : callback_(callback), context_(context) {}
  void Pass(const std::uint8_t* bytes, std::size_t size) override { Send(ZQ_SCAN_BYTES, bytes, size); }
  void Request(const std::uint8_t* bytes, std::size_t size) override { Send(ZQ_SCAN_REQUEST, bytes, size); }

 private:
  // Pieces fit an int32_t: the input's length does, and held-back bytes
  // are at most three.
  void Send(int32_t kind, const std::uint8_t* bytes, std::size_t size) {
    // The bytes lie in the caller's input or in the scanner's held bytes, which the next held
    // prefix overwrites, so a callback that needs them later has to copy them.
    callback_(context_, kind, bytes, static_cast<int32_t>(size));
  }
  ZqScanCallback callback_;
  void* context_;
};

}  // namespace

// With nothrow, lack of memory gives null and no exception crosses into C.
extern "C" ZqRequestScanner* ZqNewRequestScanner(void) { return new (std::nothrow) ZqRequestScanner(); }

extern "C" void ZqFreeRequestScanner(ZqRequestScanner* scanner) { delete scanner; }

// "Hi", DLE EOT 1 and "x" in one piece make three callbacks: two bytes, the request, one byte. A
// length of 0 is accepted, even with null data, and makes none.
extern "C" int32_t ZqScanRequests(ZqRequestScanner* scanner, const uint8_t* data, int32_t length,
                                  ZqScanCallback callback, void* context) {
  if (scanner == nullptr || callback == nullptr || length < 0 || (data == nullptr && length > 0)) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  CallbackSink sink(callback, context);
  if (length > 0) scanner->scanner.Feed(data, static_cast<std::size_t>(length), sink);
  return ZQ_STATUS_OK;
}

// At most one callback follows, with one or two bytes, because a third byte settles a held prefix
// within Feed.
extern "C" int32_t ZqEndRequestScan(ZqRequestScanner* scanner, ZqScanCallback callback, void* context) {
  if (scanner == nullptr || callback == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  CallbackSink sink(callback, context);
  scanner->scanner.Finish(sink);
  return ZQ_STATUS_OK;
}

extern "C" int32_t ZqPaperSensorReply(const ZqPrinterState* state, int32_t n, uint8_t* reply) {
  if (state == nullptr || reply == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  const std::optional<std::uint8_t> byte = pelcor::commands::PaperSensorReply(*state, n);
  // An n without an answer leaves *reply untouched.
  if (!byte) return ZQ_STATUS_INVALID_ARGUMENT;
  *reply = *byte;
  return ZQ_STATUS_OK;
}

extern "C" int32_t ZqTransmitStatusReply(const ZqPrinterState* state, int32_t n, uint8_t* reply) {
  if (state == nullptr || reply == nullptr || n < 1 || n > 4) return ZQ_STATUS_INVALID_ARGUMENT;
  const std::size_t index = static_cast<std::size_t>(n - 1);
  // A real answer has bits 1 and 4 set, so an all-zero raw counts as none received and the byte is
  // built from the flags: with online false and no other flag set, n 1 gives 0x12 | 0x08 = 0x1A.
  const bool received = (state->raw[0] | state->raw[1] | state->raw[2] | state->raw[3]) != 0;
  *reply = received ? state->raw[index] : pelcor::commands::RealTimeBytesOf(*state)[index];
  return ZQ_STATUS_OK;
}
