// Today's date in the host's local time.
#include "platform/dos/date.h"

#include <ctime>

namespace platform {

DosDate DosToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return DosDate{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
                 static_cast<uint8_t>(tm.tm_mday)};
}

}  // namespace platform
