// Setting entries while unpacking: INI files packed into setting entries,
// read back entry by entry as UNPACK walks them, and applied to the shared
// QV.INI (or only shown). The configuration home is a fresh folder.
#include "pack/ini_updates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/shared_config.h"
#include "platform/ascii_text.h"
#include "platform/program_path.h"
#include "shell/line_reader.h"
#include "tests/pack/pack_fixture.h"

namespace qv {
namespace {

class IniUpdatesTest : public PackFixture {
 protected:
  void SetUp() override {
    PackFixture::SetUp();
    if (const char* home = std::getenv("QVZIP_HOME")) savedHome_ = home;
    setenv("QVZIP_HOME", Path("home").c_str(), 1);
    unsetenv("QUORVANE");
    qvtest::MakeDirs(Path("home"));
    qvtest::MakeDirs(Path("cfg"));
    qvtest::MakeDirs(Path("prog"));
    SharedConfig.programDir = ProgramPath("prog") + "\\";
    // Each box with what the console had shown when it came up.
    BoxState.seam = [this](const std::string& caption, const std::string& text,
                           BoxButtons) -> std::optional<BoxAnswer> {
      boxes_.push_back(caption + " | " + text);
      shownBeforeBox_.push_back(Output());
      return BoxAnswer::Ok;
    };
  }

  void TearDown() override {
    unsetenv("QUORVANE");
    if (savedHome_) {
      setenv("QVZIP_HOME", savedHome_->c_str(), 1);
    } else {
      unsetenv("QVZIP_HOME");
    }
    PackFixture::TearDown();
  }

  // QV.INI named by the environment variable QUORVANE.
  void ConfiguredIni(const std::string& text) {
    qvtest::WriteFile(Path("cfg/QV.INI"), text);
    setenv("QUORVANE", IniPath().c_str(), 1);
  }
  std::string IniPath() const { return ProgramPath("cfg\\QV.INI"); }

  // DATA.QVZ holding the settings that packing the INI text makes.
  void PackIni(const std::string& iniText) {
    qvtest::WriteFile(Path("DATA.INI"), iniText);
    ASSERT_TRUE(CreateDatabase(Path("DATA.QVZ")));
    WriteTitle("ZIP");
    TextFile file;
    ASSERT_TRUE(FsOpenText(file, Path("DATA.INI"), FsMode::Read));
    Reader.lineSource = 0;
    qv::Run.endOfInput = false;
    packLayout.iniSection = kIniSection;
    while (true) {
      std::string key, value;
      bool setting = ReadNextSetting(file, key, value);
      if (qv::Run.endOfInput) break;
      if (setting) WriteSettingEntry(key, value);
    }
    TextClose(file);
    qv::Run.endOfInput = false;
    CloseWriter();
  }

  // DATA.QVZ holding these settings as they are, as anyone may make them.
  void PackEntries(const std::vector<std::pair<std::string, std::string>>& settings) {
    ASSERT_TRUE(CreateDatabase(Path("DATA.QVZ")));
    WriteTitle("ZIP");
    for (const auto& [key, value] : settings) WriteSettingEntry(key, value);
    CloseWriter();
  }

  // Walks DATA.QVZ as UNPACK does, every setting entry applied; the
  // settings found.
  int32_t Unpack(bool listing) {
    int32_t settingsFound = 0;
    qv::Run.packFileName = Path("DATA.QVZ");
    EXPECT_TRUE(OpenPackFile());
    while (MoreItems()) {
      NextEntry(false);
      if (volumeInput.header.attributes == kSettingAttributes) {
        ApplySetting(volumeInput.keyName, volumeInput.header.path, listing, settingsFound);
      }
      SkipItems();
    }
    ClosePackFile();
    return settingsFound;
  }

  std::optional<std::string> savedHome_;
  std::vector<std::string> shownBeforeBox_;
};

const char* const kExampleIni =
    "[QUORVANE]\n"
    "PRINTER=LPT1\n"
    "PAPER=A4\n"
    "[OTHER]\n"
    "X=1\n";

TEST_F(IniUpdatesTest, PrinterAndPaperWrittenShownOrListed) {
  const std::string before = "[QUORVANE]\nPRINTER=LPT2\n; kept\n[OTHER]\nX=0\n";
  struct Row {
    const char* what;
    bool listing, iniUpdates;
    const char* lines;  // after "Updating" and the registry line
    const char* after;  // QV.INI afterwards, nullptr: unchanged
  } rows[] = {
      {"UNPACK", false, false, "Set PRINTER=LPT1\nSet PAPER=A4\n",
       "[QUORVANE]\nPRINTER=LPT1\n; kept\nPAPER=A4\n[OTHER]\nX=0\n"},
      {"CAT", true, false, "Set PRINTER=LPT1\nSet PAPER=A4\n", nullptr},
      {"UNPACK after INI", false, true, "PRINTER=LPT1\nPAPER=A4\n", nullptr},
      {"CAT after INI", true, true, "PRINTER=LPT1\nPAPER=A4\n", nullptr},
  };
  for (const Row& r : rows) {
    ConfiguredIni(before);
    PackIni(kExampleIni);
    std::string shown = Output();
    qv::Run.iniUpdates = r.iniUpdates;
    EXPECT_EQ(Unpack(r.listing), 2) << r.what;  // X is not in the pack file
    EXPECT_EQ(Output().substr(shown.size()), "Updating " + IniPath() + "\nRegistry say QV.INI is at \n" + r.lines)
        << r.what;
    EXPECT_EQ(qvtest::ReadFile(Path("cfg/QV.INI")), r.after ? r.after : before) << r.what;
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(IniUpdatesTest, RegistryLineWhenTheLocalMachineNamesAnotherFile) {
  ConfiguredIni("[QUORVANE]\n");
  PackEntries({{"PRINTER", "LPT1"}, {"PAPER", "A4"}});
  const std::string upper = UpperAscii(IniPath());
  struct Row {
    std::string registry;  // registry.reg after REGEDIT4
    std::string line;      // the registry line, "" for none
  } rows[] = {
      {"", "Registry say QV.INI is at \n"},
      {"[HKEY_LOCAL_MACHINE\\software\\Quorvane]\n\"QUORVANE\"=\"  " + upper + " \"\n", ""},
      {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\QUORVANE]\n\"QUORVANE\"=\" C:\\Other\\QV.INI\"\n",
       "Registry say QV.INI is at  C:\\Other\\QV.INI\n"},
      // Only the local machine's value counts.
      {"[HKEY_CURRENT_USER\\SOFTWARE\\QUORVANE]\n\"QUORVANE\"=\"" + upper + "\"\n", "Registry say QV.INI is at \n"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    qvtest::WriteFile(Path("home/registry.reg"), "REGEDIT4\n\n" + rows[i].registry);
    std::string shown = Output();
    Unpack(false);
    EXPECT_EQ(Output().substr(shown.size()),
              "Updating " + IniPath() + "\n" + rows[i].line + "Set PRINTER=LPT1\nSet PAPER=A4\n")
        << "row " << i;
  }
}

TEST_F(IniUpdatesTest, BlankValueRemovesTheKeyAndTrailingBlanksGo) {
  ConfiguredIni("; settings\n[QUORVANE]\nPRINTER=LPT2\n; paper\nPAPER=A3\n[OTHER]\nPRINTER=keep\n");
  PackIni("[QUORVANE]\nPRINTER=\nPAPER=A4   \n");
  Unpack(false);
  EXPECT_EQ(qvtest::ReadFile(Path("cfg/QV.INI")), "; settings\n[QUORVANE]\n; paper\nPAPER=A4\n[OTHER]\nPRINTER=keep\n");
  EXPECT_EQ(Output(), "Updating " + IniPath() + "\nRegistry say QV.INI is at \nSet PRINTER=\nSet PAPER=A4\n");
}

TEST_F(IniUpdatesTest, QuorvaneSettingIsShownButNeverWritten) {
  const std::string win = "[QUORVANE]\nQUORVANE=" + IniPath() + "\n";
  qvtest::WriteFile(Path("home/win.ini"), win);
  qvtest::WriteFile(Path("cfg/QV.INI"), "[QUORVANE]\n");
  PackIni("[QUORVANE]\nquorvane=C:\\USER\\PRIVATE.TXT\nPRINTER=LPT1\n");
  Unpack(false);
  EXPECT_EQ(Output(), "Updating " + IniPath() + "\nRegistry say QV.INI is at \nQUORVANE=C:\\USER\\PRIVATE.TXT\n" +
                          "Set PRINTER=LPT1\n");
  EXPECT_EQ(qvtest::ReadFile(Path("home/win.ini")), win);
  EXPECT_EQ(qvtest::ReadFile(Path("cfg/QV.INI")), "[QUORVANE]\nPRINTER=LPT1\n");
  EXPECT_TRUE(boxes_.empty());

  // Nor through QV.INI, nor under a key padded with blanks.
  std::filesystem::remove(Path("home/win.ini"));
  ConfiguredIni("[QUORVANE]\n");
  PackEntries({{" QUORVANE ", "C:\\X.INI"}, {"QUORVANE       X", "C:\\Y.INI"}, {"QUORVANEXYZXYZXYZ", "1"}});
  Unpack(false);
  EXPECT_EQ(qvtest::ReadFile(Path("cfg/QV.INI")), "[QUORVANE]\nQUORVANEXYZXYZX=1\n");
}

TEST_F(IniUpdatesTest, FailedWritesAreBoxedAndTheLinesStillShown) {
  // Nothing says where QV.INI is: every setting has its box.
  PackIni(kExampleIni);
  std::string shown = Output();
  Unpack(false);
  const std::string locate = PlatformProgramFile() + " | Unable to locate Quorvane to INI file";
  EXPECT_EQ(boxes_, (std::vector<std::string>{locate, locate}));
  const std::string defaultIni = ProgramPath("prog") + "\\QV.INI";
  EXPECT_EQ(shownBeforeBox_.at(0), shown);  // the first setting is written before its lines
  EXPECT_EQ(Output().substr(shown.size()),
            "Updating " + defaultIni + "\nRegistry say QV.INI is at \nSet PRINTER=LPT1\nSet PAPER=A4\n");
  EXPECT_FALSE(qvtest::FileExists(Path("prog/QV.INI")));

  // Values that would add lines, and keys that would add sections, are refused.
  boxes_.clear();
  ConfiguredIni("[QUORVANE]\nPRINTER=LPT2\n");
  PackEntries({{"PRINTER", "LPT1\n[EVIL]\nX=1"}, {"[EVIL]", "1"}, {"PAPER", "A4"}});
  Unpack(false);
  const std::string unable = "Unable to write to INI file | " + IniPath();
  EXPECT_EQ(boxes_, (std::vector<std::string>{unable, unable}));
  EXPECT_EQ(qvtest::ReadFile(Path("cfg/QV.INI")), "[QUORVANE]\nPRINTER=LPT2\nPAPER=A4\n");
}

TEST_F(IniUpdatesTest, LongValueWrittenWholeAndItsLineCut) {
  ConfiguredIni("[QUORVANE]\n");
  const std::string value = std::string(250, 'v') + "12345";
  PackEntries({{"PAPER", value}});
  Unpack(false);
  EXPECT_EQ(qvtest::ReadFile(Path("cfg/QV.INI")), "[QUORVANE]\nPAPER=" + value + "\n");
  std::string shown = Output();
  std::string last = shown.substr(shown.rfind('\n', shown.size() - 2) + 1);
  EXPECT_EQ(last, ("Set PAPER=" + value).substr(0, 255) + "\n");
}

}  // namespace
}  // namespace qv
