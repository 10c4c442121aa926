// Host names and code page 437. The host spells names in UTF-8; the system
// holds, shows and types them in code page 437. A character that code page
// 437 holds (é, ü, ñ, ...) maps both ways; one it does not hold becomes the
// replacement mark, and where such a name came from (the command line, the
// environment, the current directory) its host spelling is remembered, so
// that the name still opens the host's file. ASCII passes unchanged, byte
// for byte, both ways.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Shown for a character of a host name that code page 437 does not hold.
inline constexpr char ReplacementMark = '\xFE';

// A directory entry's name in code page 437; false when it cannot be
// mapped (such an entry is left out of directory searches).
bool HostNameToDos(std::string_view host, std::string& dos);
// Text from the host (an argument, a variable, a directory): in code page
// 437, with the replacement mark where a character has no code.
std::string HostTextToDos(std::string_view host);
// The host spelling of a DOS name (a path; its separators and any drive
// prefix stay as they are). Empty when a replacement mark leaves it open
// which of several remembered host names is meant.
std::optional<std::string> DosNameToHost(std::string_view dos);
// Code page 437 text as the host shows it (UTF-8), for reports on the
// standard streams.
std::string DosTextToHost(std::string_view dos);

// A name given in the host's spelling (an argument, a variable) as the
// system holds it. A name code page 437 spells exactly is that spelling; one
// with characters it lacks is bound to its host spelling, so that it opens
// the file it names even where other names share its spelling with marks
// (клиент beside the current directory данные, or 東京 and 大阪 given
// together). Such a bound name is for opening only: DosShownName gives the
// text to show or report, and appending an extension to it keeps the binding.
std::string DosNameForHost(std::string_view host);
// The text a name shows as (code page 437): a bound name's spelling with the
// replacement marks; any other name as it is.
std::string DosShownName(std::string_view name);

}  // namespace platform
