// The emulated PC BIOS: its data area at segment 0040h, the video (10h) and
// system (15h) services, ROM bytes and the CGA status port, all answered by a
// machine profile. The video layer asks these exactly as it asked a PC.
#pragma once
#include <cstdint>

namespace platform {

// Offsets in the BIOS data area (segment 0040h).
inline constexpr uint16_t BiosVideoMode = 0x49;    // byte
inline constexpr uint16_t BiosColumns = 0x4A;      // word
inline constexpr uint16_t BiosCursorPos = 0x50;    // 8 words: column, row per page
inline constexpr uint16_t BiosCursorShape = 0x60;  // word: end line, start line
inline constexpr uint16_t BiosActivePage = 0x62;   // byte
inline constexpr uint16_t BiosRows = 0x84;         // byte: rows - 1 (EGA and later)
inline constexpr uint16_t BiosEgaInfo = 0x87;      // byte

uint8_t BiosPeek(uint16_t offset);
uint16_t BiosPeekWord(uint16_t offset);
void BiosPoke(uint16_t offset, uint8_t value);
void BiosPokeWord(uint16_t offset, uint16_t value);

// CPU registers handed to and back from a BIOS service.
struct Registers {
  uint16_t Ax = 0, Bx = 0, Cx = 0, Dx = 0, Si = 0, Di = 0, Es = 0;
  bool Carry = false;
  uint8_t Ah() const { return Ax >> 8; }
  uint8_t Al() const { return Ax & 0xFF; }
  uint8_t Bh() const { return Bx >> 8; }
  uint8_t Bl() const { return Bx & 0xFF; }
  void SetAh(uint8_t v) { Ax = static_cast<uint16_t>((Ax & 0x00FF) | (v << 8)); }
  void SetAl(uint8_t v) { Ax = static_cast<uint16_t>((Ax & 0xFF00) | v); }
  void SetBh(uint8_t v) { Bx = static_cast<uint16_t>((Bx & 0x00FF) | (v << 8)); }
  void SetBl(uint8_t v) { Bx = static_cast<uint16_t>((Bx & 0xFF00) | v); }
};

void BiosVideo(Registers& r);   // interrupt 10h
void BiosSystem(Registers& r);  // interrupt 15h
// A byte of the emulated address space: the BIOS data area (0040h), ROM
// (F000h), the tables that services point to, and screen memory.
uint8_t FarPeek(uint16_t segment, uint16_t offset);
uint8_t PortIn(uint16_t port);  // 3DAh: the CGA status port
inline constexpr uint16_t CgaStatusPort = 0x3DA;
inline constexpr uint8_t StatusDisplayOff = 0x01;       // bit 0: not drawing
inline constexpr uint8_t StatusVerticalRetrace = 0x08;  // bit 3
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
