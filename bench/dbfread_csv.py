"""The export to CSV as Python does it: dbfread reads the table (deleted
records left out, as it does by default), the csv module writes the rows
under a header of the field names, LF line ends.

    dbfread_csv.py TABLE CSV
"""
import csv
import sys

import dbfread


def main():
    table = dbfread.DBF(sys.argv[1], encoding="cp437")
    with open(sys.argv[2], "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(table.field_names)
        for record in table:
            out.writerow(["" if v is None else v for v in record.values()])
    return 0


if __name__ == "__main__":
    sys.exit(main())
