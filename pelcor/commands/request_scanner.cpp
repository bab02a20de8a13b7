/*
 * Walks a byte stream as a state machine that follows just enough of each command's shape to know
 * where the next one may start, and picks out the status requests found there. Step reads a
 * prefix, Command sets up what follows it, Collected turns parameters into a data length, and Skip
 * and AfterSkip lead to the next list entry or back to text. The position lives in the members, so
 * a piece may end anywhere. Bytes to pass on wait in the current run or in held_, and held_ has to
 * go out before the run that follows it.
 */
#include "commands/request_scanner.h"

#include <algorithm>
#include <cstring>

#include "escpos_bytes.h"
#include "escpos_shapes.h"

namespace pelcor::commands {

namespace {

namespace shapes = escpos::shapes;
using shapes::Data;

std::uint32_t Word(std::uint8_t low, std::uint8_t high) { return low + 256u * high; }

bool IsRequest(std::uint8_t prefix, std::uint8_t n) {
  return prefix == escpos::kDle ? shapes::IsTransmitStatusRequest(n) : shapes::IsPaperSensorRequest(n);
}

}  // namespace

// Step may return the same index to have a byte read again; it has then set kText, which takes a
// byte each time, so the loop ends. The rest of the run goes out at the end because it points into
// the caller's buffer, while held_ is a copy.
void RequestScanner::Feed(const std::uint8_t* bytes, std::size_t size, Sink& sink) {
  // bytes[run, at) are passed on together when something interrupts them.
  std::size_t run = 0;
  std::size_t at = 0;
  while (at < size) at = Step(bytes, size, at, sink, run);
  if (size > run) sink.Pass(bytes + run, size - run);
}

// An unfinished skip or list is dropped too, so that a stream cut off inside an image does not
// swallow the start of the next one.
void RequestScanner::Finish(Sink& sink) {
  PassHeld(sink);
  stage_ = Stage::kText;
  next_ = Next::kCommand;
  skip_ = 0;
  have_ = need_ = 0;
  remaining_ = 0;
}

void RequestScanner::PassHeld(Sink& sink) {
  if (heldCount_ > 0) sink.Pass(held_.data(), heldCount_);
  heldCount_ = 0;
}

// Reads from bytes[at] on as far as one decision goes: where to go on from.
std::size_t RequestScanner::Step(const std::uint8_t* bytes, std::size_t size, std::size_t at, Sink& sink,
                                 std::size_t& run) {
  const auto flush = [&](std::size_t end) {
    if (end > run) sink.Pass(bytes + run, end - run);
    run = end;
  };
  switch (stage_) {
    case Stage::kSkip: {
      // The count may reach past this piece: with 900 bytes to skip and 400 here, 500 stay for the
      // next Feed. Skipped bytes remain in the run and are still passed on.
      const std::uint64_t step = std::min<std::uint64_t>(skip_, size - at);
      skip_ -= step;
      if (skip_ == 0) AfterSkip();
      return at + static_cast<std::size_t>(step);
    }
    case Stage::kUntilNul: {
      const void* nul = std::memchr(bytes + at, 0, size - at);
      if (nul == nullptr) return size;
      stage_ = Stage::kText;
      return static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes) + 1;
    }
    default: break;
  }
  const std::uint8_t byte = bytes[at];
  switch (stage_) {
    case Stage::kText:
      if (byte == escpos::kDle || byte == escpos::kGs) {
        // The run before the prefix goes out first and the new run starts behind it, so the held
        // byte is passed neither twice nor out of order.
        flush(at);
        Hold(byte);
        run = at + 1;
        stage_ = byte == escpos::kDle ? Stage::kAfterDle : Stage::kAfterGs;
      } else if (byte == escpos::kEsc) {
        stage_ = Stage::kAfterEsc;
      } else if (byte == escpos::kFs) {
        stage_ = Stage::kAfterFs;
      }
      return at + 1;
    case Stage::kAfterDle:
    case Stage::kAfterGs: {
      const bool dle = stage_ == Stage::kAfterDle;
      const std::uint8_t letter = dle ? escpos::dle::kTransmitStatus : escpos::gs::kPaperSensorStatus;
      if (byte == letter) {
        Hold(byte);
        run = at + 1;
        stage_ = Stage::kRequestNumber;
        return at + 1;
      }
      PassHeld(sink);  // run starts at this byte: order is kept
      const shapes::Shape shape = dle ? shapes::AfterDle(byte) : shapes::AfterGs(byte);
      stage_ = Stage::kText;
      // Returning at reads the byte again as text, so in GS GS r 1 the second GS can still open a
      // request if the shape table does not know GS GS.
      if (!shape.known) return (dle || byte < 0x20) ? at : at + 1;  // read again as itself
      Command(static_cast<std::uint8_t>(shape.data), shape.parameters, Next::kCommand);
      return at + 1;
    }
    case Stage::kRequestNumber:
      stage_ = Stage::kText;
      if (IsRequest(held_[0], byte)) {
        Hold(byte);
        sink.Request(held_.data(), heldCount_);
        heldCount_ = 0;
        run = at + 1;
      } else {
        PassHeld(sink);  // the byte is the command's parameter, passed with the run
      }
      return at + 1;
    case Stage::kAfterEsc:
    case Stage::kAfterFs: {
      const shapes::Shape shape = stage_ == Stage::kAfterEsc ? shapes::AfterEsc(byte) : shapes::AfterFs(byte);
      stage_ = Stage::kText;
      if (!shape.known) return byte < 0x20 ? at : at + 1;
      Command(static_cast<std::uint8_t>(shape.data), shape.parameters, Next::kCommand);
      return at + 1;
    }
    case Stage::kParameters:
      parameters_[have_++] = byte;
      if (have_ == need_) Collected();
      return at + 1;
    case Stage::kSkip:
    case Stage::kUntilNul: break;  // handled above
  }
  return at + 1;
}

void RequestScanner::Command(std::uint8_t data, std::uint8_t parameters, Next next) {
  data_ = data;
  next_ = next;
  have_ = 0;
  if (next == Next::kCommand && static_cast<Data>(data) == Data::kNone) {
    Skip(parameters);  // plain parameters: only their number matters
    return;
  }
  if (next == Next::kCommand && static_cast<Data>(data) == Data::kUntilNul) {
    stage_ = Stage::kUntilNul;
    return;
  }
  // The cap keeps have_ inside parameters_. A need_ of 0 goes on at once, because kParameters
  // compares only after storing a byte and would miss the end.
  need_ = std::min<std::size_t>(parameters, parameters_.size());
  if (need_ == 0) {
    Collected();
    return;
  }
  stage_ = Stage::kParameters;
}

void RequestScanner::Skip(std::uint64_t count) {
  skip_ = count;
  stage_ = count > 0 ? Stage::kSkip : Stage::kText;
  if (count == 0) AfterSkip();
}

// The parameters are in: what follows them.
void RequestScanner::Collected() {
  const auto& p = parameters_;
  stage_ = Stage::kText;
  switch (next_) {
    case Next::kDone: return;
    case Next::kBarcodeLength: Skip(p[0]); return;
    case Next::kUserCharWidth:
      // Counted down before Skip, because a width of 0 makes Skip run AfterSkip at once, and that
      // looks at remaining_.
      --remaining_;
      Skip(static_cast<std::uint64_t>(charHeight_) * p[0]);
      return;
    case Next::kNvImageSize:
      --remaining_;
      // Sizes 2 and 3 give 8 * 2 * 3 = 48 bytes; the product is 64 bits wide because two sizes of
      // 65535 would overflow 32.
      Skip(8ull * Word(p[0], p[1]) * Word(p[2], p[3]));
      return;
    case Next::kCommand: break;
  }
  switch (static_cast<Data>(data_)) {
    case Data::kNone:
    case Data::kUntilNul: return;  // not collected (see Command)
    case Data::kBitImageColumns: {
      const std::uint64_t columns = Word(p[1], p[2]);
      // Modes 32 and 33 take three bytes a column: p = 33, 44, 1 means 44 + 256 = 300 columns, so
      // 900 bytes.
      Skip((p[0] == 32 || p[0] == 33) ? 3 * columns : columns);
      return;
    }
    case Data::kUserCharacters:
      charHeight_ = p[0];
      // Both ends count: 65 to 67 is three characters, and a reversed range is none.
      remaining_ = p[2] >= p[1] ? p[2] - p[1] + 1u : 0u;
      next_ = Next::kDone;
      AfterSkip();
      return;
    case Data::kRasterImage:
      if (p[0] == '0' || p[0] == 0) Skip(static_cast<std::uint64_t>(Word(p[2], p[3])) * Word(p[4], p[5]));
      return;
    case Data::kBarcode:
      // Systems 0 to 6 end their data with NUL; 65 to 79 have a length byte next, which another
      // Command call collects.
      if (p[0] <= 6) {
        stage_ = Stage::kUntilNul;
      } else if (p[0] >= 65 && p[0] <= 79) {
        Command(data_, 1, Next::kBarcodeLength);
      }
      return;
    case Data::kDownloadImage: Skip(8ull * p[0] * p[1]); return;
    case Data::kNvImages:
      remaining_ = p[0];
      next_ = Next::kDone;
      data_ = static_cast<std::uint8_t>(Data::kNvImages);
      AfterSkip();
      return;
    case Data::kLength16: Skip(Word(p[1], p[2])); return;
    case Data::kLength32:
      if (p[0] == 'L') {
        // The top byte is widened before its shift, since 0x80 << 24 as an int would reach the
        // sign bit and could become a huge count.
        Skip(p[1] | (p[2] << 8) | (p[3] << 16) | (static_cast<std::uint64_t>(p[4]) << 24));
      }
      return;
    case Data::kCutFeed:
      if (shapes::CutFeeds(p[0])) Command(data_, 1, Next::kDone);
      return;
  }
}

// Data skipped: the next entry of a list (ESC &, FS q), or back to text.
void RequestScanner::AfterSkip() {
  stage_ = Stage::kText;
  // Only the two list commands set remaining_, so after other data this is simply the return to
  // text.
  if (remaining_ == 0) return;
  const bool nvImages = static_cast<Data>(data_) == Data::kNvImages;
  Command(data_, nvImages ? 4 : 1, nvImages ? Next::kNvImageSize : Next::kUserCharWidth);
}

}  // namespace pelcor::commands
