// File-name checks of form fields, made through the DOS view of the file
// system so that a name accepted here is one the programs can open.
#include "forms/checks.h"

#include <string>

#include "forms/keys.h"
#include "forms/message_line.h"
#include "platform/dos/fcb.h"
#include "platform/dos/files.h"
#include "platform/dos/runtime.h"
#include "text/strings.h"

namespace forms {

namespace {

constexpr std::size_t NameMax = 15;  // drive, 8.3 name and a little slack
constexpr std::string_view Ambiguous = "*** Ambiguous file name ***";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether the directory part of a NameInDirectory name can be made current. The
// current directory is put back at once: a form check must not move the
// program, and failing to get back is fatal.
bool DirectoryExists(std::string_view directory) {
  if (directory.empty()) return true;
  if (directory.size() == 2 && directory[1] == ':') return platform::DosDriveExists(directory[0]);
  platform::DosSavedDir saved;
  if (platform::DosSaveCurrentDir(saved) != platform::DosOk) platform::RunError(platform::PathNotFound, "getdir");
  if (platform::DosChangeDir(directory) != platform::DosOk) return false;
  platform::DosError err = platform::DosReturnToDir(saved);
  if (err != platform::DosOk) platform::RunError(err, "chdir " + saved.Shown);
  return true;
}

bool CheckValidName(FormField& field) {
  if (IsValidFileName(field.Value, field.DefaultExt.view())) return true;
  ShowMessage("*** Invalid filename ***");
  return false;
}

bool CheckNameInDirectory(FormField& field) {
  const std::string whole = FieldName(field);
  std::string_view path = whole;
  std::string_view name = path, directory;
  for (std::size_t i = path.size(); i-- > 0;) {
    if (IsSeparator(path[i])) {
      name = path.substr(i + 1, NameMax);
      directory = path.substr(0, i);
      break;
    }
    if (path[i] == ':') break;  // a bare drive prefix such as B:
  }
  if (!DirectoryExists(directory)) {
    ShowMessage("*** Invalid or non-existent path ***");
    return false;
  }
  if (!IsValidFileName(name, field.DefaultExt.view())) {
    ShowMessage("*** Invalid filename ***");
    return false;
  }
  // A new file under a name two existing ones answer to would replace one
  // of them, and nobody could say which.
  if (!platform::DosAmbiguousMatches(whole).empty()) {
    ShowMessage(Ambiguous);
    return false;
  }
  return true;
}

// Kind 3 opens the file for writing too: the program writes the file it is
// given, so a read-only file is as good as a missing one. Kind 4 is a file
// the program only reads, which may be read-only.
bool CheckExistingFile(FormField& field, platform::FileAccess access) {
  const bool given = !field.Given.empty() && text::Trim(field.Value) == text::Trim(field.GivenShown).view();
  std::string name = FieldName(field);
  const std::string_view defaultExt = field.DefaultExt.view();
  if (!defaultExt.empty() && !text::HasExtension(name)) {
    name += '.';
    name += defaultExt;
    // The field shows it where there is room; a long name from the command
    // line may have none, and the programs add it again when they open the
    // file. A given name goes on standing for itself, extension and all.
    const std::string shown = std::string(text::Trim(field.Value).view()) + '.' + std::string(defaultExt);
    if (shown.size() <= decltype(field.Value)::MaxLength) {
      field.Value = std::string_view(shown);
      if (given) {
        field.Given = name;
        field.GivenShown = std::string_view(shown);
      }
    }
  }
  // A pipe or device is taken unopened: opening it would wait for its other
  // end. The SDF side reads and writes them; a table there is refused when
  // the program opens it.
  uint8_t attr = 0;
  if (platform::DosGetAttributes(name, attr) == platform::DosOk && (attr & platform::AttrDevice) != 0) return true;
  platform::DosFile file;
  const platform::DosError error = platform::DosOpen(file, name, access);
  if (error != platform::DosOk) {
    ShowMessage(error == platform::AmbiguousName ? Ambiguous : "*** File not found ***");
    return false;
  }
  platform::DosClose(file);
  return true;
}

}  // namespace

bool IsValidFileName(std::string_view name, std::string_view defaultExt) {
  text::ShortString<NameMax> t = name.substr(0, NameMax);
  if (!defaultExt.empty() && !text::HasExtension(t)) {
    t += '.';
    t += defaultExt;
  }
  if (t.empty()) return false;
  // More than three characters after the first dot.
  std::size_t dot = t.view().find('.');
  if (dot != std::string_view::npos && dot + 4 < t.size()) return false;
  platform::FileControlBlock fcb;
  std::size_t consumed = 0;
  return platform::DosParseFileName(t, fcb, consumed) == 0 && consumed == t.size();
}

bool CheckField(FormField& field, FieldCheck kind, FieldProc onCheck) {
  field.Value = text::Trim(field.Value);
  if (field.Value.empty()) return true;
  bool passed = true;
  switch (kind) {
    case FieldCheck::FileName: passed = CheckValidName(field); break;
    case FieldCheck::NameInDirectory: passed = CheckNameInDirectory(field); break;
    case FieldCheck::ExistingFile: passed = CheckExistingFile(field, platform::FileAccess::ReadWrite); break;
    case FieldCheck::ReadOnlyFile: passed = CheckExistingFile(field, platform::FileAccess::Read); break;
    case FieldCheck::None: break;
  }
  if (!passed) return false;
  return onCheck == nullptr || onCheck(field);
}

}  // namespace forms
