// qvzipx links no packing code: none of the packing side's entry points is
// in its symbol table, while qvzip has them all.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const char* const kPackingSymbols[] = {"qv::PackFiles(", "qv::WriteDataBlock(", "qv::LzwPut(", "qv::DeflateOpen("};

// The program's symbols with demangled names; none when nm is not there.
std::optional<std::string> Symbols(const std::string& program) {
  for (const std::string nm : {"/usr/bin/nm", "/bin/nm", "/usr/local/bin/nm"}) {
    if (!qvtest::FileExists(nm)) continue;
    qvtest::RunOptions options;
    options.inputFromDevNull = true;
    qvtest::RunResult r = qvtest::RunProgram(nm, {"-C", program}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  return std::nullopt;
}

TEST(QvzipxSymbolsTest, NoPackingCodeIsLinkedIntoTheExtractOnlyProgram) {
  const std::string qvzip = qvtest::BuildDir() + "/qvzip";
  const std::string qvzipx = qvtest::BuildDir() + "/qvzipx";
  for (const std::string& program : {qvzip, qvzipx})
    ASSERT_TRUE(qvtest::FileExists(program)) << program << " is not built";
  const std::optional<std::string> full = Symbols(qvzip);
  if (!full) GTEST_SKIP() << "nm is not installed";
  const std::optional<std::string> extractOnly = Symbols(qvzipx);
  ASSERT_TRUE(extractOnly);
  // The names are the ones the full program has, and qvzipx has unpacking.
  for (const char* symbol : kPackingSymbols) {
    EXPECT_NE(full->find(symbol), std::string::npos) << symbol;
    EXPECT_EQ(extractOnly->find(symbol), std::string::npos) << symbol;
  }
  EXPECT_NE(extractOnly->find("qv::Unpack("), std::string::npos);
  EXPECT_NE(extractOnly->find("qv::LzwExpand("), std::string::npos);
}

}  // namespace
