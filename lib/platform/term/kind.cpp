#include "platform/term/kind.h"

#include <cstring>

namespace platform {
namespace {

constexpr TerminalKind Kinds[] = {
    // The Linux console takes ESC[3 q as "set Caps Lock LED", so it gets the
    // shape in its own form (as its terminfo cnorm and civis do).
    {"linux", "\x1b[?6c", "\x1b[?2c", "\x1b[?0c"},
    // Everything else understands DECSCUSR: blinking block and underline.
    {"", "\x1b[1 q", "\x1b[3 q", "\x1b[0 q"},
};

}  // namespace

const TerminalKind& TerminalKindFor(const char* term) {
  for (const TerminalKind& kind : Kinds) {
    std::size_t n = std::strlen(kind.TermPrefix);
    if (n == 0 || (term != nullptr && std::strncmp(term, kind.TermPrefix, n) == 0)) return kind;
  }
  return Kinds[sizeof Kinds / sizeof Kinds[0] - 1];
}

}  // namespace platform
