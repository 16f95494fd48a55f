// The command shell: the program's entry and its run.
//
//   run_state.h     the run state record (Run) every command reads
//   line_reader.h   the one current line (Reader): words, names, numbers,
//                   next lines from the arguments, the console or a text file
//   console.h       console output and input, the log channel, WriteMessage,
//                   AskYesNo and ShowInfo (message boxes)
//   command_loop.h  the keyword loop, option actions, help text; each
//                   program's main supplies its own keyword table
//   error_report.h  the ways the program ends: exit codes, Halt, the error
//                   report of an unhandled error, run-time errors
//   log_file.h      the LOG/TO file opened by each work command, ListingLine
//   banner.h        the banner line
//   startup.h       start-up, in its own library above pack/: extension,
//                   greeting, macros, a pack file named first
//
// Contract: everything reaches the program through the line reader; every
// report goes through the console, the log channel or a box; console input
// that has ended reads as an empty line, so no prompt loops or waits on it;
// only RunGuarded (the mains' top level) turns errors into exit codes.
#pragma once

#include "shell/banner.h"
#include "shell/command_loop.h"
#include "shell/console.h"
#include "shell/error_report.h"
#include "shell/line_reader.h"
#include "shell/log_file.h"
#include "shell/run_state.h"
