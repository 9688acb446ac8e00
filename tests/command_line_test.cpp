// The built program's command line: help, version, wrong arguments and the export.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "program.h"

namespace {

// RUBRICA_TEST_TOOLS and RUBRICA_BINARY are string macros that have to be defined when this is
// compiled; the first is the folder holding read_export.py.
const std::string kTools = RUBRICA_TEST_TOOLS;

std::string Sbagliato(const std::string& arg) {
  return "rubrica: opzione non riconosciuta: " + arg + "\nProvare 'rubrica --help'.\n";
}

// A long option appears under its full name even when abbreviated: --fi is answered with --file,
// while -f stays -f.
std::string Argomento(const std::string& opzione) {
  return "rubrica: l'opzione " + opzione + " vuole un argomento\nProvare 'rubrica --help'.\n";
}

// Serves both a missing and an unknown format, since both answers end with the list of accepted
// formats. That is why a bare --export does not get the text of Argomento.
std::string Formato(const std::string& what) {
  return "rubrica: " + what + " (vcard, vcard3 oppure csv)\nProvare 'rubrica --help'.\n";
}

std::string Insieme() {
  return "rubrica: --export, --import, --query, --sync e --resolve non vanno insieme\nProvare "
         "'rubrica --help'.\n";
}

std::string SoloImport() {
  return "rubrica: --dry-run vale solo con --import\nProvare 'rubrica --help'.\n";
}

TEST(CommandLineTest, EachArgumentGetsItsAnswerAndNothingIsReadOrWritten) {
  // Of two wrong arguments the first one is reported: foo before --export=bad complains of foo,
  // the reverse order of the format. --help extra complains of extra, so help is not printed until
  // the rest of the line has been accepted. Prefixes such as --he and --vers are taken for the
  // full option.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;  // "HELP" for the usage
    std::string err;
  } cases[] = {
      {{"--help"}, 0, "HELP", ""},
      {{"-h"}, 0, "HELP", ""},
      {{"--he"}, 0, "HELP", ""},
      {{"--version"}, 0, "rubrica 1.0.0\n", ""},
      {{"--vers"}, 0, "rubrica 1.0.0\n", ""},
      {{"--hlep"}, 2, "", Sbagliato("--hlep")},
      {{"-x"}, 2, "", Sbagliato("-x")},
      {{"-hx"}, 2, "", Sbagliato("-hx")},
      {{"-"}, 2, "", Sbagliato("-")},
      {{"rubrica.txt"}, 2, "", Sbagliato("rubrica.txt")},
      {{"--help", "extra"}, 2, "", Sbagliato("extra")},
      {{"--version=1"}, 2, "", Sbagliato("--version=1")},
      {{"--export"}, 2, "", Formato("l'opzione --export vuole un argomento")},
      {{"--export", "json"}, 2, "", Formato("formato di esportazione sconosciuto: json")},
      {{"--export=VCARD"}, 2, "", Formato("formato di esportazione sconosciuto: VCARD")},
      {{"foo", "--export=bad"}, 2, "", Sbagliato("foo")},
      {{"--export=bad", "foo"}, 2, "", Formato("formato di esportazione sconosciuto: bad")},
      {{"-f"}, 2, "", Argomento("-f")},
      {{"--file"}, 2, "", Argomento("--file")},
      {{"--fi"}, 2, "", Argomento("--file")},
      {{"--import"}, 2, "", Argomento("--import")},
      {{"--query"}, 2, "", Argomento("--query")},
      {{"--resolve"}, 2, "", Argomento("--resolve")},
      {{"--export", "csv", "--import", "x.vcf"}, 2, "", Insieme()},
      {{"--query", "x", "--export=csv"}, 2, "", Insieme()},
      {{"--import", "x.vcf", "--query", "x"}, 2, "", Insieme()},
      {{"--sync"}, 2, "", Argomento("--sync")},
      {{"--sync", "vdir", "--export=csv"}, 2, "", Insieme()},
      {{"-n", "--sync", "vdir"}, 2, "", SoloImport()},
      {{"--dry-run"}, 2, "", SoloImport()},
      {{"--force-delete"},
       2,
       "",
       "rubrica: --force-delete vale solo con --sync\nProvare 'rubrica --help'.\n"},
      {{"--import", "x.vcf", "--force-delete"},
       2,
       "",
       "rubrica: --force-delete vale solo con --sync\nProvare 'rubrica --help'.\n"},
      {{"-n", "--export", "csv"}, 2, "", SoloImport()},
  };
  TempDir dir;
  Scrivi("rubrica.txt", "not a book\n");
  ASSERT_EQ(chmod("rubrica.txt", 0), 0);  // root still reads it: the export would say more
  for (const auto& c : cases) {
    // Choice 7 on standard input gives a program that wrongly reached the menu something to act
    // on, so the mistake shows in the status or the output.
    const ProcessResult run = RunProgram("7\n", c.args);
    const std::string line = c.args[0];
    EXPECT_EQ(run.status, c.status) << line;
    if (c.out == "HELP") {
      // rfind with position 0 matches at the very start or nowhere. Beyond that line the help is
      // checked for key parts, so the wording around them can change.
      EXPECT_EQ(run.out.rfind("Uso: rubrica [-f FILE] [OPZIONE]\n", 0), 0u) << run.out;
      for (const char* part : {"rubrica.txt",
                               "--help",
                               "--version",
                               "--export",
                               "vcard",
                               "csv",
                               "--file",
                               "RUBRICA_FILE",
                               "--capacity",
                               "RUBRICA_CAPACITY",
                               "--import",
                               "--dry-run",
                               "--query",
                               "--sync",
                               "--force-delete",
                               "vdirsyncer sync",
                               "conflict_resolution = [\"command\", \"rubrica\"",
                               "Stato d'uscita",
                               "  2  ",
                               "  3  "}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
      }
    } else {
      EXPECT_EQ(run.out, c.out) << line;
    }
    EXPECT_EQ(run.err, c.err) << line;
    EXPECT_EQ(ElencoCartella(), "rubrica.txt") << line;
  }
}

TEST(CommandLineTest, AHelpVersionOrUsageErrorThatCannotBeWrittenIsStatusOne) {
  TempDir dir;
  const std::string program = Quoted(RUBRICA_BINARY);
  // Writes to /dev/full fail with ENOSPC, which is the cause the message has to give.
  EXPECT_EQ(Shell(program + " --help > /dev/full 2> err.txt"), 1);
  EXPECT_EQ(Leggi("err.txt"), "rubrica: impossibile scrivere l'aiuto: spazio esaurito sul disco\n");
  EXPECT_EQ(Shell(program + " --version > /dev/full 2> err.txt"), 1);
  EXPECT_EQ(Leggi("err.txt"),
            "rubrica: impossibile scrivere la versione: spazio esaurito sul disco\n");
  // Status 2 goes with a usage message that was delivered. When standard error cannot take it the
  // status becomes 1; /dev/null does take it, and 2 remains.
  EXPECT_EQ(Shell(program + " --nessuna 2> /dev/full"), 1);
  EXPECT_EQ(Shell(program + " --nessuna 2> /dev/null"), 2);
}

class ExportTest : public ::testing::Test {
 protected:
  // Exports in format and reads the result back with read_export.py; returns its lines, or
  // the reason it gave.
  std::string ReadBack(const std::string& format) {
    const ProcessResult run = RunProgram("", {"--export", format});
    EXPECT_EQ(run.status, 0) << run.err;
    Scrivi("export.out", run.out);
    // 2>&1 sends the script's own error text into parsed.txt, so a failed parse shows its reason
    // in the assertion and in the returned string.
    const int status = Shell("/usr/bin/python3 " + Quoted(kTools + "/read_export.py") + " " +
                             format + " < export.out > parsed.txt 2>&1");
    EXPECT_EQ(status, 0) << Leggi("parsed.txt");
    err_ = run.err;
    return Leggi("parsed.txt");
  }

  TempDir dir_;
  std::string err_;
};

// A book made to test every rule of the export, then 100 plain records: 105 lines, over the
// 100 that the interactive program holds.
std::string LibroDifficile() {
  return Riga("D'ANGELO, JR.", "ANNA; MARIA", "VIA \\ ROMA, 1", "06 123", "", "a@b.it") + "\r\n" +
         Riga("BIANCHI", "", std::string(50, 'X'), "", "333", "") + "\n" +
         Riga("CAFF\xC8", "\x80URO", "PIAZZA \x81", "1") + "\n" +
         Riga(std::string(29, 'Z') + "\xC3", "\xA8O", "VIA CAVOUR \xC3\xA8", "2") + "\n" +
         Riga("", "SOLO", "\"CITATO\"", "3") + "\n" + LibroOrdinato(100);
}

TEST_F(ExportTest, CsvIsReadBackWhole) {
  Scrivi("rubrica.txt", LibroDifficile());
  const std::string parsed = ReadBack("csv");
  EXPECT_EQ(err_, "");
  // The export keeps the order of the file: D'ANGELO stays before BIANCHI, unlike a save, which
  // sorts.
  const std::string expected_start =
      "D'ANGELO, JR.\tANNA; MARIA\tVIA \\ ROMA, 1\t06 123\t\ta@b.it\n"
      "BIANCHI\t\t" +
      std::string(50, 'X') +
      "\t\t333\t\n"
      "CAFF\xC3\x88\t\xE2\x82\xACURO\tPIAZZA \xEF\xBF\xBD\t1\t\t\n" +
      std::string(29, 'Z') +
      "\xEF\xBF\xBD\t\xEF\xBF\xBDO\tVIA CAVOUR \xC3\xA8\t2\t\t\n"
      "\tSOLO\t\"CITATO\"\t3\t\t\n"
      "COGNOME1000\tNOME\tVIA ROMA 1000\t06 5551000\t\t\n";
  EXPECT_EQ(parsed.substr(0, expected_start.size()), expected_start);
  // The start covers the difficult records; the count, 5 + 100, and the last record show that the
  // export does not stop at the 100 places of the interactive table.
  EXPECT_EQ(std::count(parsed.begin(), parsed.end(), '\n'), 105);
  EXPECT_NE(parsed.find("COGNOME1099\tNOME\tVIA ROMA 1099\t06 5551099\t\t\n"), std::string::npos);
}

TEST_F(ExportTest, VCardIsReadBackWholeByAParserWeDidNotWrite) {
  if (Shell("/usr/bin/python3 -c 'import vobject' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-vobject is not installed (scripts/install-deps.sh --all installs it)";
  }
  Scrivi("rubrica.txt", LibroDifficile());
  for (const char* format : {"vcard", "vcard3"}) {
    SCOPED_TRACE(format);
    const std::string parsed = ReadBack(format);
    // The seventh column is FN, built as name then surname. With one of them blank it is the other
    // alone, without an extra space: BIANCHI and SOLO.
    const std::string expected_start =
        "D'ANGELO, JR.\tANNA; MARIA\tVIA \\ ROMA, 1\t06 123\t\ta@b.it\tANNA; MARIA D'ANGELO, JR.\n"
        "BIANCHI\t\t" +
        std::string(50, 'X') +
        "\t\t333\t\tBIANCHI\n"
        "CAFF\xC3\x88\t\xE2\x82\xACURO\tPIAZZA \xEF\xBF\xBD\t1\t\t\t\xE2\x82\xACURO "
        "CAFF\xC3\x88\n" +
        std::string(29, 'Z') +
        "\xEF\xBF\xBD\t\xEF\xBF\xBDO\tVIA CAVOUR \xC3\xA8\t2\t\t\t\xEF\xBF\xBDO " +
        std::string(29, 'Z') +
        "\xEF\xBF\xBD\n"
        "\tSOLO\t\"CITATO\"\t3\t\t\tSOLO\n";
    EXPECT_EQ(parsed.substr(0, expected_start.size()), expected_start);
    EXPECT_EQ(std::count(parsed.begin(), parsed.end(), '\n'), 105);
  }
}

TEST_F(ExportTest, VCardLinesAreFoldedAt75OctetsBetweenCharacters) {
  // E8 is è in Windows-1252 and becomes C3 A8. ADR:;; and the address come to 6 + 24 + 52 = 82
  // octets, past the limit of 75, so a fold is needed.
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO", std::string(24, 'A') + std::string(26, '\xE8')) +
                            "\n");  // a Windows-1252 address: 24 + 2 x 26 octets in UTF-8
  const ProcessResult run = RunProgram("", {"--export", "vcard"});
  ASSERT_EQ(run.status, 0);
  const std::string adr = "ADR:;;" + std::string(24, 'A');
  std::string e_grave;
  for (int i = 0; i < 26; ++i) {
    e_grave += "\xC3\xA8";
  }
  // 6 + 24 octets, then 22 characters of two octets fill 74; the fold comes before the 23rd.
  EXPECT_NE(run.out.find(adr + e_grave.substr(0, 44) + "\r\n " + e_grave.substr(44) + ";;;;\r\n"),
            std::string::npos)
      << run.out;

  // 50 euro signs of three octets each and the ADR around them: 160 octets, folded twice.
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO", std::string(50, '\x80')) + "\n");
  const ProcessResult twice = RunProgram("", {"--export", "vcard"});
  ASSERT_EQ(twice.status, 0);
  // The 150 octets of the address split into 69 (23 characters), 72 (24) and the last 9 (3), hence
  // the offsets 69 and 141 below. Folding inside a character would spread its three octets over
  // two lines.
  std::string euro;
  for (int i = 0; i < 50; ++i) {
    euro += "\xE2\x82\xAC";
  }
  // 6 octets and 23 characters fill 75; each continuation line is a blank and 24 characters.
  EXPECT_NE(twice.out.find("ADR:;;" + euro.substr(0, 69) + "\r\n " + euro.substr(69, 72) + "\r\n " +
                           euro.substr(141) + ";;;;\r\n"),
            std::string::npos)
      << twice.out;
}

// The value of each line of a vCard export that begins with prefix, in order.
std::vector<std::string> Lines(const std::string& out, const std::string& prefix) {
  std::vector<std::string> found;
  // p stands at the start of a line on each pass, so a prefix further inside a line does not
  // match. The text has to end in CR LF, because the step to the next line is measured from it.
  // Folded lines are not joined, which suits a UID: urn:uuid: and 36 characters stay under 75
  // octets.
  for (std::size_t p = 0; p < out.size(); p = out.find("\r\n", p) + 2) {
    if (out.compare(p, prefix.size(), prefix) == 0) {
      found.push_back(out.substr(p + prefix.size(), out.find("\r\n", p) - p - prefix.size()));
    }
  }
  return found;
}

TEST_F(ExportTest, EveryCardHasAUidMadeFromItsKey) {
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO") + "\n" + Riga("ROSSI", "MARIA") + "\n");
  const std::vector<std::string> first = Lines(RunProgram("", {"--export", "vcard"}).out, "UID:");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0], first[1]);
  // A name-based UUID (version 5) of the key, in this program's namespace: what Python makes.
  const int python = Shell(
      "/usr/bin/python3 -c \"import uuid; print(uuid.uuid5(uuid.UUID("
      "'6b3e0f52-9d41-4c1a-8e27-552d90c47a13'), 'ROSSI' + chr(0) + 'MARIO'))\" > u.txt");
  ASSERT_EQ(python, 0);
  // The key is the surname, a zero byte, then the name: the separator keeps pairs such as AB + C
  // and A + BC apart. substr drops the newline that print adds after the 36 characters of the
  // UUID.
  EXPECT_EQ(first[0], "urn:uuid:" + Leggi("u.txt").substr(0, 36));

  // Another book, another order, other fields: the same key gives the same UID, in 3.0 too.
  Scrivi("altra.txt",
         Riga("BIANCHI", "ANNA") + "\n" + Riga("ROSSI", "MARIO", "VIA PO 1", "2") + "\n");
  const std::vector<std::string> other =
      Lines(RunProgram("", {"-f", "altra.txt", "--export", "vcard"}).out, "UID:");
  ASSERT_EQ(other.size(), 2u);
  EXPECT_EQ(other[1], first[0]);
  const std::vector<std::string> v3 =
      Lines(RunProgram("", {"-f", "altra.txt", "--export", "vcard3"}).out, "UID:");
  ASSERT_EQ(v3.size(), 2u);
  // The vcard3 format carries the bare UUID, the vcard format the same one behind urn:uuid:.
  EXPECT_EQ("urn:uuid:" + v3[1], first[0]);
}

TEST_F(ExportTest, ACardHoldsOnlyTheLinesOfItsFieldsAndNoNameForADash) {
  Scrivi("rubrica.txt", Riga("ACME", "-", "", "", "333 1") + "\n");
  const ProcessResult v4 = RunProgram("", {"--export", "vcard"});
  // Starts at the N line, which leaves the UID out of the comparison. The blank address, home
  // telephone and email yield no line at all, and the dash in the name field yields neither a
  // given name in N nor a word in FN.
  EXPECT_EQ(v4.out.substr(v4.out.find("\r\nN:") + 2),
            "N:ACME;;;;\r\nFN:ACME\r\nTEL;TYPE=cell:333 1\r\nEND:VCARD\r\n");
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO", "VIA PO 1", "06 1", "", "m@x.it") + "\n");
  const ProcessResult v3 = RunProgram("", {"--export", "vcard3"});
  EXPECT_EQ(v3.out.substr(0, v3.out.find("UID:")), "BEGIN:VCARD\r\nVERSION:3.0\r\n");
  EXPECT_EQ(v3.out.substr(v3.out.find("\r\nN:") + 2),
            "N:ROSSI;MARIO;;;\r\nFN:MARIO ROSSI\r\nADR:;;VIA PO 1;;;;\r\n"
            "TEL;TYPE=HOME,VOICE:06 1\r\nEMAIL;TYPE=INTERNET:m@x.it\r\nEND:VCARD\r\n");
}

TEST_F(ExportTest, BytesThatAreNoUtf8ComeOutAsValidUtf8) {
  // 9F alone is Windows-1252's Y with diaeresis, never a C1 control; C0 AF is an overlong '/'.
  Scrivi("rubrica.txt", Riga("A\x9F", "B\xC0\xAF") + "\n");
  for (const char* format : {"vcard", "csv"}) {
    SCOPED_TRACE(format);
    const ProcessResult run = RunProgram("", {"--export", format});
    // C5 B8 is U+0178, the character that 9F means in Windows-1252.
    EXPECT_NE(run.out.find("A\xC5\xB8"), std::string::npos) << run.out;
    // The pair is read as two Windows-1252 characters, À (C3 80) and a macron (C2 AF), and does
    // not collapse into a slash.
    EXPECT_NE(run.out.find("B\xC3\x80\xC2\xAF"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\xC2\x9F"), std::string::npos);
  }
}

// Whether a program of Debian's named tool is on this machine; the case skips when not.
#define REQUIRE_TOOL(tool)                                                          \
  if (Shell("command -v " tool " >/dev/null") != 0) {                               \
    GTEST_SKIP() << tool " is missing (scripts/install-deps.sh --all installs it)"; \
  }

TEST_F(ExportTest, AbookKeepsEveryTelephoneOfTheExport) {
  // GTEST_SKIP returns from the function it stands in, so the macro has to be used in the test
  // body itself. Its argument must be a string literal, since it is joined to others.
  REQUIRE_TOOL("abook");
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO", "VIA PO 1", "06 1", "333 1", "m@x.it") + "\n" +
                            Riga("ACME", "-", "", "02 9", "", "") + "\n");
  for (const char* format : {"vcard", "vcard3"}) {
    SCOPED_TRACE(format);
    Scrivi("export.vcf", RunProgram("", {"--export", format}).out);
    // Without this, a conversion that wrote nothing for the second format could pass on the file
    // left by the first.
    unlink("out.abook");
    ASSERT_EQ(Shell("abook --convert --informat vcard --infile export.vcf --outformat abook "
                    "--outfile out.abook >/dev/null 2>&1"),
              0);
    const std::string abook = Leggi("out.abook");
    EXPECT_NE(abook.find("name=MARIO ROSSI\nemail=m@x.it\naddress=VIA PO 1\nphone=06 1\n"
                         "mobile=333 1\n"),
              std::string::npos)
        << abook;
    EXPECT_NE(abook.find("name=ACME\nphone=02 9\n"), std::string::npos) << abook;
  }
}

TEST_F(ExportTest, KhardListsEveryContactOfAFolderMadeFromTheExport) {
  REQUIRE_TOOL("khard");
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO", "VIA PO 1", "06 1", "333 1", "m@x.it") + "\n" +
                            Riga("ACME", "-", "", "02 9", "", "") + "\n");
  const std::string out = RunProgram("", {"--export", "vcard3"}).out;
  ASSERT_EQ(mkdir("vdir", 0755), 0);
  int n = 0;
  for (std::size_t p = 0; p < out.size(); ++n) {
    // END:VCARD and CR LF are 11 characters, so end is the start of the next card. The folder gets
    // one card per file: 0.vcf, then 1.vcf.
    const std::size_t end = out.find("END:VCARD\r\n", p) + 11;
    Scrivi("vdir/" + std::to_string(n) + ".vcf", out.substr(p, end - p));
    p = end;
  }
  ASSERT_EQ(n, 2);
  Scrivi("khard.conf", "[addressbooks]\n[[rubrica]]\npath = " + dir_.path() +
                           "/vdir\n"
                           "[general]\neditor = true\nmerge_editor = true\n");
  // HOME points at the temporary folder, which keeps the khard settings and data in the user's own
  // home out of the result.
  ASSERT_EQ(Shell("HOME=" + Quoted(dir_.path()) +
                  " khard -c khard.conf list --parsable "
                  "> list.txt 2> khard.err"),
            0)
      << Leggi("khard.err");
  const std::string list = Leggi("list.txt");
  EXPECT_NE(list.find("MARIO ROSSI"), std::string::npos) << list << Leggi("khard.err");
  EXPECT_NE(list.find("ACME"), std::string::npos) << list;
  ASSERT_EQ(Shell("HOME=" + Quoted(dir_.path()) +
                  " khard -c khard.conf phone --parsable "
                  "> phones.txt 2>&1"),
            0);
  const std::string phones = Leggi("phones.txt");
  for (const char* number : {"06 1", "333 1", "02 9"}) {
    EXPECT_NE(phones.find(number), std::string::npos) << phones;
  }
  ASSERT_EQ(Shell("HOME=" + Quoted(dir_.path()) +
                  " khard -c khard.conf email --parsable "
                  "> emails.txt 2>&1"),
            0);
  EXPECT_NE(Leggi("emails.txt").find("m@x.it"), std::string::npos) << Leggi("emails.txt");
}

TEST_F(ExportTest, ACsvFieldHoldingACarriageReturnOrASeparatorIsQuoted) {
  Scrivi("rubrica.txt", Riga("A\rB", "C,D", "E\"F", "G", "plain") + "\n");
  const ProcessResult run = RunProgram("", {"--export", "csv"});
  ASSERT_EQ(run.status, 0);
  // What follows the header: a field with a CR, a comma or a quote is quoted, with the inner quote
  // doubled; G and plain stay bare, and the blank email leaves the line ending in a comma.
  EXPECT_EQ(run.out.substr(run.out.find("\r\n") + 2), "\"A\rB\",\"C,D\",\"E\"\"F\",G,plain,\r\n");
}

TEST_F(ExportTest, ABookThatCannotBeReadOrAnOddLineIsToldOnStandardError) {
  // No book has been written yet. Standard output must stay empty, without even the header, so a
  // reader cannot mistake the failure for an empty book.
  ProcessResult run = RunProgram("", {"--export", "csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Impossibile aprire IN READ il file DI TESTO rubrica.txt\n\t(non esiste ancora: sara' "
            "creata con la scelta 7)\n");

  // A short line is still exported: BREVE falls into the surname, the other five fields are blank,
  // and the warning goes to standard error without changing the status.
  Scrivi("rubrica.txt", "BREVE\n");
  run = RunProgram("", {"--export", "csv"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "cognome,nome,indirizzo,telefono,cellulare,email\r\nBREVE,,,,,\r\n");
  EXPECT_EQ(run.err,
            "Attenzione: la riga 1 del file DI TESTO rubrica.txt ha 5 caratteri invece di 180\n");
  EXPECT_EQ(ElencoCartella(), "rubrica.txt");
}

TEST_F(ExportTest, AFailedWriteIsNeverASilentTruncation) {
  for (const int records : {3000, 3}) {  // more than a pipe holds, and one write's worth
    SCOPED_TRACE(records);
    Scrivi("rubrica.txt", LibroOrdinato(records));
    EXPECT_EQ(Shell(Quoted(RUBRICA_BINARY) + " --export vcard > /dev/full 2> err.txt"), 1);
    EXPECT_EQ(Leggi("err.txt"),
              "rubrica: impossibile scrivere l'esportazione: spazio esaurito sul disco\n");
  }

  Scrivi("rubrica.txt", LibroOrdinato(3000));
  // PIPESTATUS is a bash array, hence the explicit bash; it gives the exporter's status, where the
  // pipeline's own would be that of head. The inner Quoted protects the path inside the script,
  // the outer one hands the whole script to the first shell as one argument.
  EXPECT_EQ(Shell("bash -c " + Quoted(Quoted(RUBRICA_BINARY) +
                                      " --export vcard 2> err.txt | head -1 > first.txt; "
                                      "exit ${PIPESTATUS[0]}")),
            1);
  EXPECT_EQ(Leggi("first.txt"), "BEGIN:VCARD\r\n");
  // A reader that leaves early gets status 1 but no message. Death by SIGPIPE would give 141 here,
  // so the 1 shows that the program ended by its own exit.
  EXPECT_EQ(Leggi("err.txt"), "");

  Scrivi("rubrica.txt", LibroOrdinato(3));
  // A pipe whose reader has gone before the program starts.
  const std::string closed_pipe =
      "import os, subprocess, sys; r, w = os.pipe(); os.close(r); "
      "sys.exit(subprocess.call([sys.argv[1], '--export', 'csv'], stdout=w, "
      "stderr=open('err.txt', 'w')))";
  // subprocess.call returns a negative number for a child killed by a signal, so status 1 means
  // the export itself noticed the failed write, even with this little output.
  EXPECT_EQ(Shell("/usr/bin/python3 -c " + Quoted(closed_pipe) + " " + Quoted(RUBRICA_BINARY)), 1)
      << "a reader that went away before a small export";
  EXPECT_EQ(Leggi("err.txt"), "");
}

}  // namespace
