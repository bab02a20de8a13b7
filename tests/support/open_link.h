#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pelcor.h"

namespace pelcor::test {

// Opens a link of its own to the address; a test that expects the opening
// to work fails (and gets null) when it does not.
inline ZqLink* OpenLinkExpectingSuccess(const std::string& address) {
  ZqLink* link = nullptr;
  EXPECT_EQ(ZqOpenLink(address.c_str(), &link), ZQ_STATUS_OK) << address;
  EXPECT_NE(link, nullptr) << address;
  return link;
}

}  // namespace pelcor::test
