#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelcor::commands {

// Finds the real-time requests (DLE EOT n, GS r n) in a stream of ESC/POS
// bytes that arrives in pieces cut anywhere, so that whoever stands in for
// the printer can answer them at once and keep them out of what goes on to
// the printer. A request counts only where a command may start: bytes
// inside another command's parameters or data (a raster image's rows, a
// symbol's data) are never taken for one. The command shapes come from
// protocol/escpos_shapes.h.
//
// The prefix of a possible request (DLE, DLE EOT, GS, GS r) is held back
// until the next byte says what it is, across pieces too; Finish gives it
// out when the stream ends on it.
class RequestScanner {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    // Bytes of the stream that are not requests, in order.
    virtual void Pass(const std::uint8_t* bytes, std::size_t size) = 0;
    // One whole request, its three bytes.
    virtual void Request(const std::uint8_t* bytes, std::size_t size) = 0;
  };

  void Feed(const std::uint8_t* bytes, std::size_t size, Sink& sink);
  // The stream ended: the bytes held back pass, and the next byte fed is
  // read as the start of a new stream.
  void Finish(Sink& sink);

 private:
  enum class Stage : std::uint8_t {
    kText,
    kAfterEsc,
    kAfterFs,
    kAfterDle,       // DLE held back
    kAfterGs,        // GS held back
    kRequestNumber,  // DLE EOT or GS r held back: n decides
    kParameters,
    kSkip,
    kUntilNul,
  };
  // What the parameters being collected are for.
  enum class Next : std::uint8_t {
    kCommand,        // a command's own parameters: its data shape decides
    kUserCharWidth,  // ESC &: one character's width
    kNvImageSize,    // FS q: one image's xL xH yL yH
    kBarcodeLength,  // GS k m n
    kDone,           // nothing follows (GS V's feed amount)
  };

  std::size_t Step(const std::uint8_t* bytes, std::size_t size, std::size_t at, Sink& sink, std::size_t& run);
  void Command(std::uint8_t data, std::uint8_t parameters, Next next);
  void Collected();
  void AfterSkip();
  void Skip(std::uint64_t count);
  void Hold(std::uint8_t byte) { held_[heldCount_++] = byte; }
  void PassHeld(Sink& sink);

  Stage stage_ = Stage::kText;
  Next next_ = Next::kCommand;
  std::uint8_t data_ = 0;  // escpos::shapes::Data of the command being read
  std::array<std::uint8_t, 8> parameters_{};
  std::size_t have_ = 0;
  std::size_t need_ = 0;
  std::uint64_t skip_ = 0;
  std::array<std::uint8_t, 3> held_{};
  std::size_t heldCount_ = 0;
  // ESC & and FS q: what is left of their lists.
  std::uint32_t remaining_ = 0;
  std::uint8_t charHeight_ = 0;
};

}  // namespace pelcor::commands
