// What a Unix file has and a Windows one has not, for the archives that
// carry it: permission modes and symbolic links.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Gives the open file the permission bits of mode (0777) that the umask
// lets through, as unzip does; set-user-id, set-group-id and sticky never.
int32_t PlatformSetFilePermissions(int64_t handle, uint32_t mode);

// Makes path a symbolic link to target, kept as given. A file or link
// already there is replaced; a folder is not (5).
int32_t PlatformCreateLink(const std::string& path, const std::string& target);

// The first name on path below folder (path's own last name included) that
// is a symbolic link, as a program path; empty when there is none or path
// is not below folder.
int32_t PlatformFindLinkBelow(const std::string& folder, const std::string& path, std::string& link);

}  // namespace qv
