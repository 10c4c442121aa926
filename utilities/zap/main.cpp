// kivoZAP: empties a dBASE III table named on the command line and gives
// the space back, leaving the header (fields included) for refilling.
#include <string>

#include "platform/console.h"
#include "platform/runtime.h"
#include "table/table.h"

namespace {

table::DbfTable g_table;

void ShowSyntax() {
  static const char* const kLines[] = {
      "Syntax:",
      "    KIVOZAP <dbase file>",
      "",
      "This program will ZAP all records from an existing",
      "dBASE file and deallocate the resulting unused space.",
      "It does NOT affect index or memo files.",
      "",
      "WARNING: This operation can NOT be reversed.  If you're",
      "not sure, make a backup first!",
  };
  platform::ConsoleWriteLn();
  for (const char* line : kLines) platform::ConsoleWriteLn(line);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitRuntime(argc, argv);
  platform::ConsoleClear();
  platform::ConsoleWriteLn(std::string("kivoZAP \x04 Version 1.0"));
  if (platform::ParamCount() < 1) {
    ShowSyntax();
    platform::Halt(255);
  }
  const std::string name = platform::ParamStr(1);
  uint16_t result = 0;
  table::OpenTable(g_table, name, 0.25, result);
  if (result != 0) {
    platform::ConsoleWriteLn("*** Unable to open " + name + " due to DOS error " + std::to_string(result) + ".");
    platform::Halt(1);
  }
  // Emptied alone, a shapefile's attribute table would no longer match its
  // shapes.
  if (table::IsShapefileTable(name)) {
    table::CloseTable(g_table);
    platform::ConsoleWriteLn("*** " + name + " is the attribute table of a shapefile");
    platform::Halt(1);
  }
  platform::ConsoleWrite("dBASE file " + name + " contains " + std::to_string(g_table.RecordCount) + " records...");
  table::ZapTable(g_table);
  table::CloseTable(g_table);
  platform::ConsoleWriteLn("ZAPPED!");
  platform::Halt(0);
}
