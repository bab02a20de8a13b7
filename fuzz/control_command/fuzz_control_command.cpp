// libFuzzer harness for the emulator's control commands: any text, cut into
// lines as the control socket cuts it, must parse into a command whose
// values are in range or be refused with a reason, and carrying the
// commands out must leave an emulator switched on whose state agrees.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "virtual_printer/control.h"
#include "virtual_printer/emulator.h"

namespace {

vprinter::Emulator& SharedEmulator() {
  static vprinter::Emulator emulator{vprinter::EmulatorConfig{}};
  return emulator;
}

void CheckParsed(std::string_view line) {
  const vprinter::ParsedControl parsed = vprinter::ParseControlCommand(line);
  if (parsed.command.has_value() == !parsed.error.empty()) std::abort();
  if (!parsed.command) return;
  const vprinter::ControlCommand& command = *parsed.command;
  if (!(command.millimetres >= 0 && command.millimetres <= vprinter::kMaxControlMillimetres)) std::abort();
  if (command.off.count() < 0 || command.off > vprinter::kMaxPowerOff) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vprinter::Emulator& emulator = SharedEmulator();
  vprinter::EmulatorControl control(emulator, nullptr);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    CheckParsed(line);
    const std::string answer = control.Run(line);
    if (answer.find('\n') != std::string::npos) std::abort();
    if (answer.rfind("ok", 0) != 0 && answer.rfind("error: ", 0) != 0) std::abort();
    start = end + 1;
  }
  // Still a printer, switched on, whose state agrees with its condition.
  const vprinter::EmulatorState state = emulator.State();
  if (!state.poweredOn || state.printingStopped != vprinter::PrintingStopped(state.condition)) std::abort();
  emulator.PaperIn();
  emulator.SetCoverOpen(false);
  emulator.SetOffline(false);
  return 0;
}
