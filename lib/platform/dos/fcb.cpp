// The name parse of a file control block (service 29h).
#include "platform/dos/fcb.h"

#include "platform/dos/files.h"
#include "platform/dos/names.h"

namespace platform {

// Service 29h with no options: nothing skipped before the name, fields not
// in the text are left blank.
uint8_t DosParseFileName(std::string_view text, FileControlBlock& fcb, std::size_t& consumed) {
  fcb = FileControlBlock{};
  std::size_t i = 0;
  uint8_t result = 0;
  bool badDrive = false;
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (text.size() >= 2 && text[1] == ':' && isLetter(text[0])) {
    if (DosDriveExists(text[0])) {
      fcb.Drive = static_cast<uint8_t>(detail::Upper(text[0]) - 'A' + 1);
    } else {
      badDrive = true;
    }
    i = 2;
  }
  auto field = [&](char* dst, std::size_t width) {
    std::size_t k = 0;
    while (i < text.size() && !detail::IsTerminator(text[i])) {
      char c = text[i];
      if (k < width) {
        if (c == '*') {
          for (; k < width; ++k) dst[k] = '?';
          result = 1;
        } else {
          if (c == '?') result = 1;
          dst[k++] = detail::Upper(c);
        }
      }
      ++i;  // characters past the field's width are passed over
    }
  };
  field(fcb.Name, 8);
  if (i < text.size() && text[i] == '.') {
    ++i;
    field(fcb.Ext, 3);
  }
  consumed = i;
  return badDrive ? 255 : result;
}

}  // namespace platform
