"""The peers' side of the benchmarks, through the python dbf package, and the
record-count checks every timed result must pass.

    peers.py count FILE N        exit 0 when the table's header count is N
                                 and the file is as long as that count says
    peers.py lines FILE N [SKIP] exit 0 when FILE has N lines after SKIP lines
    peers.py pack FILE | zap FILE | append SRC DST | load SDF DST | sdf SRC OUT
"""
import datetime
import struct
import sys


def count(path, expected):
    with open(path, "rb") as f:
        data = f.read(12)
        f.seek(0, 2)
        size = f.tell()
    n = struct.unpack("<i", data[4:8])[0]
    header, record = struct.unpack("<HH", data[8:12])
    body = size - header
    # A table may or may not end in the end-of-file byte; either way the
    # records the header counts must all be there, and no more.
    if n != int(expected) or body not in (n * record, n * record + 1):
        print(f"{path}: {n} records in the header, {body} bytes of records; expected {expected}",
              file=sys.stderr)
        return 1
    return 0


def lines(path, expected, skip=0):
    with open(path, "rb") as f:
        n = sum(1 for _ in f) - int(skip)
    if n != int(expected):
        print(f"{path}: {n} lines, expected {expected}", file=sys.stderr)
        return 1
    return 0


def converter(field):
    kind = field.field_type
    if kind == dbf.FieldType.DATE:
        def date(text):
            text = text.strip()
            return dbf.Date(int(text[:4]), int(text[4:6]), int(text[6:8])) if text else None
        return date
    if kind == dbf.FieldType.NUMERIC:
        return lambda text: float(text) if text.strip() else None
    if kind == dbf.FieldType.LOGICAL:
        return lambda text: text.strip().upper() in ("T", "Y")
    return lambda text: text


def main():
    what = sys.argv[1]
    if what == "count":
        return count(sys.argv[2], sys.argv[3])
    if what == "lines":
        return lines(*sys.argv[2:5])
    global dbf
    import dbf

    if what in ("pack", "zap"):
        t = dbf.Table(sys.argv[2])
        t.open(dbf.READ_WRITE)
        t.pack() if what == "pack" else t.zap()
        t.close()
    elif what == "append":
        src = dbf.Table(sys.argv[2])
        dst = dbf.Table(sys.argv[3])
        src.open(dbf.READ_ONLY)
        dst.open(dbf.READ_WRITE)
        for record in src:
            if not dbf.is_deleted(record):
                dst.append(record)
        src.close()
        dst.close()
    elif what == "load":
        # An SDF line is the fields' text at their widths, in field order.
        dst = dbf.Table(sys.argv[3])
        dst.open(dbf.READ_WRITE)
        fields = [dst.field_info(name) for name in dst.field_names]
        convert = [converter(f) for f in fields]
        with open(sys.argv[2], "rb") as f:
            for raw in f:
                line = raw.rstrip(b"\r\n").decode("latin-1")
                values, pos = [], 0
                for field, conv in zip(fields, convert):
                    values.append(conv(line[pos:pos + field.length]))
                    pos += field.length
                dst.append(tuple(values))
        dst.close()
    elif what == "sdf":
        # The fields at their widths, active records only: the package's own
        # fixed-width export.
        src = dbf.Table(sys.argv[2])
        src.open(dbf.READ_ONLY)
        active = [record for record in src if not dbf.is_deleted(record)]
        dbf.export(active, sys.argv[3], format="fixed", header=False)
        src.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
