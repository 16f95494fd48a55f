/*
 * Joins program arguments into one command line, adding quotes where a plain join would lose the
 * borders between them, and fetches the first argument unquoted.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// Puts a program name in front, which the joined line leaves out.
std::string LineOf(std::vector<const char*> args) {
  args.insert(args.begin(), "qvzip");
  return PlatformArgumentLine(static_cast<int>(args.size()), args.data());
}

// Quotes go around an argument that is empty, holds a blank or starts with a quote; one inside a
// word needs none. Single quotes are used if the text holds a double one.
TEST(CommandLineTest, ArgumentLine) {
  struct Case {
    std::vector<const char*> args;
    std::string line;
  };
  const Case cases[] = {
      {{}, ""},
      {{"PACK", "*.TXT", "OUT.QVZ"}, "PACK *.TXT OUT.QVZ"},
      {{"PACK", "my file.txt"}, "PACK \"my file.txt\""},
      {{"\"quoted"}, "'\"quoted'"},
      {{"'single"}, "\"'single\""},
      {{"say \"hi\""}, "'say \"hi\"'"},
      {{"\"both' x"}, "'\"both' x'"},
      {{"mid\"dle"}, "mid\"dle"},
      {{"a", "", "b"}, "a \"\" b"},
      {{"C:\\DATA\\\\*.TXT"}, "C:\\DATA\\\\*.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(LineOf(c.args), c.line);
}

TEST(CommandLineTest, CutAt255) {
  std::string long1(200, 'a');
  std::string long2(100, 'b');
  std::string line = LineOf({long1.c_str(), long2.c_str()});
  EXPECT_EQ(line.size(), 255u);
  // 200 letters, a blank and 54 more make 255.
  EXPECT_EQ(line, long1 + " " + std::string(54, 'b'));
  std::string exact(255, 'x');
  EXPECT_EQ(LineOf({exact.c_str(), "more"}), exact);
}

TEST(CommandLineTest, FirstArgumentAsGiven) {
  const char* argv[] = {"qvzip", "my pack.qvz", "x"};
  EXPECT_EQ(PlatformFirstArgument(3, argv), "my pack.qvz");
  EXPECT_EQ(PlatformFirstArgument(1, argv), "");
}

}  // namespace
}  // namespace qv
