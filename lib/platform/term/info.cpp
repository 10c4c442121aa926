// The two questions put to terminfo. <term.h> defines a macro for every
// capability name (lines, columns, tab...), so it is included here only,
// and last.
#include <unistd.h>

#include <cstring>

#include "platform/term/term_internal.h"

#include <term.h>

namespace platform {

TerminfoAnswer AskTerminfo(const char* term) {
  TerminfoAnswer answer;
  if (term == nullptr || *term == 0 || std::strcmp(term, "dumb") == 0) return answer;
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != 0) return AnsiProfile();
  answer.Colors = tigetnum("colors");
  char* cup = tigetstr("cup");
  answer.CanAddress = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  // Nothing else asks terminfo; the entry would only leak. cur_term is not
  // assigned directly: some builds make it a per-thread value behind a macro.
  del_curterm(set_curterm(nullptr));
  return answer;
}

}  // namespace platform
