// Encrypted PKZIP members extracted by qvzip, archives made here by zip, 7z
// and bsdtar with ZipCrypto and WinZip AES: each extraction is compared byte
// for byte with what `7z x -p` extracts (or with the files packed); wrong, missing and damaged cases write
// nothing; the password is never shown. A terminal test answers the prompt
// through a pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qvtest::RunResult;

constexpr const char* kPassword = "Sesame-73q";
constexpr const char* kOther = "Tulip-91w";

using Files = std::map<std::string, std::string>;

// Names and sizes, for a failure message that stays readable.
std::string Describe(const Files& files) {
  std::string text;
  for (const auto& [name, bytes] : files) text += name + " (" + std::to_string(bytes.size()) + ") ";
  return text.empty() ? "nothing" : text;
}

// Byte for byte; a failure names the files and sizes only.
void ExpectFiles(const Files& actual, const Files& expected) {
  EXPECT_TRUE(actual == expected) << Describe(actual) << "where " << Describe(expected) << "was expected";
}

// A file's bytes by its path below folder.
Files Tree(const fs::path& folder) {
  Files files;
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = qvtest::ReadFile(e.path().string());
  }
  return files;
}

std::string Text(size_t size) {
  std::string out;
  for (unsigned i = 0; out.size() < size; ++i) out += "line " + std::to_string(i * 7919 % 1000) + " of the text\n";
  out.resize(size);
  return out;
}

std::string Noise(size_t size) {
  std::string out(size, '\0');
  unsigned x = 12345;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// How the archive X.ZIP of A.TXT (deflated) and B.BIN (stored by zip, as it
// does not shrink) is made with the password.
struct Maker {
  const char* label;
  const char* program;
  std::vector<std::string> args;  // "PW" stands for the password
};

void PrintTo(const Maker& maker, std::ostream* os) { *os << maker.label; }

const Maker kMakers[] = {
    {"zip -P", "/usr/bin/zip", {"-q", "-P", "PW", "X.ZIP", "A.TXT", "B.BIN"}},
    {"7z ZipCrypto",
     "/usr/bin/7z",
     {"a", "-tzip", "-bd", "-bso0", "-pPW", "-mem=ZipCrypto", "X.ZIP", "A.TXT", "B.BIN"}},
    {"7z AES128", "/usr/bin/7z", {"a", "-tzip", "-bd", "-bso0", "-pPW", "-mem=AES128", "X.ZIP", "A.TXT", "B.BIN"}},
    {"7z AES192", "/usr/bin/7z", {"a", "-tzip", "-bd", "-bso0", "-pPW", "-mem=AES192", "X.ZIP", "A.TXT", "B.BIN"}},
    {"7z AES256", "/usr/bin/7z", {"a", "-tzip", "-bd", "-bso0", "-pPW", "-mem=AES256", "X.ZIP", "A.TXT", "B.BIN"}},
    {"bsdtar ZipCrypto",
     "/usr/bin/bsdtar",
     {"--format", "zip", "--options", "zip:encryption=zipcrypt", "--passphrase", "PW", "-cf", "X.ZIP", "A.TXT",
      "B.BIN"}},
    // libarchive writes AE-1, which keeps the CRC-32; 7z writes AE-2.
    {"bsdtar AES256",
     "/usr/bin/bsdtar",
     {"--format", "zip", "--options", "zip:encryption=aes256", "--passphrase", "PW", "-cf", "X.ZIP", "A.TXT", "B.BIN"}},
    {"7z AES256 stored",
     "/usr/bin/7z",
     {"a", "-tzip", "-bd", "-bso0", "-mx0", "-pPW", "-mem=AES256", "X.ZIP", "A.TXT", "B.BIN"}},
};

class PkzipPasswordTest : public ::testing::Test {
 protected:
  RunResult Tool(const std::string& program, const std::vector<std::string>& args) {
    qvtest::RunOptions options;
    options.cwd = dir_.path();
    options.inputFromDevNull = true;
    RunResult r = qvtest::RunProgram(program, args, options);
    EXPECT_EQ(r.exitCode, 0) << program << ": " << r.out << r.err;
    return r;
  }

  // qvzip with a log and DEBUG, so that every channel can be searched.
  RunResult Qvzip(const std::vector<std::string>& args, const std::string& passwordFile = "") {
    qvtest::RunOptions options;
    options.cwd = dir_.path();
    options.inputFromDevNull = true;
    if (!passwordFile.empty()) options.env["QVZIP_PASSWORD_FILE"] = passwordFile;
    std::vector<std::string> all = {"LOG", "run.log", "DEBUG", "MD"};
    all.insert(all.end(), args.begin(), args.end());
    RunResult r = qvtest::RunProgram(qvtest::BuildDir() + "/qvzip", all, options);
    runs_.push_back(r.out + r.err);
    return r;
  }

  void MakeSources() {
    qvtest::WriteFile(dir_ / "A.TXT", Text(90000));
    qvtest::WriteFile(dir_ / "B.BIN", Noise(5000));
  }

  void Make(const Maker& maker, const std::string& password) {
    std::vector<std::string> args;
    for (const std::string& a : maker.args) {
      const size_t at = a.find("PW");
      args.push_back(at == std::string::npos ? a : a.substr(0, at) + password + a.substr(at + 2));
    }
    Tool(maker.program, args);
  }

  // What 7z extracts from archive with password into folder.
  Files SevenZip(const std::string& archive, const std::string& password, const std::string& folder) {
    Tool("/usr/bin/7z", {"x", "-bd", "-bso0", "-p" + password, "-o" + folder, archive});
    return Tree(dir_ / folder);
  }

  // ZipCrypto checks a password against one byte of a random header, so a
  // wrong one gets past that check once in 256 and is then found out as
  // damaged data. True when Python's zipfile turns every one of passwords
  // away at that byte for each of members.
  bool CheckByteRefuses(const std::string& archive, const std::vector<std::string>& members,
                        const std::vector<std::string>& passwords) {
    constexpr const char* kScript =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "members, passwords = sys.argv[2].split(','), sys.argv[3:]\n"
        "for m in members:\n"
        "    for p in passwords:\n"
        "        try:\n"
        "            z.open(m, pwd=p.encode()).close()\n"
        "            sys.exit(1)\n"
        "        except RuntimeError:\n"
        "            pass\n";
    std::string list;
    for (const std::string& m : members) list += (list.empty() ? "" : ",") + m;
    std::vector<std::string> args = {"-c", kScript, archive, list};
    args.insert(args.end(), passwords.begin(), passwords.end());
    qvtest::RunOptions options;
    options.cwd = dir_.path();
    options.inputFromDevNull = true;
    return qvtest::RunProgram("/usr/bin/python3", args, options).exitCode == 0;
  }

  std::string PasswordFile(const std::string& text) {
    qvtest::WriteFile(dir_ / "pw.txt", text);
    return dir_ / "pw.txt";
  }

  void TearDown() override {
    // No channel ever shows a password: output, errors, boxes, the log.
    std::string log = qvtest::FileExists(dir_ / "run.log") ? qvtest::ReadFile(dir_ / "run.log") : "";
    for (const std::string& text : runs_) {
      EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
      EXPECT_EQ(text.find(kOther), std::string::npos) << text;
    }
    EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
    EXPECT_EQ(log.find(kOther), std::string::npos) << log;
  }

  qvtest::TempDir dir_;
  std::vector<std::string> runs_;
};

class PkzipMakerPasswordTest : public PkzipPasswordTest, public ::testing::WithParamInterface<Maker> {
 protected:
  void SetUp() override {
    if (access(GetParam().program, X_OK) != 0) GTEST_SKIP() << GetParam().program << " is missing";
    MakeSources();
    Make(GetParam(), kPassword);
  }
};

TEST_P(PkzipMakerPasswordTest, RightPasswordFromFileExtractsAs7zDoes) {
  const auto expected = SevenZip("X.ZIP", kPassword, "ref");
  ASSERT_EQ(expected.size(), 2u);
  RunResult r = Qvzip({"UNPACK", "X.ZIP", "*.*", "out/"}, PasswordFile(std::string(kPassword) + "\nignored\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("BOX"), std::string::npos) << r.err;
  ExpectFiles(Tree(dir_ / "out"), expected);
}

TEST_P(PkzipMakerPasswordTest, WrongOrMissingPasswordWritesNothingAndSaysWhy) {
  struct Case {
    std::string file;  // "" : no QVZIP_PASSWORD_FILE
    const char* why;
  } cases[] = {
      {PasswordFile("wrong\n"), "2 encrypted, the password given does not open them"},
      {"", "2 encrypted, no terminal to ask a password at; name a file holding it in QVZIP_PASSWORD_FILE"},
      {(dir_ / "none.txt"), "2 encrypted, no password in the file QVZIP_PASSWORD_FILE names"},
  };
  // AES checks with two bytes and a code over the data: nothing to remake.
  if (std::string(GetParam().label).find("AES") == std::string::npos) {
    for (int tries = 0; !CheckByteRefuses("X.ZIP", {"A.TXT", "B.BIN"}, {"wrong"}); ++tries) {
      ASSERT_LT(tries, 20) << "every archive let the wrong password past its check byte";
      fs::remove(dir_ / "X.ZIP");
      Make(GetParam(), kPassword);
    }
  }
  for (const Case& c : cases) {
    RunResult r = Qvzip({"UNPACK", "X.ZIP", "*.*", "out/"}, c.file);
    EXPECT_NE(r.err.find(c.why), std::string::npos) << c.file << "\n" << r.err;
    EXPECT_TRUE(Tree(dir_ / "out").empty()) << c.file;
  }
}

TEST_P(PkzipMakerPasswordTest, FlippedByteIsReportedAndItsOutputRemoved) {
  const auto expected = SevenZip("X.ZIP", kPassword, "ref");
  std::string archive = qvtest::ReadFile(dir_ / "X.ZIP");
  // The first member's data: after its header, name and extra field.
  const size_t data = 30 + (static_cast<uint8_t>(archive[26]) | static_cast<uint8_t>(archive[27]) << 8) +
                      (static_cast<uint8_t>(archive[28]) | static_cast<uint8_t>(archive[29]) << 8);
  archive[data + 40] = static_cast<char>(archive[data + 40] ^ 0x20);
  qvtest::WriteFile(dir_ / "X.ZIP", archive);
  RunResult r = Qvzip({"UNPACK", "X.ZIP", "*.*", "out/"}, PasswordFile(kPassword));
  EXPECT_NE(r.err.find("X.ZIP, member A.TXT: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("A.TXT was not kept"), std::string::npos) << r.err;
  // The member after it is read as ever.
  ExpectFiles(Tree(dir_ / "out"), (Files{{"B.BIN", expected.at("B.BIN")}}));
}

INSTANTIATE_TEST_SUITE_P(Makers, PkzipMakerPasswordTest, ::testing::ValuesIn(kMakers), [](const auto& info) {
  std::string name = info.param.label;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
  return name;
});

// AE-1 keeps the CRC-32 beside the authentication code: a member whose
// code matches but whose CRC-32 does not is damaged all the same.
TEST_F(PkzipPasswordTest, Ae1MemberIsCheckedAgainstItsCrc) {
  if (access("/usr/bin/bsdtar", X_OK) != 0) GTEST_SKIP() << "bsdtar is missing";
  MakeSources();
  Tool("/usr/bin/bsdtar",
       {"--format", "zip", "--options", "zip:encryption=aes256", "--passphrase", kPassword, "-cf", "X.ZIP", "A.TXT"});
  std::string archive = qvtest::ReadFile(dir_ / "X.ZIP");
  const size_t central = archive.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  const std::string crc = archive.substr(central + 16, 4);
  std::string wrong = crc;
  wrong[0] = static_cast<char>(wrong[0] ^ 1);
  // Wherever the archive gives it: local header, data descriptor, directory.
  for (size_t at = archive.find(crc); at != std::string::npos; at = archive.find(crc, at + 4)) {
    archive.replace(at, 4, wrong);
  }
  qvtest::WriteFile(dir_ / "X.ZIP", archive);
  RunResult r = Qvzip({"UNPACK", "X.ZIP", "*.*", "out/"}, PasswordFile(kPassword));
  EXPECT_NE(r.err.find("X.ZIP, member A.TXT: damaged: the output does not match its CRC-32"), std::string::npos)
      << r.err;
  ExpectFiles(Tree(dir_ / "out"), {});
}

TEST_F(PkzipPasswordTest, StreamedMemberWithDataDescriptorOpensByItsTimeCheck) {
  if (access("/usr/bin/zip", X_OK) != 0) GTEST_SKIP() << "zip is missing";
  qvtest::RunOptions options;
  options.cwd = dir_.path();
  options.input = Text(20000);
  RunResult made = qvtest::RunProgram("/usr/bin/zip", {"-q", "-P", kPassword, "-", "-"}, options);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  qvtest::WriteFile(dir_ / "S.ZIP", made.out);
  ASSERT_TRUE(made.out[6] & 0x08) << "no data descriptor";
  const auto expected = SevenZip("S.ZIP", kPassword, "ref");
  RunResult r = Qvzip({"UNPACK", "S.ZIP", "*", "out/"}, PasswordFile(kPassword));
  EXPECT_EQ(r.err.find("BOX"), std::string::npos) << r.err;
  ExpectFiles(Tree(dir_ / "out"), expected);
}

// A plain member and two members under two passwords.
class PkzipMixedTest : public PkzipPasswordTest {
 protected:
  void SetUp() override {
    if (access("/usr/bin/zip", X_OK) != 0) GTEST_SKIP() << "zip is missing";
    qvtest::WriteFile(dir_ / "ONE.TXT", Text(3000));
    qvtest::WriteFile(dir_ / "PLAIN.TXT", Text(2000));
    qvtest::WriteFile(dir_ / "TWO.TXT", Text(4000) + "two");
    Tool("/usr/bin/zip", {"-q", "-P", kPassword, "M.ZIP", "ONE.TXT"});
    Tool("/usr/bin/zip", {"-q", "M.ZIP", "PLAIN.TXT"});
    // The tests give TWO.TXT these wrong passwords and expect them refused.
    for (int tries = 0; tries == 0 || !CheckByteRefuses("M.ZIP", {"TWO.TXT"}, {kPassword, "not it"}); ++tries) {
      ASSERT_LT(tries, 20) << "every archive let a wrong password past its check byte";
      Tool("/usr/bin/zip", {"-q", "-P", kOther, "M.ZIP", "TWO.TXT"});
    }
  }
};

TEST_F(PkzipMixedTest, PasswordFileOpensItsMembersAndPlainOnes) {
  RunResult r = Qvzip({"UNPACK", "M.ZIP", "*.*", "out/"}, PasswordFile(kPassword));
  EXPECT_NE(r.err.find("1 member was not written (1 encrypted, the password given does not open them), the "
                       "first: TWO.TXT"),
            std::string::npos)
      << r.err;
  ExpectFiles(Tree(dir_ / "out"), (Files{{"ONE.TXT", qvtest::ReadFile(dir_ / "ONE.TXT")},
                                         {"PLAIN.TXT", qvtest::ReadFile(dir_ / "PLAIN.TXT")}}));
}

TEST_F(PkzipMixedTest, CatNeedsNoPassword) {
  RunResult r = Qvzip({"CAT", "M.ZIP"});
  EXPECT_EQ(r.err.find("BOX"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("TWO.TXT 4003"), std::string::npos) << r.out;
}

// qvzip on a pseudo-terminal: each prompt is answered in turn, and what the
// terminal shows is kept.
class Terminal {
 public:
  Terminal(const std::string& cwd, const std::vector<std::string>& args) {
    std::vector<std::string> store = {qvtest::BuildDir() + "/qvzip"};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = {
        "PATH=/usr/bin:/bin", "HOME=" + cwd, "TZ=UTC", "LC_ALL=C", "QVZIP_HOME=" + cwd + "/.qvzip-home",
        "QVZIP_ANSWERS="};
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads until text has been shown (true) or 30 seconds pass.
  bool WaitFor(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shown.find(text, from_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !ReadSome()) return false;
    }
    from_ = shown.find(text, from_) + text.size();
    return true;
  }
  void Type(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Whether the terminal echoes what is typed (the pseudo-terminal's pair
  // shares its settings).
  bool Echoes() const {
    termios settings{};
    return tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }
  int Finish() {
    while (ReadSome()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string shown;

 private:
  bool ReadSome() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown.append(buffer, static_cast<size_t>(n));
    return true;
  }
  int master_ = -1;
  pid_t pid_ = -1;
  size_t from_ = 0;
};

TEST_F(PkzipMixedTest, TerminalAsksWithEchoOffAndAgainForTheOtherPassword) {
  Terminal t(dir_.path(), {"MD", "UNPACK", "M.ZIP", "*.*", "out/"});
  ASSERT_TRUE(t.WaitFor("Password for M.ZIP: ")) << t.shown;
  t.Type(kPassword);
  ASSERT_TRUE(t.WaitFor("Password for M.ZIP, member TWO.TXT: ")) << t.shown;
  t.Type("not it");
  ASSERT_TRUE(t.WaitFor("Password for M.ZIP, member TWO.TXT: ")) << t.shown;
  t.Type(kOther);
  EXPECT_EQ(t.Finish(), 0) << t.shown;
  EXPECT_EQ(t.shown.find(kPassword), std::string::npos) << t.shown;
  EXPECT_EQ(t.shown.find(kOther), std::string::npos) << t.shown;
  EXPECT_EQ(t.shown.find("not it"), std::string::npos) << t.shown;
  EXPECT_EQ(t.shown.find("BOX"), std::string::npos) << t.shown;
  ExpectFiles(Tree(dir_ / "out"), (Files{{"ONE.TXT", qvtest::ReadFile(dir_ / "ONE.TXT")},
                                         {"PLAIN.TXT", qvtest::ReadFile(dir_ / "PLAIN.TXT")},
                                         {"TWO.TXT", qvtest::ReadFile(dir_ / "TWO.TXT")}}));
}

TEST_F(PkzipMixedTest, EmptyAnswerSkipsEveryEncryptedMember) {
  Terminal t(dir_.path(), {"MD", "UNPACK", "M.ZIP", "*.*", "out/"});
  ASSERT_TRUE(t.WaitFor("Password for M.ZIP: ")) << t.shown;
  t.Type("");
  EXPECT_EQ(t.Finish(), 0) << t.shown;
  EXPECT_EQ(t.shown.find("Password for M.ZIP, member"), std::string::npos) << t.shown;
  EXPECT_NE(t.shown.find("2 encrypted, no password given"), std::string::npos) << t.shown;
  ExpectFiles(Tree(dir_ / "out"), (Files{{"PLAIN.TXT", qvtest::ReadFile(dir_ / "PLAIN.TXT")}}));
}

TEST_F(PkzipMixedTest, InterruptAtThePromptPutsTheEchoBack) {
  Terminal t(dir_.path(), {"MD", "UNPACK", "M.ZIP", "*.*", "out/"});
  ASSERT_TRUE(t.WaitFor("Password for M.ZIP: ")) << t.shown;
  EXPECT_FALSE(t.Echoes());
  t.Type("\x03");
  EXPECT_EQ(t.Finish(), 128 + SIGINT) << t.shown;
  EXPECT_TRUE(t.Echoes());
}

}  // namespace
