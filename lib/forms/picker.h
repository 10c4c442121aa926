// The file picker: a search prompt, a sorted multi-column list of the
// matching files, and the chosen name written into a field.
#pragma once
#include <cstdint>
#include <string_view>

#include "forms/help.h"
#include "text/short_string.h"

namespace forms {

struct PickItem {
  text::ShortString<12> Name;  // sorted as a 15-byte record
  uint8_t Selected = 0;
};

struct PickList {
  uint8_t Count = 0;
  PickItem Items[255];  // Items[0] is item 1
  uint8_t PickCount = 0;
  uint8_t Picks[255] = {};
};

struct PickWindow {
  uint8_t Row = 0, Col = 0, Height = 0, Width = 0;
  uint8_t Attr = 0, FrameAttr = 0, FrameStyle = 0;
  uint8_t ItemWidth = 0;
  HelpPages* Help = nullptr;
};

void PickFile(text::Str& mask, text::ShortString<80>& target);
// The steps of PickFile. AskFileSpec returns false when the prompt was left
// with Esc; otherwise mask holds the trimmed search mask.
bool AskFileSpec(text::Str& mask);
void ReadDirectory(std::string_view mask, PickList& list);
void SortPickList(PickList& list);
void NoFilesNotice();
void PickFromList(PickWindow& window, PickList& list, std::string_view title, bool single);
text::Str DirOf(std::string_view pattern);

}  // namespace forms
