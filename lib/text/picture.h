// Numbers under an edit mask such as "ZZ,ZZZ,ZZ9".
#pragma once
#include <cstdint>
#include <string_view>

#include "text/short_string.h"

namespace text {

using PictureMask = ShortString<255>;

// Status: 0 formatted; 1 negative value with no sign position shown;
// 2 bad mask character or a misplaced ",", ")" or "R"; 3 a second ".".
ShortString<32> FormatPicture(double value, std::string_view mask, int16_t& status);

}  // namespace text
