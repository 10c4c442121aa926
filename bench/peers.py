"""The peers' side of the benchmarks, through the python dbf package.

    peers.py count FILE N      exit 0 when the table's header count is N
    peers.py pack FILE | zap FILE | append SRC DST | load SDF DST
"""
import struct
import sys


def count(path, expected):
    with open(path, "rb") as f:
        header = f.read(8)
    n = struct.unpack("<i", header[4:8])[0]
    if n != int(expected):
        print(f"{path}: {n} records, expected {expected}", file=sys.stderr)
        return 1
    return 0


def main():
    what = sys.argv[1]
    if what == "count":
        return count(sys.argv[2], sys.argv[3])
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
        dst = dbf.Table(sys.argv[3])
        dst.open(dbf.READ_WRITE)
        widths = [dst.field_info(name).length for name in dst.field_names]
        with open(sys.argv[2], "rb") as f:
            for raw in f:
                line = raw.rstrip(b"\r\n").decode("ascii")
                values, pos = [], 0
                for w in widths:
                    values.append(line[pos:pos + w])
                    pos += w
                dst.append(tuple(values))
        dst.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
