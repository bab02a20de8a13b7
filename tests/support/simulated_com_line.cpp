/*
 * Publishes the simulator's device path through the environment variable of its line.
 */
#include "support/simulated_com_line.h"

namespace pelcor::test {

SimulatedComLine::SimulatedComLine(int comNumber)
    : comNumber_(comNumber), variable_(ComLineVariable(comNumber), printer_.DevicePath()) {}

}  // namespace pelcor::test
