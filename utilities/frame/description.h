// What the run frame needs to know of a full-screen program, in one place:
// its names and summary for --help, its title screen, its entry form's
// fields with their help lines and procedures, its record counters and its
// two explanation pages. Each
// program keeps its description beside its code (utilities/<program>/
// description.h) and hands it to RunUtility.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "forms/colours.h"
#include "forms/form.h"
#include "forms/help.h"

namespace frame {

inline constexpr uint8_t MaxFields = 3;
inline constexpr uint8_t MaxCounters = 3;
inline constexpr uint8_t HelpLineCount = 3;
inline constexpr std::size_t MaxPageLines = std::extent_v<decltype(forms::HelpPage::Lines)>;

// The key line on row 25: F1, F10 "Continue" and Esc "Abort", or kivoPACK's
// F1, F2, F10 "Start" and Esc "Abort Run".
enum class KeyLine : uint8_t { Continue, Start };

struct TitleDescription {
  std::string_view Name;  // written at row 2, column 5
  bool NameInImage;       // the image itself holds the name too (kivoPACK)
  uint8_t SeparatorRow;   // the box's line between the fields and the counters
  uint8_t LastRow;        // the box's bottom line
  KeyLine Keys;
  uint8_t UnderscoreField;  // a field (from 1) whose area shows "_", or 0
};

// The three lines shown below the box while a field is edited.
struct HelpLines {
  std::string_view Lines[HelpLineCount];
};

// One field of the entry form, which is also one parameter of the command
// line (in the same order).
struct FieldDescription {
  std::string_view Param;  // the keyword on the command line
  std::string_view Label;  // on the title screen, ending two columns before the field
  uint8_t Row, Col, Width;
  // None for a yes/no box; the others as forms::CheckField has them.
  forms::FieldCheck CheckKind;
  bool TableName;  // opened as a table: ".DBF" added to a last part without a dot
  bool Required;   // needed for a batch run and for F10 in the form
  HelpLines Help;
  forms::FieldProc OnEnter, OnLeave, OnF2, OnCheck;
};

// The counts shown while the records go by, on consecutive rows from (Row,
// Col), each with its label ending two columns before it.
struct CounterDescription {
  uint8_t Row, Col;
  uint8_t Count;  // 2 or 3: the form of ShowCounters the program calls
  // During a run the display changes only when the first count is a
  // multiple of RefreshStep, and at 0 only when RefreshAtZero.
  uint16_t RefreshStep;
  bool RefreshAtZero;
  std::string_view Labels[MaxCounters];
};

// One explanation page (F1): its window's place and colours, mapped for a
// monochrome screen when it is shown.
struct PageDescription {
  uint8_t Row, Col;
  uint8_t Fore, Back, FrameFore, FrameBack;
  uint8_t Width;
  uint8_t LineCount;
  std::string_view Lines[MaxPageLines];
};

// What --help and --version tell that the screens do not.
struct UsageDescription {
  std::string_view Command;     // the installed program, "kivoapnd"
  std::string_view Product;     // as the version line names it, "kivoAPPEND"
  std::string_view Summary[2];  // what the program does, in two lines
  // Its file names, for a word of the Unix-style line that fits no
  // parameter: "kivoAPPEND takes two tables".
  std::string_view Takes;
  // The program's own options of the Unix-style line, for --help; may be empty.
  std::string_view Options = {};
};

struct Description {
  UsageDescription Usage;
  TitleDescription Title;
  uint8_t FieldCount;
  FieldDescription Fields[MaxFields];
  CounterDescription Counters;
  PageDescription Pages[2];  // what the program does, then its command line
};

namespace detail {
template <std::size_t N>
constexpr PageDescription Page(uint8_t row, uint8_t col, uint8_t width, forms::ColorPair colours,
                               forms::ColorPair frameColours, const std::string_view (&lines)[N]) {
  static_assert(N <= MaxPageLines, "a help page holds at most 21 lines");
  PageDescription page{
      row, col, colours.Fore, colours.Back, frameColours.Fore, frameColours.Back, width, static_cast<uint8_t>(N), {}};
  for (std::size_t i = 0; i < N; ++i) page.Lines[i] = lines[i];
  return page;
}
}  // namespace detail

// Page 1, what the program does, and page 2, its command line, in the
// colours every program's pages have.
template <std::size_t N>
constexpr PageDescription AboutPage(uint8_t row, uint8_t col, uint8_t width, const std::string_view (&lines)[N]) {
  return detail::Page(row, col, width, forms::Palette::AboutPage, forms::Palette::AboutPageFrame, lines);
}
template <std::size_t N>
constexpr PageDescription SyntaxPage(uint8_t row, uint8_t col, uint8_t width, const std::string_view (&lines)[N]) {
  return detail::Page(row, col, width, forms::Palette::SyntaxPage, forms::Palette::SyntaxPageFrame, lines);
}

}  // namespace frame
