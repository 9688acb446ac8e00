#!/usr/bin/python3
"""The book in step with a real CardDAV server through vdirsyncer, end to end.

A throwaway Radicale on 127.0.0.1, on a port the kernel picks, gets rich cards as phones write
them; vdirsyncer brings them down into a folder; rubrica takes them into its book; a menu session
changes one field; rubrica writes it into its card; vdirsyncer takes it up. The server is then
read by meaning (Radicale rewrites cards as it stores them): as many cards as before, no UID
twice, the change there, and every other property as it was.

Usage: carddav_sync.py RUBRICA. Exits 77 (skipped) when radicale, vdirsyncer or curl is missing.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77

CARDS = {
    "iphone.vcf": (
        "BEGIN:VCARD\r\n"
        "VERSION:3.0\r\n"
        "PRODID:-//Apple Inc.//iPhone OS 17.2//EN\r\n"
        "UID:7A1C0F3E-2B44-4D6A-9E1F-0C6B5D2A9E11\r\n"
        "N:Rossi;Mario;;;\r\n"
        "FN:Mario Rossi\r\n"
        "ORG:Ferrovie;\r\n"
        "item1.EMAIL;type=INTERNET;type=pref:mario.rossi@example.it\r\n"
        "item2.EMAIL;type=INTERNET:mario@casa.example\r\n"
        "item2.X-ABLabel:_$!<Other>!$_\r\n"
        "TEL;type=CELL;type=VOICE;type=pref:+39 333 1234567\r\n"
        "TEL;type=HOME;type=VOICE:06 5550101\r\n"
        "TEL;type=WORK;type=FAX:06 5550102\r\n"
        "item3.ADR;type=HOME;type=pref:;;Via Roma 1;Roma;;00100;Italia\r\n"
        "item3.X-ABADR:it\r\n"
        "BDAY;value=date:1980-04-01\r\n"
        "NOTE:Collega di lavoro\\, piano 3\r\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQg\r\n"
        " KDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAAL\r\n"
        " CAABAAEBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2g\r\n"
        " AIAQEAAD8AKp//2Q==\r\n"
        "CATEGORIES:lavoro,amici\r\n"
        "X-SOCIALPROFILE;type=twitter:https://twitter.com/mrossi\r\n"
        "END:VCARD\r\n"
    ),
    "android.vcf": (
        "BEGIN:VCARD\r\n"
        "VERSION:3.0\r\n"
        "UID:4b2f1a90-6c11-4e0b-a7d2-93c4e2f1b055\r\n"
        "N:Verdi;Anna;Maria;;\r\n"
        "FN:Anna Maria Verdi\r\n"
        "TEL;TYPE=CELL:+39 347 7654321\r\n"
        "TEL;TYPE=CELL:+39 347 0000001\r\n"
        "EMAIL;TYPE=WORK:anna.verdi@lavoro.example\r\n"
        "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Annina;1;;;;;;;;;;;;;\r\n"
        "URL:https://anna.example\r\n"
        "END:VCARD\r\n"
    ),
    "acme.vcf": (
        "BEGIN:VCARD\r\n"
        "VERSION:4.0\r\n"
        "UID:urn:uuid:0e7d9c8a-51f3-4a6e-8b1c-2d4f6a8b0c13\r\n"
        "KIND:org\r\n"
        "FN:ACME\r\n"
        "ORG:ACME\r\n"
        "TEL;VALUE=uri;TYPE=work:tel:+39-02-1234567\r\n"
        "EMAIL:info@acme.example\r\n"
        "END:VCARD\r\n"
    ),
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(argv, stdin="", ok=(0,)):
    done = subprocess.run(argv, input=stdin, capture_output=True, text=True, timeout=120)
    if done.returncode not in ok:
        raise SystemExit("%s: status %d\n%s%s" % (" ".join(argv), done.returncode, done.stdout,
                                                   done.stderr))
    return done


def wait_for(url, server):
    for _ in range(200):
        if server.poll() is not None:
            raise SystemExit("radicale ended at once")
        try:
            urllib.request.urlopen(url, timeout=1)
            return
        except urllib.error.HTTPError:
            return  # it answers
        except OSError:
            time.sleep(0.05)
    raise SystemExit("radicale does not answer")


def meaning(text):
    """A card as a set of (name, sorted parameters, value), the way any reader sees it."""
    import vobject
    card = vobject.readOne(text)
    props = set()
    for child in card.getChildren():
        name = child.name.upper()
        if name in ("VERSION", "PRODID", "REV"):
            continue
        params = tuple(sorted((k.upper(), tuple(sorted(v.upper() for v in vs)))
                              for k, vs in child.params.items()))
        value = child.value
        if isinstance(value, (bytes, bytearray)):
            value = bytes(value).hex()
        props.add((child.group or "", name, params, str(value)))
    return props


def server_cards(root):
    cards = {}
    for dirpath, _, files in os.walk(root):
        for f in files:
            if f.endswith(".vcf") and ".Radicale" not in dirpath:
                with open(os.path.join(dirpath, f), encoding="utf-8") as fh:
                    cards[f] = fh.read()
    return cards


def uid_of(text):
    import vobject
    return vobject.readOne(text).uid.value


def main():
    rubrica = os.path.abspath(sys.argv[1])
    for tool in ("radicale", "vdirsyncer", "curl"):
        if shutil.which(tool) is None:
            print("%s is missing (scripts/install-deps.sh --all installs it): skipped" % tool)
            return SKIP
    try:
        import vobject  # noqa: F401
    except ImportError:
        print("python3-vobject is missing (scripts/install-deps.sh --all installs it): skipped")
        return SKIP
    # A test runner that gives up on the test sends SIGTERM: the server is stopped all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="rubrica-carddav-")
    server = None
    try:
        port = free_port()
        storage = os.path.join(work, "collections")
        with open(os.path.join(work, "radicale.conf"), "w") as f:
            f.write("[server]\nhosts = 127.0.0.1:%d\n[auth]\ntype = none\n"
                    "[rights]\ntype = authenticated\n[storage]\nfilesystem_folder = %s\n"
                    "[logging]\nlevel = warning\n" % (port, storage))
        server = subprocess.Popen(["radicale", "--config", os.path.join(work, "radicale.conf")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        base = "http://127.0.0.1:%d" % port
        wait_for(base + "/", server)
        book = base + "/utente/rubrica/"
        run(["curl", "-sf", "-u", "utente:x", "-X", "MKCOL", book, "-H",
             "Content-Type: application/xml", "--data",
             '<?xml version="1.0"?><mkcol xmlns="DAV:" '
             'xmlns:C="urn:ietf:params:xml:ns:carddav"><set><prop><resourcetype><collection/>'
             '<C:addressbook/></resourcetype></prop></set></mkcol>'])
        for name, text in CARDS.items():
            run(["curl", "-sf", "-u", "utente:x", "-X", "PUT", "--data-binary", "@-", "-H",
                 "Content-Type: text/vcard",
                 book + name], stdin=text)
        before = {uid_of(t): meaning(t) for t in server_cards(storage).values()}
        assert len(before) == len(CARDS), before.keys()

        vdir = os.path.join(work, "vdir")
        os.mkdir(vdir)
        libro = os.path.join(work, "rubrica.txt")
        config = os.path.join(work, "vdirsyncer.conf")
        with open(config, "w") as f:
            f.write('[general]\nstatus_path = "%s/status/"\n\n'
                    '[pair rubrica]\na = "locale"\nb = "server"\ncollections = null\n'
                    'conflict_resolution = ["command", "%s", "-f", "%s", "--resolve", "%s"]\n\n'
                    '[storage locale]\ntype = "filesystem"\npath = "%s"\nfileext = ".vcf"\n\n'
                    '[storage server]\ntype = "carddav"\nurl = "%s"\nusername = "utente"\n'
                    'password = "x"\n' % (work, rubrica, libro, vdir, vdir, book))
        vdirsyncer = ["vdirsyncer", "-c", config]
        run(vdirsyncer + ["discover"], stdin="y\n")
        run(vdirsyncer + ["sync"])
        assert len(os.listdir(vdir)) == len(CARDS), os.listdir(vdir)

        sync = [rubrica, "-f", libro, "--sync", vdir]
        first = run(sync)
        assert first.stderr == "", first.stderr
        with open(libro, encoding="utf-8") as f:
            lines = f.read().splitlines()
        assert len(lines) == len(CARDS), lines

        # A menu session changes Mario Rossi's mobile, retyping the rest as it stands.
        rossi = next(l for l in lines if l.startswith("ROSSI"))
        fields = [rossi[60:110], rossi[110:130], rossi[150:180]]
        address, tel, mail = (v.rstrip() for v in fields)
        session = "2\nROSSI\nMARIO\n%s\n%s\n+39 333 7654321\n%s\n7\n" % (address, tel, mail)
        run([rubrica, "-f", libro], stdin=session)
        second = run(sync)
        assert "1 aggiornata" in second.stdout, second.stdout
        run(vdirsyncer + ["sync"])
        third = run(sync)
        assert third.stderr == "" and "0 aggiornati" in third.stdout, third.stdout + third.stderr

        after_texts = server_cards(storage).values()
        uids = [uid_of(t) for t in after_texts]
        assert len(uids) == len(CARDS), "cards on the server: %d" % len(uids)
        assert len(set(uids)) == len(uids), "a UID twice: %s" % uids
        after = {uid_of(t): meaning(t) for t in after_texts}
        changed = "7A1C0F3E-2B44-4D6A-9E1F-0C6B5D2A9E11"
        for uid, props in before.items():
            if uid != changed:
                assert after[uid] == props, (uid, props ^ after[uid])
                continue
            gone = props - after[uid]
            came = after[uid] - props
            assert [p[1] for p in gone] == ["TEL"] and "+39 333 1234567" in str(gone), gone
            assert [p[1] for p in came] == ["TEL"] and "+39 333 7654321" in str(came), came
            assert next(iter(gone))[2] == next(iter(came))[2], (gone, came)  # its TYPEs kept

        # A conflict: the phone changes Anna's e-mail on the server while the book changes her
        # mobile. vdirsyncer hands both versions to rubrica --resolve: each side keeps its change.
        anna = CARDS["android.vcf"].replace("anna.verdi@lavoro.example", "anna@nuova.example")
        run(["curl", "-sf", "-u", "utente:x", "-X", "PUT", "--data-binary", "@-", "-H",
             "Content-Type: text/vcard", book + "android.vcf"], stdin=anna)
        with open(libro, encoding="utf-8") as f:
            lines = f.read().splitlines()
        lines = [l[:130] + "+39 347 1111111".ljust(20) + l[150:] if l.startswith("VERDI") else l
                 for l in lines]
        with open(libro, "w", encoding="utf-8") as f:
            f.write("".join(l + "\n" for l in lines))
        run(sync)
        merged = run(vdirsyncer + ["sync"])
        last = run(sync)
        assert "1 aggiornato" in last.stdout, last.stdout + last.stderr
        with open(libro, encoding="utf-8") as f:
            verdi = next(l for l in f.read().splitlines() if l.startswith("VERDI"))
        assert verdi[130:150].rstrip() == "+39 347 1111111", verdi
        assert verdi[150:180].rstrip() == "anna@nuova.example", verdi
        on_server = next(t for t in server_cards(storage).values()
                         if uid_of(t) == "4b2f1a90-6c11-4e0b-a7d2-93c4e2f1b055")
        now = meaning(on_server)
        was = meaning(anna)
        assert [p[1] for p in was - now] == ["TEL"], (was - now, merged.stderr)
        assert "+39 347 1111111" in str(now - was), now - was
        assert len(server_cards(storage)) == len(CARDS)
        print("ok: %d cards on the server, one mobile changed, every other property kept; a "
              "conflict merged" % len(uids))
        return 0
    finally:
        if server is not None:
            os.kill(server.pid, signal.SIGTERM)
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(server.pid, signal.SIGKILL)
                server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
