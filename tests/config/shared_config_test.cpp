// The shared configuration: where QV.INI is found, which source a setting
// comes from, what a write changes and how its failures are reported. The
// configuration home (win.ini, registry.reg) and the program's directory
// are folders of a fresh temporary folder.
#include "config/shared_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/path_utils.h"
#include "platform/host_calls.h"
#include "platform/message_box.h"
#include "platform/program_path.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

// Variables a test may set; none of them may leak in from outside.
const char* const kVariables[] = {"QUORVANE", "TEMP", "PRINTER", "PAPER", "ABCDEFGHIJKLMNO", "LONGVALUE"};

// Gives each test its own configuration home, program directory and folder for INI files, and
// catches message boxes in boxes_ instead of showing them. Tests write files by host path but hand
// the code under test the program's form of the same path, so Host and ProgramPath must not be
// mixed up.
class SharedConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept as an optional, so that a variable that was not set can be told from an empty one and
    // is unset again at the end.
    if (const char* home = std::getenv("QVZIP_HOME")) savedHome_ = home;
    setenv("QVZIP_HOME", (dir_ / "home").c_str(), 1);
    for (const char* name : kVariables) unsetenv(name);
    qvtest::MakeDirs(dir_ / "home");
    qvtest::MakeDirs(dir_ / "prog");
    qvtest::MakeDirs(dir_ / "cfg");
    qvtest::ResetBaseLayers();
    // Must come before programDir is assigned, because the reset clears it.
    ResetSharedConfig();
    SharedConfig.programDir = ProgramPath("prog") + "\\";
    // Names a file that nothing here creates, so no terminal can be opened through it.
    BoxState.terminalPath = dir_ / "no-terminal";
    // Stands in for the user: it records caption and text as one string and answers Ok, so a test
    // can check both the wording and the number of boxes.
    BoxState.seam = [this](const std::string& caption, const std::string& text,
                           BoxButtons) -> std::optional<BoxAnswer> {
      boxes_.push_back(caption + " | " + text);
      return BoxAnswer::Ok;
    };
  }

  void TearDown() override {
    qvtest::ResetBaseLayers();
    ResetSharedConfig();
    for (const char* name : kVariables) unsetenv(name);
    if (savedHome_) {
      setenv("QVZIP_HOME", savedHome_->c_str(), 1);
    } else {
      unsetenv("QVZIP_HOME");
    }
  }

  std::string Host(const std::string& name) const { return dir_ / name; }
  // The same file as the program names it ("\tmp\...\cfg\X.INI").
  std::string ProgramPath(const std::string& name) const { return PathFull(Host(name)); }
  // The path LocateSharedIni gives when no source names one; it follows from the programDir set in
  // SetUp.
  std::string DefaultIni() const { return ProgramPath("prog") + "\\QV.INI"; }

  void WinIni(const std::string& text) { qvtest::WriteFile(Host("home/win.ini"), text); }
  void Registry(const std::string& text) { qvtest::WriteFile(Host("home/registry.reg"), "REGEDIT4\n\n" + text); }
  // QV.INI pointed at by the environment variable QUORVANE.
  std::string ConfiguredIni(const std::string& text, const std::string& name = "cfg/QV.INI") {
    qvtest::WriteFile(Host(name), text);
    // The variable gets the program's form of the path, while the caller gets the host's form back
    // for reading the file.
    setenv("QUORVANE", ProgramPath(name).c_str(), 1);
    return Host(name);
  }
  std::string Read(const std::string& name) const {
    return qvtest::FileExists(Host(name)) ? qvtest::ReadFile(Host(name)) : "<none>";
  }

  qvtest::TempDir dir_;
  std::optional<std::string> savedHome_;
  std::vector<std::string> boxes_;
};

// Registry text for a string value QUORVANE under root\SOFTWARE\QUORVANE.
std::string RegistryEntry(const std::string& root, const std::string& value) {
  std::string escaped;
  for (char c : value) {
    // Backslashes and quotes are escaped inside a registry string, so C:\CFG is stored as C:\\CFG.
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return "[" + root + "\\SOFTWARE\\QUORVANE]\n\"QUORVANE\"=\"" + escaped + "\"\n\n";
}

TEST_F(SharedConfigTest, LocatedByTheFirstSourceThatNamesIt) {
  // The order is WIN.INI, the environment variable, the current user's registry and the local
  // machine's. Each source names a different file, so the path found tells which one won.
  struct Row {
    bool winIni, environment, currentUser, localMachine;
    const char* winner;  // "" for the default
  } rows[] = {
      /* 0 */ {true, true, true, true, "WIN"},
      /* 1 */ {false, true, true, true, "ENV"},
      /* 2 */ {false, false, true, true, "HKCU"},
      /* 3 */ {false, false, false, true, "HKLM"},
      /* 4 */ {true, false, false, true, "WIN"},
      /* 5 */ {false, false, false, false, ""},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    // Every source is cleared first, as one left over from the row before could win over those
    // this row sets.
    std::filesystem::remove(Host("home/win.ini"));
    std::filesystem::remove(Host("home/registry.reg"));
    unsetenv("QUORVANE");
    if (r.winIni) WinIni("[QUORVANE]\nQUORVANE=C:\\CFG\\WIN.INI\n");
    if (r.environment) setenv("QUORVANE", "C:\\CFG\\ENV.INI", 1);
    std::string registry;
    if (r.currentUser) registry += RegistryEntry("HKEY_CURRENT_USER", "C:\\CFG\\HKCU.INI");
    if (r.localMachine) registry += RegistryEntry("HKEY_LOCAL_MACHINE", "C:\\CFG\\HKLM.INI");
    // Both roots go into one file, so the text is collected and written once.
    if (!registry.empty()) Registry(registry);

    // A value that is no path shows that the default is stored in it even when the function
    // returns false.
    std::string path = "unchanged";
    bool located = LocateSharedIni(path);
    if (*r.winner) {
      EXPECT_TRUE(located) << "row " << i;
      EXPECT_EQ(path, std::string("C:\\CFG\\") + r.winner + ".INI") << "row " << i;
    } else {
      EXPECT_FALSE(located) << "row " << i;
      EXPECT_EQ(path, DefaultIni()) << "row " << i;
    }
  }
}

TEST_F(SharedConfigTest, DefaultIsQvIniInTheRunningProgramsDirectory) {
  // Drops the directory that SetUp put in, so the program's real one is used.
  ResetSharedConfig();
  std::string path;
  EXPECT_FALSE(LocateSharedIni(path));
  EXPECT_EQ(path, ProgramDir() + "QV.INI");
  std::string file = PlatformProgramFile();
  EXPECT_EQ(file.substr(0, ProgramDir().size()), ProgramDir());
  // No backslash after the directory part means that it is the folder holding the program and not
  // one further up.
  EXPECT_EQ(file.find('\\', ProgramDir().size()), std::string::npos) << file;
}

TEST_F(SharedConfigTest, ThroughTheWinIniEntry) {
  qvtest::WriteFile(Host("cfg/X.INI"), "[QUORVANE]\nPRINTER=LPT1\n");
  // The entry under [Other] has the right key in the wrong section and must be passed over.
  WinIni("[Other]\nQUORVANE=wrong\n[QUORVANE]\nQUORVANE=" + ProgramPath("cfg/X.INI") + "\n");
  EXPECT_EQ(ReadSetting("PRINTER"), "LPT1");
  EXPECT_EQ(ReadSetting("printer"), "LPT1");
  // The key QUORVANE gives the path of the file itself, here as the entry in WIN.INI names it.
  EXPECT_EQ(ReadSetting("QUORVANE"), ProgramPath("cfg/X.INI"));
  EXPECT_EQ(ReadSetting("PAPER"), "");

  // Neither WIN.INI nor the environment has PAPER, so it goes to the located file, at the end of
  // the section.
  EXPECT_TRUE(WriteSetting("PAPER", "A4"));
  EXPECT_EQ(Read("cfg/X.INI"), "[QUORVANE]\nPRINTER=LPT1\nPAPER=A4\n");
  EXPECT_EQ(ReadSetting("PAPER"), "A4");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SharedConfigTest, ThroughTheEnvironmentVariable) {
  std::string file = ConfiguredIni("[QUORVANE]\nPRINTER=LPT2\n");
  EXPECT_EQ(ReadSetting("PRINTER"), "LPT2");
  EXPECT_EQ(ReadSetting("QUORVANE"), ProgramPath("cfg/QV.INI"));
  EXPECT_TRUE(WriteSetting("PRINTER", "LPT3"));
  EXPECT_EQ(qvtest::ReadFile(file), "[QUORVANE]\nPRINTER=LPT3\n");
  // Writing a setting does not create a WIN.INI when the file was found through the environment.
  EXPECT_EQ(Read("home/win.ini"), "<none>");
}

TEST_F(SharedConfigTest, NothingConfiguredReadsTheDefaultAndWritesNothing) {
  const std::string text = "[QUORVANE]\nPRINTER=LPT9\n";
  qvtest::WriteFile(Host("prog/QV.INI"), text);
  // Reading falls back to the default file although no source names it; the write below is refused
  // in the same state.
  EXPECT_EQ(ReadSetting("PRINTER"), "LPT9");
  EXPECT_EQ(ReadSetting("QUORVANE"), DefaultIni());

  EXPECT_FALSE(WriteSetting("PAPER", "A4"));
  // Here the caption is the program's own file and the text is the message; for a failed write the
  // file's path is the text.
  EXPECT_EQ(boxes_, std::vector<std::string>{PlatformProgramFile() + " | Unable to locate Quorvane to INI file"});
  EXPECT_FALSE(SharedConfig.writesOk);
  EXPECT_EQ(Read("prog/QV.INI"), text);
  EXPECT_EQ(Read("home/win.ini"), "<none>");
  EXPECT_EQ(Read("home/registry.reg"), "<none>");

  // The same with no QV.INI at all: none is created.
  std::filesystem::remove(Host("prog/QV.INI"));
  EXPECT_FALSE(WriteSetting("PAPER", "A4"));
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(Read("prog/QV.INI"), "<none>");
}

TEST_F(SharedConfigTest, WinIniThenEnvironmentThenQvIni) {
  struct Row {
    const char* winIni;  // TEMP in WIN.INI, or nullptr
    const char* env;     // the variable TEMP, or nullptr
    const char* result;
  } rows[] = {
      /* 0 */ {nullptr, "\\tmp\\env", "\\tmp\\env"},
      /* 1 */ {"\\tmp\\win", "\\tmp\\env", "\\tmp\\win"},
      /* 2 */ {nullptr, nullptr, "C:\\INI"},
      /* 3 */ {"", "\\tmp\\env", "\\tmp\\env"},  // an empty entry counts as none
  };
  // The variable and each row's WIN.INI name the same file, so rows differ only in where TEMP is
  // set.
  ConfiguredIni("[QUORVANE]\nTEMP=C:\\INI\n");
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    std::string win = "[QUORVANE]\nQUORVANE=" + ProgramPath("cfg/QV.INI") + "\n";
    if (r.winIni) win += std::string("TEMP=") + r.winIni + "\n";
    WinIni(win);
    if (r.env) {
      setenv("TEMP", r.env, 1);
    } else {
      unsetenv("TEMP");
    }
    EXPECT_EQ(ReadSetting("TEMP"), r.result) << "row " << i;
  }
}

TEST_F(SharedConfigTest, KnownToWinIniOrTheEnvironmentIsWrittenToWinIni) {
  std::string file = ConfiguredIni("[QUORVANE]\nTEMP=C:\\INI\n");
  setenv("TEMP", "\\tmp\\env", 1);
  // TEMP is known to the environment, so the write goes to WIN.INI, which is created for it, and
  // QV.INI keeps its old value. As WIN.INI is read before the environment, the new value takes
  // effect although the variable is unchanged.
  EXPECT_TRUE(WriteSetting("TEMP", "\\tmp\\new"));
  EXPECT_EQ(Read("home/win.ini"), "[QUORVANE]\nTEMP=\\tmp\\new\n");
  EXPECT_EQ(qvtest::ReadFile(file), "[QUORVANE]\nTEMP=C:\\INI\n");
  EXPECT_EQ(ReadSetting("TEMP"), "\\tmp\\new");
}

TEST_F(SharedConfigTest, KeysAreCutTo15Characters) {
  std::string file = ConfiguredIni("[QUORVANE]\n");
  // The 20 letters are cut to the first 15, A to O. Reading cuts in the same way, so any longer
  // name with the same first 15 letters finds the entry.
  EXPECT_TRUE(WriteSetting("ABCDEFGHIJKLMNOPQRST", "1"));
  EXPECT_EQ(qvtest::ReadFile(file), "[QUORVANE]\nABCDEFGHIJKLMNO=1\n");
  EXPECT_EQ(ReadSetting("ABCDEFGHIJKLMNOxyz"), "1");
  // The variable has the cut name, so the key must be cut before the environment is asked too.
  setenv("ABCDEFGHIJKLMNO", "from env", 1);
  EXPECT_EQ(LookupSetting("ABCDEFGHIJKLMNOPQ"), "from env");
}

TEST_F(SharedConfigTest, EmptyValueRemovesTheKeyOnly) {
  std::string file = ConfiguredIni(
      "; shared settings\n"
      "[OTHER]\n"
      "PRINTER=keep\n"
      "\n"
      "[QUORVANE]\n"
      "; the printer\n"
      "PRINTER = LPT1\n"
      "PAPER=A4\n");
  // Only the key's line in [QUORVANE] goes. The comment above it stays, and so does the key of the
  // same name in [OTHER].
  EXPECT_TRUE(WriteSetting("PRINTER", ""));
  EXPECT_EQ(qvtest::ReadFile(file),
            "; shared settings\n"
            "[OTHER]\n"
            "PRINTER=keep\n"
            "\n"
            "[QUORVANE]\n"
            "; the printer\n"
            "PAPER=A4\n");
  EXPECT_EQ(ReadSetting("PRINTER"), "");
  EXPECT_TRUE(WriteSetting("MISSING", ""));  // nothing to remove is no failure
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SharedConfigTest, CrLfLinesStayCrLf) {
  std::string file = ConfiguredIni("[QUORVANE]\r\nPRINTER=LPT1\r\n[OTHER]\r\nX=1\r\n");
  EXPECT_EQ(ReadSetting("PRINTER"), "LPT1");
  // The added line takes the file's CR LF ending and goes at the end of its section, before
  // [OTHER]; the changed key below keeps its place.
  EXPECT_TRUE(WriteSetting("PAPER", "A4"));
  EXPECT_TRUE(WriteSetting("PRINTER", "LPT2"));
  EXPECT_EQ(qvtest::ReadFile(file), "[QUORVANE]\r\nPRINTER=LPT2\r\nPAPER=A4\r\n[OTHER]\r\nX=1\r\n");
}

TEST_F(SharedConfigTest, SymbolicLinkKeepsPointingAtTheUpdatedTarget) {
  qvtest::WriteFile(Host("cfg/REAL.INI"), "[QUORVANE]\nPRINTER=LPT1\n");
  std::filesystem::create_symlink(Host("cfg/REAL.INI"), Host("cfg/LINK.INI"));
  setenv("QUORVANE", ProgramPath("cfg/LINK.INI").c_str(), 1);
  // Renaming a new file over the link itself would turn the link into a plain file and leave
  // REAL.INI with its old text, so the write has to reach the target.
  EXPECT_TRUE(WriteSetting("PAPER", "A4"));
  EXPECT_TRUE(std::filesystem::is_symlink(Host("cfg/LINK.INI")));
  EXPECT_EQ(Read("cfg/REAL.INI"), "[QUORVANE]\nPRINTER=LPT1\nPAPER=A4\n");
  EXPECT_EQ(ReadSetting("PAPER"), "A4");
}

TEST_F(SharedConfigTest, ValuesAreReadTo253Characters) {
  // The second value ends in "yz" just past the limit, so a cut at any place other than 253 would
  // show in the result.
  const std::string v253(253, 'a'), v255 = std::string(253, 'b') + "yz";
  std::string file = ConfiguredIni("[QUORVANE]\nLONGVALUE=from file\n");
  EXPECT_TRUE(WriteSetting("PAPER", v255));
  EXPECT_EQ(qvtest::ReadFile(file), "[QUORVANE]\nLONGVALUE=from file\nPAPER=" + v255 + "\n");  // stored whole
  EXPECT_EQ(ReadSetting("PAPER"), v255.substr(0, 253));

  setenv("LONGVALUE", v253.c_str(), 1);
  EXPECT_EQ(ReadSetting("LONGVALUE"), v253);
  setenv("LONGVALUE", (v253 + "c").c_str(), 1);  // too long: the variable gives nothing
  EXPECT_EQ(LookupSetting("LONGVALUE"), "");
  // With 254 characters the variable is ignored and not cut, so reading goes on to QV.INI.
  // LookupSetting above gives an empty string for the same key because it does not look in that
  // file.
  EXPECT_EQ(ReadSetting("LONGVALUE"), "from file");

  // A long entry in WIN.INI is treated differently from a long variable: it is cut to 253
  // characters and used.
  WinIni("[QUORVANE]\nLONGVALUE=" + v255 + "\n");
  EXPECT_EQ(LookupSetting("LONGVALUE"), v255.substr(0, 253));
}

TEST_F(SharedConfigTest, WritesThatWouldAddLinesOrSectionsAreRefused) {
  const std::string text = "[QUORVANE]\nPRINTER=LPT1\n";
  std::string file = ConfiguredIni(text);
  // A line break in a value would start a new line, and with it perhaps a section. In a key, a
  // line break, a bracket or an equals sign would change how the line is read back.
  struct Row {
    std::string key, value;
  } rows[] = {
      /* 0 */ {"PRINTER", "LPT1\n[EVIL]\nX=1"},
      /* 1 */ {"PRINTER", "LPT1\rX=1"},
      /* 2 */ {"[EVIL]", "1"},
      /* 3 */ {"A=B", "1"},
      /* 4 */ {"A\nB", "1"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    boxes_.clear();
    EXPECT_FALSE(WriteSetting(rows[i].key, rows[i].value)) << "row " << i;
    // One box per refused write, with the path of the file that was to be written as its text; the
    // file must keep every byte.
    EXPECT_EQ(boxes_, std::vector<std::string>{"Unable to write to INI file | " + ProgramPath("cfg/QV.INI")})
        << "row " << i;
    EXPECT_EQ(qvtest::ReadFile(file), text) << "row " << i;
  }
}

TEST_F(SharedConfigTest, EachWriteReportsItsOwnOutcome) {
  std::string file = ConfiguredIni("[QUORVANE]\n");
  EXPECT_FALSE(WriteSetting("A", "1\n2"));
  // writesOk holds the outcome of the latest write only, so it turns false again after the success
  // of B.
  EXPECT_FALSE(SharedConfig.writesOk);
  EXPECT_TRUE(WriteSetting("B", "2"));  // a later write that works says so, without a box
  EXPECT_EQ(boxes_.size(), 1u);
  // A line break at the very end of the value is enough for a refusal.
  EXPECT_FALSE(WriteSetting("C", "3\n"));
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_FALSE(SharedConfig.writesOk);
  EXPECT_EQ(qvtest::ReadFile(file), "[QUORVANE]\nB=2\n");
}

// Files can be read but nothing can be created: a read-only configuration home.
int OpenNoCreate(int dirfd, const char* path, int flags, unsigned mode) {
  // Fails the opening of temporary files, known by this part of their path, and sets errno as a
  // real open would; all other files go to the default call, so reading still works.
  if (std::strstr(path, ".tmp")) {
    errno = EROFS;
    return -1;
  }
  return HostCallDefaults().open(dirfd, path, flags, mode);
}

TEST_F(SharedConfigTest, ConfigurationHomeThatCannotBeWritten) {
  // QV.INI named without a folder lies in the configuration home.
  qvtest::WriteFile(Host("home/QV.INI"), "[QUORVANE]\nPRINTER=LPT1\n");
  // PAPER is known to WIN.INI and PRINTER is not, so the two writes below go to different files
  // and each failure is tried on both.
  WinIni("[QUORVANE]\nQUORVANE=QV.INI\nPAPER=A4\n");
  EXPECT_EQ(ReadSetting("PRINTER"), "LPT1");
  struct Row {
    const char* what;
    std::optional<HostCall> call;
    int error;
  } rows[] = {{"read-only", std::nullopt, EROFS},
              {"full", HostCall::Write, ENOSPC},
              {"rename", HostCall::Rename, EIO},
              {"close", HostCall::Close, EIO}};
  // The rows stop a write at different steps: creating the temporary file, filling it, closing it
  // and renaming it over the old one.
  for (const Row& r : rows) {
    boxes_.clear();
    // Puts the real calls back before a row installs its own failure, so that just one kind fails
    // at a time.
    HostCallsReset();
    if (r.call) {
      HostFailCall(*r.call, 1, r.error, true);
    } else {
      hostCallState.table.open = OpenNoCreate;
    }
    EXPECT_FALSE(WriteSetting("PRINTER", "LPT2")) << r.what;
    EXPECT_FALSE(WriteSetting("PAPER", "A3")) << r.what;  // known to WIN.INI: written there
    HostCallsReset();
    // The boxes come in the order of the writes and give bare file names, since both files lie in
    // the configuration home.
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Unable to write to INI file | QV.INI",
                                                "Unable to write to INI file | WIN.INI"}))
        << r.what;
    // The old text must survive a failure at any step, so the original may not be touched before
    // the new file is complete.
    EXPECT_EQ(Read("home/QV.INI"), "[QUORVANE]\nPRINTER=LPT1\n") << r.what;
    EXPECT_EQ(Read("home/win.ini"), "[QUORVANE]\nQUORVANE=QV.INI\nPAPER=A4\n") << r.what;
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(Host("home"))) left.push_back(entry.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"QV.INI", "win.ini"}));  // no temporary file left behind
}

TEST_F(SharedConfigTest, EmptyKeyRecordsTheDefaultPathForTheCurrentUser) {
  // With an empty key and no source naming a file, the default path is recorded in the registry.
  // The value passed plays no part.
  EXPECT_TRUE(WriteSetting("", ""));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(ReadRegistryValue(RegistryRoot::CurrentUser, "QUORVANE"), DefaultIni());
  std::string path;
  EXPECT_TRUE(LocateSharedIni(path));  // later runs find it there
  EXPECT_EQ(path, DefaultIni());
  // The same write is refused while nothing names the file; now that the registry does, it works
  // and creates QV.INI with its section.
  EXPECT_TRUE(WriteSetting("PAPER", "A4"));
  EXPECT_EQ(Read("prog/QV.INI"), "[QUORVANE]\nPAPER=A4\n");

  // Once located, the registry is left alone.
  std::string before = Read("home/registry.reg");
  // The variable is now a source as well and comes before the registry. The empty key still
  // succeeds, but writes nothing because a file is already located.
  setenv("QUORVANE", "C:\\ELSEWHERE.INI", 1);
  EXPECT_TRUE(WriteSetting("", "ignored"));
  EXPECT_EQ(Read("home/registry.reg"), before);
}

TEST_F(SharedConfigTest, RegistryValuesWrittenAndReadBack) {
  // Quotes and backslashes must come back as they were given, and the name is found whatever its
  // case.
  EXPECT_TRUE(WriteRegistryValue(RegistryRoot::CurrentUser, "QUORVANE", "C:\\Q \"1\"\\QV.INI"));
  EXPECT_EQ(ReadRegistryValue(RegistryRoot::CurrentUser, "quorvane"), "C:\\Q \"1\"\\QV.INI");
  EXPECT_EQ(ReadRegistryValue(RegistryRoot::LocalMachine, "QUORVANE"), "");
  EXPECT_EQ(ReadRegistryValue32(RegistryRoot::CurrentUser, "QUORVANE"), "C:\\Q \"1\"\\QV.INI");
  // Written as it stands, the line break would begin a key under the other root, so the value is
  // refused and the earlier one stays.
  EXPECT_FALSE(WriteRegistryValue(RegistryRoot::CurrentUser, "QUORVANE", "C:\\X\n[HKEY_LOCAL_MACHINE\\X]"));
  EXPECT_EQ(ReadRegistryValue(RegistryRoot::CurrentUser, "QUORVANE"), "C:\\Q \"1\"\\QV.INI");
  EXPECT_EQ(Read("home/registry.reg").find("HKEY_LOCAL_MACHINE"), std::string::npos);

  // The new registry file is put in place by a rename, so a failure there must be reported as a
  // failed write.
  HostFailCall(HostCall::Rename, 1, EROFS, true);
  EXPECT_FALSE(WriteRegistryValue(RegistryRoot::CurrentUser, "OTHER", "1"));
}

TEST_F(SharedConfigTest, MalformedRegistryFiles) {
  const std::string longValue(300, 'L');
  // Only a closed string under exactly this key counts. In row 0 the dword is passed over and the
  // string after it is taken. A NUL ends the value, as "C:\B.INI" in row 4 shows. Row 5 accepts a
  // key in lower case with a closing backslash, while row 6 ignores a key line without its
  // bracket. In row 7 the 300 characters are cut to 255.
  struct Row {
    std::string text;     // after REGEDIT4
    std::string located;  // "" when nothing names QV.INI
  } rows[] = {
      /* 0 */ {"[HKEY_CURRENT_USER\\SOFTWARE\\QUORVANE]\n\"QUORVANE\"=dword:00000001\n\"quorvane\"=\"C:\\\\A.INI\"\n",
               "C:\\A.INI"},
      /* 1 */ {"[HKEY_CURRENT_USER\\SOFTWARE\\QUORVANE]\n\"QUORVANE\"=hex:41,42,\\\n  43,00\n", ""},
      /* 2 */ {"[HKEY_CURRENT_USER\\SOFTWARE\\QUORVANE]\n\"QUORVANE\"=\"C:\\\\NOT CLOSED\n", ""},
      /* 3 */ {"[HKEY_CURRENT_USER\\SOFTWARE\\QUORVANE]\n\"QUORVANE=\"C:\\\\A.INI\"\n", ""},
      /* 4 */
      {"[HKEY_CURRENT_USER\\SOFTWARE\\QUORVANE]\n\"QUORVANE\"=\"C:\\\\B.INI" + std::string("\0junk", 5) + "\"\n",
       "C:\\B.INI"},
      /* 5 */
      {"\x01\xff\xfe garbage\n[HKEY_LOCAL_MACHINE\\software\\quorvane\\]\r\n\"QUORVANE\"=\"C:\\\\C.INI\"\r\n",
       "C:\\C.INI"},
      /* 6 */ {"[HKEY_CURRENT_USER\\SOFTWARE\\QUORVANE\n\"QUORVANE\"=\"C:\\\\D.INI\"\n", ""},
      /* 7 */
      {"[HKEY_CURRENT_USER\\SOFTWARE\\QUORVANE]\n\"QUORVANE\"=\"" + longValue + "\"\n", longValue.substr(0, 255)},
      /* 8 */ {"[HKEY_CURRENT_USER\\SOFTWARE\\QUORVANEX]\n\"QUORVANE\"=\"C:\\\\E.INI\"\n", ""},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    Registry(rows[i].text);
    std::string path;
    bool located = LocateSharedIni(path);
    // An empty expected path stands for "not located", in which case the default must be given.
    EXPECT_EQ(located, !rows[i].located.empty()) << "row " << i;
    EXPECT_EQ(path, located ? rows[i].located : DefaultIni()) << "row " << i;
  }
}

TEST_F(SharedConfigTest, MalformedWinIni) {
  // WIN.INI is read more loosely than the registry file: in row 2 the section counts without its
  // closing bracket. Spaces around the equals sign and a matching pair of quotes are dropped in
  // row 0. A line without an equals sign gives nothing, and a NUL ends the value.
  struct Row {
    std::string text;
    std::string located;
  } rows[] = {
      /* 0 */ {"\x01\x02\xff binary\n[QUORVANE]\n\xfe\xfe\nQUORVANE = \"C:\\A.INI\" \n", "C:\\A.INI"},
      /* 1 */ {"[QUORVANE]\nQUORVANE=\"C:\\B.INI\n", "\"C:\\B.INI"},  // an unclosed quote stays
      /* 2 */ {"[QUORVANE\nQUORVANE=C:\\C.INI\n", "C:\\C.INI"},
      /* 3 */ {"[QUORVANE]\nQUORVANE\nQUORVANE C:\\D.INI\n", ""},
      /* 4 */ {"[QUORVANE]\r\nQUORVANE=C:\\E.INI" + std::string("\0junk", 5) + "\r\n", "C:\\E.INI"},
      /* 5 */ {"[OTHER]\nQUORVANE=C:\\F.INI\n", ""},
      /* 6 */ {std::string("\0\0\0\0", 4), ""},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    WinIni(rows[i].text);
    std::string path;
    bool located = LocateSharedIni(path);
    // As with the registry rows, an empty path expects false and the default, so unreadable text
    // ends like a file without the entry.
    EXPECT_EQ(located, !rows[i].located.empty()) << "row " << i;
    EXPECT_EQ(path, located ? rows[i].located : DefaultIni()) << "row " << i;
  }
}

}  // namespace
}  // namespace qv
