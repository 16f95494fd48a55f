// The error raised for malformed database data and for failed reads and
// writes of a database file. Nothing in the program catches it: it ends the
// run through the error report, which shows its class and message.
#pragma once

#include <cstdint>
#include <string>

#include "platform/exception.h"

namespace qv {

class EInvalidRFF : public QvException {
 public:
  // position: the file offset the error is about (the last byte consumed by
  // a read, the written size for a write); shown in the message only where
  // the message says so.
  EInvalidRFF(const std::string& message, int64_t position, const void* raisedAt)
      : QvException(message, raisedAt), position_(position) {}
  const char* ClassName() const override { return "EInvalidRFF"; }
  int64_t Position() const { return position_; }

 private:
  int64_t position_;
};

}  // namespace qv
