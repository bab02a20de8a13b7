// The exported command functions: each one names its bytes, its range and
// which check comes first, and leaves the rest to the command frame.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "commands/command_frame.h"
#include "commands/guarded_export.h"
#include "escpos_bytes.h"
#include "escpos_commands.h"
#include "link/process_link.h"
#include "pelcor.h"

using pelcor::commands::CheckFirst;
using pelcor::commands::Flag;
using pelcor::commands::HighByte;
using pelcor::commands::InRange;
using pelcor::commands::LowByte;
using pelcor::commands::Run;

namespace {

using pelcor::escpos::kDle;
using pelcor::escpos::kEsc;
using pelcor::escpos::kFs;
using pelcor::escpos::kGs;
namespace dle = pelcor::escpos::dle;
namespace esc = pelcor::escpos::esc;
namespace fs = pelcor::escpos::fs;
namespace gs = pelcor::escpos::gs;

// GS V 66 n: feed to the cutting position plus n units, then a partial cut.
int32_t CutAfterFeed(int32_t n) {
  const auto cut = pelcor::escpos::CutCommand(LowByte(n));
  return Run(CheckFirst::Link, InRange(n, 255), cut);
}

// The bytes of a ZQ_COMMAND_...; empty for an unknown command or an
// argument out of range.
std::vector<std::uint8_t> ComposedCommand(int32_t command, int32_t a, int32_t b, int32_t c) {
  namespace escpos = pelcor::escpos;
  switch (command) {
    case ZQ_COMMAND_INITIALIZE:
      if (a != 0 || b != 0 || c != 0) return {};
      return escpos::AsBytes(escpos::InitializeCommand());
    case ZQ_COMMAND_CUT:
      if (!InRange(a, 255) || b != 0 || c != 0) return {};
      return escpos::AsBytes(escpos::CutCommand(LowByte(a)));
    case ZQ_COMMAND_DRAWER_PULSE: {
      const escpos::DrawerPulse pulse{a, b == -1 ? escpos::kDefaultDrawerPulse.onMs : b,
                                      c == -1 ? escpos::kDefaultDrawerPulse.offMs : c};
      if (!escpos::IsValidDrawerPulse(pulse)) return {};
      return escpos::AsBytes(escpos::DrawerPulseCommand(pulse));
    }
    default: return {};
  }
}

}  // namespace

extern "C" {

int32_t ZqCommandBytes(int32_t command, int32_t a, int32_t b, int32_t c, uint8_t* out, size_t capacity) {
  return pelcor::commands::Guarded([&]() -> int32_t {
    const std::vector<std::uint8_t> bytes = ComposedCommand(command, a, b, c);
    if (bytes.empty()) return ZQ_STATUS_INVALID_ARGUMENT;
    if (out != nullptr && capacity >= bytes.size()) std::memcpy(out, bytes.data(), bytes.size());
    return static_cast<int32_t>(bytes.size());
  });
}

int32_t ZqInitprint(void) { return Run(CheckFirst::Link, true, pelcor::escpos::InitializeCommand()); }

int32_t ZqDiscardInput(void) {
  const auto hold = pelcor::commands::HoldProcessLink();
  pelcor::Link& slot = pelcor::ProcessLink();
  if (slot.OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
  try {
    return slot.Reader().DiscardOther() < 0 ? ZQ_STATUS_LINK_FAILED : ZQ_STATUS_OK;
  } catch (...) {
    return ZQ_STATUS_LINK_FAILED;
  }
}

int32_t ZqGetstatus(int32_t n) {
  if (n < 1 || n > 4) return ZQ_STATUS_INVALID_ARGUMENT;
  const auto hold = pelcor::commands::HoldProcessLink();  // request and answer together
  if (!pelcor::commands::LinkIsOpen()) return ZQ_STATUS_NO_LINK;
  pelcor::ReplyReader& reader = pelcor::ProcessLink().Reader();
  // A reply that came after an earlier request gave up must not be taken
  // for this one's. A line that cannot even be read for that fails the
  // status read below, so the request still goes out as always.
  ZqDiscardInput();
  try {
    reader.ExpectRealTimeStatus();
    const uint8_t request[3] = {kDle, dle::kTransmitStatus, LowByte(n)};
    if (ZqWritedata(request, 3) != 3) {
      reader.ForgetRealTimeStatus();
      return ZQ_STATUS_NOT_DONE;
    }
    // Give the printer time to answer before the read starts waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uint8_t status = 0;
    if (reader.WaitRealTimeStatusOnce(pelcor::kReadTimeoutMs, status) != pelcor::ReplyWait::kArrived) {
      return ZQ_STATUS_NOT_DONE;
    }
    return status;
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;
  }
}

int32_t ZqPrintstr(const char* text) {
  if (text == nullptr || text[0] == '\0') return ZQ_STATUS_INVALID_ARGUMENT;
  const auto hold = pelcor::commands::HoldProcessLink();
  if (!pelcor::commands::LinkIsOpen()) return ZQ_STATUS_NO_LINK;
  const size_t length = std::strlen(text);
  if (length > static_cast<size_t>(INT32_MAX)) return ZQ_STATUS_INVALID_ARGUMENT;
  return pelcor::commands::Send(reinterpret_cast<const uint8_t*>(text), static_cast<int>(length));
}

int32_t ZqSetAlign(int32_t n) {
  return Run(CheckFirst::Link, InRange(n, 2), {kEsc, esc::kAlign, LowByte(n)});
}

int32_t ZqEnableUnderline(bool on) {
  const auto hold = pelcor::commands::HoldProcessLink();  // both commands together
  const int32_t oneByte = Run(CheckFirst::Link, true, {kEsc, esc::kUnderline, Flag(on)});
  if (oneByte != ZQ_STATUS_OK) return oneByte;
  const uint8_t twoByte[3] = {kFs, fs::kUnderline, Flag(on)};
  return pelcor::commands::Send(twoByte, 3);
}

int32_t ZqEnableEmphasized(bool on) { return Run(CheckFirst::Link, true, {kEsc, esc::kEmphasized, Flag(on)}); }

int32_t ZqEnableDoublestrike(bool on) { return Run(CheckFirst::Link, true, {kEsc, esc::kDoubleStrike, Flag(on)}); }

int32_t ZqSetCharsize(int32_t width, int32_t height) {
  const bool valid = InRange(width, 7) && InRange(height, 7);
  const auto size = static_cast<uint8_t>((width << 4) | (height & 0x0F));
  return Run(CheckFirst::Link, valid, {kGs, gs::kCharacterSize, size});
}

int32_t ZqSetLinespacing(int32_t n) {
  return Run(CheckFirst::Link, InRange(n, 255), {kEsc, esc::kLineSpacing, LowByte(n)});
}

int32_t ZqSetAbsposition(int32_t n) {
  return Run(CheckFirst::Argument, InRange(n, 65280), {kEsc, esc::kAbsolutePosition, LowByte(n), HighByte(n)});
}

int32_t ZqSetLeftmargin(int32_t n) {
  return Run(CheckFirst::Argument, InRange(n, 65280), {kGs, gs::kLeftMargin, LowByte(n), HighByte(n)});
}

int32_t ZqSetPrintwidth(int32_t n) {
  return Run(CheckFirst::Link, InRange(n, 65535), {kGs, gs::kPrintAreaWidth, LowByte(n), HighByte(n)});
}

int32_t ZqFeedpaper(int32_t n) {
  return Run(CheckFirst::Argument, InRange(n, 255), {kEsc, esc::kFeedDots, LowByte(n)});
}

int32_t ZqCutpaper(void) { return CutAfterFeed(0); }

int32_t ZqNextPage(void) { return Run(CheckFirst::Link, true, {kGs, gs::kNextPage}); }

}  // extern "C"
