// BIOS services and machine profiles. Each profile answers the video and
// system services the way that machine's BIOS did, including the ones that
// do not answer at all (an old BIOS leaves the registers as they were).
#include "platform/pc/bios.h"

#include <cstddef>

#include "platform/pc/screen_memory.h"

namespace platform {
namespace {

// ROM addresses of the tables the services point to (segment F000h).
constexpr uint16_t kRomSegment = 0xF000;
constexpr uint16_t kConfigTable = 0xE6F5;
constexpr uint16_t kLcdTable = 0xE800;
constexpr uint16_t kQuery3270Table = 0xE900;
constexpr uint16_t kModelByte = 0xFFFE;

struct Profile {
  uint8_t mode;
  uint8_t columns;
  uint8_t rowsByte;  // 0040:0084, rows - 1; 0 where the BIOS keeps none
  uint16_t cursorShape;
  uint8_t model;  // F000:FFFE
  uint8_t submodel;
  bool configTable;     // service 15h/C0h answers
  uint8_t displayCode;  // 1Ah answer (active display); 0 = no VGA-class BIOS
  bool ega;             // 12h/BL=10h answers
  uint8_t egaMono;      // its BH: 1 = monochrome display
  uint8_t egaInfo;      // 0040:0087
  bool lcd;             // PC Convertible display parameters
  bool query3270;       // 30h answers with a table
};

// Index by Machine.
constexpr Profile kProfiles[] = {
    // mode cols rows shape   model sub  C0h   1Ah   EGA   BH 87h   LCD    3270
    {3, 80, 24, 0x0607, 0xFC, 0x04, true, 8, true, 0, 0x60, false, false},   // VgaColor
    {7, 80, 24, 0x0B0C, 0xFC, 0x04, true, 7, true, 1, 0x60, false, false},   // VgaMono
    {3, 80, 42, 0x0607, 0xFC, 0x04, true, 8, true, 0, 0x60, false, false},   // Vga43
    {3, 80, 49, 0x0607, 0xFC, 0x04, true, 8, true, 0, 0x60, false, false},   // Vga50
    {7, 80, 0, 0x0B0C, 0xFE, 0x00, false, 0, false, 0, 0x00, false, false},  // Mda
    {3, 80, 0, 0x0607, 0xFF, 0x00, false, 0, false, 0, 0x00, false, false},  // Cga80
    {1, 40, 0, 0x0607, 0xFF, 0x00, false, 0, false, 0, 0x00, false, false},  // Cga40
    {3, 80, 24, 0x0607, 0xFC, 0x01, true, 0, true, 0, 0x60, false, false},   // EgaColor
    {7, 80, 24, 0x0B0C, 0xFC, 0x01, true, 0, true, 1, 0x60, false, false},   // EgaMono
    {3, 80, 24, 0x0607, 0xFC, 0x01, true, 0, true, 1, 0x68, false, false},   // EgaInactive
    {3, 80, 0, 0x0607, 0xFD, 0x00, false, 0, false, 0, 0x00, false, false},  // PcJr
    {3, 80, 0, 0x0607, 0xF9, 0x00, true, 0, false, 0, 0x00, true, false},    // Convertible
    {3, 80, 0, 0x0607, 0xFE, 0x00, false, 0, false, 0, 0x00, false, true},   // Pc3270
    {3, 80, 24, 0x0607, 0xFC, 0x04, true, 2, true, 0, 0x60, false, false},   // CgaOnVgaBios
};
static_assert(sizeof(kProfiles) / sizeof(kProfiles[0]) == static_cast<std::size_t>(Machine::CgaOnVgaBios) + 1);

Machine g_machine = Machine::VgaColor;
uint8_t g_portPhase = 0;
uint32_t g_portReads = 0;

const Profile& P() { return kProfiles[static_cast<std::size_t>(g_machine)]; }

uint8_t RomByte(uint16_t offset) {
  const Profile& p = P();
  if (offset == kModelByte) return p.model;
  if (p.configTable && offset >= kConfigTable && offset < kConfigTable + 10) {
    // Length word 8, model, submodel, BIOS revision, feature byte, reserved.
    const uint8_t table[10] = {8, 0, p.model, p.submodel, 0, 0x70, 0, 0, 0, 0};
    return table[offset - kConfigTable];
  }
  if (p.lcd && offset >= kLcdTable && offset < kLcdTable + 2) {
    const uint8_t table[2] = {0x40, 0x51};  // word 5140h: the LCD panel
    return table[offset - kLcdTable];
  }
  if (p.query3270 && offset >= kQuery3270Table && offset < kQuery3270Table + 4) {
    const uint8_t table[4] = {0x01, 0x00, 0x02, 0x00};  // byte 2: a 3270 display
    return table[offset - kQuery3270Table];
  }
  return 0xFF;  // unprogrammed ROM
}

}  // namespace

void InitMachine(Machine machine) {
  g_machine = machine;
  g_portPhase = 0;
  g_portReads = 0;
  const Profile& p = P();
  for (uint16_t i = 0; i < 256; ++i) BiosPoke(i, 0);
  BiosPoke(kBiosVideoMode, p.mode);
  BiosPokeWord(kBiosColumns, p.columns);
  BiosPoke(kBiosRows, p.rowsByte);
  BiosPokeWord(kBiosCursorShape, p.cursorShape);
  BiosPoke(kBiosEgaInfo, p.egaInfo);
  ClearVideoMemory();
}

Machine CurrentMachine() { return g_machine; }

void BiosVideo(Registers& r) {
  const Profile& p = P();
  switch (r.ah()) {
    case 0x01: BiosPokeWord(kBiosCursorShape, r.cx); break;
    case 0x02: BiosPokeWord(static_cast<uint16_t>(kBiosCursorPos + 2 * (r.bh() & 7)), r.dx); break;
    case 0x03:
      r.dx = BiosPeekWord(static_cast<uint16_t>(kBiosCursorPos + 2 * (r.bh() & 7)));
      r.cx = BiosPeekWord(kBiosCursorShape);
      break;
    case 0x0F:
      r.set_al(BiosPeek(kBiosVideoMode));
      r.set_ah(BiosPeek(kBiosColumns));
      r.set_bh(BiosPeek(kBiosActivePage));
      break;
    case 0x12:
      if (!p.ega) break;
      if (r.bl() == 0x10) {
        r.set_bh(p.egaMono);
        r.set_bl(3);  // 256K of display memory
        r.cx = 0x0009;
      } else if (r.bl() == 0x34 && p.displayCode != 0) {
        uint8_t info = BiosPeek(kBiosEgaInfo);
        // Bit 0 set means the emulation is off; AL 0 switches it on.
        BiosPoke(kBiosEgaInfo, static_cast<uint8_t>(r.al() == 0 ? info & ~1 : info | 1));
        r.set_al(0x12);
      }
      break;
    case 0x15:
      if (p.lcd) {
        r.es = kRomSegment;
        r.di = kLcdTable;
      }
      break;
    case 0x1A:
      if (p.displayCode != 0 && r.al() == 0) {
        r.set_al(0x1A);
        r.set_bl(p.displayCode);
        r.set_bh(0);
      }
      break;
    case 0x30:
      if (p.query3270) {
        r.cx = kRomSegment;
        r.dx = kQuery3270Table;
      }
      break;
    default: break;
  }
}

void BiosSystem(Registers& r) {
  if (r.ah() == 0xC0 && P().configTable) {
    r.es = kRomSegment;
    r.bx = kConfigTable;
    r.set_ah(0);
    r.carry = false;
    return;
  }
  r.set_ah(0x86);  // function not supported
  r.carry = true;
}

uint8_t FarPeek(uint16_t segment, uint16_t offset) {
  if (segment == 0x0040) return BiosPeek(offset);
  if (segment == kRomSegment) return RomByte(offset);
  if (segment == 0xB800 || segment == 0xB000) return VideoPeek(offset);
  return 0;
}

uint8_t PortIn(uint16_t port) {
  if (port != kCgaStatusPort) return 0xFF;
  // A frame in miniature: lines drawn with horizontal retraces between them,
  // then a vertical retrace. Every read moves the beam on, so each wait of a
  // snow-free store ends, and long writes meet a vertical retrace both early
  // and near their end.
  static constexpr uint8_t kFrame[] = {
      0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x09, 0x09, 0x09, 0x09,
  };
  ++g_portReads;
  uint8_t status = kFrame[g_portPhase];
  g_portPhase = static_cast<uint8_t>((g_portPhase + 1) % sizeof(kFrame));
  return status;
}

uint32_t StatusPortReads() { return g_portReads; }

void DisableInterrupts() {}
void EnableInterrupts() {}

}  // namespace platform
