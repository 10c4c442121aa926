// The title screen of a program, built from its description: the frame
// with the name plates, the parameter box with the labels, field areas and
// counters, and the key line.
#include <cstdint>
#include <string_view>

#include "frame/frame.h"

namespace frame {
namespace {

using Image = screen::ScreenImage;

void Put(Image& im, int row, int col, uint8_t ch, uint8_t attr) {
  std::size_t at = static_cast<std::size_t>(((row - 1) * 80 + (col - 1)) * 2);
  im[at] = ch;
  im[at + 1] = attr;
}

void Fill(Image& im, int row, int col, int count, uint8_t ch, uint8_t attr) {
  for (int i = 0; i < count; ++i) Put(im, row, col + i, ch, attr);
}

void Text(Image& im, int row, int col, std::string_view s, uint8_t attr) {
  for (std::size_t i = 0; i < s.size(); ++i) Put(im, row, col + static_cast<int>(i), static_cast<uint8_t>(s[i]), attr);
}

void SetAttr(Image& im, int row, int col, int count, uint8_t attr) {
  for (int i = 0; i < count; ++i) im[static_cast<std::size_t>(((row - 1) * 80 + (col - 1 + i)) * 2 + 1)] = attr;
}

constexpr uint8_t kFrame = 0x43, kPlate = 0x40, kPlateName = 0x4B;
constexpr uint8_t kBoxLine = 0x13, kBoxInside = 0x10, kLabel = 0x1A, kFieldArea = 0x2F;
constexpr uint8_t kCounterLabel = 0x1C, kCounterArea = 0x1F, kKey = 0x30;

// The top four rows: the double frame with the name plate on the left, the
// shaded gap, and the library's name plate on the right.
void DrawHead(Image& im, std::string_view nameInImage) {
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

void DrawBox(Image& im, uint8_t separatorRow, uint8_t lastRow) {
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

void DrawKeys(Image& im, KeyLine keys) {
  if (keys == KeyLine::Start) {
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

// A label ending two columns before what it names.
void LabelBefore(Image& im, int row, int col, std::string_view label, uint8_t attr) {
  Text(im, row, col - 1 - static_cast<int>(label.size()), label, attr);
}

}  // namespace

void BuildTitleImage(const Description& program, screen::ScreenImage& im) {
  for (std::size_t i = 0; i < sizeof im; i += 2) {
    im[i] = ' ';
    im[i + 1] = 0x07;
  }
  const TitleDescription& title = program.Title;
  DrawHead(im, title.NameInImage ? title.Name : std::string_view());
  DrawBox(im, title.SeparatorRow, title.LastRow);
  for (uint8_t i = 0; i < program.FieldCount; ++i) {
    const FieldDescription& f = program.Fields[i];
    LabelBefore(im, f.Row, f.Col, f.Label, kLabel);
    Fill(im, f.Row, f.Col, f.Width, ' ', kFieldArea);
  }
  if (title.UnderscoreField != 0) {
    const FieldDescription& f = program.Fields[title.UnderscoreField - 1];
    Put(im, f.Row, f.Col, '_', kFieldArea);
  }
  const CounterDescription& counters = program.Counters;
  for (uint8_t i = 0; i < counters.Count; ++i) {
    LabelBefore(im, counters.Row + i, counters.Col, counters.Labels[i], kCounterLabel);
    Fill(im, counters.Row + i, counters.Col, 10, ' ', kCounterArea);
  }
  DrawKeys(im, title.Keys);
}

}  // namespace frame
