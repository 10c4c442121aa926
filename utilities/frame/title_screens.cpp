// The four title screens: frame, name plate, parameter box, key line.
#include <array>
#include <cstdint>
#include <string_view>

#include "frame/frame.h"

namespace frame {
namespace {

using Image = std::array<uint8_t, screen::ScreenImageBytes>;

constexpr void Put(Image& im, int row, int col, uint8_t ch, uint8_t attr) {
  std::size_t at = static_cast<std::size_t>(((row - 1) * 80 + (col - 1)) * 2);
  im[at] = ch;
  im[at + 1] = attr;
}

constexpr void Fill(Image& im, int row, int col, int count, uint8_t ch, uint8_t attr) {
  for (int i = 0; i < count; ++i) Put(im, row, col + i, ch, attr);
}

constexpr void Text(Image& im, int row, int col, std::string_view s, uint8_t attr) {
  for (std::size_t i = 0; i < s.size(); ++i) Put(im, row, col + static_cast<int>(i), static_cast<uint8_t>(s[i]), attr);
}

constexpr void SetAttr(Image& im, int row, int col, int count, uint8_t attr) {
  for (int i = 0; i < count; ++i) im[static_cast<std::size_t>(((row - 1) * 80 + (col - 1 + i)) * 2 + 1)] = attr;
}

constexpr uint8_t kFrame = 0x43, kPlate = 0x40, kPlateName = 0x4B;
constexpr uint8_t kBoxLine = 0x13, kBoxInside = 0x10, kLabel = 0x1A, kFieldArea = 0x2F;
constexpr uint8_t kCounterLabel = 0x1C, kCounterArea = 0x1F, kKey = 0x30;

struct Label {
  uint8_t Row = 0, Col = 0;
  std::string_view Text;
};

struct Layout {
  std::string_view NameInImage;  // only kivoPACK carries its name in the image
  uint8_t SeparatorRow, LastRow;
  bool PackKeys;
  Label Labels[3];
  Label CounterLabels[3];
  uint8_t ZapFieldCol;  // the one-character option field showing "_", or 0
};

// The top four rows: the double frame with the name plate on the left, the
// shaded gap, and the library's name plate on the right.
constexpr void DrawHead(Image& im, std::string_view nameInImage) {
  Put(im, 1, 1, 0xC9, kFrame);
  Fill(im, 1, 2, 20, 0xCD, kFrame);
  Fill(im, 1, 22, 2, 0xCB, kFrame);
  Fill(im, 1, 24, 6, 0xCD, kFrame);
  Fill(im, 1, 30, 2, 0xCB, kFrame);
  Fill(im, 1, 32, 46, 0xCD, kFrame);
  Put(im, 1, 78, 0xBB, kFrame);
  for (int row = 2; row <= 3; ++row) {
    for (int col : {1, 22, 23, 30, 31, 78}) Put(im, row, col, 0xBA, kFrame);
    Fill(im, row, 24, 6, 0xB0, kFrame);
    Fill(im, row, 2, 20, ' ', kPlate);
    Fill(im, row, 32, 46, ' ', kPlate);
  }
  SetAttr(im, 2, 5, 12, kPlateName);
  Text(im, 2, 5, nameInImage, kPlateName);
  SetAttr(im, 3, 4, 14, kPlateName);
  Text(im, 3, 5, "Version", kPlateName);
  Text(im, 3, 35, "Tessaran III Utilities", kFrame);
  Put(im, 3, 59, 0x04, kFrame);
  Text(im, 3, 62, "Version", kFrame);
  Put(im, 4, 1, 0xC8, kFrame);
  Fill(im, 4, 2, 4, 0xCD, kFrame);
  Put(im, 4, 6, 0xD1, kFrame);
  Fill(im, 4, 7, 15, 0xCD, kFrame);
  Fill(im, 4, 22, 2, 0xCA, kFrame);
  Fill(im, 4, 24, 6, 0xCD, kFrame);
  Fill(im, 4, 30, 2, 0xCA, kFrame);
  Fill(im, 4, 32, 40, 0xCD, kFrame);
  Put(im, 4, 72, 0xD1, kFrame);
  Fill(im, 4, 73, 5, 0xCD, kFrame);
  Put(im, 4, 78, 0xBC, kFrame);
}

constexpr void DrawBox(Image& im, uint8_t separatorRow, uint8_t lastRow) {
  for (int row = 5; row < lastRow; ++row) {
    Put(im, row, 6, 0xB3, kBoxLine);
    Fill(im, row, 7, 65, ' ', kBoxInside);
    Put(im, row, 72, 0xB3, kBoxLine);
  }
  Put(im, separatorRow, 6, 0xC3, kBoxLine);
  Fill(im, separatorRow, 7, 65, 0xC4, kBoxLine);
  Put(im, separatorRow, 72, 0xB4, kBoxLine);
  Put(im, lastRow, 6, 0xC0, kBoxLine);
  Fill(im, lastRow, 7, 65, 0xC4, kBoxLine);
  Put(im, lastRow, 72, 0xD9, kBoxLine);
}

constexpr void DrawKeys(Image& im, bool pack) {
  if (pack) {
    Text(im, 25, 1, " F1: Program Help ", kKey);
    Text(im, 25, 20, " F2: Directory ", kKey);
    Text(im, 25, 52, " F10: Start ", kKey);
    Text(im, 25, 65, " Esc: Abort Run ", kKey);
  } else {
    Fill(im, 25, 1, 80, ' ', 0x0F);
    Text(im, 25, 1, " F1: Program Help ", kKey);
    Text(im, 25, 53, " F10: Continue ", kKey);
    Text(im, 25, 69, " Esc: Abort ", kKey);
  }
}

constexpr Image Build(const Layout& layout, const UtilitySpec& spec) {
  Image im{};
  for (std::size_t i = 0; i < im.size(); i += 2) {
    im[i] = ' ';
    im[i + 1] = 0x07;
  }
  DrawHead(im, layout.NameInImage);
  DrawBox(im, layout.SeparatorRow, layout.LastRow);
  for (const Label& l : layout.Labels)
    if (l.Row != 0) Text(im, l.Row, l.Col, l.Text, kLabel);
  for (uint8_t i = 0; i < spec.FieldCount; ++i) {
    const FieldSpec& f = spec.Fields[i];
    Fill(im, f.Row, f.Col, f.Width, ' ', kFieldArea);
  }
  if (layout.ZapFieldCol != 0) Put(im, 7, layout.ZapFieldCol, '_', kFieldArea);
  for (uint8_t i = 0; i < spec.CounterCount; ++i) {
    const Label& l = layout.CounterLabels[i];
    Text(im, l.Row, l.Col, l.Text, kCounterLabel);
    Fill(im, spec.CounterRow + i, spec.CounterCol, 10, ' ', kCounterArea);
  }
  DrawKeys(im, layout.PackKeys);
  return im;
}

constexpr UtilitySpec kSpecs[4] = {
    {"kivoLOAD",
     3,
     {{"SOURCE-SDF", 6, 32, 29, 3, false, true},
      {"TARGET-DBF", 7, 32, 29, 3, true, true},
      {"ZAP", 7, 68, 1, 0, false, false}},
     11,
     38,
     2},
    {"KIVOSDF",
     3,
     {{"SOURCE-DBF", 6, 30, 29, 3, false, true},
      {"TARGET-SDF", 7, 30, 29, 2, false, true},
      {"APPEND", 7, 68, 1, 0, false, false}},
     11,
     45,
     2},
    {"kivoAPPEND",
     3,
     {{"SOURCE-DBF", 6, 32, 29, 3, false, true},
      {"TARGET-DBF", 7, 32, 29, 3, false, true},
      {"ZAP", 7, 68, 1, 0, false, false}},
     11,
     36,
     3},
    {"kivoPACK", 1, {{"SOURCE-DBF", 6, 34, 29, 3, false, true}}, 10, 34, 3},
};

constexpr Layout kLayouts[4] = {
    {"",
     9,
     14,
     false,
     {{6, 14, "Input (SDF) file:"}, {7, 11, "Output (dBASE) file:"}, {7, 63, "ZAP:"}},
     {{11, 24, "Records read:"},
      {12, 15,
       "Records in dBASE\xFF"
       "file:"}},
     68},
    {"",
     9,
     14,
     false,
     {{6, 10, "Input (dBASE) file:"}, {7, 11, "Output (SDF) file:"}, {7, 60, "Append?"}},
     {{11, 31, "Records read:"}, {12, 21, "Records in target file:"}},
     0},
    {"",
     9,
     15,
     false,
     {{6, 12, "Input (dBASE) file:"}, {7, 11, "Output (dBASE) file:"}, {7, 63, "ZAP:"}},
     {{11, 22, "Records read:"}, {12, 19, "Records written:"}, {13, 12, "Records in output file:"}},
     68},
    {"kivoPACK",
     8,
     14,
     true,
     {{6, 22, "Input file:"}},
     {{10, 20, "Records read:"}, {11, 17, "Records deleted:"}, {12, 17, "Records written:"}},
     0},
};

constexpr Image kTitleScreens[4] = {
    Build(kLayouts[0], kSpecs[0]),
    Build(kLayouts[1], kSpecs[1]),
    Build(kLayouts[2], kSpecs[2]),
    Build(kLayouts[3], kSpecs[3]),
};

}  // namespace

const UtilitySpec& SpecOf(Utility utility) { return kSpecs[static_cast<int>(utility)]; }

const uint8_t* TitleScreen(Utility utility) { return kTitleScreens[static_cast<int>(utility)].data(); }

}  // namespace frame
