#!/usr/bin/python3
"""Reads an export of rubrica from standard input with parsers we did not write (Python's csv
module, python3-vobject) and prints one line per contact: its six fields joined by tabs, in the
order cognome, nome, indirizzo, telefono, cellulare, email (and FN for a vCard). The argument is
the format: csv, vcard (4.0) or vcard3. Exits 1, saying why, on an export that is not valid
UTF-8, has a line end other than CR LF, a vCard line over 75 octets, a card of another version,
or a card without FN or UID."""
import csv
import io
import sys

HEADER = ["cognome", "nome", "indirizzo", "telefono", "cellulare", "email"]


def fail(why):
    print(why, file=sys.stderr)
    sys.exit(1)


def read_csv(text):
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    if not rows or rows[0] != HEADER:
        fail("bad header: %r" % (rows[:1],))
    return rows[1:]


def tel_kind(tel):
    """cell, voice (a telephone that is none of cell, fax and pager) or None."""
    types = {t.lower() for v in tel.params.get("TYPE", []) for t in v.split(",")}
    if "cell" in types:
        return "cell"
    return None if types & {"fax", "pager"} else "voice"


def read_vcard(text, version):
    import vobject  # Debian's python3-vobject

    for line in text.split("\r\n"):
        if len(line.encode("utf-8")) > 75:
            fail("line over 75 octets: %r" % line)
    contacts = []
    for card in vobject.readComponents(text):
        if card.version.value != version or not hasattr(card, "fn") or not hasattr(card, "uid"):
            fail("not a vCard %s with FN and UID" % version)
        tel = {"voice": "", "cell": "", None: ""}
        for t in card.contents.get("tel", []):
            tel[tel_kind(t)] = t.value
        adr = card.adr.value.street if hasattr(card, "adr") else ""
        mail = card.email.value if hasattr(card, "email") else ""
        contacts.append([card.n.value.family, card.n.value.given, adr, tel["voice"], tel["cell"],
                         mail, card.fn.value])
    return contacts


def main():
    raw = sys.stdin.buffer.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        fail("not UTF-8: %s" % e)
    if text.replace("\r\n", "").find("\n") >= 0:
        fail("a line end without CR")
    if sys.argv[1] == "csv":
        rows = read_csv(text)
    else:
        rows = read_vcard(text, "3.0" if sys.argv[1] == "vcard3" else "4.0")
    for row in rows:
        print("\t".join(row))


main()
