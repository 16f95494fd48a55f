// Shared by the database tests: a temp folder per test, database files
// made from literal bytes, and the text of the error a call raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "database/database.h"
#include "platform/host_calls.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qvtest {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The header of a file this system writes, optionally with a title and
// other flags.
inline std::string Header(const std::string& title = "", int flags = 0x03) {
  std::string s = "QUORVANE";
  if (!title.empty()) s += " " + title;
  s += Bytes({0x0D, 0x0A, 0x1A, flags, 0, 0, 0, 0});
  return s;
}

inline const std::string kTrailer = Bytes({0x03, 'E', 'N', 'D', 0x00, 0x00});

// The message of the EInvalidRFF that call raises, or "<none>".
inline std::string RffMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const qv::EInvalidRFF& e) {
    return e.what();
  }
  return "<none>";
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDatabaseLayers(); }
  void TearDown() override { ResetDatabaseLayers(); }

  std::string PathOf(const std::string& name) const { return dir_ / name; }

  // Writes bytes as a file and opens it as the current reader.
  void OpenBytes(const std::string& bytes, const std::string& name = "T.DB") {
    WriteFile(PathOf(name), bytes);
    ASSERT_TRUE(qv::OpenDatabase(PathOf(name))) << "openResult " << qv::openResult;
  }

  // A plain file whose content is the given bytes, opened at the content.
  void OpenContent(const std::string& content) { OpenBytes(Header() + content); }

  // The bytes write puts between the header and the content's end.
  std::string Written(const std::function<void()>& write) {
    std::string path = PathOf("W.DB");
    EXPECT_TRUE(qv::CreateDatabase(path));
    write();
    qv::CloseWriter();
    std::string file = ReadFile(path);
    EXPECT_GE(file.size(), 23u);
    EXPECT_EQ(file.substr(file.size() - 7), Bytes({0x00}) + kTrailer);
    return file.substr(16, file.size() - 16 - 7);
  }

  static int64_t Calls(qv::HostCall call) { return qv::hostCallState.calls[static_cast<int>(call)]; }

  TempDir dir_;
};

}  // namespace qvtest
