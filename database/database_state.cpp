/*
 * Holds the current reader, the current writer and the last open result, shared by both halves of
 * the container, and closes or hands over suspended files.
 */
#include "database/database_file.h"

#include <algorithm>

namespace qv {

DatabaseReader CurrentReader;
DatabaseWriter CurrentWriter;
int32_t openResult = 0;

// Nothing is flushed here: bytes still in a writer's buffer are dropped and no trailer is written.
void ResetDatabaseState() {
  auto close = [](std::unique_ptr<DatabaseFile>& file) {
    if (file && file->file != kFsInvalidHandle) FsClose(file->file);
    file.reset();
  };
  close(CurrentReader.file);
  for (auto& file : CurrentReader.suspended) close(file);
  close(CurrentWriter.file);
  for (auto& file : CurrentWriter.suspended) close(file);
  CurrentReader = DatabaseReader{};
  CurrentWriter = DatabaseWriter{};
  openResult = 0;
}

// Matches by address; the caller owns the result, and null leaves the list unchanged.
std::unique_ptr<DatabaseFile> TakeSuspended(std::vector<std::unique_ptr<DatabaseFile>>& suspended,
                                            const DatabaseFile* file) {
  auto it = std::find_if(suspended.begin(), suspended.end(),
                         [file](const std::unique_ptr<DatabaseFile>& f) { return f.get() == file; });
  if (it == suspended.end()) return nullptr;
  std::unique_ptr<DatabaseFile> taken = std::move(*it);
  suspended.erase(it);
  return taken;
}

}  // namespace qv
