// Reading a secret at the terminal with echo off, as the host's console does
// for a password: the prompt and the answer go through the terminal itself,
// never through standard output or the log.
#pragma once

#include <string>

#include "platform/secret_text.h"

namespace qv {

// Writes prompt to the terminal at terminalPath, reads one line with echo
// off into answer (without its line end; the end of input reads as an empty
// line) and puts the echo back. False when there is no terminal there (a
// script, a job without a controlling terminal); answer is then empty.
bool ReadTerminalSecret(const std::string& terminalPath, const std::string& prompt, SecretText& answer);

}  // namespace qv
