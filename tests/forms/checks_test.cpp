#include <filesystem>
#include <optional>
#include <string>

#include "forms_fixture.h"
#include "support/temp_dir.h"
#include "text/strings.h"

namespace formstest {
namespace {

using namespace forms;
namespace fs = std::filesystem;

TEST_F(FormsTest, FileNamesWithTheDefaultExtension) {
  DefaultExt = "DBF";
  struct Case {
    const char* Name;
    bool Valid;
  } cases[] = {
      {"CUSTOMER", true},
      {"CUSTOMER.TXT", true},
      {"C:CUSTOMER", true},
      {"customer.d", true},
      {"A.", true},
      {"CUSTOMER.TEXT", false},
      {"CUST*.DBF", false},
      {"CUST?", false},
      {"A.B.C", false},
      {"DATA\\CUSTOMER", false},
      {"DATA/CUSTOMER", false},
      {"B:CUSTOMER", false},
      {"MY FILE", false},
      {"A+B", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidFileName(c.Name, DefaultExt.view()), c.Valid) << c.Name;
  // Without a default extension an empty name has nothing to stand on and is refused, while a
  // plain name still passes.
  DefaultExt = "";
  EXPECT_FALSE(IsValidFileName("", DefaultExt.view()));
  EXPECT_TRUE(IsValidFileName("CUSTOMER", DefaultExt.view()));
}

// A directory tree to check names against, made the current directory.
class CheckTest : public FormsTest {
 protected:
  // The base class is set up first, and the current directory is changed before any name is
  // checked, since most names in the tests are relative to it.
  void SetUp() override {
    FormsTest::SetUp();
    Cwd.emplace(Dir.Path());
    support::WriteFile(Dir / "cust.dbf", "x");
    support::WriteFile(Dir / "notes.txt", "x");
    support::WriteFile(Dir / "RO.DBF", "x");
    // Takes away write permission, so the file exists but fails a test that wants it writable.
    fs::permissions(Dir / "RO.DBF", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(Dir / "DATA");
    support::WriteFile(Dir / "DATA/in.dbf", "x");
    // The same tree as a DOS path from the root of drive C.
    DosDir = "C:" + Dir.Path().string();
    for (char& c : DosDir) c = c == '/' ? '\\' : c;
  }
  void TearDown() override {
    // Leaves the tree before Dir is destroyed, so the program never stands in a removed directory.
    Cwd.reset();
    FormsTest::TearDown();
  }
  // Checks value with kind; returns the value afterwards and the message
  // shown ("" for none).
  bool Check(std::string_view value, FieldCheck kind, std::string& after, std::string& message,
             FieldProc onCheck = nullptr) {
    FormField f;
    ClearField(f);
    f.DefaultExt = DefaultExt;
    f.Value = value;
    ClearMessage();
    screen::FillBox(25, 1, 1, 80, 0x07, ' ');
    bool ok = CheckField(f, kind, onCheck);
    // Taken whatever the verdict, because a refused value may have been changed too: NOTES becomes
    // NOTES.DBF and is then not found.
    after = f.Value.str();
    message = MessageShown() ? text::Trim(support::TextAt(25, 1, 80)).str() : "";
    EXPECT_EQ(fs::current_path(), Dir.Path()) << value << ": the check moved the program";
    return ok;
  }
  support::TempDir Dir;
  std::optional<support::ScopedCurrentDir> Cwd;
  std::string DosDir;
};

// Compared with the trimmed text of the whole line, so they must match it exactly.
const char* const InvalidName = "*** Invalid filename ***";
const char* const BadPath = "*** Invalid or non-existent path ***";
const char* const NotFound = "*** File not found ***";

TEST_F(CheckTest, EachKindAcceptsAndRefuses) {
  DefaultExt = "DBF";
  using enum FieldCheck;
  // After is the field's value once checked. A tested value loses its outer blanks, and
  // ExistingFile alone adds the default extension: C:OUT stays as it is under NameInDirectory.
  // None and the unknown kind 9 let even A.B.C through.
  struct Case {
    std::string Value;
    FieldCheck Kind;
    bool Ok;
    std::string After, Message;
  } cases[] = {
      {"", FileName, true, "", ""},
      {"", NameInDirectory, true, "", ""},
      {"", ExistingFile, true, "", ""},
      {"   ", ExistingFile, true, "", ""},
      {"A.B.C", None, true, "A.B.C", ""},
      {"A.B.C", static_cast<FieldCheck>(9), true, "A.B.C", ""},
      {"  X.DBF ", FileName, true, "X.DBF", ""},
      {"A.B.C", FileName, false, "A.B.C", InvalidName},
      {"OUT.TXT", NameInDirectory, true, "OUT.TXT", ""},
      {"\\OUT.TXT", NameInDirectory, true, "\\OUT.TXT", ""},
      {"C:OUT", NameInDirectory, true, "C:OUT", ""},
      {"DATA\\OUT.TXT", NameInDirectory, true, "DATA\\OUT.TXT", ""},
      {"data/out", NameInDirectory, true, "data/out", ""},
      {DosDir + "\\DATA\\OUT.TXT", NameInDirectory, true, DosDir + "\\DATA\\OUT.TXT", ""},
      {DosDir + "\\NODIR\\OUT.TXT", NameInDirectory, false, DosDir + "\\NODIR\\OUT.TXT", BadPath},
      {"NOTES.TXT\\OUT.TXT", NameInDirectory, false, "NOTES.TXT\\OUT.TXT", BadPath},  // a file, not a directory
      {"B:\\OUT.TXT", NameInDirectory, false, "B:\\OUT.TXT", BadPath},
      {"NODIR\\A.B.C", NameInDirectory, false, "NODIR\\A.B.C", BadPath},  // the directory is tested first
      {"DATA\\A.B.C", NameInDirectory, false, "DATA\\A.B.C", InvalidName},
      // An empty name part takes the default extension and passes as ".DBF",
      // as the name rule has it.
      {"DATA\\", NameInDirectory, true, "DATA\\", ""},
      {"CUST", ExistingFile, true, "CUST.DBF", ""},
      {"Cust.Dbf", ExistingFile, true, "Cust.Dbf", ""},
      {"DATA\\IN", ExistingFile, true, "DATA\\IN.DBF", ""},
      {"NOTES.TXT", ExistingFile, true, "NOTES.TXT", ""},
      {"NOTES", ExistingFile, false, "NOTES.DBF", NotFound},
      {"RO.DBF", ExistingFile, false, "RO.DBF", NotFound},  // read-only: cannot be written
      {"DATA", ExistingFile, false, "DATA.DBF", NotFound},
  };
  for (const Case& c : cases) {
    std::string after, message;
    EXPECT_EQ(Check(c.Value, c.Kind, after, message), c.Ok) << c.Value << " kind " << int(c.Kind);
    EXPECT_EQ(after, c.After) << c.Value << " kind " << int(c.Kind);
    EXPECT_EQ(message, c.Message) << c.Value << " kind " << int(c.Kind);
  }
}

// The extension goes on by the last part of the name alone, and only when
// there is a default.
TEST_F(CheckTest, KindThreeAddsTheExtensionByTheLastPartOfTheName) {
  // The directory's own dot is the trap: a search for a dot in the whole value would find one in
  // V1.0\CUST and add no extension.
  fs::create_directory(Dir / "V1.0");
  support::WriteFile(Dir / "V1.0/cust.dbf", "x");
  std::string after, message;
  DefaultExt = "DBF";
  EXPECT_TRUE(Check("V1.0\\CUST", FieldCheck::ExistingFile, after, message));
  EXPECT_EQ(after, "V1.0\\CUST.DBF");
  EXPECT_TRUE(Check("v1.0/cust", FieldCheck::ExistingFile, after, message));
  EXPECT_EQ(after, "v1.0/cust.DBF");
  // A closing dot counts as an extension already given, so nothing is added and no file answers to
  // the name.
  EXPECT_FALSE(Check("CUST.", FieldCheck::ExistingFile, after, message));
  EXPECT_EQ(after, "CUST.");
  DefaultExt = "";
  // The file is cust.dbf, and with no default to add, CUST alone does not find it.
  EXPECT_FALSE(Check("CUST", FieldCheck::ExistingFile, after, message));
  EXPECT_EQ(after, "CUST");
  EXPECT_EQ(message, NotFound);
}

// The directory is put back by its own spelling, not by an upper-case name
// that a sibling differing only in case would also answer to.
TEST_F(CheckTest, DirectoryTestReturnsToTheVeryDirectory) {
  // Both siblings have a DATA directory, so the check would succeed in either and only the path
  // compared afterwards tells them apart.
  for (const char* name : {"work", "WORK"}) fs::create_directories(Dir.Path() / name / "DATA");
  fs::current_path(Dir.Path() / "work");
  FormField f;
  // The directory part makes the check test a directory; a bare name would not exercise the
  // return.
  f.Value = "DATA\\OUT.TXT";
  EXPECT_TRUE(CheckField(f, FieldCheck::NameInDirectory, nullptr));
  EXPECT_EQ(fs::current_path(), Dir.Path() / "work");
  fs::current_path(Dir.Path());
}

int g_onCheckCalls = 0;
// Changes the value as well as refusing, so that the test can see both effects of the call.
bool CountAndRefuse(FormField& f) {
  ++g_onCheckCalls;
  f.Value = "CHANGED";
  return false;
}

TEST_F(CheckTest, OwnCheckRunsOnlyAfterTheBuiltInTestPasses) {
  DefaultExt = "DBF";
  std::string after, message;
  g_onCheckCalls = 0;
  // NONE and NODIR\X fail the built-in test, which must keep the own check from being called.
  EXPECT_FALSE(Check("NONE", FieldCheck::ExistingFile, after, message, CountAndRefuse));
  EXPECT_FALSE(Check("NODIR\\X", FieldCheck::NameInDirectory, after, message, CountAndRefuse));
  EXPECT_TRUE(Check("", FieldCheck::FileName, after, message, CountAndRefuse));
  EXPECT_EQ(g_onCheckCalls, 0);  // an empty value is never tested at all
  // CUST passes the built-in test, so the own check decides: its refusal is returned, its change
  // to the value stays, and no message is shown for it.
  EXPECT_FALSE(Check("CUST", FieldCheck::ExistingFile, after, message, CountAndRefuse));
  EXPECT_EQ(g_onCheckCalls, 1);
  EXPECT_EQ(after, "CHANGED");
  EXPECT_EQ(message, "");
}

}  // namespace
}  // namespace formstest
