/*
 * Checks TypedName against a table of typed names and their backslash forms.
 */
#include "files/typed_name.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(TypedNameTest, SlashRunsBecomeOneBackslashAndOnlyATypedPairFormsTheMarker) {
  struct Case {
    const char* typed;
    const char* read;
  };
  // Two typed backslashes stay two, even before a slash; a run of slashes, or one slash beside one
  // backslash, becomes one.
  const Case cases[] = {
      {"", ""},
      {"A.TXT", "A.TXT"},
      {"/home/ann/out/", "\\home\\ann\\out\\"},
      {"//server//share", "\\server\\share"},
      {"/data\\\\*.txt", "\\data\\\\*.txt"},
      {"a/\\b", "a\\b"},
      {"a\\/b", "a\\b"},
      {"a\\\\/b", "a\\\\b"},
      {"C:/x/", "C:\\x\\"},
      {"/", "\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(TypedName(c.typed), c.read) << c.typed;
}

}  // namespace
}  // namespace qv
