// Member names of PKZIP archives as Windows writes them: the OEM code page
// without flag bit 11, UTF-8 with it, and Info-ZIP's Unicode Path field
// (0x7075) when its CRC matches the name field.
#include "pack/pkzip_names.h"

#include <zlib.h>

#include "pack/pkzip_reader.h"
#include "platform/code_page.h"
#include "tests/pack/pkzip_test_support.h"

namespace {

using namespace pkziptest;

const std::string kGroesse =
    "Gr\xC3\xB6\xC3\x9F"
    "e.txt";  // Größe.txt

// A 0x7075 field for the name field, with the CRC of crcOf.
std::string UnicodePathField(const std::string& utf8, const std::string& crcOf) {
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(crcOf.data()), crcOf.size()));
  std::string field = "\x75\x70";
  const size_t size = 5 + utf8.size();
  field += static_cast<char>(size & 0xFF);
  field += static_cast<char>(size >> 8);
  field += '\1';
  for (int i = 0; i < 4; ++i) field += static_cast<char>(crc >> (8 * i));
  return field + utf8;
}

TEST(PkzipMemberName, Table) {
  struct Row {
    std::string field;
    uint16_t flags;
    std::string extra;
    int oem;
    std::string name;
  };
  const Row rows[] = {
      /* 0 */ {"Gr\x94\xE1"
               "e.txt",
               0, "", 437, kGroesse},
      /* 1 */
      {"Gr\x94\xE1"
       "e.txt",
       0, "", 850, kGroesse},
      /* 2 */ {"\x8F\xE0\xA8\xA2\xA5\xE2.txt", 0, "", 866, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"},
      /* 3 */ {kGroesse, qv::kFlagUtf8Names, "", 437, kGroesse},
      /* 4 */ {"Gr__e.txt", 0, UnicodePathField(kGroesse, "Gr__e.txt"), 437, kGroesse},
      /* 5 */ {"Gr__e.txt", 0, UnicodePathField(kGroesse, "renamed.txt"), 437, "Gr__e.txt"},  // CRC of another name
                                                                                              /* 6 */
      {"Gr\x94\xE1"
       "e.txt",
       0, UnicodePathField("Other.txt", "x"), 437, kGroesse},
      /* 7 */ {"A.TXT  ", 0, "", 437, "A.TXT"},  // cut after its last byte above 32
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    qv::CodePageReset();
    qv::codePageState.oem = rows[i].oem;
    EXPECT_EQ(qv::PkzipMemberName(rows[i].field, rows[i].flags, rows[i].extra), rows[i].name) << "row " << i;
  }
  qv::CodePageReset();
}

class PkzipNamesTest : public PkzipFixture {};

// An archive by zipfile whose name fields are then patched to Windows's
// bytes, as a Windows tool writes them: the CP437 name, a UTF-8 one (flag
// bit 11), one with a Unicode Path field, and one whose field is stale.
TEST_F(PkzipNamesTest, ExtractedAndListedUnderTheirDecodedNames) {
  Tool("/usr/bin/python3",
       {"-c",
        "import sys, zipfile, zlib, struct\n"
        "def upath(u, crc_of):\n"
        "    b = u.encode()\n"
        "    return struct.pack('<HHBI', 0x7075, 5 + len(b), 1, zlib.crc32(crc_of)) + b\n"
        "with zipfile.ZipFile('X.ZIP', 'w') as z:\n"
        "    for name, extra, data in [('Gr##e.txt', b'', b'437'), ('Caf\\u00e9.txt', b'', b'utf8'),\n"
        "                              ('Uni__.txt', upath('Uni\\u00e7\\u00f6.txt', b'Uni__.txt'), b'field'),\n"
        "                              ('Stale.txt', upath('Wrong.txt', b'Old.txt'), b'stale')]:\n"
        "        info = zipfile.ZipInfo(name, (2018, 1, 15, 10, 30, 0))\n"
        "        info.extra = extra\n"
        "        z.writestr(info, data)\n"
        "data = open('X.ZIP', 'rb').read().replace(b'Gr##e.txt', b'Gr\\x94\\xe1e.txt')\n"
        "open('X.ZIP', 'wb').write(data)\n"});
  EXPECT_EQ(qv::PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found, 4);
  EXPECT_EQ(Tree(work_, {"X.ZIP"}), (std::map<std::string, std::string>{{kGroesse, "437"},
                                                                        {"Caf\xC3\xA9.txt", "utf8"},
                                                                        {"Uni\xC3\xA7\xC3\xB6.txt", "field"},
                                                                        {"Stale.txt", "stale"}}));
  // A spec matches the decoded name, "?" one character of it.
  fs::remove(work_ / kGroesse);
  EXPECT_EQ(qv::PkzipUnpack("X.ZIP", "GR?SSE.TXT", "*.*", false, false).found, 0);
  EXPECT_EQ(qv::PkzipUnpack("X.ZIP", "GR??E.TXT", "*.*", false, false).found, 1);
  EXPECT_TRUE(fs::exists(work_ / kGroesse));

  EXPECT_EQ(qv::PkzipUnpack("X.ZIP", "*.*", "*.*", false, true).found, 4);
  EXPECT_EQ(ConsoleLines(),
            (std::vector<std::string>{kGroesse + " 3 15/01/2018 10:30", "Caf\xC3\xA9.txt 4 15/01/2018 10:30",
                                      "Uni\xC3\xA7\xC3\xB6.txt 5 15/01/2018 10:30", "Stale.txt 5 15/01/2018 10:30"}));
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
