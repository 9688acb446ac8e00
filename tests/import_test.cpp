// The built program's import: vCard files as phones, mail clients and contact programs write
// them, CSV files as the usual programs export them, and the book they go into.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "program.h"
#include "pty_session.h"

namespace {

// What an import into a book that held `book` ("" for none) left.
struct Esito {
  ProcessResult run;
  std::string book;  // "<none>" when there is none
};

Esito Importa(const std::string& file, const std::string& book = "",
              const std::vector<std::string>& extra = {}) {
  if (!book.empty()) {
    Scrivi("rubrica.txt", book);
  } else {
    unlink("rubrica.txt");
  }
  Scrivi("contatti.in", file);
  std::vector<std::string> args = {"--import", "contatti.in"};
  args.insert(args.end(), extra.begin(), extra.end());
  Esito e;
  e.run = RunProgram("", args);
  e.book = Esiste("rubrica.txt") ? Leggi("rubrica.txt") : "<none>";
  return e;
}

struct Caso {
  const char* what;
  std::string file;
  std::string book;  // what the book holds after it, sorted
  std::string err;   // a line standard error must hold, or ""
};

void Verifica(const std::vector<Caso>& cases) {
  for (const Caso& c : cases) {
    SCOPED_TRACE(c.what);
    const Esito e = Importa(c.file);
    EXPECT_EQ(e.book, c.book) << e.run.err;
    if (!c.err.empty()) {
      EXPECT_NE(e.run.err.find(c.err), std::string::npos) << e.run.err;
    }
    EXPECT_EQ(e.run.status, c.err.find("lasciato fuori") != std::string::npos ? 3 : 0) << e.run.err;
  }
}

TEST(ImportTest, VCardsAsPhonesAndProgramsWriteThem) {
  TempDir dir;
  Verifica({
      {"2.1 as an Android phone writes it: quoted-printable with soft breaks, a charset, bare "
       "types",
       "BEGIN:VCARD\r\nVERSION:2.1\r\n"
       "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Caff=C3=A8;Jos=C3=A9\r\n"
       "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jos=C3=A9 Caff=C3=A8\r\n"
       "TEL;CELL:333 111\r\nTEL;HOME;VOICE:06 222\r\nTEL;WORK;FAX:06 999\r\n"
       "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Via dei Mille 4=\r\n"
       "2;Roma;RM;00100;Italia\r\n"
       "EMAIL;INTERNET:jose@example.it\r\nEND:VCARD\r\n",
       Riga("CAFF\xC3\xA8", "JOS\xC3\xA9", "VIA DEI MILLE 42, 00100 ROMA, RM, ITALIA", "06 222",
            "333 111", "jose@example.it") +
           "\n",
       ""},
      {"2.1 in Latin-1, the way older phones write it",
       "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=F6rg\n"
       "TEL;PREF;CELL:+49 170 1\nEND:VCARD\n",
       Riga("M\xC3\xBCLLER", "J\xC3\xB6RG", "", "", "+49 170 1") + "\n", ""},
      {"2.1 in Shift_JIS, as Japanese phones write it",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=SHIFT_JIS:\x93\xfa\x96{;\x91\xbe\x98Y\r\n"
       "TEL;CELL:090\r\nEND:VCARD\r\n",
       Riga("\xe6\x97\xa5\xe6\x9c\xac", "\xe5\xa4\xaa\xe9\x83\x8e", "", "", "090") + "\n", ""},
      {"3.0 as an iPhone writes it: groups, lists, types in any case, fax and pager left",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iOS 5.0.1//EN\r\n"
       "N:Doe;John;Richter,James;Mr.;Sr.\r\nFN:Mr. John Richter James Doe Sr.\r\n"
       "item1.EMAIL;type=INTERNET;type=pref:john.doe@ibm.com\r\n"
       "TEL;type=HOME;type=FAX:905-888-1234\r\nTEL;type=PAGER:905-111-1234\r\n"
       "TEL;type=CELL;type=VOICE;type=pref:905-555-1234\r\n"
       "TEL;type=HOME;type=VOICE:905-666-1234\r\n"
       "item3.ADR;type=HOME;type=pref:;;Silicon Alley 5,;New York;New York;12345;USA\r\n"
       "END:VCARD\r\n",
       Riga("DOE", "JOHN RICHTER JAMES", "SILICON ALLEY 5, 12345 NEW YORK, NEW YORK, USA",
            "905-666-1234", "905-555-1234", "john.doe@ibm.com") +
           "\n",
       ""},
      {"4.0: a tel: URI with an extension, quoted types, folded lines",
       "BEGIN:VCARD\nVERSION:4.0\nFN:Anna Bianchi\nN:Bianchi;Anna;;;\n"
       "TEL;VALUE=uri;TYPE=\"work,voice\":tel:+39-06-1234;ext=5\n"
       "TEL;TYPE=\"cell,voice\";VALUE=uri:tel:+39-333\n"
       "EMAIL:an\n na@example.it\nEND:VCARD\n",
       Riga("BIANCHI", "ANNA", "", "+39-06-1234 int. 5", "+39-333", "anna@example.it") + "\n", ""},
      {"a card with FN alone, one with ORG alone, in one file",
       "BEGIN:VCARD\nVERSION:3.0\nFN:Studio Verdi\nEND:VCARD\n"
       "BEGIN:VCARD\nVERSION:3.0\nORG:Acme S.p.A.;Vendite\nTEL:1\nEND:VCARD\n",
       Riga("ACME S.P.A.", "", "", "1") + "\n" + Riga("STUDIO VERDI", "", "", "") + "\n", ""},
      {"escapes undone, control bytes and line ends turned to blanks",
       "begin:vcard\nversion:3.0\nn:Rossi\\, Jr\\;;Ma\\\\rio\nadr:;;Via\\nRoma 1;;;;\n"
       "note:x\nemail:a\x01"
       "b@x.it\nend:vcard\n",
       Riga("ROSSI, JR;", "MA\\RIO", "VIA ROMA 1", "", "", "a b@x.it") + "\n", ""},
      {"a UTF-8 byte order mark and blank lines before the first card",
       "\xEF\xBB\xBF\r\n\r\nBEGIN:VCARD\r\nN:Neri;Ugo\r\nEND:VCARD\r\n",
       Riga("NERI", "UGO", "", "") + "\n", ""},
      {"a card nested in another, as 2.1's AGENT: the outer one is taken",
       "BEGIN:VCARD\nVERSION:2.1\nN:Capo;Ufficio\nAGENT:\nBEGIN:VCARD\nVERSION:2.1\n"
       "N:Segretaria;Sua\nTEL:2\nEND:VCARD\nTEL:1\nEND:VCARD\n",
       Riga("CAPO", "UFFICIO", "", "1") + "\n", ""},
      {"a value longer than its field is cut between characters and named",
       "BEGIN:VCARD\nN:" + std::string(29, 'L') + "\xC3\xA8;Ugo\nEND:VCARD\n",
       Riga(std::string(29, 'L'), "UGO", "", "") + "\n",
       "rubrica: riga 1 (" + std::string(29, 'L') + " UGO): cognome accorciato"},
      {"a card with no name and a card the file ends inside are left out and named",
       "BEGIN:VCARD\nN:Buono;Uno\nEND:VCARD\nBEGIN:VCARD\nTEL:5\nEND:VCARD\n"
       "BEGIN:VCARD\nN:Tronco;Due\nTEL:6\n",
       Riga("BUONO", "UNO", "", "") + "\n",
       "rubrica: riga 4 lasciato fuori: senza nome\n"
       "rubrica: riga 7 (TRONCO DUE) lasciato fuori: scheda senza END:VCARD\n"},
  });
}

TEST(ImportTest, CsvFilesAsTheUsualProgramsExportThem) {
  TempDir dir;
  Verifica({
      {"semicolons, quotes holding separators, quotes and line ends",
       "Cognome;Nome;Indirizzo;Telefono\r\n\"Rossi; Jr\";\"Ma\"\"rio\";\"Via\r\nRoma, 1\";06 1\r\n",
       Riga("ROSSI; JR", "MA\"RIO", "VIA ROMA, 1", "06 1") + "\n", ""},
      {"tabs, and headers in any case with blanks around them",
       " LAST NAME \t first name\tE-Mail\nVerdi\tLuca\tl@v.it\n",
       Riga("VERDI", "LUCA", "", "", "", "l@v.it") + "\n", ""},
      {"Outlook",
       "First Name,Middle Name,Last Name,E-mail Address,Home Street,Home City,Home State,"
       "Home Postal Code,Home Phone,Mobile Phone\r\n"
       "John,Q.,Doe,jd@x.com,1 Main St,Austin,TX,78701,512-1,512-2\r\n",
       Riga("DOE", "JOHN Q.", "1 MAIN ST, 78701 AUSTIN, TX", "512-1", "512-2", "jd@x.com") + "\n",
       ""},
      {"Thunderbird: a display name when there is no surname",
       "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Work Phone,"
       "Home Phone,Fax Number,Pager Number,Mobile Number,Home Address,Home City,Home ZipCode\n"
       "Ada,Lovelace,Ada Lovelace,,ada@x.uk,,020 1,,020 9,,07 1,12 St James,London,SW1\n"
       ",,Circolo Scacchi,,club@x.it,,,,,,,,,\n",
       Riga("CIRCOLO SCACCHI", "", "", "", "", "club@x.it") + "\n" +
           Riga("LOVELACE", "ADA", "12 ST JAMES, SW1 LONDON", "020 1", "07 1", "ada@x.uk") + "\n",
       ""},
      {"Google: numbered phones by label, values joined by :::, a formatted address",
       "Name,Given Name,Additional Name,Family Name,E-mail 1 - Type,E-mail 1 - Value,"
       "Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value,Phone 3 - Type,"
       "Phone 3 - Value,Address 1 - Formatted,Address 1 - Street\n"
       "Mario Rossi,Mario,Luigi,Rossi,* Home,m@x.it ::: m2@x.it,Work Fax,06 9,Mobile,333 1,"
       "Home,06 1,\"Via Roma 1\nRoma\",\n",
       Riga("ROSSI", "MARIO LUIGI", "VIA ROMA 1, ROMA", "06 1", "333 1", "m@x.it") + "\n", ""},
      {"Windows-1252", "Last Name,First Name\nCaff\xE8,Jos\xE9\n",
       Riga("CAFF\xC3\xA8", "JOS\xC3\xA9", "", "") + "\n", ""},
      {"a record with no surname is left out and named", "cognome,nome\nRossi,Mario\n,Anna\n",
       Riga("ROSSI", "MARIO", "", "") + "\n",
       "rubrica: riga 3 (ANNA) lasciato fuori: senza nome\n"},
  });
}

TEST(ImportTest, AFileWithNoSurnameColumnOrThatCannotBeReadWritesNothing) {
  TempDir dir;
  const std::string book = LibroOrdinato(2);
  Esito e = Importa("nome,telefono\nMario,1\n", book);
  EXPECT_EQ(e.run.status, 1);
  EXPECT_EQ(e.run.err,
            "rubrica: contatti.in non e' un file vCard, ne' un CSV con una colonna da cui prendere "
            "il cognome: nulla e' stato importato\n");
  EXPECT_EQ(e.book, book);

  const ProcessResult missing = RunProgram("", {"--import", "manca.vcf"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "rubrica: impossibile leggere manca.vcf (file o cartella inesistente): nulla e' stato "
            "importato\n");
  EXPECT_EQ(Leggi("rubrica.txt"), book);
}

TEST(ImportTest, ExportedContactsComeBackAsTheSameRecords) {
  TempDir dir;
  const std::string book =
      Riga("D'ANGELO, JR.", "ANNA; MARIA", "VIA \\ ROMA, 1", "06 123", "", "a@b.it") + "\n" +
      Riga("ROSSI", "MARIO", "PIAZZA \"DUOMO\"", "", "333", "m@x.it") + "\n" +
      Riga(std::string(30, 'Z'), std::string(30, 'Y'), std::string(50, 'X'), std::string(20, '1'),
           std::string(20, '2'), std::string(30, 'm')) +
      "\n" + LibroOrdinato(3);
  for (const char* format : {"vcard", "csv"}) {
    SCOPED_TRACE(format);
    Scrivi("rubrica.txt", book);
    const ProcessResult exported = RunProgram("", {"--export", format});
    ASSERT_EQ(exported.status, 0);
    unlink("rubrica.txt");
    const ProcessResult imported = RunProgram(exported.out, {"--import", "-"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "6 contatti aggiunti a rubrica.txt, 0 lasciati fuori.\n");
    std::vector<std::string> lines;
    for (std::size_t p = 0; p < book.size(); p += kLargRiga + 1) {
      lines.push_back(book.substr(p, kLargRiga + 1));
    }
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& l : lines) {
      sorted += l;
    }
    EXPECT_EQ(Leggi("rubrica.txt"), sorted);
  }
}

TEST(ImportTest, AFullBookTakesWhatFitsAndNamesTheRest) {
  TempDir dir;
  const std::string book = LibroOrdinato(98);
  std::string csv = "cognome,nome\n";
  for (const char* who : {"Alfa", "cognome1000", "Beta", "Gamma", "Alfa"}) {
    csv += std::string(who) + ",nome\n";
  }
  const Esito e = Importa(csv, book);
  EXPECT_EQ(e.run.status, 3);
  EXPECT_EQ(e.run.out, "2 contatti aggiunti a rubrica.txt, 3 lasciati fuori.\n");
  EXPECT_EQ(e.run.err,
            "rubrica: riga 3 (COGNOME1000 NOME) lasciato fuori: gia' nella rubrica\n"
            "rubrica: riga 5 (GAMMA NOME) lasciato fuori: rubrica piena (100 contatti)\n"
            "rubrica: riga 6 (ALFA NOME) lasciato fuori: ripetuto piu' sopra nel file\n");
  EXPECT_EQ(e.book,
            Riga("ALFA", "NOME", "", "") + "\n" + Riga("BETA", "NOME", "", "") + "\n" + book);
}

TEST(ImportTest, ADryRunReportsAllAndWritesNothing) {
  TempDir dir;
  const std::string book = LibroOrdinato(1);
  for (const char* flag : {"--dry-run", "-n"}) {
    const Esito e = Importa("cognome,nome\nNuovo,x\ncognome1000,nome\n", book, {flag});
    EXPECT_EQ(e.run.status, 3);
    EXPECT_EQ(e.run.out,
              "Prova: 1 contatti aggiunti a rubrica.txt, 1 lasciati fuori; nulla e' stato "
              "scritto.\n");
    EXPECT_NE(e.run.err.find("gia' nella rubrica"), std::string::npos);
    EXPECT_EQ(e.book, book);
    EXPECT_EQ(ElencoCartella(), ".rubrica.txt.lock contatti.in rubrica.txt");
  }
}

TEST(ImportTest, ABookHeldByAnotherRunOrThatMayNotBeWrittenGetsNothing) {
  TempDir dir;
  const std::string book = LibroOrdinato(1);
  Scrivi("rubrica.txt", book);
  {
    PtySession other;
    ASSERT_TRUE(other.WaitFor("oppure 7)   :    ")) << other.screen();
    const Esito e = Importa("cognome\nNuovo\n", book);
    EXPECT_EQ(e.run.status, 1);
    EXPECT_EQ(e.run.err,
              "rubrica: rubrica.txt e' aperta in un'altra sessione: nulla e' stato importato\n");
    EXPECT_EQ(e.book, book);
  }
  const std::vector<std::string> other = AsOtherUser();
  if (other.empty()) {
    GTEST_SKIP() << "this process cannot run the program as another user";
  }
  ASSERT_EQ(chmod("rubrica.txt", 0666), 0);
  ASSERT_EQ(chmod(".", 0755), 0);
  Scrivi("contatti.in", "cognome\nNuovo\n");
  ASSERT_EQ(chmod("contatti.in", 0644), 0);
  const ProcessResult run = RunProgram("", {"--import", "contatti.in"}, other);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "rubrica: la cartella di rubrica.txt non e' scrivibile: nulla e' stato importato\n");
  EXPECT_EQ(Leggi("rubrica.txt"), book);
}

TEST(ImportTest, EveryVCardOfOtherProgramsImportsAsTheRulesSay) {
  const std::string folder = std::string(RUBRICA_SHARED) + "/vcards";
  if (access(folder.c_str(), R_OK) != 0) {
    GTEST_SKIP() << folder << " is not there";
  }
  TempDir dir;
  // For some of them, the first record of the book (sorted) as the rules make it.
  const struct {
    const char* file;
    int added;
    int left_out;
    std::string first;
  } known[] = {
      {"android-v21_complicated.vcf", 1, 0,
       Riga("GUMP", "FORREST HOGE", "100 WATERS EDGE, 30314 BAYTOWN, LA, UNITED STATES",
            "(111) 555-1212", "0311111111", "forrestgump@walladalla.com")},
      {"android-v21_nest.vcf", 1, 0, Riga("PARENT", "", "", "1")},
      {"android-v21_multiple_entry.vcf", 3, 0, ""},
      {"ezvcard-John_Doe_IPHONE.vcf", 1, 0,
       Riga("DOE", "JOHN RICHTER JAMES", "SILICON ALLEY 5, 12345 NEW YORK, NEW YORK, UNITED",
            "905-666-1234", "905-555-1234", "john.doe@ibm.com")},
      {"ezvcard-John_Doe_ANDROID.vcf", 4, 2, ""},
      {"ezvcard-gmail-list.vcf", 3, 0, Riga("BEATLE", "CHRIS", "", "", "", "chrisy55d@yahoo.com")},
      {"ezvcard-rfc6350-example.vcf", 1, 0,
       Riga("PERREAULT", "SIMON", "2875 LAURIER, SUITE D2-630, G1V 2M2 QUEBEC, QC, CA",
            "+1-418-656-9254 int.", "+1-418-262-6501", "simon.perreault@viagenie.ca")},
      {"khard-tel-value-uri.vcf", 1, 0, Riga("BUG 195", "", "", "", "67545678")},
      {"khard-org.vcf", 1, 0, ""},
      {"khard-unparsable.vcf", 0, 1, ""},
      {"kcontacts-vcard4.vcf", 1, 0, ""},
  };
  std::vector<std::string> files;
  {
    const std::string list = Leggi(folder + "/README.md");
    for (std::size_t p = list.find("| "); p != std::string::npos; p = list.find("\n| ", p + 1)) {
      const std::size_t start = list.find_first_not_of("|\n ", p);
      const std::string name = list.substr(start, list.find(' ', start) - start);
      if (name.size() > 4 && name.substr(name.size() - 4) == ".vcf") {
        files.push_back(name);
      }
    }
  }
  EXPECT_EQ(files.size(), 40u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    unlink("rubrica.txt");
    const ProcessResult run = RunProgram("", {"--import", folder + "/" + file});
    ASSERT_TRUE(run.status == 0 || run.status == 3) << run.status << run.err;
    const std::string book = Esiste("rubrica.txt") ? Leggi("rubrica.txt") : "";
    EXPECT_EQ(book.size() % (kLargRiga + 1), 0u) << "every record one line of 180 columns";
    for (std::size_t p = kLargRiga; p < book.size(); p += kLargRiga + 1) {
      EXPECT_EQ(book[p], '\n');
      EXPECT_EQ(book.substr(p - kLargRiga, kLargRiga).find_first_of("\r\n"), std::string::npos);
    }
    const int added = static_cast<int>(book.size() / (kLargRiga + 1));
    int left_out = 0;
    for (std::size_t q = run.err.find("lasciato fuori"); q != std::string::npos;
         q = run.err.find("lasciato fuori", q + 1)) {
      ++left_out;
    }
    EXPECT_EQ(run.out, std::to_string(added) + " contatti aggiunti a rubrica.txt, " +
                           std::to_string(left_out) + " lasciati fuori.\n");
    for (const auto& k : known) {
      if (file == k.file) {
        EXPECT_EQ(added, k.added);
        EXPECT_NE(run.out.find(", " + std::to_string(k.left_out) + " lasciati"), std::string::npos);
        if (!k.first.empty()) {
          EXPECT_EQ(book.substr(0, kLargRiga), k.first);
        }
      }
    }
  }
}

}  // namespace
