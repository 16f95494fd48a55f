/*
 * Checks the lookup of environment variables and the choice and making of the configuration
 * folder. The lookup test sets variables of its own and unsets them at the end. The folder tests
 * save and clear the three variables that decide the result, then put them back, since the
 * environment is shared by the whole process.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/config_home.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

TEST(EnvironmentTest, ExactNameFirstThenIgnoringCase) {
  setenv("QVTEST_Mixed", "mixed", 1);
  setenv("QVTEST_ONLY_LOWER_x", "lower", 1);
  setenv("QVTEST_MIXED", "upper", 1);
  struct Row {
    const char* name;
    bool found;
    const char* value;
  } rows[] = {
      {"QVTEST_Mixed", true, "mixed"},
      {"QVTEST_MIXED", true, "upper"},
      {"qvtest_only_lower_X", true, "lower"},
      {"QVTEST_NOT_THERE", false, ""},
      {"", false, ""},
      {"QVTEST_Mixed=mixed", false, ""},
  };
  for (const Row& row : rows) {
    // Starts with old text to show that a failed lookup empties the output.
    std::string value = "stale";
    EXPECT_EQ(PlatformGetEnv(row.name, value), row.found) << row.name;
    EXPECT_EQ(value, row.value) << row.name;
  }
  // An empty variable exists.
  setenv("QVTEST_EMPTY", "", 1);
  std::string value;
  EXPECT_TRUE(PlatformGetEnv("qvtest_empty", value));
  unsetenv("QVTEST_Mixed");
  unsetenv("QVTEST_MIXED");
  unsetenv("QVTEST_ONLY_LOWER_x");
  unsetenv("QVTEST_EMPTY");
}

class ConfigHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"QVZIP_HOME", "XDG_CONFIG_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      // Keeps unset apart from set but empty, so that TearDown can restore either state.
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  qvtest::TempDir dir_;
};

TEST_F(ConfigHomeTest, Order) {
  // Each variable set below outranks those before it, except a relative XDG_CONFIG_HOME, which is
  // passed over. A closing slash is dropped.
  setenv("HOME", "/home/ann/", 1);
  EXPECT_EQ(PlatformConfigHome(), "/home/ann/.config/quorvane");
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(PlatformConfigHome(), "/home/ann/.config/quorvane");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(PlatformConfigHome(), "/xdg/quorvane");
  setenv("QVZIP_HOME", "/qv/home/", 1);
  EXPECT_EQ(PlatformConfigHome(), "/qv/home");
}

TEST_F(ConfigHomeTest, MadeWhenAsked) {
  setenv("XDG_CONFIG_HOME", (dir_ / "a/b").c_str(), 1);
  EXPECT_TRUE(PlatformMakeConfigHome());
  EXPECT_TRUE(qvtest::FileExists(dir_ / "a/b/quorvane"));
  EXPECT_TRUE(PlatformMakeConfigHome());  // again: already there
  qvtest::WriteFile(dir_ / "file", "");
  // A plain file stands where a parent folder is needed, so making the folder must fail.
  setenv("QVZIP_HOME", (dir_ / "file/sub").c_str(), 1);
  EXPECT_FALSE(PlatformMakeConfigHome());
}

}  // namespace
}  // namespace qv
