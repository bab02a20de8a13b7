#pragma once

#include "support/printer_simulator.h"
#include "support/scoped_env.h"

namespace pelcor::test {

// The printer simulator where the library looks for serial line COM<n>:
// PELCOR_COM<n> names its pseudo-terminal while the object lives. Opening
// and closing the library's link is left to the test.
class SimulatedComLine {
 public:
  explicit SimulatedComLine(int comNumber = 3);

  int ComNumber() const { return comNumber_; }
  PrinterSimulator& Printer() { return printer_; }
  const PrinterSimulator& Printer() const { return printer_; }

 private:
  int comNumber_;
  PrinterSimulator printer_;  // made first: the variable names its device
  ScopedEnv variable_;
};

}  // namespace pelcor::test
