// kivoPACK as the run frame shows it: title screen, entry form, counters and
// explanation pages.
#pragma once
#include "frame/description.h"
#include "frame/entry_help.h"

namespace pack {

// PackRun reads the table name as field 1, so SOURCE-DBF must stay first. OnCheck is null because
// PackRun opens the table itself, whereas kivoLOAD's target is opened while the form checks it.
// The three counter labels follow the order in which ShowProgress and PackRun pass their values:
// read, deleted, kept; reordering one side alone would put numbers under the wrong labels. Leaving
// Options out drops that paragraph from the help. BATCH appears on the syntax page but is not a
// field and is not counted in FieldCount; the help adds it, giving "kivopack [<SOURCE-DBF>
// [<BATCH>]]".
inline constexpr frame::Description Description = {
    .Usage = {.Command = "kivopack",
              .Product = "kivoPACK",
              .Summary = {"Removes the records marked for deletion from a dBASE III table,",
                          "through a copy that takes its place whole, so nothing is ever lost."},
              .Takes = "one table"},
    .Title = {.Name = "kivoPACK",
              .NameInImage = true,
              .SeparatorRow = 8,
              .LastRow = 14,
              .Keys = frame::KeyLine::Start,
              .UnderscoreField = 0},
    .FieldCount = 1,
    .Fields =
        {
            // No hint on the key line: it names F2 already.
            {.Param = "SOURCE-DBF",
             .Label = "Input file:",
             .Row = 6,
             .Col = 34,
             .Width = 29,
             .CheckKind = forms::FieldCheck::ExistingFile,
             .TableName = true,
             .Required = true,
             .Help = {"Enter the name of an existing dBASE III file.", "Any records in it that are marked for deletion",
                      "will be physically removed."},
             .OnEnter = nullptr,
             .OnLeave = nullptr,
             .OnF2 = frame::PickTable,
             .OnCheck = nullptr},
        },
    // Records read, deleted and kept; shown at every hundredth record read.
    .Counters = {.Row = 10,
                 .Col = 34,
                 .Count = 3,
                 .RefreshStep = 100,
                 .RefreshAtZero = false,
                 .Labels = {"Records read:", "Records deleted:", "Records written:"}},
    .Pages =
        {
            frame::AboutPage(
                4, 5, 45,
                {"When you  delete a record from your dBASE III", "file, it  isn't  really  deleted;  it's  just",
                 "marked for deletion. It hasn't gone anywhere,", "and  can   be  \"un-deleted\"  via  the  RECALL",
                 "command.", "", "To truly  remove \"deleted\"  records from your",
                 "file, you  must PACK the file. Unfortunately,", "a dBASE  pack takes  too long--especially  on",
                 "files  containing   more  than  a  couple  of", "hundred records.", "",
                 "kivoPACK solves  this problem  by  using  all", "available memory to read and write your dBASE",
                 "file in  big chunks. It also doesn't re-write", "records unnecessarily,  like dBASE  does.  So",
                 "your kivoPACKs go as much as 20 times faster!"}),
            frame::SyntaxPage(9, 10, 65,
                              {"Syntax:", "", "KIVOPACK [ <SOURCE-DBF>, <BATCH> ]", "",
                               "Both parameters are optional; they may be specified in positional",
                               "or keyword  fashion, or  a combination  of both. If no parameters",
                               "are  specified,  the  program  will  allow  you  to  supply  them",
                               "dynamically. If  <SOURCE-DBF> is  specified, the program will run",
                               "\"batch\"--unless the <BATCH> parameter is set to FALSE."}),
        },
};

}  // namespace pack
