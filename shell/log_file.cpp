/*
 * Opens and closes the log file, writes its header and formats one-line file descriptions. OpenLog
 * closes what is open, then opens LogFile.file and attaches it, so that LogWriteLine reaches it;
 * CloseLog undoes both. Console.logFile and Run.logOpen must change together with the file's own
 * state.
 */
#include "shell/log_file.h"

#include "config/error_text.h"
#include "files/listing_format.h"
#include "platform/ascii_text.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "shell/banner.h"
#include "shell/console.h"
#include "shell/run_state.h"

namespace qv {

LogFileState LogFile;

void CloseLog() {
  if (Console.logFile != nullptr) {
    TextFile* file = Console.logFile;
    // Detached before closing, so that an error raised by the close does not leave the channel
    // pointing at this file.
    LogAttach(nullptr);
    if (TextIsOpen(*file)) TextClose(*file);
  }
  // LogFile.file can be open without being attached, since StartLineReader detaches without
  // closing.
  if (TextIsOpen(LogFile.file)) TextClose(LogFile.file);
  Run.logOpen = false;
}

void OpenLog() {
  if (Run.logMode == LogMode::kNone) return;
  CloseLog();
  if (!FsExists(Run.logFileName)) Run.logMode = LogMode::kCreate;
  const FsMode mode = Run.logMode == LogMode::kAppend ? FsMode::Update : FsMode::Write;
  Run.logOpen = FsOpenText(LogFile.file, Run.logFileName, mode);
  if (Run.logOpen) {
    LogAttach(&LogFile.file);
    WriteLogHeader();
  } else {
    const int32_t code = FsLastError;
    LogAttach(nullptr);
    WriteMessage(ErrorText(code, Run.logFileName));
  }
}

void WriteLogHeader() {
  LogWriteLine(std::string(kBanner));
  SystemTime now;
  PlatformGetLocalTime(now);
  LogWriteLine(CutText(FormatDate(now) + " " + FormatTime(now) + " current directory " + FsCurrentDir(' ')));
}

std::string ListingLine(uint32_t size, int64_t fileTime, const std::string& name) {
  std::string line;
  AppendListingLine(line, size, fileTime, name);
  return line;
}

void AppendListingLine(std::string& out, uint32_t size, int64_t fileTime, const std::string& name) {
  // Marks where the new line begins, so that the cut spares text already in out.
  const size_t start = out.size();
  out.append(name).append(1, ' ').append(FormatStamp(fileTime)).append(1, ' ').append(std::to_string(size));
  CutAppended(out, start);
}

}  // namespace qv
