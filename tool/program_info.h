#pragma once

// The program's name and version, as the version query and the message
// boxes show them.
namespace zqravelo {

inline constexpr const char* kProgramName = "ZqRavelo";
inline constexpr const char* kProgramVersion = "1.0.0.2";

}  // namespace zqravelo
