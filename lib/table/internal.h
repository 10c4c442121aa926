// Shared inside the table library only.
#pragma once
#include "table/table.h"

namespace table {

// Holds interrupts from a table's first change until CloseTable.
void HoldForChange(DbfTable& table);

}  // namespace table
