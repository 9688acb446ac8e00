// The built program's command line: help, version, wrong arguments and the export.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "program.h"

namespace {

const std::string kTools = RUBRICA_TEST_TOOLS;

std::string Sbagliato(const std::string& arg) {
  return "rubrica: opzione non riconosciuta: " + arg + "\nProvare 'rubrica --help'.\n";
}

std::string Formato(const std::string& what) {
  return "rubrica: " + what + " (vcard, vcard3 oppure csv)\nProvare 'rubrica --help'.\n";
}

std::string Insieme() {
  return "rubrica: --export, --import e --query non vanno insieme\nProvare 'rubrica --help'.\n";
}

std::string SoloImport() {
  return "rubrica: --dry-run vale solo con --import\nProvare 'rubrica --help'.\n";
}

TEST(CommandLineTest, EachArgumentGetsItsAnswerAndNothingIsReadOrWritten) {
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
      {{"--export"}, 2, "", Formato("manca il formato di esportazione")},
      {{"--export", "json"}, 2, "", Formato("formato di esportazione sconosciuto: json")},
      {{"--export=VCARD"}, 2, "", Formato("formato di esportazione sconosciuto: VCARD")},
      {{"foo", "--export=bad"}, 2, "", Sbagliato("foo")},
      {{"--export=bad", "foo"}, 2, "", Formato("formato di esportazione sconosciuto: bad")},
      {{"-f"}, 2, "", Sbagliato("-f")},
      {{"--file"}, 2, "", Sbagliato("--file")},
      {{"--import"}, 2, "", Sbagliato("--import")},
      {{"--query"}, 2, "", Sbagliato("--query")},
      {{"--export", "csv", "--import", "x.vcf"}, 2, "", Insieme()},
      {{"--query", "x", "--export=csv"}, 2, "", Insieme()},
      {{"--import", "x.vcf", "--query", "x"}, 2, "", Insieme()},
      {{"--dry-run"}, 2, "", SoloImport()},
      {{"-n", "--export", "csv"}, 2, "", SoloImport()},
  };
  TempDir dir;
  Scrivi("rubrica.txt", "not a book\n");
  ASSERT_EQ(chmod("rubrica.txt", 0), 0);  // root still reads it: the export would say more
  for (const auto& c : cases) {
    const ProcessResult run = RunProgram("7\n", c.args);
    const std::string line = c.args[0];
    EXPECT_EQ(run.status, c.status) << line;
    if (c.out == "HELP") {
      EXPECT_EQ(run.out.rfind("Uso: rubrica [-f FILE] [OPZIONE]\n", 0), 0u) << run.out;
      for (const char* part : {"rubrica.txt", "--help", "--version", "--export", "vcard", "csv",
                               "--file", "RUBRICA_FILE", "--import", "--dry-run", "--query",
                               "Stato d'uscita", "  2  ", "  3  "}) {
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
  EXPECT_EQ(Shell(program + " --help > /dev/full 2> err.txt"), 1);
  EXPECT_EQ(Leggi("err.txt"), "rubrica: impossibile scrivere l'aiuto: spazio esaurito sul disco\n");
  EXPECT_EQ(Shell(program + " --version > /dev/full 2> err.txt"), 1);
  EXPECT_EQ(Leggi("err.txt"),
            "rubrica: impossibile scrivere la versione: spazio esaurito sul disco\n");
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

TEST_F(ExportTest, ACsvFieldHoldingACarriageReturnOrASeparatorIsQuoted) {
  Scrivi("rubrica.txt", Riga("A\rB", "C,D", "E\"F", "G", "plain") + "\n");
  const ProcessResult run = RunProgram("", {"--export", "csv"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(run.out.find("\r\n") + 2), "\"A\rB\",\"C,D\",\"E\"\"F\",G,plain,\r\n");
}

TEST_F(ExportTest, ABookThatCannotBeReadOrAnOddLineIsToldOnStandardError) {
  ProcessResult run = RunProgram("", {"--export", "csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Impossibile aprire IN READ il file DI TESTO rubrica.txt\n");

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
  EXPECT_EQ(Shell("bash -c " + Quoted(Quoted(RUBRICA_BINARY) +
                                      " --export vcard 2> err.txt | head -1 > first.txt; "
                                      "exit ${PIPESTATUS[0]}")),
            1);
  EXPECT_EQ(Leggi("first.txt"), "BEGIN:VCARD\r\n");
  EXPECT_EQ(Leggi("err.txt"), "");

  Scrivi("rubrica.txt", LibroOrdinato(3));
  // A pipe whose reader has gone before the program starts.
  const std::string closed_pipe =
      "import os, subprocess, sys; r, w = os.pipe(); os.close(r); "
      "sys.exit(subprocess.call([sys.argv[1], '--export', 'csv'], stdout=w, "
      "stderr=open('err.txt', 'w')))";
  EXPECT_EQ(Shell("/usr/bin/python3 -c " + Quoted(closed_pipe) + " " + Quoted(RUBRICA_BINARY)), 1)
      << "a reader that went away before a small export";
  EXPECT_EQ(Leggi("err.txt"), "");
}

}  // namespace
