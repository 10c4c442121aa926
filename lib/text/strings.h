// Text helpers on ShortStrings. Each returns a new text; arguments are never
// changed. The only blank is the space (byte 32); case is plain ASCII.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/short_string.h"

namespace text {

Str PadRight(std::string_view s, uint8_t n);
Str TrimLeft(std::string_view s);
Str TrimRight(std::string_view s);
Str Trim(std::string_view s);
Str UpperStr(std::string_view s);
Str LowerStr(std::string_view s);
Str CharStr(uint8_t n, char c);
Str SpaceStr(uint8_t n);

// Scans; positions count from 1. NotFound is set on every call.
uint8_t LastOf(std::string_view s, uint8_t start, char c, bool& NotFound);
uint8_t LastNotOf(std::string_view s, uint8_t start, char c, bool& NotFound);
uint16_t FirstOf(std::string_view s, uint8_t start, char c, bool& NotFound);
uint16_t FirstNotOf(std::string_view s, uint8_t start, char c, bool& NotFound);

// Where a file name's extension begins: the last dot of its last part
// (after its last "\", "/" or drive colon), or npos when that part has none.
std::size_t ExtensionDot(std::string_view name);
// Whether the last part of a file name holds a dot. Only a name whose last
// part has none gets a default extension, so "v1.0/data" is data.DBF in v1.0
// and "../sales" sales.DBF.
bool HasExtension(std::string_view name);

// Bits First..Last of w, bit 0 being the most significant.
uint16_t BitField(uint16_t w, uint8_t first, uint8_t last);

}  // namespace text
