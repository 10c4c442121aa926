// kivoAPPEND: appends the active records of one table to another, each
// record padded with blanks or cut to the target's record length.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "append/description.h"
#include "append/layout.h"
#include "frame/frame.h"
#include "frame/usage.h"
#include "platform/dos/files.h"
#include "platform/dos/host_names.h"
#include "platform/dos/runtime.h"
#include "table/table.h"

namespace {

// Both tables closed unchanged and the run refused as data (exit code 65).
[[noreturn]] void RefuseUnchanged(table::DbfTable& source, table::DbfTable& target, const std::string& why) {
  table::CloseTable(source);
  table::CloseTable(target);
  frame::RefuseData("*** " + why);
}

// Records copied byte for byte across fields of other types or sizes would
// put one field's bytes in another's: a run of the Unix-style line is
// refused before anything is written; the comma form and the form copy as
// they always did, and say so on standard error.
void CheckLayout(const frame::RunContext& run, table::DbfTable& source, table::DbfTable& target,
                 const std::string& sourceName, const std::string& targetName) {
  const uint8_t field = append::FirstDifference(source, target);
  if (field == 0) return;
  const std::string text =
      append::DifferenceText(source, target, field, table::TableFileName(sourceName), table::TableFileName(targetName));
  if (run.BatchMode && append::UnixStyleLine())
    RefuseUnchanged(source, target, text + "; --by-name appends by field name, --by-position as the bytes are");
  platform::AddEndNote(text + "; the records were copied byte for byte");
}

bool PrepareByName(append::ByName& byName, table::DbfTable& source, table::DbfTable& target,
                   const std::string& sourceName, const std::string& targetName) {
  const std::string why =
      append::PrepareByName(byName, source, target, table::TableFileName(sourceName), table::TableFileName(targetName));
  if (!why.empty()) RefuseUnchanged(source, target, why);
  return true;
}

// Every active source record laid aside as the target would receive it;
// false after an interrupt (both tables closed unchanged), a refusal ends
// the run. The source is then read again from its first record.
bool CheckByName(append::ByName& byName, table::DbfTable& source, table::DbfTable& target) {
  std::vector<uint8_t> record(target.RecordLength);
  for (int32_t n = 1; n <= source.RecordCount; ++n) {
    if (platform::InterruptPending()) {
      table::CloseTable(source);
      table::CloseTable(target);
      return false;
    }
    const uint8_t* p = table::GetRecord(source, n);
    if (*p == '*') continue;
    std::memset(record.data(), ' ', record.size());
    const std::string why = append::LayByName(byName, p, record.data());
    if (!why.empty())
      RefuseUnchanged(source, target, "record " + std::to_string(n) + ", " + platform::HostTextToDos(why));
  }
  source.CurrentRecord = 0;
  source.AtTop = true;
  source.AtEnd = false;
  return true;
}

// The loop's work for the source records its loaded block holds, laid
// straight into the target's new slots, the target's bookkeeping done once
// for the run of them: each active record padded with blanks or cut to the
// target's length, the counters shown at the records the loop shows them
// at. False when an interrupt stopped it before a record.
bool AppendHeldRecords(frame::RunContext& run, table::DbfTable& source, table::DbfTable& target, uint16_t copyLength,
                       int32_t& written) {
  uint8_t* slot = nullptr;
  const uint32_t room = table::LaySlots(target, slot);
  if (room == 0) return true;
  const uint8_t* record = nullptr;
  const uint32_t held = table::HeldAfter(source, record);
  if (held == 0) return true;
  const uint16_t targetLength = target.RecordLength;
  const int32_t before = target.RecordCount;
  int32_t number = source.CurrentRecord;
  int32_t taken = 0;
  uint32_t laid = 0;
  bool stopped = false;
  for (uint32_t k = 0; k < held && laid < room; ++k, record += source.RecordLength) {
    ++number;
    if (table::PassedOver(source, record)) continue;
    if (platform::InterruptPending()) {
      stopped = true;
      break;
    }
    std::memcpy(slot, record, copyLength);
    if (copyLength < targetLength) std::memset(slot + copyLength, ' ', targetLength - copyLength);
    slot += targetLength;
    ++laid;
    ++written;
    taken = number;
    frame::ShowCounters(run, append::Description.Counters, number, written, before + static_cast<int32_t>(laid), false);
  }
  if (taken != 0) table::TakeHeld(source, taken);
  table::CountLaid(target, laid);
  return !stopped;
}

void AppendRun(frame::RunContext& run) {
  const append::AppendOptions& options = *static_cast<const append::AppendOptions*>(run.Job);
  const std::string sourceName = frame::FieldValue(run, 1);
  const std::string targetName = frame::FieldValue(run, 2);
  // The run's tables, alive until the run ends: a refusal or a run-time
  // error ends it from inside this procedure.
  table::DbfTable Source;
  table::DbfTable Target;
  uint16_t result = 0;
  // A source that is only read may be one the user cannot write; one that is
  // also the target is written, and needs what the target needs.
  const bool sameFile = platform::DosSameFile(table::TableFileName(sourceName), table::TableFileName(targetName));
  table::OpenTable(Source, sourceName, 0.5, result,
                   sameFile ? table::TableAccess::ReadWrite : table::TableAccess::ReadOnly);
  if (result != 0)
    frame::OpenFailed(Source, sourceName, result,
                      sameFile ? frame::TableRole::Changed : frame::TableRole::AppendedFrom);
  table::OpenTable(Target, targetName, 1, result);
  if (result != 0) {
    table::CloseTable(Source);
    frame::OpenFailed(Target, targetName, result);
  }

  // Refused before anything is written, both tables closed unchanged.
  auto refuse = [&Source, &Target](void (*refusal)(std::string_view), std::string_view name) {
    table::CloseTable(Source);
    table::CloseTable(Target);
    refusal(name);
  };
  if (table::IsShapefileTable(targetName)) refuse(frame::RefuseShapefileTable, targetName);
  // Records are copied byte for byte, memo block numbers too: they index
  // the target's memo file only when the records come from the target.
  if (table::HasMemoFields(Target) && !sameFile) refuse(frame::RefuseMemoTable, targetName);
  const bool zap = frame::OptionSet(frame::FieldValue(run, 3));
  if (!zap && table::TableFull(Target)) refuse(frame::RefuseFullTable, targetName);
  append::ByName byName;
  const bool named = options.ByName && !sameFile;
  if (named) {
    if (!PrepareByName(byName, Source, Target, sourceName, targetName)) return;
  } else if (!options.ByPosition && !sameFile) {
    CheckLayout(run, Source, Target, sourceName, targetName);
  }

  int32_t written = 0;
  bool full = false;
  // Emptied by a copy that takes the target's place at the close, so that
  // the run is all or nothing; the new records are at most the source's.
  bool byCopy = false;
  if (zap) {
    std::string inPlace;
    byCopy = table::ZapTableByCopy(Target, uint64_t(Source.RecordCount) * Target.RecordLength, inPlace);
    // Emptied in place only once every record is known to fit: a refusal
    // after that zap could not give the old records back.
    if (!byCopy) {
      if (named && !CheckByName(byName, Source, Target)) return;
      table::ZapTableInPlace(Target, inPlace);
    }
  }
  const uint16_t copyLength = std::min(Source.RecordLength, Target.RecordLength);

  // Emptied in place and refilled from itself, the table holds the records
  // not yet reached only where the new ones have not gone over them: stopped
  // part way, it would lose them. That pass is finished first. (Refilled
  // through a copy, the source reads the old file, which stays as it is.)
  const bool ownPass = zap && sameFile && !byCopy;
  bool told = false;
  // The source's count is fixed at open, so a target that is the same file
  // never feeds its own new records back into the loop.
  // Copied as they stand, most records go in runs of the source's block.
  const bool held = !named && !sameFile;
  while (Source.CurrentRecord < Source.RecordCount) {
    if (held && !AppendHeldRecords(run, Source, Target, copyLength, written)) break;
    if (Source.CurrentRecord >= Source.RecordCount) break;
    if (platform::InterruptPending()) {
      if (!ownPass) break;
      if (!told) {
        told = true;
        frame::ShowInterrupted(run, "*** Interrupted: finishing the pass, then stopping");
      }
    }
    const uint8_t* p = table::GetRecord(Source, table::NextRecord);
    if (Source.AtEnd) break;  // the remaining records were all deleted
    if (table::TableFull(Target)) {
      full = true;
      break;
    }
    ++written;
    if (named) {
      const std::string why = append::LayByName(byName, p, table::GetRecord(Target, table::AppendRecord));
      if (!why.empty()) {
        const int32_t read = Source.CurrentRecord;
        table::CloseTableStopped(Target);
        table::CloseTable(Source);
        frame::RefuseDataText("*** record " + std::to_string(read) + ", " + why);
      }
    } else {
      // Padded with blanks or cut to the target's length.
      table::GetNewRecord(Target, 0, p, copyLength);
    }
    table::MarkWritten(Target);
    frame::ShowCounters(run, append::Description.Counters, Source.CurrentRecord, written, Target.RecordCount, false);
  }
  if (full || platform::InterruptPending()) {
    table::CloseTableStopped(Target);
    frame::ShowCounters(run, append::Description.Counters, Source.CurrentRecord, written, Target.RecordCount, true);
    table::CloseTable(Source);
    if (full) frame::RefuseFullTable(targetName);
    return;
  }
  // The target's count, not its record position: after a run that appended
  // nothing the position is still 0, and "Records in output file: 0" beside
  // a target that keeps its records would be wrong.
  frame::ShowCounters(run, append::Description.Counters, Source.CurrentRecord, written, Target.RecordCount, true);

  const std::string left = named ? append::LeftOut(byName, Source) : std::string();
  table::CloseTable(Source);
  table::CloseTable(Target);
  if (!left.empty())
    platform::AddEndNote("fields that " + frame::Shown(table::TableFileName(targetName)) +
                         " lacks were left out: " + left);
  // An interrupt noted before the close committed took the records back
  // (with ZAP emptied in place they stay, and the count shown is right).
  if (platform::InterruptPending())
    frame::ShowCounters(run, append::Description.Counters, Source.CurrentRecord, written, Target.RecordCount, true);
}

}  // namespace

int main(int argc, char** argv) {
  frame::StartProgram(argc, argv);
  append::AppendOptions options;
  append::TakeOptions(options);
  frame::RunUtility(append::Description, AppendRun, &options);
}
