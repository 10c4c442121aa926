// The date service.
#pragma once
#include <cstdint>

namespace platform {

struct DosDate {
  uint16_t year;
  uint8_t month;
  uint8_t day;
};
// Today, in the host's local time.
DosDate DosToday();

}  // namespace platform
