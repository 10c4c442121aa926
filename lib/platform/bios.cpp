// BIOS services and machine profiles (first cut: the two VGA screens).
#include "platform/bios.h"

#include "platform/video.h"

namespace platform {
namespace {
// Answers BIOS video calls, far memory reads and port reads from emulated state. InitMachine
// selects the machine and fills the BIOS data area. BiosVideo updates that area, and FarPeek reads
// it back.
Machine g_machine = Machine::VgaColor;
}  // namespace

void InitMachine(Machine machine) {
  g_machine = machine;
  for (uint16_t i = 0; i < 256; ++i) BiosPoke(i, 0);
  bool mono = machine == Machine::VgaMono;
  BiosPoke(kBiosVideoMode, mono ? 7 : 3);
  BiosPokeWord(kBiosColumns, 80);
  // The BIOS keeps the row count less one, so 24 means 25 lines.
  BiosPoke(kBiosRows, 24);
  BiosPokeWord(kBiosCursorShape, mono ? 0x0B0C : 0x0607);
  ClearVideoMemory();
}

Machine CurrentMachine() { return g_machine; }

void BiosVideo(Registers& r) {
  switch (r.ah()) {
    case 0x01:
      BiosPokeWord(kBiosCursorShape, r.cx);
      break;
    case 0x02:
      // Each page has a two-byte slot; the mask wraps page 9 to slot 1, offset 2.
      BiosPokeWord(static_cast<uint16_t>(kBiosCursorPos + 2 * (r.bh() & 7)), r.dx);
      break;
    case 0x1A:
      if (r.al() == 0) {
        r.set_al(0x1A);
        r.set_bl(g_machine == Machine::VgaMono ? 7 : 8);
        r.set_bh(0);
      }
      break;
    default:
      break;
  }
}

// Carry set reports failure to the caller.
void BiosSystem(Registers& r) { r.carry = true; }

uint8_t FarPeek(uint16_t segment, uint16_t offset) {
  if (segment == 0x0040) return BiosPeek(offset);
  if (segment == 0xF000 && offset == 0xFFFE) return 0xFC;
  if (segment == 0xB800 || segment == 0xB000) return VideoPeek(offset);
  return 0;
}

uint8_t PortIn(uint16_t) { return 0x09; }

}  // namespace platform
