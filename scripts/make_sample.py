#!/usr/bin/env python3
"""Writes a sample dBASE III table (and optionally a matching SDF text file).

    make_sample.py DIR [--records N] [--name SAMPLE] [--sdf] [--seed S]

The table DIR/NAME.DBF has the fields NAME C40, CITY C30, AMOUNT N10.2,
DATE D8 and CODE C11; about one record in seven is marked deleted. With
--sdf, DIR/NAME.TXT holds the same records' data as fixed-length CR LF
lines, the form kivoLOAD reads and kivoSDF writes.
"""
import argparse
import datetime
import os
import random
import struct

FIELDS = [("NAME", "C", 40, 0), ("CITY", "C", 30, 0), ("AMOUNT", "N", 10, 2),
          ("DATE", "D", 8, 0), ("CODE", "C", 11, 0)]

FIRST = ["ANNA", "BERT", "CARLA", "DIRK", "EVA", "FRANZ", "GRETA", "HANS",
         "INGE", "JONAS", "KARIN", "LUTZ", "MARTA", "NILS", "OTTO", "PETRA"]
LAST = ["ADLER", "BRAUN", "CLAUSEN", "DORN", "EICHLER", "FISCHER", "GRAF",
        "HOFFMANN", "ILLNER", "JUNG", "KELLER", "LANGE", "MEYER", "NOLTE"]
CITIES = ["AACHEN", "BREMEN", "COTTBUS", "DRESDEN", "ERFURT", "FULDA",
          "GOTHA", "HAMBURG", "JENA", "KIEL", "LEIPZIG", "MAINZ"]


def records(count, rng):
    start = datetime.date(1987, 1, 1)
    for i in range(1, count + 1):
        name = "%s %s" % (rng.choice(FIRST), rng.choice(LAST))
        city = rng.choice(CITIES)
        amount = "%10.2f" % (rng.randint(0, 9999999) / 100.0)
        date = (start + datetime.timedelta(days=rng.randint(0, 3650))).strftime("%Y%m%d")
        code = "K%05d-%04d" % (i % 100000, rng.randint(0, 9999))
        deleted = rng.randint(1, 7) == 1
        values = [name.ljust(40), city.ljust(30), amount, date, code.ljust(11)]
        yield deleted, "".join(values).encode("ascii")


def write_table(path, rows):
    record_length = 1 + sum(f[2] for f in FIELDS)
    header_length = 32 + 32 * len(FIELDS) + 1
    today = datetime.date.today()
    with open(path, "wb") as out:
        out.write(struct.pack("<BBBBiHH20x", 3, today.year - 1900, today.month, today.day,
                              len(rows), header_length, record_length))
        for name, kind, length, decimals in FIELDS:
            out.write(struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"),
                                  length, decimals))
        out.write(b"\x0d")
        for deleted, data in rows:
            out.write(b"*" if deleted else b" ")
            out.write(data)
        out.write(b"\x1a")


def main():
    parser = argparse.ArgumentParser(description="Write a sample dBASE III table.")
    parser.add_argument("directory")
    parser.add_argument("--records", type=int, default=300)
    parser.add_argument("--name", default="SAMPLE")
    parser.add_argument("--sdf", action="store_true", help="also write NAME.TXT")
    parser.add_argument("--seed", type=int, default=1988)
    args = parser.parse_args()
    os.makedirs(args.directory, exist_ok=True)
    rows = list(records(args.records, random.Random(args.seed)))
    write_table(os.path.join(args.directory, args.name + ".DBF"), rows)
    if args.sdf:
        with open(os.path.join(args.directory, args.name + ".TXT"), "wb") as out:
            for _, data in rows:
                out.write(data + b"\r\n")


if __name__ == "__main__":
    main()
