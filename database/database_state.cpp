#include "database/database_file.h"

namespace qv {

DatabaseReader CurrentReader;
DatabaseWriter CurrentWriter;
int32_t openResult = 0;

void ResetDatabaseState() {
  auto close = [](std::unique_ptr<DatabaseFile>& file) {
    if (file && file->file != kFsInvalidHandle) FsClose(file->file);
    file.reset();
  };
  close(CurrentReader.file);
  close(CurrentWriter.file);
  CurrentReader = DatabaseReader{};
  CurrentWriter = DatabaseWriter{};
  openResult = 0;
}

}  // namespace qv
