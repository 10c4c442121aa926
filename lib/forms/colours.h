// The colours of the entry forms and title screens: the palette of their
// colour roles, and attributes from colour pairs, mapped on a monochrome
// screen.
#pragma once
#include <cstdint>

namespace forms {

// A foreground and a background colour. Attr is the attribute byte as a
// colour screen shows it; a background above 7 sets the blink bit.
struct ColorPair {
  uint8_t Fore = 7, Back = 0;
  constexpr uint8_t Attr() const { return static_cast<uint8_t>(Fore + 16 * Back); }
};

// Every colour role of the title screens, the entry forms and their windows,
// named once. Title images are built from the attribute bytes and mapped for
// a monochrome screen as a whole; the rest go through ColorAttr.
struct Palette {
  // The screen before anything is drawn, and the forms' console colour.
  static constexpr ColorPair Screen{7, 0};
  // The head of the title screen: its double frame (and the library's
  // version in it), the plates and the program's name.
  static constexpr ColorPair HeadFrame{3, 4};
  static constexpr ColorPair Plate{0, 4};
  static constexpr ColorPair PlateName{11, 4};
  // The parameter box: its lines, inside, the labels of the fields.
  static constexpr ColorPair BoxLine{3, 1};
  static constexpr ColorPair BoxInside{0, 1};
  static constexpr ColorPair Label{10, 1};
  // An entry field of a form.
  static constexpr ColorPair Field{15, 2};
  static constexpr ColorPair CounterLabel{12, 1};
  static constexpr ColorPair Counter{15, 1};
  // The counters on a monochrome screen: underlined, as no mapping gives.
  static constexpr ColorPair MonoCounter{1, 0};
  // The keys on the bottom line (and the F2 hint), and the gaps between
  // them once the run has begun.
  static constexpr ColorPair KeyLine{0, 3};
  static constexpr ColorPair KeyGap{15, 0};
  // What a run writes below the box: its end, notes and refusals.
  static constexpr ColorPair RunText{15, 0};
  // "Program aborted by user."
  static constexpr ColorPair Aborted{4, 0};
  // The message line, blinking: the forms' own and the one the utilities set.
  static constexpr ColorPair Message{12, 9};
  static constexpr ColorPair UtilityMessage{11, 12};
  // The explanation pages (F1) and their frames.
  static constexpr ColorPair AboutPage{15, 5};
  static constexpr ColorPair AboutPageFrame{3, 1};
  static constexpr ColorPair SyntaxPage{1, 15};
  static constexpr ColorPair SyntaxPageFrame{1, 2};
  // The file picker: its list and frame, the prompt for a search mask and
  // the field it is typed in, and the notice that nothing matched.
  static constexpr ColorPair PickList{2, 0};
  static constexpr ColorPair PickFrame{2, 1};
  static constexpr ColorPair PickPrompt{14, 0};
  static constexpr ColorPair PickField{15, 0};
  static constexpr ColorPair NoFiles{0, 4};
  static constexpr ColorPair NoFilesKey{14, 4};
};

extern const uint8_t MonoMap[256];

uint8_t ColorAttr(uint8_t fore, uint8_t back);
void SetColor(uint8_t fore, uint8_t back);
inline uint8_t ColorAttr(ColorPair colours) { return ColorAttr(colours.Fore, colours.Back); }
inline void SetColor(ColorPair colours) { SetColor(colours.Fore, colours.Back); }
// Maps the attributes of a rectangle of an 80 x 25 screen image for a
// monochrome screen; on a colour screen the image stays as it is.
void MonoTranslate(uint8_t* image, uint8_t top, uint8_t left, uint8_t height, uint8_t width);

}  // namespace forms
