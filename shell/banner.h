// The banner line: heads the help text, the interactive greeting and every
// log file header.
#pragma once

#include <string_view>

namespace qv {

inline constexpr std::string_view kBanner = "QVZIP version 3.32 Copyright (c) Quorvane 15th January 2018";

}  // namespace qv
