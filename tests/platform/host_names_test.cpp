// Host names (UTF-8) in code page 437 and back: exact letters both ways,
// the replacement mark for the rest, and the host spellings remembered for
// names with a mark.
#include "platform/dos/host_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/dos/cp437.h"

namespace {

using platform::DosNameToHost;
using platform::HostNameToDos;
using platform::HostTextToDos;

std::string Hex(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

TEST(HostNames, DirectoryEntriesMapOnlyWhenEveryCharacterHasItsOwnCode) {
  struct Case {
    const char* Host;
    const char* Dos;  // null: left out of searches
  } cases[] = {
      {"CUSTOMER.DBF", "CUSTOMER.DBF"},
      {"café.dbf", "caf\x82.dbf"},
      {"Müller.TXT", "M\x81ller.TXT"},
      {"niño", "ni\xA4o"},
      {"ÿ\u00a0.x", "\x98\xFF.x"},
      {"日本.dbf", nullptr},
      {"€uro.dbf", nullptr},
      {"ø.dbf", nullptr},                    // typed as the empty-set glyph, but spelt otherwise
      {"\u25A0.dbf", nullptr},               // the replacement mark's own glyph
      {"\xFF\xFE.dbf", nullptr},             // no UTF-8 at all
      {"\u251C\u00E9.dbf", "\xC3\x82.dbf"},  // a box corner, then an accented letter
  };
  for (const Case& c : cases) {
    std::string dos;
    EXPECT_EQ(HostNameToDos(c.Host, dos), c.Dos != nullptr) << c.Host;
    if (c.Dos != nullptr) {
      EXPECT_EQ(dos, c.Dos) << c.Host;
      EXPECT_EQ(DosNameToHost(dos), std::optional<std::string>(c.Host)) << c.Host;
    }
  }
}

// Every letter of the upper half comes back as the very name, alone and
// next to the others.
TEST(HostNames, EveryMappedNameComesBackAsItWasSpelt) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string glyph;
    platform::AppendUtf8(glyph, static_cast<uint8_t>(b));
    for (const std::string& host : {glyph + ".DBF", "A" + glyph + glyph + "B", glyph + "\u00e9", "\u2554" + glyph}) {
      std::string dos;
      if (!HostNameToDos(host, dos)) {
        EXPECT_EQ(b, 0xFE) << "only the mark's glyph is refused, not " << host;
        continue;
      }
      EXPECT_EQ(DosNameToHost(dos), std::optional<std::string>(host)) << Hex(dos);
    }
  }
}

TEST(HostNames, DosNamesAsTheHostSpellsThem) {
  struct Case {
    const char* Dos;
    const char* Host;
  } cases[] = {
      {"C:\\DATA\\CUSTOMER.DBF", "C:\\DATA\\CUSTOMER.DBF"},  // ASCII byte for byte
      {"C:\\DONN\x90\x45S\\CAF\x82.DBF", "C:\\DONNÉES\\CAFé.DBF"},
      {"a/\x84/b", "a/ä/b"},
      {"/NOSUCH/JOS\x82", "/NOSUCH/JOSé"},
  };
  for (const Case& c : cases) EXPECT_EQ(DosNameToHost(c.Dos), std::optional<std::string>(c.Host)) << Hex(c.Dos);
  EXPECT_EQ(platform::DosTextToHost("open CAF\x82.DBF"), "open CAFé.DBF");
}

// A command line names a file the code page cannot spell: the program shows
// it with the mark and still opens the host's file, with or without the
// extension it adds; a mark that fits two remembered names opens neither.
TEST(HostNames, MarkedNamesFromTheHostOpenTheirHostFile) {
  const std::string mark(1, platform::ReplacementMark);
  EXPECT_EQ(HostTextToDos("SOURCE=C:\\€uro\\Ω€1.dbf,ZAP=Y"), "SOURCE=C:\\" + mark + "uro\\\xEA" + mark + "1.dbf,ZAP=Y");
  EXPECT_EQ(DosNameToHost("C:\\" + mark + "URO\\\xEA" + mark + "1.DBF"),
            std::optional<std::string>("C:\\€uro\\Ω€1.dbf"));
  EXPECT_EQ(HostTextToDos("日本2"), mark + mark + "2");
  EXPECT_EQ(DosNameToHost(mark + mark + "2.DBF"), std::optional<std::string>("日本2.DBF"));
  // Never handed out: the mark stands for itself.
  EXPECT_EQ(DosNameToHost(mark + "3.DBF"), std::optional<std::string>("\u25A03.DBF"));

  HostTextToDos("a¤4 a€4");
  EXPECT_EQ(DosNameToHost("a" + mark + "4"), std::nullopt);
}

}  // namespace
