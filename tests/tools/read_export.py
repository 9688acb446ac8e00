#!/usr/bin/python3
"""Reads an export of rubrica from standard input with parsers we did not write (Python's csv
module, python3-vobject) and prints one line per contact: its six fields joined by tabs, in the
order cognome, nome, indirizzo, telefono, cellulare, email. Exits 1, saying why, on an export
that is not valid UTF-8, has a line end other than CR LF, or a vCard line over 75 octets."""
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


def read_vcard(text):
    import vobject  # Debian's python3-vobject

    for line in text.split("\r\n"):
        if len(line.encode("utf-8")) > 75:
            fail("line over 75 octets: %r" % line)
    contacts = []
    for card in vobject.readComponents(text):
        if card.version.value != "4.0" or not hasattr(card, "fn"):
            fail("not a vCard 4.0 with FN")
        tel = {"voice": "", "cell": ""}
        for t in card.contents.get("tel", []):
            tel[t.params["TYPE"][0]] = t.value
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
    rows = read_csv(text) if sys.argv[1] == "csv" else read_vcard(text)
    for row in rows:
        print("\t".join(row))


main()
