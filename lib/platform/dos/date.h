// The date service.
#pragma once
#include <cstdint>

namespace platform {

struct DosDate {
  uint16_t Year;
  uint8_t Month;
  uint8_t Day;
};
// Today, in the host's local time.
DosDate DosToday();

}  // namespace platform
