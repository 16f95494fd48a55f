// Setting entries of a pack file: written into section QUORVANE of QV.INI
// while unpacking, shown only by CAT and while the INI option is on.
//
//   first setting   Updating <QV.INI's path>
//                   Registry say QV.INI is at <value>   (when it differs)
//   each setting    Set KEY=VALUE   (KEY=VALUE with the INI option)
//
// A setting named QUORVANE would move the configuration to a file of the
// pack's choosing, so it is shown (KEY=VALUE) but never written; so is a
// setting without a key. Lines go to the log channel.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// One setting entry that matched UNPACK's spec: trailing blanks of the value
// removed, settingsFound counted up, written unless listing or the INI
// option is on (an empty value removes the key), and its line shown. A
// failed write is reported by its box; the line is shown all the same.
void ApplySetting(const std::string& key, const std::string& value, bool listing, int32_t& settingsFound);

}  // namespace qv
