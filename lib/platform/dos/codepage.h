// The host's conversion tables for the code pages tables are written in:
// a single-byte code page as the UTF-8 form of each of its 256 bytes, built
// once through iconv, so that converting a value is a table look-up.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

struct CodePageTable {
  // The UTF-8 bytes of each byte's character; Length 0: the code page has
  // no character for that byte.
  uint8_t Utf8[256][4] = {};
  uint8_t Length[256] = {};
};

// Fills the table for the host's name of a code page ("CP1252", "IBM850",
// "ISO-8859-1"). False when the host knows no such code page or it is not
// one byte per character (every ASCII byte must stand for itself).
bool BuildCodePageTable(std::string_view hostName, CodePageTable& table);

}  // namespace platform
