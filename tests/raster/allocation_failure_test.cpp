// Memory running out inside an export: the exports report -6 and send
// nothing, instead of letting std::bad_alloc reach a C caller. This program
// replaces the global operator new so that large allocations can be made to
// fail on purpose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "pelcor.h"
#include "support/image_writers.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"
#include "support/temp_work_dir.h"

namespace {
// Allocations of more than this many bytes fail while it is not 0.
std::size_t g_largestAllowed = 0;
}  // namespace

// The replacement pair works on malloc and free throughout, which the
// compiler cannot see across the two definitions.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (g_largestAllowed != 0 && size > g_largestAllowed) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace pelcor::test {
namespace {

class AllocationFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override {
    g_largestAllowed = 0;
    ResetProcessLink();
  }
  TempWorkDir dir_;
};

TEST_F(AllocationFailureTest, ExportsReportNotDoneAndSendNothing) {
  // 4096 x 2048 dots: 1 MiB of dots, far more than the limit below; a row of
  // colour pixels (16 KiB) still fits.
  ASSERT_TRUE(WritePng("big.png", 4096, 2048, Filled(kBlack, 4096)));
  int32_t (*const exports[])(const char*) = {
      &ZqprintRPicture, &ZqDefineNVPicture, [](const char* p) { return ZqprintRPictureBand(p, 64); }};
  for (auto call : exports) {
    ScriptedPort& port = InstallScriptedPort();
    g_largestAllowed = 256 * 1024;
    EXPECT_EQ(call("big.png"), ZQ_STATUS_NOT_DONE);
    g_largestAllowed = 0;
    EXPECT_TRUE(port.Writes().empty());
    // With memory to spare the same call goes through.
    EXPECT_EQ(call("big.png"), ZQ_STATUS_OK);
    EXPECT_FALSE(port.Writes().empty());
  }
}

}  // namespace
}  // namespace pelcor::test
