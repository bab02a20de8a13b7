#pragma once

#include <string>

namespace pelcor::test {

// The GBK bytes of a UTF-8 text, converted by glibc's iconv: the reference
// that printer texts written as byte escapes are checked against. Throws
// std::invalid_argument for text that GBK cannot hold.
std::string Utf8ToGbk(const std::string& utf8);

}  // namespace pelcor::test
