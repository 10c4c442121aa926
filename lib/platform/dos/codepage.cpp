// The code pages come from glibc's iconv: its tables are the ones the rest
// of the host uses, and no copy of ours can drift from them.
#include "platform/dos/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

bool BuildCodePageTable(std::string_view hostName, CodePageTable& table) {
  table = CodePageTable{};
  const std::string name(hostName);
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool singleByte = true;
  for (int b = 0; b < 256; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    const std::size_t made = sizeof out - outLeft;
    // A byte that starts a two-byte character (EINVAL) is not a code page of
    // single bytes; one without a character (EILSEQ) is a gap in the page.
    if (r == static_cast<std::size_t>(-1) || inLeft != 0 || made == 0 || made > 4) {
      if (r == static_cast<std::size_t>(-1) && errno == EINVAL) singleByte = false;
      continue;
    }
    std::memcpy(table.Utf8[b], out, made);
    table.Length[b] = static_cast<uint8_t>(made);
  }
  iconv_close(cd);
  for (int b = 0; b < 128 && singleByte; ++b)
    if (table.Length[b] != 1 || table.Utf8[b][0] != b) singleByte = false;
  return singleByte;
}

}  // namespace platform
