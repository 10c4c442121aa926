// Tables the programs refuse for what they are, before any file is changed:
// special files given as tables, tables at the record limit, a shapefile's
// attribute table, memo links that would point into another table's memo
// file. Each run is killed after 30 seconds (as long as support::WaitFor
// waits), so a program that waits on a pipe fails its test instead of
// hanging the suite, while a slow start on a busy machine still passes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <shapefil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dbf_writer.h"
#include "support/temp_dir.h"

namespace {

using support::TempDir;
namespace fs = std::filesystem;

support::CommandResult RunTimed(const TempDir& dir, const std::string& program, const std::string& args) {
  return support::RunCommand("cd '" + dir.Path().string() + "' && " + support::CleanEnv + "timeout -s KILL 30 '" +
                             support::Program(program) + "' '" + args + "'");
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

support::DbfDef Table(int n) { return support::NumberedTable({{"NAME", 'C', 10}}, n); }

// Every kind of file that is not a regular file, as the table of every
// program that takes one; each run ends at once with DOS error 5.
TEST(Refusals, SpecialFilesAreNoTables) {
  TempDir dir;
  support::WriteDbf(dir / "T.DBF", Table(3));
  support::WriteDbf(dir / "S.DBF", Table(2));
  support::WriteFile(dir / "IN.TXT", "LINE\r\n");
  const std::string t = support::ReadFile(dir / "T.DBF"), s = support::ReadFile(dir / "S.DBF");
  ASSERT_EQ(mkfifo((dir / "FIFO.DBF").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir / "DEV.DBF");
  const int sock = support::BindSocket(dir / "SOCK.DBF");
  ASSERT_GE(sock, 0);

  struct Case {
    const char* Program;
    const char* Args;  // @ is the special file
    int Status;
    const char* Out;
  } cases[] = {
      {"kivozap", "@", 1, "*** Unable to open @ due to DOS error 5."},
      {"kivopack", "@", 1, "*** Unable to open @.DBF due to DOS error 5."},
      {"kivoapnd", "@,T", 1, "*** Unable to open @.DBF due to DOS error 5."},
      {"kivoapnd", "S,@", 1, "*** Unable to open @.DBF due to DOS error 5."},
      {"kivosdf", "@,OUT.TXT", 1, "*** Unable to open @.DBF due to DOS error 5."},
      // A script's kivoLOAD target too (on a terminal the form asks again).
      {"kivoload", "IN.TXT,@", 1, "kivoload: *** Unable to open @.DBF due to DOS error 5 (access denied)."},
  };
  for (const char* kind : {"FIFO", "DEV", "SOCK", "NUL"}) {
    for (const Case& c : cases) {
      std::string args = c.Args, out = c.Out;
      args.replace(args.find('@'), 1, kind);
      if (out.find('@') != std::string::npos) out.replace(out.find('@'), 1, kind);
      SCOPED_TRACE(std::string(c.Program) + " " + args);
      auto r = RunTimed(dir, c.Program, args);
      EXPECT_EQ(r.Status, c.Status) << r.Out << r.Err;
      EXPECT_TRUE(Has(r.Out + r.Err, out)) << r.Out << r.Err;
    }
  }
  close(sock);
  EXPECT_EQ(support::ReadFile(dir / "T.DBF"), t);
  EXPECT_EQ(support::ReadFile(dir / "S.DBF"), s);
  EXPECT_FALSE(fs::exists(dir / "OUT.TXT"));
}

// The SDF side keeps taking pipes: an export appended to a pipe nobody reads
// yet looks the name up rather than open it to see whether it is there.
TEST(Refusals, AnSdfPipeIsStillAnSdfFile) {
  TempDir dir;
  support::WriteDbf(dir / "T.DBF", Table(3));
  ASSERT_EQ(mkfifo((dir / "OUT.TXT").c_str(), 0644), 0);
  // The reader holds the pipe open without waiting for its writer.
  const int reader = open((dir / "OUT.TXT").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto r = RunTimed(dir, "kivosdf", "T,OUT.TXT,Y");
  EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
  char buf[256];
  const ssize_t got = read(reader, buf, sizeof buf);
  close(reader);
  EXPECT_EQ(std::string(buf, got > 0 ? std::size_t(got) : 0), "N1        \r\nN2        \r\nN3        \r\n");
}

// Sparse tables of 2-byte records: the header, the size and the last bytes
// tell whether anything changed.
struct Fingerprint {
  std::string Header, Tail;
  uintmax_t Size = 0;
  bool operator==(const Fingerprint&) const = default;
};

Fingerprint Print(const std::string& path) {
  Fingerprint f;
  f.Size = fs::file_size(path);
  const int fd = open(path.c_str(), O_RDONLY);
  f.Header.resize(32);
  f.Tail.resize(4);
  EXPECT_EQ(pread(fd, f.Header.data(), 32, 0), 32);
  EXPECT_EQ(pread(fd, f.Tail.data(), 4, static_cast<off_t>(f.Size - 4)), 4);
  close(fd);
  return f;
}

TEST(Refusals, NoTableGrowsPastTheRecordLimit) {
  TempDir dir;
  support::WriteFile(dir / "IN.TXT", "A\r\nB\r\nC\r\n");
  support::WriteDbf(dir / "S.DBF", support::NumberedTable({{"C", 'C', 1}}, 3));
  // Runs that reach the limit part way through, after lines or records laid
  // in a run of their own.
  support::WriteFile(dir / "TEN.TXT", "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\n");
  support::WriteDbf(dir / "S10.DBF", support::NumberedTable({{"C", 'C', 1}}, 10));
  const std::string full = "is full (2,147,483,647 records)";
  struct Case {
    const char* What;
    int32_t Count;
    const char* Program;
    const char* Args;
  } cases[] = {
      {"load into a full table", INT32_MAX, "kivoload", "IN.TXT,T"},
      {"append to a full table", INT32_MAX, "kivoapnd", "S,T"},
      // Room for one of the three: the run stops there and takes it back.
      {"load that fills the table", INT32_MAX - 1, "kivoload", "IN.TXT,T"},
      {"append that fills the table", INT32_MAX - 1, "kivoapnd", "S,T"},
      {"load that fills the table after five lines", INT32_MAX - 5, "kivoload", "TEN.TXT,T"},
      {"append that fills the table after five records", INT32_MAX - 5, "kivoapnd", "S10,T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_FALSE(support::WriteSparseTable(dir / "T.DBF", c.Count).empty());
    const Fingerprint before = Print(dir / "T.DBF");
    auto r = RunTimed(dir, c.Program, c.Args);
    EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
    EXPECT_TRUE(Has(r.Out, "*** T.DBF " + full)) << r.Out;
    EXPECT_TRUE(Print(dir / "T.DBF") == before) << "the table changed";
  }
  // Emptied first, a full table takes the lines.
  ASSERT_FALSE(support::WriteSparseTable(dir / "T.DBF", INT32_MAX).empty());
  auto r = RunTimed(dir, "kivoload", "IN.TXT,T,Y");
  EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_EQ(support::ReadDbfHeader(support::ReadFile(dir / "T.DBF")).Count, 3);
}

// Four points and their records, the second record deleted, made by a peer
// as `base`.shp, .shx and .dbf.
void MakeRoads(const fs::path& base) {
  SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
  DBFHandle dbf = DBFCreate((base.string() + ".dbf").c_str());
  ASSERT_NE(shp, nullptr);
  ASSERT_NE(dbf, nullptr);
  ASSERT_EQ(DBFAddField(dbf, "NAME", FTString, 10, 0), 0);
  for (int i = 0; i < 4; ++i) {
    double x = i, y = 2 * i;
    SHPObject* point = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
    ASSERT_EQ(SHPWriteObject(shp, -1, point), i);
    SHPDestroyObject(point);
    DBFWriteStringAttribute(dbf, i, 0, ("ROAD" + std::to_string(i + 1)).c_str());
  }
  DBFMarkRecordDeleted(dbf, 1, 1);
  SHPClose(shp);
  DBFClose(dbf);
}

// A shapefile made by a peer: its attribute table is refused by every
// program that would change it alone, and read as any table.
TEST(Refusals, AShapefilesAttributeTableKeepsMatchingItsShapes) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeRoads(dir / "roads"));
  SHPHandle shp;
  DBFHandle dbf;
  support::WriteDbf(dir / "OTHER.DBF", Table(2));
  support::WriteFile(dir / "IN.TXT", "NEW\r\n");
  const std::string roads = support::ReadFile(dir / "roads.dbf");
  const std::string refused = "*** ROADS.DBF is the attribute table of a shapefile";

  struct Case {
    const char* Program;
    const char* Args;
    int Status;
    std::string Out;
  } cases[] = {
      {"kivopack", "ROADS", 1, refused},
      {"kivozap", "ROADS", 1, "*** ROADS is the attribute table of a shapefile"},
      {"kivoapnd", "OTHER,ROADS", 1, refused},
      {"kivoload", "IN.TXT,ROADS", 1, refused},
      {"kivoload", "IN.TXT,ROADS,Y", 1, refused},
      // Only read: the source of an append and of an export.
      {"kivoapnd", "ROADS,OTHER", 0, "Records written:          3"},
      {"kivosdf", "ROADS,OUT.TXT", 0, "Records in target file:          3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Program) + " " + c.Args);
    auto r = RunTimed(dir, c.Program, c.Args);
    EXPECT_EQ(r.Status, c.Status) << r.Out << r.Err;
    EXPECT_TRUE(Has(r.Out, c.Out)) << r.Out;
    EXPECT_EQ(support::ReadFile(dir / "roads.dbf"), roads);
  }
  EXPECT_EQ(support::ReadDbfHeader(support::ReadFile(dir / "OTHER.DBF")).Count, 5);
  EXPECT_EQ(support::ReadFile(dir / "OUT.TXT"), "ROAD1     \r\nROAD3     \r\nROAD4     \r\n");
  // The shapes and their records still match one to one for the peer.
  shp = SHPOpen((dir / "roads").c_str(), "rb");
  dbf = DBFOpen((dir / "roads.dbf").c_str(), "rb");
  int shapes = 0;
  SHPGetInfo(shp, &shapes, nullptr, nullptr, nullptr);
  EXPECT_EQ(DBFGetRecordCount(dbf), shapes);
  SHPClose(shp);
  DBFClose(dbf);
}

// Reached through a link, from a name with no .SHP beside it, the attribute
// table is still the shapefile's: the shapes lie beside the file the link
// leads to, a link to a link included.
TEST(Refusals, AShapefilesAttributeTableIsKnownThroughLinks) {
  TempDir dir;
  fs::create_directories(dir / "data");
  ASSERT_NO_FATAL_FAILURE(MakeRoads(dir / "data/roads"));
  fs::create_symlink("data/roads.dbf", dir / "roads_link.dbf");
  fs::create_symlink("roads_link.dbf", dir / "second_link.dbf");
  support::WriteDbf(dir / "OTHER.DBF", Table(2));
  support::WriteFile(dir / "IN.TXT", "NEW\r\n");
  const std::string roads = support::ReadFile(dir / "data/roads.dbf");
  const std::string other = support::ReadFile(dir / "OTHER.DBF");
  for (const std::string link : {"ROADS_LINK", "SECOND_LINK"}) {
    const std::string refused = "*** " + link + ".DBF is the attribute table of a shapefile";
    struct Case {
      const char* Program;
      std::string Args;
      std::string Out;
    } cases[] = {
        {"kivopack", link, refused},
        {"kivozap", link, "*** " + link + " is the attribute table of a shapefile"},
        {"kivoapnd", "OTHER," + link, refused},
        {"kivoapnd", "OTHER," + link + ",Y", refused},
        {"kivoload", "IN.TXT," + link, refused},
        {"kivoload", "IN.TXT," + link + ",Y", refused},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Program) + " " + c.Args);
      auto r = RunTimed(dir, c.Program, c.Args);
      EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
      EXPECT_TRUE(Has(r.Out, c.Out)) << r.Out;
      EXPECT_EQ(support::ReadFile(dir / "data/roads.dbf"), roads);
    }
  }
  EXPECT_EQ(support::ReadFile(dir / "OTHER.DBF"), other);
  EXPECT_TRUE(fs::is_symlink(dir / "roads_link.dbf"));
}

// Memo tables made by a peer: records from another table would carry memo
// block numbers that index that table's memo file, not the target's.
bool HavePeer() { return std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0; }

std::string Peer(const TempDir& dir, const std::string& script) {
  return support::RunCommand("cd '" + dir.Path().string() + "' && /usr/bin/python3 -W ignore -c '" + script + "'").Out;
}

TEST(Refusals, MemoLinksStayWithTheirMemoFile) {
  if (!HavePeer()) GTEST_SKIP() << "python3-dbf (the Debian package) is not installed for /usr/bin/python3";
  TempDir dir;
  const std::string make =
      "import dbf\n"
      "for name, tag in ((\"memo\", \"M\"), (\"other\", \"O\")):\n"
      "    t = dbf.Table(name + \".dbf\", \"name C(8); notes M\", dbf_type=\"db3\")\n"
      "    t.open(dbf.READ_WRITE)\n"
      "    for i in range(3): t.append((tag + str(i), \"notes of \" + tag + str(i)))\n"
      "    t.close()\n";
  Peer(dir, make);
  ASSERT_TRUE(fs::exists(dir / "memo.dbf") && fs::exists(dir / "memo.dbt")) << "the peer made no memo table";
  const std::string memo = support::ReadFile(dir / "memo.dbf"), other = support::ReadFile(dir / "other.dbf");
  const std::string dbt = support::ReadFile(dir / "memo.dbt");
  for (const char* args : {"OTHER,MEMO", "OTHER,MEMO,Y"}) {
    auto r = RunTimed(dir, "kivoapnd", args);
    EXPECT_EQ(r.Status, 1) << args << r.Out << r.Err;
    EXPECT_TRUE(Has(r.Out, "*** MEMO.DBF has memo fields: only its own records can be appended")) << r.Out;
    EXPECT_EQ(support::ReadFile(dir / "memo.dbf"), memo) << args;
    EXPECT_EQ(support::ReadFile(dir / "other.dbf"), other) << args;
  }
  // Loaded lines would lay their text (another table's memo block numbers,
  // from an export) over the memo field: refused before anything is written.
  support::WriteFile(dir / "IN.TXT", "M9             1\r\n");
  for (const char* args : {"IN.TXT,MEMO", "IN.TXT,MEMO,Y"}) {
    auto r = RunTimed(dir, "kivoload", args);
    const std::string refused = "*** MEMO.DBF has memo fields: lines of text cannot be loaded into it";
    EXPECT_EQ(r.Status, 1) << args << r.Out << r.Err;
    EXPECT_TRUE(Has(r.Out, refused)) << r.Out;
    EXPECT_EQ(r.Err, "kivoload: " + refused + "\n");
    EXPECT_EQ(support::ReadFile(dir / "memo.dbf"), memo) << args;
    EXPECT_EQ(support::ReadFile(dir / "memo.dbt"), dbt) << args;
  }
  // Appended to itself, each copy shows its own record's memo.
  auto r = RunTimed(dir, "kivoapnd", "MEMO,MEMO");
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_EQ(support::ReadFile(dir / "memo.dbt"), dbt);
  const std::string read =
      "import dbf\n"
      "t = dbf.Table(\"memo.dbf\")\n"
      "t.open()\n"
      "for rec in t: print(rec.name.strip(), rec.notes)\n";
  EXPECT_EQ(Peer(dir, read),
            "M0 notes of M0\nM1 notes of M1\nM2 notes of M2\nM0 notes of M0\nM1 notes of M1\nM2 notes of M2\n");
}

// Other xBase products' tables, refused by name (not as damaged files) by
// every program, each file left as it was; a change would also leave a
// production index the header marks stale.
TEST(Refusals, OtherXbaseTablesAreNamed) {
  struct Flavour {
    uint8_t Version;
    const char* Kind;
    const char* Index;  // the production index a set flag names
  } const flavours[] = {
      {0x02, "FoxBASE", ""},
      {0xFB, "FoxBASE", ""},
      {0x04, "dBASE IV", "O.MDX"},
      {0x8B, "dBASE IV", "O.MDX"},
      {0xCB, "dBASE IV", "O.MDX"},
      {0xF5, "FoxPro", "O.CDX"},
      {0x30, "Visual FoxPro", "O.CDX"},
      {0x31, "Visual FoxPro", "O.CDX"},
      {0x32, "Visual FoxPro", "O.CDX"},
  };
  struct Run {
    const char* Program;
    const char* Args;  // O is the foreign table
    int Status;
    const char* Role;  // what only dBASE III tables can be
    bool Changes;
  } const runs[] = {
      {"kivozap", "O", 1, "changed", true},
      {"kivopack", "O", 1, "changed", true},
      {"kivoapnd", "T,O", 1, "changed", true},
      {"kivoapnd", "O,T", 1, "appended from", false},
      {"kivosdf", "O,OUT.TXT", 1, "exported as SDF", false},
      // A script's target is named as the others name it (the form keeps
      // its own message).
      {"kivoload", "IN.TXT,O", 1, "changed", true},
  };
  TempDir dir;
  support::WriteDbf(dir / "T.DBF", Table(3));
  support::WriteFile(dir / "IN.TXT", "LINE\r\n");
  const std::string t = support::ReadFile(dir / "T.DBF");
  for (const Flavour& f : flavours) {
    for (const bool indexed : {false, true}) {
      support::DbfDef def = Table(2);
      def.Version = f.Version;
      std::string bytes = support::DbfBytes(def);
      if (indexed) bytes[28] = 1;
      support::WriteFile(dir / "O.DBF", bytes);
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", f.Version);
      for (const Run& r : runs) {
        SCOPED_TRACE(std::string(r.Program) + " " + r.Args + " " + hex + (indexed ? " indexed" : ""));
        auto res = RunTimed(dir, r.Program, r.Args);
        EXPECT_EQ(res.Status, r.Status) << res.Out << res.Err;
        const std::string named = std::string(r.Program) + ": *** O.DBF is a " + f.Kind + " table (version " + hex +
                                  "); only dBASE III tables can be " + r.Role + "\n";
        EXPECT_TRUE(Has(res.Err, named)) << res.Err;
        const bool staleLine = indexed && r.Changes && *f.Index != 0;
        EXPECT_EQ(Has(res.Err, std::string("*** Its header marks a production index (") + f.Index +
                                   ") that a change would leave stale"),
                  staleLine)
            << res.Err;
        EXPECT_FALSE(Has(res.Err, "DOS error 103")) << res.Err;
        // The screen line wraps at 80 columns: its start is checked there.
        if (std::string(r.Program) != "kivoload") {
          EXPECT_TRUE(Has(res.Out, named.substr(named.find("***"), named.find(';') - named.find("***")))) << res.Out;
        }
        EXPECT_EQ(support::ReadFile(dir / "O.DBF"), bytes);
        EXPECT_EQ(support::ReadFile(dir / "T.DBF"), t);
        EXPECT_FALSE(fs::exists(dir / "OUT.TXT"));
      }
    }
  }
  // A dBASE III table's byte 28 is no index flag, and a version byte no
  // product writes is not named: still "not a table".
  support::DbfDef plain = Table(2);
  std::string bytes = support::DbfBytes(plain);
  bytes[28] = 1;
  support::WriteFile(dir / "O.DBF", bytes);
  EXPECT_EQ(RunTimed(dir, "kivopack", "O").Status, 0);
  plain.Version = 0x47;
  support::WriteDbf(dir / "O.DBF", plain);
  auto r = RunTimed(dir, "kivopack", "O");
  EXPECT_EQ(r.Err, "kivopack: *** Unable to open O.DBF due to DOS error 103 (not a dBASE III table).\n");
}

// A Visual FoxPro table as another program writes it.
TEST(Refusals, VisualFoxProTableFromAPeer) {
  if (!HavePeer()) GTEST_SKIP() << "python3-dbf (the Debian package) is not installed for /usr/bin/python3";
  TempDir dir;
  Peer(dir,
       "import dbf\n"
       "t = dbf.Table(\"orders.dbf\", \"name C(8); qty N(5,0)\", dbf_type=\"vfp\")\n"
       "t.open(dbf.READ_WRITE)\n"
       "t.append((\"A\", 1))\n"
       "t.close()\n");
  ASSERT_TRUE(fs::exists(dir / "orders.dbf")) << "the peer made no table";
  const std::string before = support::ReadFile(dir / "orders.dbf");
  auto r = RunTimed(dir, "kivopack", "ORDERS");
  EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
  EXPECT_EQ(r.Err, "kivopack: *** ORDERS.DBF is a Visual FoxPro table (version 0x" +
                       std::string(before[0] == 0x30   ? "30"
                                   : before[0] == 0x31 ? "31"
                                                       : "32") +
                       "); only dBASE III tables can be changed\n");
  EXPECT_EQ(support::ReadFile(dir / "orders.dbf"), before);
}

}  // namespace
