// Member names of PKZIP archives: UTF-8 when flag bit 11 says so, else
// the Info-ZIP Unicode Path field (0x7075) when its CRC-32 matches the name
// field, else the DOS (OEM) code page Windows writes there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr uint16_t kFlagUtf8Names = 0x0800;       // general purpose flag bit 11
inline constexpr uint16_t kUnicodePathExtraId = 0x7075;  // version 1, CRC-32 of the name field, UTF-8 name

// The member's name as UTF-8 from its header's name field, flags and extra
// field, cut after its last byte above 32.
std::string PkzipMemberName(std::string_view field, uint16_t flags, const std::string& extra);

}  // namespace qv
