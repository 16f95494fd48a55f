// The banner line: heads the help text, the interactive greeting and every
// log file header.
#pragma once

#include <string_view>

namespace qv {

// QVZIP_VERSION comes from the build, the same number the package carries.
inline constexpr std::string_view kBanner = "QVZIP version " QVZIP_VERSION " Copyright (c) Quorvane 15th January 2018";

}  // namespace qv
