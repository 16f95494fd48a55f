// A stand-in for the maker's error-text library, built as QVERR32.DLL for
// the tests. Its behaviour is steered through the environment:
//   QVERR_TEST_VERSION  what getversion returns (default 1)
// It records each errText call in QVERR_TEST_ASKED (the code asked for).
// Code 2 has no text here (the output stays empty).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int32_t getversion(void) {
  const char* version = std::getenv("QVERR_TEST_VERSION");
  return version ? static_cast<int32_t>(std::atoi(version)) : 1;
}

#ifndef QVERR_NO_ERRTEXT
extern "C" void errText(int32_t code, const unsigned char* name, uint16_t one, unsigned char* out) {
  setenv("QVERR_TEST_ASKED", std::to_string(code).c_str(), 1);
  if (code == 2) return;
  std::string text = "QVERR " + std::to_string(code) + " [" +
                     std::string(reinterpret_cast<const char*>(name + 1), name[0]) + "] one=" + std::to_string(one) +
                     " empty=" + (out[0] == 0 ? "yes" : "no");
  if (code == 7) text = std::string(300, 'L');  // longer than the buffer holds: cut by the library
  size_t length = text.size() > 255 ? 255 : text.size();
  out[0] = static_cast<unsigned char>(length);
  std::memcpy(out + 1, text.data(), length);
}
#endif
