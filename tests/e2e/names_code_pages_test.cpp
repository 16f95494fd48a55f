// Names in every language, as a user meets them: packs made on Windows with
// names in its code page, packs written for Windows, keys cut on a
// character, "?" over characters of any width, and every line in UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "database/database.h"
#include "platform/utf8_text.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qvtest::RunResult;

const std::string kOe = "\xC3\xB6", kSz = "\xC3\x9F", kNihon = "\xE6\x97\xA5\xE6\x9C\xAC", kSmile = "\xF0\x9F\x98\x80";

// A stored entry of a pack file as the Windows program writes it: key and
// path in its own code page.
struct HandEntry {
  std::string key;
  std::string path;
  std::string data;
};

class NamesCodePagesTest : public ::testing::Test {
 protected:
  void SetUp() override { qvtest::ResetAllLayers(); }
  void TearDown() override { qvtest::ResetAllLayers(); }

  RunResult Qvzip(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    qvtest::RunOptions options;
    options.cwd = dir_.path();
    options.inputFromDevNull = true;
    options.env = env;
    return qvtest::RunProgram(qvtest::BuildDir() + "/qvzip", args, options);
  }

  // The pack written field by field.
  void WriteHandPack(const std::string& name, const std::vector<HandEntry>& entries) {
    ASSERT_TRUE(qv::CreateDatabase(dir_ / name));
    qv::WriteTitle("ZIP");
    for (const HandEntry& e : entries) {
      qv::PutKeyType(e.key, 0, qv::kTypeTyped, qv::kKindList);
      qv::PutType(qv::kTypeNumber, qv::kKindSingle);
      qv::PutNumber(0);  // stored
      qv::PutType(qv::kTypeNumber, qv::kKindCounted);
      for (int32_t n : {5, 22601, 10, 30, 0, 1}) qv::PutNumber(n);  // 15 January 2018 10:30:00, segment 1
      qv::PutType(7, qv::kKindSingle);
      qv::PutNumber(static_cast<int32_t>(e.data.size()));
      qv::PutType(qv::kTypeSet, qv::kKindSingle);
      const uint8_t set[2] = {0x80, 0};  // archive
      qv::PutSet(set, 2);
      qv::PutType(qv::kTypeString, qv::kKindSingle);
      qv::PutString(e.path);
      qv::PutType(qv::kTypeBlock, qv::kKindList);
      qv::PutBlock(e.data.data(), static_cast<uint32_t>(e.data.size()));
      qv::PutEnd();
      qv::PutEnd();
    }
    qv::CloseWriter();
  }

  bool Exists(const std::string& name) { return fs::exists(fs::path(dir_ / name)); }
  std::string Bytes(const std::string& name) { return qvtest::ReadFile(dir_ / name); }

  qvtest::TempDir dir_;
};

TEST_F(NamesCodePagesTest, PacksFromWindowsUnpackAndListWithUtf8Names) {
  struct Row {
    std::map<std::string, std::string> env;
    HandEntry entry;
    std::string file;  // as unpacked
    std::string path;  // as CAT lists it
  };
  const Row rows[] = {
      /* 0 */ {
          {}, {"GR\xD6SSE.TXT", "\\DATA\\GR\xD6SSE.TXT", "1252"}, "GR\xC3\x96SSE.TXT", "\\DATA\\GR\xC3\x96SSE.TXT"},
      /* 1 */
      {{},
       {"CAF\xC9 \xDC.DOC", "\\DATA\\CAF\xC9 \xDC.DOC", "doc"},
       "CAF\xC3\x89 \xC3\x9C.DOC",
       "\\DATA\\CAF\xC3\x89 \xC3\x9C.DOC"},
      /* 2 */
      {{{"QVZIP_CODEPAGE", "1251"}},
       {"\xCF\xD0\xC8\xC2\xC5\xD2.TXT", "\\\xC4\xC0\xCD\xCD\xDB\xC5\\\xCF\xD0\xC8\xC2\xC5\xD2.TXT", "1251"},
       "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2.TXT",
       "\\\xD0\x94\xD0\x90\xD0\x9D\xD0\x9D\xD0\xAB\xD0\x95\\\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2.TXT"},
      // A pack made here before: UTF-8 as it is.
      /* 3 */
      {{}, {"GR" + kOe + "SSE.TXT", "\\GR" + kOe + "SSE.TXT", "old"}, "GR" + kOe + "SSE.TXT", "\\GR" + kOe + "SSE.TXT"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    const std::string out = "out" + std::to_string(i);
    WriteHandPack("HAND.QVZ", {row.entry});
    qvtest::MakeDirs(dir_ / out);
    RunResult r = Qvzip({"UNPACK", "HAND.QVZ", "*.*", out + "/"}, row.env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Bytes(out + "/" + row.file), row.entry.data);
    EXPECT_NE(r.out.find("Creating file " + out + "\\" + row.file + "\n"), std::string::npos) << r.out;

    r = Qvzip({"TO", "cat.log", "CAT", "HAND.QVZ"}, row.env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = Bytes("cat.log");
    EXPECT_NE(log.find("  " + row.path + " 15/01/2018 10:30 " + std::to_string(row.entry.data.size()) + "\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(qv::IsValidUtf8(log)) << log;
  }
}

// PACK writes 1252 where every character has a place, UTF-8 elsewhere, keys
// cut on a character; UNPACK reads them back as UTF-8 names under their keys.
TEST_F(NamesCodePagesTest, PackWritesWindowsNamesAndCutsKeysOnACharacter) {
  struct Row {
    std::map<std::string, std::string> env;
    std::string file;
    std::string keyBytes;   // as stored
    std::string pathBytes;  // the stored path's last component
    std::string unpacked;
  };
  const std::map<std::string, std::string> utf8 = {{"QVZIP_CODEPAGE", "65001"}};
  const Row rows[] = {
      /* 0 */ {{},
               "Gr" + kOe + kSz + "e.txt",
               "GR\xF6\xDF"
               "E.TXT",
               "Gr\xF6\xDF"
               "e.txt",
               "GR" + kOe + kSz + "E.TXT"},
      /* 1 */ {{}, "Caf\xC3\xA9 \xC3\x9C.doc", "CAF\xE9 \xDC.DOC", "Caf\xE9 \xDC.doc", "CAF\xC3\xA9 \xC3\x9C.DOC"},
      // No place in 1252: UTF-8, the key cut back from inside a 3-byte character.
      /* 2 */
      {{},
       std::string(29, 'b') + kNihon + ".txt",
       std::string(29, 'B'),
       std::string(29, 'b') + kNihon + ".txt",
       std::string(29, 'B')},
      /* 3 */
      {{},
       std::string(27, 'b') + kNihon + ".txt",
       std::string(27, 'B') + "\xE6\x97\xA5",
       std::string(27, 'b') + kNihon + ".txt",
       std::string(27, 'B') + "\xE6\x97\xA5"},
      // UTF-8 throughout: cuts inside a 2- and a 4-byte character.
      /* 4 */
      {utf8, std::string(30, 'a') + "\xC3\x96l.txt", std::string(30, 'A'), std::string(30, 'a') + "\xC3\x96l.txt",
       std::string(30, 'A')},
      /* 5 */
      {utf8, std::string(28, 'c') + kSmile + ".txt", std::string(28, 'C'), std::string(28, 'c') + kSmile + ".txt",
       std::string(28, 'C')},
      // In 1252 the same name keeps its last letter: one byte there.
      /* 6 */
      {{},
       std::string(30, 'a') + "\xC3\x96l.txt",
       std::string(30, 'A') + "\xD6",
       std::string(30, 'a') + "\xD6l.txt",
       std::string(30, 'A') + "\xC3\x96"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    const std::string src = "src" + std::to_string(i), out = "out" + std::to_string(i);
    qvtest::MakeDirs(dir_ / src);
    qvtest::WriteFile(dir_ / (src + "/" + row.file), "data " + std::to_string(i));
    qvtest::MakeDirs(dir_ / out);
    RunResult r = Qvzip({"PACK", src + "/*.*", src + ".QVZ"}, row.env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(qv::IsValidUtf8(r.out)) << r.out;
    EXPECT_NE(r.out.find(row.file), std::string::npos) << r.out;  // the Packing line

    const std::string bytes = Bytes(src + ".QVZ");
    EXPECT_NE(bytes.find(static_cast<char>(row.keyBytes.size()) + row.keyBytes + '\0'), std::string::npos);
    EXPECT_NE(bytes.find("\\" + src + "\\" + row.pathBytes), std::string::npos);

    r = Qvzip({"UNPACK", src + ".QVZ", "*.*", out + "/"}, row.env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Bytes(out + "/" + row.unpacked), "data " + std::to_string(i));
    EXPECT_TRUE(qv::IsValidUtf8(r.out)) << r.out;
  }
}

// "?" stands for one character of 2, 3 or 4 bytes in PACK's specs, UNPACK's
// specs and rename masks.
TEST_F(NamesCodePagesTest, QuestionMarkIsOneCharacterInEveryKindOfPattern) {
  qvtest::MakeDirs(dir_ / "src");
  qvtest::MakeDirs(dir_ / "out");
  for (const std::string& name :
       {"Gr" + kOe + kSz + "e.txt", kNihon + ".txt", kSmile + "a.txt", std::string("ab.txt")}) {
    qvtest::WriteFile(dir_ / ("src/" + name), name);
  }
  struct Row {
    std::string packSpec;
    std::string count;
    std::string unpackSpec;
    std::string mask;
    std::string unpacked;  // below out/
  };
  const Row rows[] = {
      /* 0 */ {"src/Gr?" + kSz + "e.txt", "1", "GR?" + kSz + "E.TXT", "???X*.*", "GR" + kOe + "XE.TXT"},
      /* 1 */ {"src/Gr??e.txt", "1", "GR??E.TXT", "*.*", "GR" + kOe + kSz + "E.TXT"},
      // ab.txt, 日本.txt and 😀a.txt.
      /* 2 */ {"src/??.txt", "3", "?\xE6\x9C\xAC.TXT", "?X*.*", "\xE6\x97\xA5X.TXT"},
      /* 3 */ {"src/?a.txt", "1", "?A.TXT", "?X*.*", kSmile + "X.TXT"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    const std::string pack = "P" + std::to_string(i) + ".QVZ";
    RunResult r = Qvzip({"PACK", row.packSpec, pack});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(row.count + " files processed"), std::string::npos) << r.out;
    r = Qvzip({"UNPACK", pack, row.unpackSpec, "out/" + row.mask});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1 files found"), std::string::npos) << r.out;
    EXPECT_TRUE(Exists("out/" + row.unpacked)) << r.out;
  }
}

}  // namespace
