// Writes a sample dBASE III table, and on request the matching SDF text file,
// for the demo and for trying the programs by hand.
//
//   kivo-sample DIR [--records N] [--name SAMPLE] [--sdf] [--seed S]
//
// DIR/NAME.DBF has the fields NAME C40, CITY C30, AMOUNT N10.2, DATE D8 and
// CODE C11; about one record in seven is marked deleted. With --sdf,
// DIR/NAME.TXT holds every record's data (deleted ones too) as fixed-length
// CR LF lines, the form kivoLOAD reads and kivoSDF writes. The same seed
// gives the same records on every machine.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Field {
  const char* Name;
  char Type;
  int Length;
  int Decimals;
};
constexpr Field Fields[] = {
    {"NAME", 'C', 40, 0}, {"CITY", 'C', 30, 0}, {"AMOUNT", 'N', 10, 2}, {"DATE", 'D', 8, 0}, {"CODE", 'C', 11, 0},
};
constexpr int FieldCount = sizeof Fields / sizeof Fields[0];
constexpr int HeaderLength = 32 + 32 * FieldCount + 1;
constexpr int DataLength = 40 + 30 + 10 + 8 + 11;

const char* const First[] = {"ANNA", "BERT",  "CARLA", "DIRK", "EVA",   "FRANZ", "GRETA", "HANS",
                             "INGE", "JONAS", "KARIN", "LUTZ", "MARTA", "NILS",  "OTTO",  "PETRA"};
const char* const Last[] = {"ADLER",    "BRAUN",  "CLAUSEN", "DORN",   "EICHLER", "FISCHER", "GRAF",
                            "HOFFMANN", "ILLNER", "JUNG",    "KELLER", "LANGE",   "MEYER",   "NOLTE"};
const char* const Cities[] = {"AACHEN", "BREMEN",  "COTTBUS", "DRESDEN", "ERFURT",  "FULDA",
                              "GOTHA",  "HAMBURG", "JENA",    "KIEL",    "LEIPZIG", "MAINZ"};

// A generator of our own, so the records do not depend on the C++ library's
// distributions.
struct Random {
  uint64_t State;
  uint32_t Next() {
    State = State * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(State >> 33);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  template <std::size_t N>
  const char* Pick(const char* const (&list)[N]) {
    return list[Below(static_cast<int>(N))];
  }
};

struct Row {
  bool Deleted;
  std::string Data;
};

// A day counted from 1987-01-01, as YYYYMMDD.
std::string DateText(int day) {
  std::tm t{};
  t.tm_year = 87;
  t.tm_mon = 0;
  t.tm_mday = 1 + day;
  t.tm_hour = 12;
  std::mktime(&t);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

std::vector<Row> MakeRows(long count, Random& rng) {
  std::vector<Row> rows;
  for (long i = 1; i <= count; ++i) {
    std::string name = std::string(rng.Pick(First)) + " " + rng.Pick(Last);
    std::string city = rng.Pick(Cities);
    long cents = static_cast<long>(rng.Next() % 10000000U);
    char amount[16];
    std::snprintf(amount, sizeof amount, "%7ld.%02ld", cents / 100, cents % 100);
    std::string date = DateText(rng.Below(3651));
    char code[16];
    std::snprintf(code, sizeof code, "K%05ld-%04d", i % 100000, rng.Below(10000));
    bool deleted = rng.Below(7) == 0;
    std::string data = name;
    data.resize(40, ' ');
    data += city;
    data.resize(70, ' ');
    data += amount;
    data += date;
    data += code;
    data.resize(DataLength, ' ');
    rows.push_back({deleted, data});
  }
  return rows;
}

// Closes a file written with stdio: false when any write to it failed (a
// full disk shows at a flush inside fwrite as often as at the close).
bool Close(std::FILE* f) {
  const bool written = std::ferror(f) == 0;
  return std::fclose(f) == 0 && written;
}

void Put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8);
}

bool WriteTable(const std::string& path, const std::vector<Row>& rows) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  unsigned char h[HeaderLength] = {};
  std::time_t now = std::time(nullptr);
  std::tm today = *std::localtime(&now);
  h[0] = 3;
  h[1] = static_cast<unsigned char>(today.tm_year);
  h[2] = static_cast<unsigned char>(today.tm_mon + 1);
  h[3] = static_cast<unsigned char>(today.tm_mday);
  uint32_t count = static_cast<uint32_t>(rows.size());
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<unsigned char>(count >> (8 * i));
  Put16(h + 8, HeaderLength);
  Put16(h + 10, DataLength + 1);
  for (int k = 0; k < FieldCount; ++k) {
    unsigned char* d = h + 32 + 32 * k;
    std::memcpy(d, Fields[k].Name, std::strlen(Fields[k].Name));
    d[11] = static_cast<unsigned char>(Fields[k].Type);
    d[16] = static_cast<unsigned char>(Fields[k].Length);
    d[17] = static_cast<unsigned char>(Fields[k].Decimals);
  }
  h[HeaderLength - 1] = 0x0D;
  std::fwrite(h, 1, sizeof h, f);
  for (const Row& r : rows) {
    std::fputc(r.Deleted ? '*' : ' ', f);
    std::fwrite(r.Data.data(), 1, r.Data.size(), f);
  }
  std::fputc(0x1A, f);
  return Close(f);
}

bool WriteText(const std::string& path, const std::vector<Row>& rows) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  for (const Row& r : rows) {
    std::fwrite(r.Data.data(), 1, r.Data.size(), f);
    std::fputs("\r\n", f);
  }
  return Close(f);
}

int Usage() {
  std::fprintf(stderr, "usage: kivo-sample DIR [--records N] [--name SAMPLE] [--sdf] [--seed S]\n");
  return 2;
}

// The value of a numeric option: the whole text a decimal number, or false
// (so "--records x" is refused instead of taken as 0).
bool ParseNumber(const char* text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, name = "SAMPLE";
  long records = 300, seed = 1988;
  bool sdf = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--sdf") {
      sdf = true;
    } else if ((a == "--records" || a == "--seed") && hasValue) {
      const char* text = argv[++i];
      if (!ParseNumber(text, a == "--records" ? records : seed)) {
        std::fprintf(stderr, "kivo-sample: %s takes a number, not \"%s\"\n", a.c_str(), text);
        return 2;
      }
    } else if (a == "--name" && hasValue) {
      name = argv[++i];
    } else if (dir.empty() && a.rfind("--", 0) != 0) {
      dir = a;
    } else {
      return Usage();
    }
  }
  if (dir.empty() || records < 0) return Usage();
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::perror(dir.c_str());
    return 1;
  }
  Random rng{static_cast<uint64_t>(seed)};
  std::vector<Row> rows = MakeRows(records, rng);
  std::string base = dir + "/" + name;
  if (!WriteTable(base + ".DBF", rows) || (sdf && !WriteText(base + ".TXT", rows))) {
    std::perror(base.c_str());
    return 1;
  }
  return 0;
}
