// The log file named by LOG (append) and TO (create): opened afresh at the
// start of every work command, headed by the banner and the date, time and
// current directory; the log channel writes into it while it is open. Also
// the one-line description of a pack-file entry that UNPACK, CAT and volume
// reading print.
#pragma once

#include <cstdint>
#include <string>

#include "files/fs.h"

namespace qv {

struct LogFileState {
  TextFile file;  // attached to the log channel while Run.logOpen
};

extern LogFileState LogFile;

// Each work command calls this before it reads its arguments. Closes an
// open log; a LOG file that does not exist turns logMode into create; opens
// logFileName (append or create), attaches it and writes the header. On
// failure the log channel forwards to the console and the error text of
// the code and the name is written as a message.
void OpenLog();

// Banner line, then "<date> <time> current directory <dir>" from the local
// clock, on the log channel.
void WriteLogHeader();

// "A.TXT 05/03/2017 14:07 1234": name, date, time of the file time taken as
// it is (no zone conversion), size. Cut at 255.
std::string ListingLine(uint32_t size, int64_t fileTime, const std::string& name);
// The same line appended to out (itself cut at 255).
void AppendListingLine(std::string& out, uint32_t size, int64_t fileTime, const std::string& name);

// Closes an open log and detaches it (tests; the run's end does the same).
void CloseLog();

}  // namespace qv
