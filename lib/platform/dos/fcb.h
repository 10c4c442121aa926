// The file control block's name parse.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Service 29h, parse a file name into a control block with no options: the
// result is 0 (parsed), 1 (wildcards seen) or 255 (a drive that does not
// exist); `consumed` is how many characters the parse took.
struct FileControlBlock {
  uint8_t Drive = 0;
  char Name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  char Ext[3] = {' ', ' ', ' '};
};
uint8_t DosParseFileName(std::string_view text, FileControlBlock& fcb, std::size_t& consumed);

}  // namespace platform
