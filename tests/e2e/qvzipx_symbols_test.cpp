// qvzipx links no packing code: none of the packing side's entry points is
// in its symbol table, while qvzip has them all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const char* const kPackingSymbols[] = {"qv::PackFiles(", "qv::WriteDataBlock(", "qv::LzwPut(", "qv::DeflateOpen("};

// The program's symbols with demangled names; "" when nm is not there.
std::string Symbols(const std::string& program) {
  for (const std::string nm : {"/usr/bin/nm", "/bin/nm", "/usr/local/bin/nm"}) {
    if (!qvtest::FileExists(nm)) continue;
    qvtest::RunOptions options;
    options.inputFromDevNull = true;
    qvtest::RunResult r = qvtest::RunProgram(nm, {"-C", program}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  return "";
}

TEST(QvzipxSymbolsTest, NoPackingCodeIsLinkedIntoTheExtractOnlyProgram) {
  const std::string full = Symbols(qvtest::BuildDir() + "/qvzip");
  if (full.empty()) GTEST_SKIP() << "nm is not installed";
  const std::string extractOnly = Symbols(qvtest::BuildDir() + "/qvzipx");
  // The names are the ones the full program has, and qvzipx has unpacking.
  for (const char* symbol : kPackingSymbols) {
    EXPECT_NE(full.find(symbol), std::string::npos) << symbol;
    EXPECT_EQ(extractOnly.find(symbol), std::string::npos) << symbol;
  }
  EXPECT_NE(extractOnly.find("qv::Unpack("), std::string::npos);
  EXPECT_NE(extractOnly.find("qv::LzwExpand("), std::string::npos);
}

}  // namespace
