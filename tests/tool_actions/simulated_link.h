#pragma once

#include <cstdlib>
#include <string>

#include "pelcor.h"
#include "support/printer_simulator.h"

namespace zqravelo::actions::test {

// The library's link on COM3, which PELCOR_COM3 points at the simulator's
// pseudo-terminal: a printer that answers bank and identity requests.
class SimulatedLink {
 public:
  static constexpr int kComLine = 3;

  SimulatedLink() {
    ::setenv("PELCOR_COM3", printer_.DevicePath().c_str(), 1);
    opened_ = ZqOpenDevice(kComLine, 9600, 0);
  }
  ~SimulatedLink() {
    ZqCloseDevice();
    ::unsetenv("PELCOR_COM3");
  }
  SimulatedLink(const SimulatedLink&) = delete;
  SimulatedLink& operator=(const SimulatedLink&) = delete;

  bool Opened() const { return opened_ == ZQ_STATUS_OK; }
  pelcor::test::PrinterSimulator& Printer() { return printer_; }

 private:
  pelcor::test::PrinterSimulator printer_;
  int opened_ = -1;
};

}  // namespace zqravelo::actions::test
