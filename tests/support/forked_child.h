#pragma once

#include <chrono>

namespace pelcor::test {

// Forks a child that calls exit() at once, as a program's child does when
// it is done: the child runs the process's at-exit handlers and static
// destructors, the library's close of its link among them. True when the
// child ended normally with status 0 within `limit`; a child still running
// by then is killed, and the result is false.
bool ForkedChildExits(std::chrono::milliseconds limit);

}  // namespace pelcor::test
