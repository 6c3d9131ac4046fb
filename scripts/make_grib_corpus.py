#!/usr/bin/python3
"""Builds the GRIB framing corpus in tests/data/grib/ and its manifest.

Messages are encoded with ecCodes (python3-eccodes, a test oracle only) and
wrapped the ways a data feed or the package leaves them:

  bare_ed1.grb, bare_ed2.grb  messages one after another
  ldm_ed1.grb, ldm_ed2.grb    data-feed framing: SOH CR CR LF sequence
                              CR CR LF heading CR CR LF message CR CR LF ETX
  zor_ed1.grb, zor_ed2.grb    package heading lines "** heading **" and a
                              trailer of 1 (edition 1) or 4 (edition 2) bytes
  old_ed1.grb, old_ed2.grb    old package framing: "GRIB: size" line, SOH,
                              sequence line, heading; one byte after each product
  garbage.grb                 bare editions 1 and 2 with junk between
                              messages, a magic preceded by "G", "GR" and "B"
  truncated.grb               two edition 2 messages, the second cut short
  multi3.grb                  one edition 2 message holding three fields
  ed0.grb                     two hand-made edition 0 messages (centre 98)
                              whose end is found by scanning for "7777"

manifest.txt has one line per message, tab-separated:
  file start kind edition length next year month day hour minute heading
start is the offset of the magic, next the position the framing steps to
(past the trailer), and the date is ecCodes' dataDate/dataTime of the message
read back from the written file (edition 0: as written). Headings of bare
messages are "GRIB01 KXXX 010000".

Usage: /usr/bin/python3 scripts/make_grib_corpus.py [output-dir]
"""
import os
import struct
import sys

import eccodes as ec

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "grib")
RAW_HEADING = "GRIB01 KXXX 010000"


def encode(edition, date, time, short_name, level, nvalues_bits=8, seed=0):
    sample = "GRIB1" if edition == 1 else "GRIB2"
    h = ec.codes_grib_new_from_samples("regular_ll_sfc_grib1" if edition == 1 else sample)
    ec.codes_set(h, "dataDate", date)
    ec.codes_set(h, "dataTime", time)
    ec.codes_set(h, "shortName", short_name)
    if edition == 2:
        ec.codes_set(h, "typeOfFirstFixedSurface", 100)
        ec.codes_set(h, "level", level)
    n = ec.codes_get(h, "numberOfPoints")
    ec.codes_set(h, "bitsPerValue", nvalues_bits)
    ec.codes_set_values(h, [float((i * 7 + seed) % 50) for i in range(n)])
    msg = ec.codes_get_message(h)
    ec.codes_release(h)
    return msg


def edition0(year_of_century, month, day, hour, param):
    """A small edition 0 message: magic, 24-octet PDS (centre 98), a 16-octet
    bit data block and "7777"; its octet 8 (PDS octet 4) is 0."""
    pds = bytearray(24)
    pds[0:3] = (24).to_bytes(3, "big")
    pds[3] = 0           # table version: octet 8 of the message
    pds[4] = 98          # centre
    pds[5] = 1           # process
    pds[6] = 255         # grid
    pds[7] = 0x80
    pds[8] = param
    pds[9] = 100
    pds[10:12] = (500).to_bytes(2, "big")
    pds[12] = year_of_century
    pds[13] = month
    pds[14] = day
    pds[15] = hour
    bds = bytes([0, 0, 16, 8]) + bytes(12)
    return b"GRIB" + bytes(pds) + bds + b"7777"


def readback(path):
    """(offset, totalLength, edition, dataDate, dataTime) of every message ecCodes finds."""
    out = []
    with open(path, "rb") as f:
        while True:
            try:
                h = ec.codes_grib_new_from_file(f)
            except ec.UnsupportedEditionError:
                continue  # the "GRIB" of a size line: ecCodes steps past it
            except ec.PrematureEndOfFileError:
                break  # a message cut short ends the file
            if h is None:
                break
            out.append((ec.codes_get(h, "offset"), ec.codes_get(h, "totalLength"),
                        ec.codes_get(h, "editionNumber"), ec.codes_get(h, "dataDate"),
                        ec.codes_get(h, "dataTime")))
            ec.codes_release(h)
    return out


def declared_length(msg):
    if msg[7] == 2:
        return struct.unpack(">Q", msg[8:16])[0]
    if msg[7] == 1:
        return int.from_bytes(msg[4:7], "big")
    return len(msg)


def message_date(msg):
    """(dataDate, dataTime) as ecCodes decodes them; edition 0 by hand, with
    the package's widening of the year of century and month 13+ as January."""
    if msg[7] not in (1, 2):
        y = msg[16]
        month = msg[17] if msg[17] <= 12 else 1
        return (2000 + y if y < 50 else 1900 + y) * 10000 + month * 100 + msg[18], msg[19] * 100
    h = ec.codes_new_from_message(bytes(msg))
    out = ec.codes_get(h, "dataDate"), ec.codes_get(h, "dataTime")
    ec.codes_release(h)
    return out


class Corpus:
    def __init__(self):
        self.rows = []

    def write(self, name, parts, check=True):
        """parts: bytes, or (message, kind, heading, bytes after it[, bytes kept])
        tuples; a message may be cut short to the bytes kept."""
        data = bytearray()
        mine = []
        for p in parts:
            if isinstance(p, tuple):
                msg, kind, heading, after = p[:4]
                kept = p[4] if len(p) > 4 else len(msg)
                start = len(data)
                data += msg[:kept]
                length = declared_length(msg)
                mine.append((start, kind, heading, length, start + length + after, msg, kept))
            else:
                data += p
        path = os.path.join(OUT, name)
        with open(path, "wb") as f:
            f.write(data)
        # Every whole message must be one that ecCodes finds at the same
        # offset, with the same length, edition and date.
        found = {r[0]: r for r in readback(path)} if check else {}
        for start, kind, heading, length, nxt, msg, kept in mine:
            edition = msg[7] if msg[7] in (1, 2) else 0
            date, time = message_date(msg)
            if check and edition != 0 and kept == len(msg):
                assert found[start][1:] == (length, edition, date, time), (name, start)
            self.rows.append("\t".join(str(v) for v in (
                name, start, kind, edition, length, nxt, date // 10000, date // 100 % 100,
                date % 100, time // 100, time % 100, heading)))

    def manifest(self):
        with open(os.path.join(OUT, "manifest.txt"), "w") as f:
            f.write("# file start kind edition length next year month day hour minute heading\n")
            f.write("\n".join(self.rows) + "\n")


def ldm(seq, heading):
    return b"\x01\r\r\n%03d\r\r\n%s\r\r\n" % (seq, heading.encode())


def multi_field(msg, count):
    """The same edition 2 message with sections 4-7 repeated count times."""
    sections = []
    pos = 16
    while msg[pos:pos + 4] != b"7777":
        n = struct.unpack(">I", msg[pos:pos + 4])[0]
        sections.append((msg[pos + 4], msg[pos:pos + n]))
        pos += n
    head = b"".join(s for k, s in sections if k < 4)
    field = b"".join(s for k, s in sections if k >= 4)
    body = head + field * count + b"7777"
    total = 16 + len(body)
    return msg[:8] + struct.pack(">Q", total) + body


def main():
    os.makedirs(OUT, exist_ok=True)
    c = Corpus()
    e1 = [encode(1, 20261207, 1200, "t", 500, 8, 1),
          encode(1, 20260101, 0, "gh", 850, 12, 2),
          encode(1, 19991231, 1800, "msl", 0, 4, 3)]
    e2 = [encode(2, 20261207, 600, "t", 500, 8, 4),
          encode(2, 20300615, 1830, "gh", 850, 12, 5),
          encode(2, 19990228, 2300, "u", 250, 10, 6)]
    bare = RAW_HEADING
    c.write("bare_ed1.grb", [(m, 4, bare, 0) for m in e1])
    c.write("bare_ed2.grb", [(m, 4, bare, 0) for m in e2])

    heads = ["HTTA85 KWBC 071200", "HHTA50 KWBC 010000", "YHWA85 KWBC 311800"]
    for name, msgs in (("ldm_ed1.grb", e1), ("ldm_ed2.grb", e2)):
        parts = []
        for i, m in enumerate(msgs):
            parts += [ldm(100 + i, heads[i]), (m, 2, heads[i], 4), b"\r\r\n\x03"]
        c.write(name, parts)

    for name, msgs, trailer in (("zor_ed1.grb", e1, b"\n"), ("zor_ed2.grb", e2, b"\r\r\n\x03")):
        parts = []
        for i, m in enumerate(msgs):
            lead = b"" if i == 0 else b"\r\n"
            parts += [lead + b"** %s **\n" % heads[i].encode(), (m, 1, heads[i], len(trailer)),
                      trailer]
        c.write(name, parts)

    for name, msgs in (("old_ed1.grb", e1), ("old_ed2.grb", e2)):
        parts = []
        for i, m in enumerate(msgs):
            head = ldm(200 + i, heads[i])
            product = head + m + b"\r\r\n\x03"
            parts += [b"GRIB: %d\n" % len(product), head, (m, 3, heads[i], 5), b"\r\r\n\x03", b"\n"]
        c.write(name, parts)

    c.write("garbage.grb", [b"junk\x00\xffxyz", (e1[0], 4, bare, 0), b"GGRI\x00G",
                            (e2[0], 4, bare, 0), b"7777 GR", (e2[1], 4, bare, 0),
                            b"BUF\x00B", (e1[1], 4, bare, 0), b"\nB"])

    c.write("truncated.grb", [(e2[0], 4, bare, 0), (e2[1], 4, bare, 0, len(e2[1]) // 2)])

    c.write("multi3.grb", [(multi_field(e2[0], 3), 4, bare, 0), (e2[2], 4, bare, 0)])

    c.write("ed0.grb", [(edition0(26, 12, 7, 12, 11), 4, bare, 0),
                        (edition0(99, 13, 1, 6, 1), 4, bare, 0)], check=False)
    c.manifest()


if __name__ == "__main__":
    main()
