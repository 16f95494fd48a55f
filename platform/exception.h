// The errors that end the program through the error report: each carries
// its class name, its message and the low 32 bits of the address where it
// was raised. Only the programs' top level catches them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qv {

class QvException : public std::runtime_error {
 public:
  QvException(const std::string& message, const void* raisedAt)
      : std::runtime_error(message), address_(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(raisedAt))) {}
  virtual const char* ClassName() const = 0;
  uint32_t Address() const { return address_; }

 private:
  uint32_t address_;
};

// Input/output errors of the console, the log and the program's text and
// byte files. The message is the run-time's text for the code.
class EInOutError : public QvException {
 public:
  EInOutError(int32_t code, const void* raisedAt);
  const char* ClassName() const override { return "EInOutError"; }
  int32_t Code() const { return code_; }
  static std::string TextFor(int32_t code);

 private:
  int32_t code_;
};

// The address of the raising code, for the error report: throw EInOutError(code, QV_HERE).
#define QV_HERE (__builtin_return_address(0))

}  // namespace qv
