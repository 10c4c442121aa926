// The title screen of a program, built from its description: the frame
// with the name plates, the parameter box with the labels, field areas and
// counters, and the key line.
#include <cstdint>
#include <string_view>

#include "forms/colours.h"
#include "frame/frame.h"

namespace frame {
namespace {

using Image = screen::ScreenImage;
using forms::ColorPair;
using forms::Palette;

// Rows and columns count from 1, and a cell takes two bytes, the character and then its attribute:
// row 2, column 5 gives (80 + 4) * 2 = 168. Nothing is clipped, so callers must stay within the
// screen; column 81 would land in column 1 of the next row.
void Put(Image& im, int row, int col, uint8_t ch, ColorPair colours) {
  std::size_t at = static_cast<std::size_t>(((row - 1) * 80 + (col - 1)) * 2);
  im[at] = ch;
  im[at + 1] = colours.Attr();
}

void Fill(Image& im, int row, int col, int count, uint8_t ch, ColorPair colours) {
  for (int i = 0; i < count; ++i) Put(im, row, col + i, ch, colours);
}

void Text(Image& im, int row, int col, std::string_view s, ColorPair colours) {
  // The cast keeps code page 437 characters above 0x7F from turning negative where char is signed.
  // An empty string draws nothing, which DrawHead relies on for a plate without a name.
  for (std::size_t i = 0; i < s.size(); ++i)
    Put(im, row, col + static_cast<int>(i), static_cast<uint8_t>(s[i]), colours);
}

// Touches only the attribute byte of each cell, so characters already drawn stay.
void SetAttr(Image& im, int row, int col, int count, ColorPair colours) {
  for (int i = 0; i < count; ++i)
    im[static_cast<std::size_t>(((row - 1) * 80 + (col - 1 + i)) * 2 + 1)] = colours.Attr();
}

// The top four rows: the double frame with the name plate on the left, the
// shaded gap, and the library's name plate on the right.
void DrawHead(Image& im, std::string_view nameInImage) {
  // The runs must add up to 78 columns: 1 + 20 + 2 + 6 + 2 + 46 + 1. The junctions at 22-23 and
  // 30-31 have to match the verticals of rows 2 and 3 and the bottom edge in row 4.
  Put(im, 1, 1, 0xC9, Palette::HeadFrame);
  Fill(im, 1, 2, 20, 0xCD, Palette::HeadFrame);
  Fill(im, 1, 22, 2, 0xCB, Palette::HeadFrame);
  Fill(im, 1, 24, 6, 0xCD, Palette::HeadFrame);
  Fill(im, 1, 30, 2, 0xCB, Palette::HeadFrame);
  Fill(im, 1, 32, 46, 0xCD, Palette::HeadFrame);
  Put(im, 1, 78, 0xBB, Palette::HeadFrame);
  for (int row = 2; row <= 3; ++row) {
    for (int col : {1, 22, 23, 30, 31, 78}) Put(im, row, col, 0xBA, Palette::HeadFrame);
    Fill(im, row, 24, 6, 0xB0, Palette::HeadFrame);
    Fill(im, row, 2, 20, ' ', Palette::Plate);
    Fill(im, row, 32, 46, ' ', Palette::Plate);
  }
  // Colours twelve cells whatever the name's length, so a short or absent name still shows the
  // whole plate. It has to follow the blanking above, which sets attributes too.
  SetAttr(im, 2, 5, 12, Palette::PlateName);
  Text(im, 2, 5, nameInImage, Palette::PlateName);
  SetAttr(im, 3, 4, 14, Palette::PlateName);
  Text(im, 3, 5, "Version", Palette::PlateName);
  Text(im, 3, 35, "Tessaran III Utilities", Palette::HeadFrame);
  Put(im, 3, 59, 0x04, Palette::HeadFrame);
  Text(im, 3, 62, "Version", Palette::HeadFrame);
  Put(im, 4, 1, 0xC8, Palette::HeadFrame);
  Fill(im, 4, 2, 4, 0xCD, Palette::HeadFrame);
  // This junction and the one at column 72 are where the sides of the parameter box hang from the
  // frame; DrawBox uses the same two columns and draws no top edge.
  Put(im, 4, 6, 0xD1, Palette::HeadFrame);
  Fill(im, 4, 7, 15, 0xCD, Palette::HeadFrame);
  Fill(im, 4, 22, 2, 0xCA, Palette::HeadFrame);
  Fill(im, 4, 24, 6, 0xCD, Palette::HeadFrame);
  Fill(im, 4, 30, 2, 0xCA, Palette::HeadFrame);
  Fill(im, 4, 32, 40, 0xCD, Palette::HeadFrame);
  Put(im, 4, 72, 0xD1, Palette::HeadFrame);
  Fill(im, 4, 73, 5, 0xCD, Palette::HeadFrame);
  Put(im, 4, 78, 0xBC, Palette::HeadFrame);
}

void DrawBox(Image& im, uint8_t separatorRow, uint8_t lastRow) {
  // The sides run through the separator's row as well, so the separator must be drawn after this
  // loop or it would be blanked.
  for (int row = 5; row < lastRow; ++row) {
    Put(im, row, 6, 0xB3, Palette::BoxLine);
    Fill(im, row, 7, 65, ' ', Palette::BoxInside);
    Put(im, row, 72, 0xB3, Palette::BoxLine);
  }
  Put(im, separatorRow, 6, 0xC3, Palette::BoxLine);
  Fill(im, separatorRow, 7, 65, 0xC4, Palette::BoxLine);
  Put(im, separatorRow, 72, 0xB4, Palette::BoxLine);
  Put(im, lastRow, 6, 0xC0, Palette::BoxLine);
  Fill(im, lastRow, 7, 65, 0xC4, Palette::BoxLine);
  Put(im, lastRow, 72, 0xD9, Palette::BoxLine);
}

void DrawKeys(Image& im, KeyLine keys) {
  if (keys == KeyLine::Start) {
    Text(im, 25, 1, " F1: Program Help ", Palette::KeyLine);
    Text(im, 25, 20, " F2: Directory ", Palette::KeyLine);
    Text(im, 25, 52, " F10: Start ", Palette::KeyLine);
    Text(im, 25, 65, " Esc: Abort Run ", Palette::KeyLine);
  } else {
    // Here the gaps between the keys get their own colour; in the other layout they keep the
    // screen background. In both, the Esc text ends exactly at column 80.
    Fill(im, 25, 1, 80, ' ', Palette::KeyGap);
    Text(im, 25, 1, " F1: Program Help ", Palette::KeyLine);
    Text(im, 25, 53, " F10: Continue ", Palette::KeyLine);
    Text(im, 25, 69, " Esc: Abort ", Palette::KeyLine);
  }
}

// A label ending two columns before what it names.
void LabelBefore(Image& im, int row, int col, std::string_view label, ColorPair colours) {
  // A five-letter label for column 30 starts at 24 and ends at 28, leaving 29 blank. The label may
  // have at most col - 2 characters.
  Text(im, row, col - 1 - static_cast<int>(label.size()), label, colours);
}

}  // namespace

void BuildTitleImage(const Description& program, screen::ScreenImage& im) {
  for (std::size_t i = 0; i < sizeof im; i += 2) {
    im[i] = ' ';
    im[i + 1] = Palette::Screen.Attr();
  }
  const TitleDescription& title = program.Title;
  // The order matters from here on: the box blanks its inside, so labels, fields and counters have
  // to come after it.
  DrawHead(im, title.NameInImage ? title.Name : std::string_view());
  DrawBox(im, title.SeparatorRow, title.LastRow);
  for (uint8_t i = 0; i < program.FieldCount; ++i) {
    const FieldDescription& f = program.Fields[i];
    LabelBefore(im, f.Row, f.Col, f.Label, Palette::Label);
    Fill(im, f.Row, f.Col, f.Width, ' ', Palette::Field);
  }
  // The field number is 1-based, with 0 for none. The underscore goes in after the loop, since
  // filling the field area would erase it.
  if (title.UnderscoreField != 0) {
    const FieldDescription& f = program.Fields[title.UnderscoreField - 1];
    Put(im, f.Row, f.Col, '_', Palette::Field);
  }
  const CounterDescription& counters = program.Counters;
  for (uint8_t i = 0; i < counters.Count; ++i) {
    LabelBefore(im, counters.Row + i, counters.Col, counters.Labels[i], Palette::CounterLabel);
    // Ten columns match CounterWidth, the usual width of a count.
    Fill(im, counters.Row + i, counters.Col, 10, ' ', Palette::Counter);
  }
  DrawKeys(im, title.Keys);
}

}  // namespace frame
