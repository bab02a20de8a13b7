#pragma once

#include "pelcor.h"
#include "support/simulated_com_line.h"

namespace zqravelo::actions::test {

// The library's link on COM3, which PELCOR_COM3 points at the simulator's
// pseudo-terminal: a printer that answers bank and identity requests.
class SimulatedLink {
 public:
  static constexpr int kComLine = 3;

  SimulatedLink() { opened_ = ZqOpenDevice(kComLine, 9600, 0); }
  ~SimulatedLink() { ZqCloseDevice(); }
  SimulatedLink(const SimulatedLink&) = delete;
  SimulatedLink& operator=(const SimulatedLink&) = delete;

  bool Opened() const { return opened_ == ZQ_STATUS_OK; }
  pelcor::test::PrinterSimulator& Printer() { return line_.Printer(); }

 private:
  pelcor::test::SimulatedComLine line_{kComLine};
  int opened_ = -1;
};

}  // namespace zqravelo::actions::test
