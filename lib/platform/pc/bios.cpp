// BIOS services and machine profiles. Each profile answers the video and
// system services the way that machine's BIOS did, including the ones that
// do not answer at all (an old BIOS leaves the registers as they were).
#include "platform/pc/bios.h"

#include <cstddef>

#include "platform/pc/screen_memory.h"

namespace platform {
namespace {

// ROM addresses of the tables the services point to (segment F000h).
constexpr uint16_t RomSegment = 0xF000;
constexpr uint16_t ConfigTable = 0xE6F5;
constexpr uint16_t LcdTable = 0xE800;
constexpr uint16_t Query3270Table = 0xE900;
constexpr uint16_t ModelByte = 0xFFFE;

struct Profile {
  uint8_t Mode;
  uint8_t Columns;
  uint8_t RowsByte;  // 0040:0084, rows - 1; 0 where the BIOS keeps none
  uint16_t CursorShape;
  uint8_t Model;  // F000:FFFE
  uint8_t Submodel;
  bool ConfigTable;     // service 15h/C0h answers
  uint8_t DisplayCode;  // 1Ah answer (active display); 0 = no VGA-class BIOS
  bool Ega;             // 12h/BL=10h answers
  uint8_t EgaMono;      // its BH: 1 = monochrome display
  uint8_t EgaInfo;      // 0040:0087
  bool Lcd;             // PC Convertible display parameters
  bool Query3270;       // 30h answers with a table
};

// Index by Machine.
constexpr Profile Profiles[] = {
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
static_assert(sizeof(Profiles) / sizeof(Profiles[0]) == static_cast<std::size_t>(Machine::CgaOnVgaBios) + 1);

Machine g_machine = Machine::VgaColor;
uint8_t g_portPhase = 0;
uint32_t g_portReads = 0;

const Profile& P() { return Profiles[static_cast<std::size_t>(g_machine)]; }

uint8_t RomByte(uint16_t offset) {
  const Profile& p = P();
  if (offset == ModelByte) return p.Model;
  if (p.ConfigTable && offset >= ConfigTable && offset < ConfigTable + 10) {
    // Length word 8, model, submodel, BIOS revision, feature byte, reserved.
    const uint8_t table[10] = {8, 0, p.Model, p.Submodel, 0, 0x70, 0, 0, 0, 0};
    return table[offset - ConfigTable];
  }
  if (p.Lcd && offset >= LcdTable && offset < LcdTable + 2) {
    const uint8_t table[2] = {0x40, 0x51};  // word 5140h: the LCD panel
    return table[offset - LcdTable];
  }
  if (p.Query3270 && offset >= Query3270Table && offset < Query3270Table + 4) {
    const uint8_t table[4] = {0x01, 0x00, 0x02, 0x00};  // byte 2: a 3270 display
    return table[offset - Query3270Table];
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
  BiosPoke(BiosVideoMode, p.Mode);
  BiosPokeWord(BiosColumns, p.Columns);
  BiosPoke(BiosRows, p.RowsByte);
  BiosPokeWord(BiosCursorShape, p.CursorShape);
  BiosPoke(BiosEgaInfo, p.EgaInfo);
  ClearVideoMemory();
}

Machine CurrentMachine() { return g_machine; }

void BiosVideo(Registers& r) {
  const Profile& p = P();
  switch (r.Ah()) {
    case 0x01: BiosPokeWord(BiosCursorShape, r.Cx); break;
    case 0x02: BiosPokeWord(static_cast<uint16_t>(BiosCursorPos + 2 * (r.Bh() & 7)), r.Dx); break;
    case 0x03:
      r.Dx = BiosPeekWord(static_cast<uint16_t>(BiosCursorPos + 2 * (r.Bh() & 7)));
      r.Cx = BiosPeekWord(BiosCursorShape);
      break;
    case 0x0F:
      r.SetAl(BiosPeek(BiosVideoMode));
      r.SetAh(BiosPeek(BiosColumns));
      r.SetBh(BiosPeek(BiosActivePage));
      break;
    case 0x12:
      if (!p.Ega) break;
      if (r.Bl() == 0x10) {
        r.SetBh(p.EgaMono);
        r.SetBl(3);  // 256K of display memory
        r.Cx = 0x0009;
      } else if (r.Bl() == 0x34 && p.DisplayCode != 0) {
        uint8_t info = BiosPeek(BiosEgaInfo);
        // Bit 0 set means the emulation is off; AL 0 switches it on.
        BiosPoke(BiosEgaInfo, static_cast<uint8_t>(r.Al() == 0 ? info & ~1 : info | 1));
        r.SetAl(0x12);
      }
      break;
    case 0x15:
      if (p.Lcd) {
        r.Es = RomSegment;
        r.Di = LcdTable;
      }
      break;
    case 0x1A:
      if (p.DisplayCode != 0 && r.Al() == 0) {
        r.SetAl(0x1A);
        r.SetBl(p.DisplayCode);
        r.SetBh(0);
      }
      break;
    case 0x30:
      if (p.Query3270) {
        r.Cx = RomSegment;
        r.Dx = Query3270Table;
      }
      break;
    default: break;
  }
}

void BiosSystem(Registers& r) {
  if (r.Ah() == 0xC0 && P().ConfigTable) {
    r.Es = RomSegment;
    r.Bx = ConfigTable;
    r.SetAh(0);
    r.Carry = false;
    return;
  }
  r.SetAh(0x86);  // function not supported
  r.Carry = true;
}

uint8_t FarPeek(uint16_t segment, uint16_t offset) {
  if (segment == 0x0040) return BiosPeek(offset);
  if (segment == RomSegment) return RomByte(offset);
  if (segment == 0xB800 || segment == 0xB000) return VideoPeek(offset);
  return 0;
}

uint8_t PortIn(uint16_t port) {
  if (port != CgaStatusPort) return 0xFF;
  // A frame in miniature: lines drawn with horizontal retraces between them,
  // then a vertical retrace. Every read moves the beam on, so each wait of a
  // snow-free store ends, and long writes meet a vertical retrace both early
  // and near their end.
  static constexpr uint8_t Frame[] = {
      0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x09, 0x09, 0x09, 0x09,
  };
  ++g_portReads;
  uint8_t status = Frame[g_portPhase];
  g_portPhase = static_cast<uint8_t>((g_portPhase + 1) % sizeof(Frame));
  return status;
}

uint32_t StatusPortReads() { return g_portReads; }

void DisableInterrupts() {}
void EnableInterrupts() {}

}  // namespace platform
