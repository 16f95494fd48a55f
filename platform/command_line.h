// The argument line. Linux hands over arguments already split, so the line
// is rebuilt: arguments joined by one blank, one that holds a blank or
// begins with a quote in double quotes (in single quotes when it holds a
// double quote), an empty one as "", then cut at 255 characters.
#pragma once

#include <string>

namespace qv {

// argv[1..argc-1].
std::string PlatformArgumentLine(int argc, const char* const* argv);
// The first argument as given ("" when there is none).
std::string PlatformFirstArgument(int argc, const char* const* argv);

}  // namespace qv
