// The emulated PC BIOS: its data area at segment 0040h, the video (10h) and
// system (15h) services, ROM bytes and the CGA status port, all answered by a
// machine profile. The video layer asks these exactly as it asked a PC.
#pragma once
#include <cstdint>

namespace platform {

// Offsets in the BIOS data area (segment 0040h).
inline constexpr uint16_t kBiosVideoMode = 0x49;    // byte
inline constexpr uint16_t kBiosColumns = 0x4A;      // word
inline constexpr uint16_t kBiosCursorPos = 0x50;    // 8 words: column, row per page
inline constexpr uint16_t kBiosCursorShape = 0x60;  // word: end line, start line
inline constexpr uint16_t kBiosActivePage = 0x62;   // byte
inline constexpr uint16_t kBiosRows = 0x84;         // byte: rows - 1 (EGA and later)
inline constexpr uint16_t kBiosEgaInfo = 0x87;      // byte

uint8_t BiosPeek(uint16_t offset);
uint16_t BiosPeekWord(uint16_t offset);
void BiosPoke(uint16_t offset, uint8_t value);
void BiosPokeWord(uint16_t offset, uint16_t value);

// CPU registers handed to and back from a BIOS service.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
  bool carry = false;
  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
};

void BiosVideo(Registers& r);   // interrupt 10h
void BiosSystem(Registers& r);  // interrupt 15h
// A byte of the emulated address space: the BIOS data area (0040h), ROM
// (F000h), the tables that services point to, and screen memory.
uint8_t FarPeek(uint16_t segment, uint16_t offset);
uint8_t PortIn(uint16_t port);  // 3DAh: the CGA status port
inline constexpr uint16_t kCgaStatusPort = 0x3DA;
inline constexpr uint8_t kStatusDisplayOff = 0x01;       // bit 0: not drawing
inline constexpr uint8_t kStatusVerticalRetrace = 0x08;  // bit 3
// CLI and STI around a snow-free store. Nothing here can interrupt a store,
// so they only mark the place.
void DisableInterrupts();
void EnableInterrupts();
// How often the status port was read since InitMachine (shows that the
// snow-free paths ran).
uint32_t StatusPortReads();

// Machine profiles. The default is a VGA colour screen in mode 3; NO_COLOR
// (or a terminal with fewer than 8 colours) gives a monochrome VGA in mode 7.
enum class Machine : uint8_t {
  VgaColor,
  VgaMono,
  Vga43,
  Vga50,
  Mda,
  Cga80,
  Cga40,
  EgaColor,
  EgaMono,
  EgaInactive,
  PcJr,
  Convertible,
  Pc3270,
  CgaOnVgaBios,  // a VGA-class BIOS whose active display is a CGA (code 2)
};
// Sets up the data area, screen memory (cleared) and services for a machine.
void InitMachine(Machine machine);
Machine CurrentMachine();

}  // namespace platform
