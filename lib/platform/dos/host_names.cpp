// Host names (UTF-8) and the code page 437 names the system holds.
#include "platform/dos/host_names.h"

#include <cstring>
#include <vector>

#include "platform/dos/cp437.h"
#include "platform/dos/names.h"

namespace platform {
namespace {

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The byte whose glyph is exactly this character. The look-alikes the
// keyboard takes (beta for sharp s, ...) are left out: a name must come back
// as it was spelt.
int ExactCode(char32_t c) {
  int b = UnicodeToCp437(c);
  if (b < 0x80 || Cp437ToUnicode(static_cast<uint8_t>(b)) != c) return -1;
  // The glyph of the mark itself cannot be told from the mark.
  return b == static_cast<uint8_t>(ReplacementMark) ? -1 : b;
}

// Appends the code page 437 form; true when every character had a code.
bool Convert(std::string_view host, std::string& dos) {
  bool exact = true;
  for (std::size_t i = 0; i < host.size();) {
    if (IsAscii(host[i])) {
      dos += host[i++];
      continue;
    }
    bool runExact = true;
    while (i < host.size() && !IsAscii(host[i])) {
      // A byte that starts no whole character is one mark of its own.
      const Utf8Decoded u = DecodeUtf8(host.substr(i));
      const bool whole = u.Status == Utf8Status::Ok;
      int b = whole ? ExactCode(u.Ch) : -1;
      if (b < 0) runExact = false;
      dos += b < 0 ? ReplacementMark : static_cast<char>(b);
      i += whole ? u.Length : 1;
    }
    exact = exact && runExact;
  }
  return exact;
}

// Code page 437 bytes as the host spells them; ASCII (control bytes too)
// stays as it is.
std::string Decode(std::string_view dos) {
  std::string host;
  for (char ch : dos) {
    if (IsAscii(ch)) {
      host += ch;
    } else {
      AppendUtf8(host, static_cast<uint8_t>(ch));
    }
  }
  return host;
}

// Where names stand in a command line, a variable or a path: the pieces
// between these are remembered one by one.
bool EndsPiece(char c) { return std::strchr(" \t,;=:/\\\"", c) != nullptr && c != 0; }

// Host spellings of pieces that hold the replacement mark, newest last.
struct Spelling {
  std::string Dos, Host;
};
constexpr std::size_t SpellingsKept = 64;
std::vector<Spelling> g_spellings;

void Remember(std::string_view dos, std::string_view host) {
  for (const Spelling& s : g_spellings)
    if (s.Dos == dos && s.Host == host) return;
  if (g_spellings.size() >= SpellingsKept) g_spellings.erase(g_spellings.begin());
  g_spellings.push_back({std::string(dos), std::string(host)});
}

// A marked component: a remembered piece, or one with an extension the
// program added (".DBF" to a table name typed without one). Empty when
// pieces of different host names fit.
std::optional<std::string> Remembered(std::string_view component) {
  std::optional<std::string> found;
  for (const Spelling& s : g_spellings) {
    if (component.size() < s.Dos.size() || !detail::EqualNoCase(component.substr(0, s.Dos.size()), s.Dos)) continue;
    std::string_view rest = component.substr(s.Dos.size());
    if (!rest.empty() && (rest[0] != '.' || rest.find(ReplacementMark) != std::string_view::npos)) continue;
    std::string host = s.Host + Decode(rest);
    if (found && !detail::EqualNoCase(*found, host)) return std::nullopt;
    found = host;
  }
  // Never seen: the mark stands for itself.
  return found ? found : std::optional<std::string>(Decode(component));
}

// A bound name starts with a byte no name typed, given or listed can hold.
constexpr char Bound = '\0';

bool IsBound(std::string_view name) { return !name.empty() && name[0] == Bound; }

}  // namespace

bool HostNameToDos(std::string_view host, std::string& dos) {
  dos.clear();
  return Convert(host, dos);
}

std::string HostTextToDos(std::string_view host) {
  std::string dos;
  if (Convert(host, dos)) return dos;
  // ASCII maps to itself, so the pieces of both texts end at the same
  // characters.
  std::size_t h = 0, d = 0;
  while (h <= host.size() && d <= dos.size()) {
    std::size_t hEnd = h, dEnd = d;
    while (hEnd < host.size() && !EndsPiece(host[hEnd])) ++hEnd;
    while (dEnd < dos.size() && !EndsPiece(dos[dEnd])) ++dEnd;
    std::string_view dosPiece = std::string_view(dos).substr(d, dEnd - d);
    if (dosPiece.find(ReplacementMark) != std::string_view::npos)
      Remember(dosPiece, std::string_view(host).substr(h, hEnd - h));
    h = hEnd + 1;
    d = dEnd + 1;
  }
  return dos;
}

std::optional<std::string> DosNameToHost(std::string_view dos) {
  if (IsBound(dos)) return std::string(dos.substr(1));
  bool ascii = true;
  for (char c : dos) ascii = ascii && IsAscii(c);
  if (ascii) return std::string(dos);
  std::string host;
  for (std::size_t i = 0; i <= dos.size();) {
    std::size_t end = i;
    while (end < dos.size() && dos[end] != '/' && dos[end] != '\\' && dos[end] != ':') ++end;
    std::string_view component = dos.substr(i, end - i);
    if (component.find(ReplacementMark) != std::string_view::npos) {
      std::optional<std::string> spelt = Remembered(component);
      if (!spelt) return std::nullopt;
      host += *spelt;
    } else {
      host += Decode(component);
    }
    if (end < dos.size()) host += dos[end];
    i = end + 1;
  }
  return host;
}

std::string DosTextToHost(std::string_view dos) { return Decode(dos); }

std::string DosNameForHost(std::string_view host) {
  std::string dos;
  if (Convert(host, dos)) return dos;
  std::string bound(1, Bound);
  bound += host;
  return bound;
}

std::string DosShownName(std::string_view name) {
  if (!IsBound(name)) return std::string(name);
  std::string dos;
  Convert(name.substr(1), dos);
  return dos;
}

}  // namespace platform
