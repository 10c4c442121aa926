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
    const char* name;
    bool valid;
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
  for (const Case& c : cases) EXPECT_EQ(IsValidFileName(c.name, DefaultExt.view()), c.valid) << c.name;
  DefaultExt = "";
  EXPECT_FALSE(IsValidFileName("", DefaultExt.view()));
  EXPECT_TRUE(IsValidFileName("CUSTOMER", DefaultExt.view()));
}

// A directory tree to check names against, made the current directory.
class CheckTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    cwd.emplace(dir.path());
    support::WriteFile(dir / "cust.dbf", "x");
    support::WriteFile(dir / "notes.txt", "x");
    support::WriteFile(dir / "RO.DBF", "x");
    fs::permissions(dir / "RO.DBF", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(dir / "DATA");
    support::WriteFile(dir / "DATA/in.dbf", "x");
    // The same tree as a DOS path from the root of drive C.
    dosDir = "C:" + dir.path().string();
    for (char& c : dosDir) c = c == '/' ? '\\' : c;
  }
  void TearDown() override {
    cwd.reset();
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
    after = f.Value.str();
    message = MessageShown() ? text::Trim(support::TextAt(25, 1, 80)).str() : "";
    EXPECT_EQ(fs::current_path(), dir.path()) << value << ": the check moved the program";
    return ok;
  }
  support::TempDir dir;
  std::optional<support::ScopedCurrentDir> cwd;
  std::string dosDir;
};

const char* const kInvalidName = "*** Invalid filename ***";
const char* const kBadPath = "*** Invalid or non-existent path ***";
const char* const kNotFound = "*** File not found ***";

TEST_F(CheckTest, EachKindAcceptsAndRefuses) {
  DefaultExt = "DBF";
  using enum FieldCheck;
  struct Case {
    std::string value;
    FieldCheck kind;
    bool ok;
    std::string after, message;
  } cases[] = {
      {"", FileName, true, "", ""},
      {"", NameInDirectory, true, "", ""},
      {"", ExistingFile, true, "", ""},
      {"   ", ExistingFile, true, "", ""},
      {"A.B.C", None, true, "A.B.C", ""},
      {"A.B.C", static_cast<FieldCheck>(9), true, "A.B.C", ""},
      {"  X.DBF ", FileName, true, "X.DBF", ""},
      {"A.B.C", FileName, false, "A.B.C", kInvalidName},
      {"OUT.TXT", NameInDirectory, true, "OUT.TXT", ""},
      {"\\OUT.TXT", NameInDirectory, true, "\\OUT.TXT", ""},
      {"C:OUT", NameInDirectory, true, "C:OUT", ""},
      {"DATA\\OUT.TXT", NameInDirectory, true, "DATA\\OUT.TXT", ""},
      {"data/out", NameInDirectory, true, "data/out", ""},
      {dosDir + "\\DATA\\OUT.TXT", NameInDirectory, true, dosDir + "\\DATA\\OUT.TXT", ""},
      {dosDir + "\\NODIR\\OUT.TXT", NameInDirectory, false, dosDir + "\\NODIR\\OUT.TXT", kBadPath},
      {"NOTES.TXT\\OUT.TXT", NameInDirectory, false, "NOTES.TXT\\OUT.TXT", kBadPath},  // a file, not a directory
      {"B:\\OUT.TXT", NameInDirectory, false, "B:\\OUT.TXT", kBadPath},
      {"NODIR\\A.B.C", NameInDirectory, false, "NODIR\\A.B.C", kBadPath},  // the directory is tested first
      {"DATA\\A.B.C", NameInDirectory, false, "DATA\\A.B.C", kInvalidName},
      // An empty name part takes the default extension and passes as ".DBF",
      // as the name rule has it.
      {"DATA\\", NameInDirectory, true, "DATA\\", ""},
      {"CUST", ExistingFile, true, "CUST.DBF", ""},
      {"Cust.Dbf", ExistingFile, true, "Cust.Dbf", ""},
      {"DATA\\IN", ExistingFile, true, "DATA\\IN.DBF", ""},
      {"NOTES.TXT", ExistingFile, true, "NOTES.TXT", ""},
      {"NOTES", ExistingFile, false, "NOTES.DBF", kNotFound},
      {"RO.DBF", ExistingFile, false, "RO.DBF", kNotFound},  // read-only: cannot be written
      {"DATA", ExistingFile, false, "DATA.DBF", kNotFound},
  };
  for (const Case& c : cases) {
    std::string after, message;
    EXPECT_EQ(Check(c.value, c.kind, after, message), c.ok) << c.value << " kind " << int(c.kind);
    EXPECT_EQ(after, c.after) << c.value << " kind " << int(c.kind);
    EXPECT_EQ(message, c.message) << c.value << " kind " << int(c.kind);
  }
}

// The extension goes on by the last part of the name alone, and only when
// there is a default.
TEST_F(CheckTest, KindThreeAddsTheExtensionByTheLastPartOfTheName) {
  fs::create_directory(dir / "V1.0");
  support::WriteFile(dir / "V1.0/cust.dbf", "x");
  std::string after, message;
  DefaultExt = "DBF";
  EXPECT_TRUE(Check("V1.0\\CUST", FieldCheck::ExistingFile, after, message));
  EXPECT_EQ(after, "V1.0\\CUST.DBF");
  EXPECT_TRUE(Check("v1.0/cust", FieldCheck::ExistingFile, after, message));
  EXPECT_EQ(after, "v1.0/cust.DBF");
  EXPECT_FALSE(Check("CUST.", FieldCheck::ExistingFile, after, message));
  EXPECT_EQ(after, "CUST.");
  DefaultExt = "";
  EXPECT_FALSE(Check("CUST", FieldCheck::ExistingFile, after, message));
  EXPECT_EQ(after, "CUST");
  EXPECT_EQ(message, kNotFound);
}

// The directory is put back by its own spelling, not by an upper-case name
// that a sibling differing only in case would also answer to.
TEST_F(CheckTest, DirectoryTestReturnsToTheVeryDirectory) {
  for (const char* name : {"work", "WORK"}) fs::create_directories(dir.path() / name / "DATA");
  fs::current_path(dir.path() / "work");
  FormField f;
  f.Value = "DATA\\OUT.TXT";
  EXPECT_TRUE(CheckField(f, FieldCheck::NameInDirectory, nullptr));
  EXPECT_EQ(fs::current_path(), dir.path() / "work");
  fs::current_path(dir.path());
}

int g_onCheckCalls = 0;
bool CountAndRefuse(FormField& f) {
  ++g_onCheckCalls;
  f.Value = "CHANGED";
  return false;
}

TEST_F(CheckTest, OwnCheckRunsOnlyAfterTheBuiltInTestPasses) {
  DefaultExt = "DBF";
  std::string after, message;
  g_onCheckCalls = 0;
  EXPECT_FALSE(Check("NONE", FieldCheck::ExistingFile, after, message, CountAndRefuse));
  EXPECT_FALSE(Check("NODIR\\X", FieldCheck::NameInDirectory, after, message, CountAndRefuse));
  EXPECT_TRUE(Check("", FieldCheck::FileName, after, message, CountAndRefuse));
  EXPECT_EQ(g_onCheckCalls, 0);  // an empty value is never tested at all
  EXPECT_FALSE(Check("CUST", FieldCheck::ExistingFile, after, message, CountAndRefuse));
  EXPECT_EQ(g_onCheckCalls, 1);
  EXPECT_EQ(after, "CHANGED");
  EXPECT_EQ(message, "");
}

}  // namespace
}  // namespace formstest
