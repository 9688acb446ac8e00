// The built program's import: vCard files as phones, mail clients and contact programs write
// them, CSV files as the usual programs export them, and the book they go into.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "app/exchange.h"
#include "faulty_file_system.h"
#include "fixtures.h"
#include "program.h"
#include "pty_session.h"
#include "scripted_terminal.h"

namespace {

// What an import into a book that held `book` ("" for none) left.
struct Esito {
  // Holds the program's exit status, its standard output and error, and the signal that ended it,
  // if one did. The tests compare these texts whole in most places, so a change to a message's
  // wording shows up here.
  ProcessResult run;
  // Read from disk after the run, so it shows what was really saved and not what the report
  // claims. The marker keeps a missing file apart from one that exists but is empty.
  std::string book;  // "<none>" when there is none
};

// Sets up the folder, runs one import and takes a snapshot of the result. All names are relative,
// so a TempDir must be alive in the calling test. The arguments in `extra` follow the file name,
// as in "--import contatti.in -n". The program's own Importa, called directly further down, takes
// other parameters, so the two overloads do not clash.
Esito Importa(const std::string& file, const std::string& book = "",
              const std::vector<std::string>& extra = {}) {
  if (!book.empty()) {
    Scrivi("rubrica.txt", book);
  } else {
    // A book left by an earlier case in the same folder would add its records to this one's
    // result. That the file may not exist does not matter, so the return value is ignored. It also
    // means that an empty `book` cannot stand for an empty file here, only for none.
    unlink("rubrica.txt");
  }
  Scrivi("contatti.in", file);
  std::vector<std::string> args = {"--import", "contatti.in"};
  args.insert(args.end(), extra.begin(), extra.end());
  Esito e;
  e.run = RunProgram("", args);
  // Looks before reading, because an import that adds nothing to a missing book leaves no file to
  // read.
  e.book = Esiste("rubrica.txt") ? Leggi("rubrica.txt") : "<none>";
  return e;
}

// One import into a missing book and all that it should leave. Both texts are compared in full, so
// a case also fails on an extra record or on a message it did not expect.
struct Caso {
  const char* what;
  std::string file;
  std::string book;  // what the book holds after it, sorted ("<none>" when nothing was added)
  std::string err;   // all that standard error says: what was left out or cut, in file order
};

// Imports each file into a missing book: the book it makes, standard error, and status 0 when
// everything came in whole, 3 when standard error names something left out or cut (the columns
// the book reads nothing from are named, and change no status).
void Verifica(const std::vector<Caso>& cases) {
  for (const Caso& c : cases) {
    // Adds the case's description to any failure inside the loop, which would otherwise give only
    // the shared line of the check.
    SCOPED_TRACE(c.what);
    const Esito e = Importa(c.file);
    EXPECT_EQ(e.book, c.book) << e.run.err;
    EXPECT_EQ(e.run.err, c.err);
    // rfind with position 0 can match only at the start, so this is a prefix test. With "rubrica:
    // colonne non lette: Fax Number\n" the import still counts as whole and status 0 is due. A
    // case whose expected text begins with that line and then names a contact left out would also
    // be taken as whole, so such a mix needs a test of its own.
    const bool intero = c.err.empty() || c.err.rfind("rubrica: colonne non lette: ", 0) == 0;
    EXPECT_EQ(e.run.status, intero ? 0 : 3) << e.run.err;
  }
}

// A sorted book's line for a contact whose fields are given, with its line end.
std::string R(const std::string& cognome, const std::string& nome,
              const std::string& indirizzo = "", const std::string& tel = "",
              const std::string& cell = "", const std::string& mail = "") {
  // Riga gives the 180 columns without a line end, and this adds it, so that calls can be joined
  // into a whole book. The order of the arguments is the order of the fields in the record.
  return Riga(cognome, nome, indirizzo, tel, cell, mail) + "\n";
}

// Expected names are in capitals but accented letters keep their lower case: "Caffè" becomes
// "CAFFè", since capitals are made of plain ASCII letters alone. E-mail addresses keep the case
// they came in. A new case must follow both rules, or it fails on a single byte.
TEST(ImportTest, VCardsAsPhonesAndProgramsWriteThem) {
  // The fresh folder that the relative names of the test refer to. It has to be declared before
  // the first file is written.
  TempDir dir;
  // In the first card the soft break joins "Mille 4" and "2" into "MILLE 42", and the address is
  // put together as street, postal code with city, region, country. In the case that cuts a
  // surname, 29 letters and a two-byte character make 31 bytes for a field of 30. Cutting at 30
  // would split the character, so 29 letters remain. The literal with \x01 is split before "b"
  // because a hex escape would take the "b" as one more digit.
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
       R("ACME S.P.A.", "-", "", "1") + R("STUDIO VERDI", "-"), ""},
      {"escapes undone, control bytes and line ends turned to blanks",
       "begin:vcard\nversion:3.0\nn:Rossi\\, Jr\\;;Ma\\\\rio\nadr:;;Via\\nRoma 1;;;;\n"
       "note:x\nemail:a\x01"
       "b@x.it\nend:vcard\n",
       Riga("ROSSI, JR;", "MA\\RIO", "VIA ROMA 1", "", "", "a b@x.it") + "\n", ""},
      {"carriage returns alone as line ends, a folded PHOTO passed over",
       "BEGIN:VCARD\rVERSION:3.0\rN:Rossi;Mario;;;\rPHOTO;ENCODING=b:QUJD\r ABCD\rTEL:06 1\r"
       "END:VCARD\rBEGIN:VCARD\rN:Verdi;Ugo\rEND:VCARD\r",
       R("ROSSI", "MARIO", "", "06 1") + R("VERDI", "UGO", "", ""), ""},
      {"a UTF-8 byte order mark and blank lines before the first card",
       "\xEF\xBB\xBF\r\n\r\nBEGIN:VCARD\r\nN:Neri;Ugo\r\nEND:VCARD\r\n",
       Riga("NERI", "UGO", "", "") + "\n", ""},
      {"a card nested in another, as 2.1's AGENT: the outer one is taken",
       "BEGIN:VCARD\nVERSION:2.1\nN:Capo;Ufficio\nAGENT:\nBEGIN:VCARD\nVERSION:2.1\n"
       "N:Segretaria;Sua\nTEL:2\nEND:VCARD\nTEL:1\nEND:VCARD\n",
       Riga("CAPO", "UFFICIO", "", "1") + "\n", ""},
      {"a value longer than its field is cut between characters and named",
       "BEGIN:VCARD\nN:" + std::string(29, 'L') + "\xC3\xA8;Ugo\nEND:VCARD\n",
       R(std::string(29, 'L'), "UGO"),
       "rubrica: riga 1 (" + std::string(29, 'L') +
           " UGO): cognome accorciato alla larghezza del "
           "campo\n"},
      {"a value exactly as wide as its field is not cut",
       "BEGIN:VCARD\nN:" + std::string(30, 'L') + ";Ugo\nEMAIL:" + std::string(30, 'm') +
           "\nEND:VCARD\n",
       R(std::string(30, 'L'), "UGO", "", "", "", std::string(30, 'm')), ""},
      {"a card with no name and a card the file ends inside are left out and named",
       "BEGIN:VCARD\nN:Buono;Uno\nEND:VCARD\nBEGIN:VCARD\nTEL:5\nEND:VCARD\n"
       "BEGIN:VCARD\nN:Tronco;Due\nTEL:6\n",
       R("BUONO", "UNO"),
       "rubrica: riga 4 lasciato fuori: senza nome\n"
       "rubrica: riga 7 (TRONCO DUE) lasciato fuori: scheda senza END:VCARD\n"},
  });
}

// Where a card is damaged, the damage must stay inside it. The cases put the fault right before a
// BEGIN:VCARD or END:VCARD, the two lines that a careless reader would take as part of a value.
TEST(ImportTest, NoCardSwallowsTheNext) {
  TempDir dir;
  Verifica({
      {"a card without END:VCARD ends at the next BEGIN:VCARD",
       "BEGIN:VCARD\nN:Primo;Uno\nBEGIN:VCARD\nN:Secondo;Due\nEND:VCARD\n"
       "BEGIN:VCARD\nN:Terzo;Tre\nEND:VCARD\n",
       R("SECONDO", "DUE") + R("TERZO", "TRE"),
       "rubrica: riga 1 (PRIMO UNO) lasciato fuori: scheda senza END:VCARD\n"},
      {"a quoted-printable value ending in a soft break right before END:VCARD",
       "BEGIN:VCARD\nVERSION:2.1\nN:Primo;Uno\nNOTE;ENCODING=QUOTED-PRINTABLE:ciao=\nEND:VCARD\n"
       "BEGIN:VCARD\nVERSION:2.1\nN:Secondo;Due\nADR;QUOTED-PRINTABLE:;;Via=\nBEGIN:VCARD\n"
       "N:Terzo;Tre\nEND:VCARD\n",
       R("PRIMO", "UNO") + R("TERZO", "TRE"),
       "rubrica: riga 6 (SECONDO DUE) lasciato fuori: scheda senza END:VCARD\n"},
      {"a stray END:VCARD between two cards loses neither",
       "BEGIN:VCARD\nN:Primo;Uno\nEND:VCARD\nEND:VCARD\nBEGIN:VCARD\nN:Secondo;Due\nEND:VCARD\n",
       R("PRIMO", "UNO") + R("SECONDO", "DUE"), ""},
      {"lines that end in a lone carriage return, as old programs write them",
       "BEGIN:VCARD\rN:Primo;Uno\rTEL:1\rEND:VCARD\rBEGIN:VCARD\rN:Secondo;Due\rEND:VCARD\r",
       R("PRIMO", "UNO", "", "1") + R("SECONDO", "DUE"), ""},
  });
}

// A shortened surname still helps, but a shortened address or number would reach nobody or
// somebody else. These fields are therefore left empty and the whole value goes to standard error,
// while the contact itself comes in. The status is 3 all the same.
TEST(ImportTest, AnEMailOrTelephoneTooLongIsLeftOutNeverCut) {
  TempDir dir;
  // A telephone field has 20 bytes. "+39-02-5503" takes 11 and " int. " takes 6, so an extension
  // of three digits fills the field exactly and is kept. With "+39-02-5503-2345", 16 bytes, the
  // extension 99 would make 24: the number stays, the extension is dropped and named.
  Verifica({
      {"an e-mail of 31 bytes",
       "BEGIN:VCARD\nN:Colombo;Elena\nTEL:02 1\nEMAIL:elena.colombo@policlinico.mi.it\n"
       "END:VCARD\n",
       R("COLOMBO", "ELENA", "", "02 1"),
       "rubrica: riga 1 (COLOMBO ELENA): valore di e-mail piu' lungo del campo, non importato: "
       "elena.colombo@policlinico.mi.it\n"},
      {"a telephone of 21 bytes",
       "BEGIN:VCARD\nN:Verdi;Ugo\nTEL;TYPE=cell:+39 333 1234567 89012\nEND:VCARD\n",
       R("VERDI", "UGO"),
       "rubrica: riga 1 (VERDI UGO): valore di cellulare piu' lungo del campo, non importato: +39 "
       "333 1234567 89012\n"},
      {"an extension that fits, and one that does not",
       "BEGIN:VCARD\nVERSION:4.0\nN:Rossi;Mario\nTEL;VALUE=uri:tel:+39-02-5503;ext=23\n"
       "TEL;VALUE=uri;TYPE=cell:tel:+39-02-5503-2345;ext=99\nEND:VCARD\n",
       R("ROSSI", "MARIO", "", "+39-02-5503 int. 23", "+39-02-5503-2345"),
       "rubrica: riga 1 (ROSSI MARIO): interno di cellulare non importato, non ci sta nel campo: "
       "99\n"},
      {"a number and its extension of exactly 20 bytes",
       "BEGIN:VCARD\nVERSION:4.0\nN:Rossi;Mario\nTEL;VALUE=uri:tel:+39-02-5503;ext=234\nEND:"
       "VCARD\n",
       R("ROSSI", "MARIO", "", "+39-02-5503 int. 234"), ""},
  });
}

// The menu finds a record by surname and name, so an import that left either one blank would make
// a contact that could not be looked up there. The rows show where the surname is taken from when
// the card has none, and "-" filling in for a missing name.
TEST(ImportTest, EveryContactGetsAKeyTheMenuCanType) {
  TempDir dir;
  // The first four members are what the card says, the last two the key that must come out. FN
  // matters only when the family name is empty, and ORG only when FN is missing too, as the rows
  // with "Acme" show.
  const struct {
    const char* family;
    const char* given;
    const char* fn;
    const char* org;
    const char* cognome;
    // When the given name stands as a whole word at either end of FN, the rest becomes the
    // surname: "Bianchi Anna" and "Anna Bianchi" both give BIANCHI, ANNA. "Annalisa Bianchi"
    // merely begins with the same letters, so all of it becomes the surname. If nothing else is
    // left, as with "Mamma", the given name moves to the surname and "-" takes its place.
    const char* nome;
  } cases[] = {
      {"Rossi", "Mario", "Dott. Mario Rossi", "Acme", "ROSSI", "MARIO"},
      {"Rossi", "", "", "", "ROSSI", "-"},
      {"", "Anna", "Anna Bianchi", "", "BIANCHI", "ANNA"},
      {"", "Anna", "Bianchi Anna", "", "BIANCHI", "ANNA"},
      {"", "Anna", "Annalisa Bianchi", "", "ANNALISA BIANCHI", "ANNA"},
      {"", "Mamma", "Mamma", "", "MAMMA", "-"},
      {"", "", "Pizzeria da Gino", "", "PIZZERIA DA GINO", "-"},
      {"", "", "", "Farmacia Centrale", "FARMACIA CENTRALE", "-"},
      {"", "Luca", "", "Acme", "ACME", "LUCA"},
      {"", "Luca", "", "", "LUCA", "-"},
  };
  std::string book;
  std::string menu;
  for (const auto& c : cases) {
    // The rows have no description, so the four inputs themselves mark the one that fails.
    SCOPED_TRACE(std::string(c.family) + "|" + c.given + "|" + c.fn + "|" + c.org);
    std::string card =
        "BEGIN:VCARD\nVERSION:3.0\nN:" + std::string(c.family) + ";" + c.given + ";;;\n";
    // An empty entry leaves the property out altogether, instead of writing it with no value. N is
    // written in any case, even with both parts empty.
    card += *c.fn != '\0' ? "FN:" + std::string(c.fn) + "\n" : "";
    card += *c.org != '\0' ? "ORG:" + std::string(c.org) + "\n" : "";
    card += "TEL:1\nEND:VCARD\n";
    // No book is passed, so each row starts from none and the result must be exactly one record.
    const Esito e = Importa(card);
    EXPECT_EQ(e.run.status, 0) << e.run.err;
    EXPECT_EQ(e.book, R(c.cognome, c.nome, "", "1"));
  }
  // A CSV row with a first name alone comes in too, as does a name alone in a CSV of names.
  EXPECT_EQ(Importa("cognome,nome,telefono\n,Mamma,1\n").book, R("MAMMA", "-", "", "1"));
  // Here the file has no surname column at all. The name column is then enough for the import to
  // accept the file, and its value takes the surname's place.
  EXPECT_EQ(Importa("nome,telefono\nMamma,1\n").book, R("MAMMA", "-", "", "1"));

  // Each such key is typed at the menu: choice 3 deletes both records, so the save drops them.
  Importa(
      "BEGIN:VCARD\nFN:Pizzeria da Gino\nTEL:1\nEND:VCARD\n"
      "BEGIN:VCARD\nN:;Anna;;;\nFN:Anna Bianchi\nTEL:2\nEND:VCARD\n"
      "BEGIN:VCARD\nN:Verdi;Ugo\nTEL:3\nEND:VCARD\n");
  // The input is choice 3, surname and name, twice, and then 7 to leave the menu. The keys are
  // typed in small letters and must find records stored in capitals, and "-" is typed as it stands
  // in the book.
  const ProcessResult run = RunProgram("3\npizzeria da gino\n-\n3\nbianchi\nanna\n7\n");
  EXPECT_EQ(run.status, 0) << run.out;
  // Of the three contacts just imported only the one that was not asked for remains, which shows
  // that both deletions found their record and that leaving the menu saved the book.
  EXPECT_EQ(Leggi("rubrica.txt"), R("VERDI", "UGO", "", "3"));
}

// Control characters would disturb a terminal or break the book's fixed lines. They can hide
// behind an encoding, so they have to be looked for in the decoded UTF-8 text and not in the bytes
// of the file.
TEST(ImportTest, ValuesLoseEveryControlCharacterHoweverEncoded) {
  TempDir dir;
  // One blank replaces one character, however many bytes it had, and blanks are not merged. In the
  // first address =C2=85 gives a single blank, while =E2=80=A9 and =7F next to each other give
  // two: "VIA ROMA  1". In the Latin-1 card the byte 9B is a control only after conversion, so
  // cleaning before the charset is applied would miss it.
  Verifica({
      {"C1 controls and U+2028 from quoted-printable UTF-8",
       "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;QUOTED-PRINTABLE:Ro=C2=9B2Jssi;Ma=E2=80=A8rio\n"
       "ADR;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Via=C2=85Roma=E2=80=A9=7F1\nEND:VCARD\n",
       R("RO 2JSSI", "MA RIO", "VIA ROMA  1"), ""},
      {"C1 controls out of a Latin-1 charset",
       "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Ros=9Bsi;M=85=E0\n"
       "END:VCARD\n",
       R("ROS SI", "M \xC3\xA0"), ""},
      {"C1 controls and U+2028 in a UTF-8 CSV, and a DEL",
       "cognome,nome,indirizzo\nRo\xC2\x9Bssi,Ma\xE2\x80\xA8rio,Via\x7FRoma\n",
       R("RO SSI", "MA RIO", "VIA ROMA"), ""},
  });
}

// The same characters mean different things from one version of vCard to the next, so the cases
// state VERSION where the outcome hangs on it.
TEST(ImportTest, VCardDetailsOfTheVersionsAreHonoured) {
  TempDir dir;
  // A comma in N is plain text in 2.1, so "Rossi, Jr." stays whole, whereas in 3.0 it separates
  // the items of a list. ORG is read up to the first semicolon and keeps its commas. For several
  // values of a kind the first wins unless another is marked as preferred: the address with PREF=1
  // beats the earlier one with PREF=2. Empty address parts leave no stray comma behind.
  Verifica({
      {"a line folded with a tab", "BEGIN:VCARD\nN:Ros\n\tsi;Mario\nEND:VCARD\n",
       R("ROSSI", "MARIO"), ""},
      {"lower-case quoted-printable and 2.1's bare parameter",
       "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;QUOTED-PRINTABLE:Caff=c3=a8;Ugo\nEND:VCARD\n",
       R("CAFF\xC3\xA8", "UGO"), ""},
      {"\\N undone like \\n", "BEGIN:VCARD\nN:Rossi;Mario\nADR:;;Via\\NRoma;;;;\nEND:VCARD\n",
       R("ROSSI", "MARIO", "VIA ROMA"), ""},
      {"2.1's commas are text", "BEGIN:VCARD\nVERSION:2.1\nN:Rossi, Jr.;Mario\nEND:VCARD\n",
       R("ROSSI, JR.", "MARIO"), ""},
      {"FN when every part of N is empty",
       "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:Studio Neri\nEND:VCARD\n", R("STUDIO NERI", "-"), ""},
      {"a 3.0 ORG keeps its commas",
       "BEGIN:VCARD\nVERSION:3.0\nORG:Rossi, Bianchi & C.;Ufficio\nEND:VCARD\n",
       R("ROSSI, BIANCHI & C.", "-"), ""},
      {"a TEL: URI scheme in upper case",
       "BEGIN:VCARD\nVERSION:4.0\nN:Rossi;Mario\nTEL;VALUE=uri:TEL:+39-06-1;EXT=7\nEND:VCARD\n",
       R("ROSSI", "MARIO", "", "+39-06-1 int. 7"), ""},
      {"a colon inside a quoted parameter does not end the name",
       "BEGIN:VCARD\nVERSION:4.0\nN:Perreault;Simon\n"
       "ADR;GEO=\"geo:46.772673,-71.282945\";LABEL=\"Mail Drop: TNE QB\\n2875 boul. Laurier\";"
       "TYPE=work:;;2875 boul. Laurier;Quebec;;G1V 2M2;Canada\nEND:VCARD\n",
       R("PERREAULT", "SIMON", "2875 BOUL. LAURIER, G1V 2M2 QUEBEC, CANADA"), ""},
      {"of two home telephones the first",
       "BEGIN:VCARD\nN:Rossi;Mario\nTEL;TYPE=home:06 1\nTEL;TYPE=home:06 2\nEND:VCARD\n",
       R("ROSSI", "MARIO", "", "06 1"), ""},
      {"of two the preferred: 3.0's TYPE=pref, 2.1's bare PREF, 4.0's PREF=1",
       "BEGIN:VCARD\nVERSION:3.0\nN:Rossi;Mario\nTEL;TYPE=cell:333 1\nTEL;TYPE=cell,pref:333 "
       "2\nEMAIL:a@x.it\nEMAIL;type=INTERNET;type=PREF:b@x.it\nEND:VCARD\nBEGIN:VCARD\nVERSION:2."
       "1\nN:Verdi;Ada\nTEL;HOME:06 1\nTEL;HOME;PREF:06 2\nEND:VCARD\nBEGIN:VCARD\nVERSION:4.0\nN:"
       "Neri;Ugo\nADR;PREF=2:;;Via A;;;;\nADR;PREF=1:;;Via B;;;;\nEND:VCARD\n",
       R("NERI", "UGO", "VIA B") + R("ROSSI", "MARIO", "", "", "333 2", "b@x.it") +
           R("VERDI", "ADA", "", "06 2"),
       ""},
  });
}

// No option tells the import which program made the file: the separator, the columns and the
// charset have to be worked out from its contents. The cases use real header names, because these
// are what the columns are recognised by.
TEST(ImportTest, CsvFilesAsTheUsualProgramsExportThem) {
  TempDir dir;
  // A line end inside a quoted cell becomes a blank in a plain address column, "VIA ROMA, 1", but
  // a comma in a formatted address, "VIA ROMA 1, ROMA", where it separates the parts. The work
  // phone is used when the home phone is empty, so "020 1" comes in. Unread columns are named only
  // if some row fills them: "Fax Number" is, the empty "Pager Number" is not. Of values joined by
  // ::: the first is taken.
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
       Riga("CIRCOLO SCACCHI", "-", "", "", "", "club@x.it") + "\n" +
           Riga("LOVELACE", "ADA", "12 ST JAMES, SW1 LONDON", "020 1", "07 1", "ada@x.uk") + "\n",
       "rubrica: colonne non lette: Fax Number\n"},
      {"Google: numbered phones by label, values joined by :::, a formatted address",
       "Name,Given Name,Additional Name,Family Name,E-mail 1 - Type,E-mail 1 - Value,"
       "Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value,Phone 3 - Type,"
       "Phone 3 - Value,Address 1 - Formatted,Address 1 - Street\n"
       "Mario Rossi,Mario,Luigi,Rossi,* Home,m@x.it ::: m2@x.it,Work Fax,06 9,Mobile,333 1,"
       "Home,06 1,\"Via Roma 1\nRoma\",\n",
       Riga("ROSSI", "MARIO LUIGI", "VIA ROMA 1, ROMA", "06 1", "333 1", "m@x.it") + "\n", ""},
      {"Windows-1252", "Last Name,First Name\nCaff\xE8,Jos\xE9\n",
       Riga("CAFF\xC3\xA8", "JOS\xC3\xA9", "", "") + "\n", ""},
      {"a record with no name of any kind is left out and named",
       "cognome,nome,telefono\nRossi,Mario,\n,,06 1\n", R("ROSSI", "MARIO"),
       "rubrica: riga 3 lasciato fuori: senza nome\n"},
  });
}

// A wrong guess about a quote can make a reader run on to the end of the file and lose all that
// follows. The cases fix when a quote opens a cell, and what happens when it is not closed.
TEST(ImportTest, CsvQuotesAndLineEndsSwallowNothing) {
  TempDir dir;
  // A quote counts as an opening one only at the start of a cell, so D"Angelo is kept as it is.
  // The record with the open quote is left out instead of being guessed at, and its message shows
  // how far the cell ran: the next row has become part of the name. A row whose cells are all
  // blank is dropped silently with status 0, unlike a row with a telephone and no name, which is
  // reported.
  Verifica({
      {"a quote inside a field that is not quoted is a plain character",
       "cognome,nome\nD\"Angelo,Anna\nRossi,Ma\"rio\"\nVerdi,Ugo\n",
       R("D\"ANGELO", "ANNA") + R("ROSSI", "MA\"RIO\"") + R("VERDI", "UGO"), ""},
      {"a quoted field open at the end of the file leaves its record out",
       "cognome,nome\nRossi,Mario\nVerdi,\"Ugo\nBianchi,Anna\n", R("ROSSI", "MARIO"),
       "rubrica: riga 3 (VERDI UGO BIANCHI,ANNA) lasciato fuori: virgolette aperte fino alla fine "
       "del file\n"},
      {"lines that end in a lone carriage return", "cognome,nome\rRossi,Mario\rVerdi,Ugo\r",
       R("ROSSI", "MARIO") + R("VERDI", "UGO"), ""},
      {"the separator comes from the header line alone", "cognome,nome\nRossi; Jr,Mario\n",
       R("ROSSI; JR", "MARIO"), ""},
      {"a blank record is passed over without a word", "cognome,nome\n,\n \t, \nRossi,Mario\n",
       R("ROSSI", "MARIO"), ""},
  });
}

// Most of these files hold both a home and an office set of columns, often only one of them
// filled. The cases show which set wins and that the two are not mixed.
TEST(ImportTest, CsvColumnsOfTheUsualProgramsInEnglishAndItalian) {
  TempDir dir;
  // The address is taken whole from one set. With both filled the home one is used down to its
  // country; with "Via (ab.)" empty, street and city both come from the office columns. Telephones
  // follow the same preference, one by one. Where several mobile numbers are given, the first
  // stays: "333 5" over "333 6". The display name is preferred to the company as a surname, and
  // the company serves when there is neither.
  Verifica({
      {"Outlook in Italian, home and office both filled: the home address whole, its country",
       "Nome,Secondo nome,Cognome,Societ\xC3\xA0,Via (uff.),Citt\xC3\xA0 (uff.),"
       "Provincia (uff.),CAP (uff.),Paese/area geografica (uff.),Via (ab.),Citt\xC3\xA0 (ab.),"
       "Provincia (ab.),CAP (ab.),Paese/area geografica (ab.),Fax (uff.),Telefono ufficio,"
       "Fax (ab.),Abitazione,Cellulare,Indirizzo posta elettronica\r\n"
       "Mario,Luigi,Rossi,Acme,Via Uffici 9,Milano,MI,20100,Italia,Via Casa 1,Roma,RM,00100,"
       "Italia,02 9,02 1,06 9,06 1,333 1,m@x.it\r\n",
       R("ROSSI", "MARIO LUIGI", "VIA CASA 1, 00100 ROMA, RM, ITALIA", "06 1", "333 1", "m@x.it"),
       "rubrica: colonne non lette: Fax (uff.), Fax (ab.)\n"},
      {"Outlook in Italian with the office alone",
       "Nome,Cognome,Via (ab.),Via (uff.),Citt\xC3\xA0 (uff.),Telefono (ab.),Telefono ufficio,"
       "Numero di cellulare,Indirizzo di posta elettronica\n"
       "Anna,Bianchi,,Via Uffici 9,Milano,,02 1,333 2,a@x.it\n",
       R("BIANCHI", "ANNA", "VIA UFFICI 9, MILANO", "02 1", "333 2", "a@x.it"), ""},
      {"Thunderbird in Italian",
       "Nome,Cognome,Nome visualizzato,Email primaria,Telefono lavoro,Telefono casa,Numero fax,"
       "Numero cercapersone,Numero cellulare,Indirizzo di lavoro,Citt\xC3\xA0 di lavoro,"
       "Indirizzo di casa,Indirizzo di casa 2,Citt\xC3\xA0 di residenza,"
       "Provincia di residenza,CAP di residenza,Nazione di residenza,Organizzazione\n"
       "Ugo,Verdi,Ugo Verdi,u@x.it,02 1,06 1,06 9,06 8,333 3,Via Lavoro 2,Milano,Via Casa 3,"
       "Scala B,Roma,RM,00100,Italia,Acme\n"
       ",,,c@x.it,,,,,,,,,,,,,,Circolo\n",
       R("CIRCOLO", "-", "", "", "", "c@x.it") + R("VERDI", "UGO",
                                                   "VIA CASA 3, SCALA B, 00100 ROMA, RM, ITALIA",
                                                   "06 1", "333 3", "u@x.it"),
       "rubrica: colonne non lette: Numero fax, Numero cercapersone\n"},
      {"plain Italian, with and without accents",
       "COGNOME;NOME;INDIRIZZO;CAP;CITTA;PROVINCIA;TELEFONO;CELLULARE;E-MAIL\n"
       "Neri;Ada;Via Po 1;10100;Torino;TO;011 1;333 4;n@x.it\n",
       R("NERI", "ADA", "VIA PO 1, 10100 TORINO, TO", "011 1", "333 4", "n@x.it"), ""},
      {"a comune for a city, in Windows-1252",
       "Cognome;Nome;Indirizzo;Comune;Paese\nN\xEC;Ada;Via Po 1;Torino;Italia\n",
       R("N\xC3\xAC", "ADA", "VIA PO 1, TORINO, ITALIA"), ""},
      {"English Outlook: the home address over the business one, the country",
       "First Name,Last Name,Business Street,Business City,Business Country/Region,Home Street,"
       "Home City,Home Country/Region,Business Phone,Home Phone\n"
       "John,Doe,1 Work Rd,Leeds,UK,2 Home Ln,York,UK,0113 1,01904 1\n"
       "Jane,Roe,1 Work Rd,Leeds,UK,,,,0113 2,\n",
       R("DOE", "JOHN", "2 HOME LN, YORK, UK", "01904 1") +
           R("ROE", "JANE", "1 WORK RD, LEEDS, UK", "0113 2"),
       ""},
      {"Google: the first of three values, phone types and labels, a display name before a company",
       "Name,Organization 1 - Name,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,"
       "Phone 2 - Label,Phone 2 - Value,Phone 3 - Label,Phone 3 - Value,Address 1 - Formatted\n"
       "Studio Blu,Blu Srl,a@x.it ::: b@x.it ::: c@x.it,Cell,333 5,Fax,06 9,Mobile,333 6,"
       "\"Via Blu 1\r\nMilano\"\n",
       R("STUDIO BLU", "-", "VIA BLU 1, MILANO", "", "333 5", "a@x.it"), ""},
  });
}

// The short and spelled-out Italian headers of hand-made spreadsheets; the separator is the one
// that splits the header into the most known columns, a comma inside a header name included.
TEST(ImportTest, ItalianShortHeadersAndTheSeparatorThatFitsThem) {
  // The header names here are words a person would type, so short forms, full stops and trailing
  // numbers must lead to the same columns as the full names.
  TempDir dir;
  // In "Indirizzo (via, n.);Cognome;Nome;Telefono" a split at the comma yields two pieces, neither
  // of them a known name, while the semicolon yields four known ones and wins. "Indirizzo e-mail"
  // must go to the e-mail and not to the address. In the last case "Vuota" is empty in both rows
  // and so is not named, and the others are named once each, in the order of the header.
  Verifica({
      {"short headers",
       "Cognome;Nome;Indirizzo;Tel.;Cell.;Mail\nRossi;Mario;Via Po 1;06 1;333 1;m@x.it\n",
       R("ROSSI", "MARIO", "VIA PO 1", "06 1", "333 1", "m@x.it"), ""},
      {"spelled out",
       "Cognome,Nome,Telefono fisso,Telefono cellulare,Posta elettronica\nRossi,Mario,06 1,333 "
       "1,m@x.it\n",
       R("ROSSI", "MARIO", "", "06 1", "333 1", "m@x.it"), ""},
      {"numbered", "Cognome,Nome,Telefono 1,Cellulare 1,E-mail 1\nRossi,Mario,06 1,333 1,m@x.it\n",
       R("ROSSI", "MARIO", "", "06 1", "333 1", "m@x.it"), ""},
      {"a comma inside a header",
       "Indirizzo (via, n.);Cognome;Nome;Telefono\nVia Po 1;Rossi;Mario;06 1\n",
       R("ROSSI", "MARIO", "VIA PO 1", "06 1"), ""},
      {"more of them",
       "Cognome\tNome\tIndirizzo, civico\tFisso\tCell\tIndirizzo e-mail\nRossi\tMario\tVia Po "
       "1\t06 1\t333 1\tm@x.it\n",
       R("ROSSI", "MARIO", "VIA PO 1", "06 1", "333 1", "m@x.it"), ""},
      {"columns the book reads nothing from, named once",
       "Cognome,Nome,Compleanno,Note,Vuota\nRossi,Mario,1980-01-01,amico,\nVerdi,Ada,,collega,\n",
       R("ROSSI", "MARIO") + R("VERDI", "ADA"), "rubrica: colonne non lette: Compleanno, Note\n"},
  });
}

// Status 1 is for a run that could not import at all, and 3 for one that read the file but left
// something out. In the first kind the message ends by saying that nothing was imported, and the
// book must bear that out.
TEST(ImportTest, AFileWithNoSurnameColumnOrThatCannotBeReadWritesNothing) {
  TempDir dir;
  const std::string book = LibroOrdinato(2);
  // The file is a proper CSV, but neither a telephone nor an e-mail can serve as a surname. It is
  // refused as a whole, with one message instead of one for each row.
  Esito e = Importa("telefono,email\n1,m@x.it\n", book);
  EXPECT_EQ(e.run.status, 1);
  EXPECT_EQ(e.run.err,
            "rubrica: contatti.in non e' un file vCard, ne' un CSV con una colonna da cui prendere "
            "il cognome: nulla e' stato importato\n");
  EXPECT_EQ(e.book, book);

  // The book from the first half is still there, so the last check covers both failures.
  const ProcessResult missing = RunProgram("", {"--import", "manca.vcf"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "rubrica: impossibile leggere manca.vcf (file o cartella inesistente): nulla e' stato "
            "importato\n");
  EXPECT_EQ(Leggi("rubrica.txt"), book);
}

// An export must lose nothing that an import needs. The records are chosen for what could break
// the trip: separators, quotes and a backslash inside values, fields filled to their last column,
// "-" for a name, and a surname equal to the name, which must not come back with "-".
TEST(ImportTest, ExportedContactsComeBackAsTheSameRecords) {
  TempDir dir;
  // Five records made here and two from LibroOrdinato give the 7 that the reports below count.
  // They are deliberately not in order, since the import has to sort them.
  const std::string book =
      Riga("D'ANGELO, JR.", "ANNA; MARIA", "VIA \\ ROMA, 1", "06 123", "", "a@b.it") + "\n" +
      Riga("ROSSI", "MARIO", "PIAZZA \"DUOMO\"", "", "333", "m@x.it") + "\n" +
      Riga(std::string(30, 'Z'), std::string(30, 'Y'), std::string(50, 'X'), std::string(20, '1'),
           std::string(20, '2'), std::string(30, 'm')) +
      "\n" + Riga("FARMACIA CENTRALE", "-", "", "06 1") + "\n" +
      Riga("COSTA", "COSTA", "", "06 2") + "\n" + LibroOrdinato(2);
  for (const char* format : {"vcard", "vcard3", "csv"}) {
    SCOPED_TRACE(format);
    Scrivi("rubrica.txt", book);
    const ProcessResult exported = RunProgram("", {"--export", format});
    // Stops the test here, because importing the output of a failed export would only add
    // misleading failures.
    ASSERT_EQ(exported.status, 0);
    // The import must start without a book, or all the records would be found there already and
    // refused.
    unlink("rubrica.txt");
    // "-" reads standard input, so the exported text goes straight from one run into the next.
    const ProcessResult imported = RunProgram(exported.out, {"--import", "-"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "7 contatti aggiunti a rubrica.txt, 0 lasciati fuori.\n");
    std::vector<std::string> lines;
    // The records have no separator but their position: each takes kLargRiga bytes and a line end,
    // so the text is cut at that fixed step.
    for (std::size_t p = 0; p < book.size(); p += kLargRiga + 1) {
      lines.push_back(book.substr(p, kLargRiga + 1));
    }
    // Comparing the lines as bytes gives the order in which the import saves them, because the
    // surname and then the name stand at the front of the line.
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& l : lines) {
      sorted += l;
    }
    EXPECT_EQ(Leggi("rubrica.txt"), sorted);
    // Into the book that holds them, each is already there.
    const ProcessResult ancora = RunProgram(exported.out, {"--import", "-"});
    // A single value changed on the way would not be seen by this check if it were outside the
    // key. The comparison of the whole book above is what covers the other fields.
    EXPECT_EQ(ancora.out, "0 contatti aggiunti a rubrica.txt, 7 lasciati fuori.\n");
  }
}

// With 98 records in the book two places are free. Alfa and Beta take them, and the other three
// rows are refused, each for a different reason.
TEST(ImportTest, AFullBookTakesWhatFitsAndNamesTheRest) {
  TempDir dir;
  const std::string book = LibroOrdinato(98);
  std::string csv = "cognome,nome\n";
  for (const char* who : {"Alfa", "cognome1000", "Beta", "Gamma", "Alfa"}) {
    csv += std::string(who) + ",nome\n";
  }
  // The last row is a repeat and also finds the book full. It is reported as a repeat, so that
  // test must come before the one for free places; the same goes for a contact already in the
  // book, which needs no place.
  const Esito e = Importa(csv, book);
  EXPECT_EQ(e.run.status, 3);
  EXPECT_EQ(e.run.out, "2 contatti aggiunti a rubrica.txt, 3 lasciati fuori.\n");
  EXPECT_EQ(e.run.err,
            "rubrica: riga 3 (COGNOME1000 NOME) lasciato fuori: gia' nella rubrica\n"
            "rubrica: riga 5 (GAMMA NOME) lasciato fuori: rubrica piena (100 contatti)\n"
            "rubrica: riga 6 (ALFA NOME) lasciato fuori: ripetuto piu' sopra nel file\n");
  // Both new contacts sort before the old ones, so the former book must follow them unchanged,
  // byte for byte.
  EXPECT_EQ(e.book,
            Riga("ALFA", "NOME", "", "") + "\n" + Riga("BETA", "NOME", "", "") + "\n" + book);
}

// The dry run must reach the same decisions and the same status as a real import, or its forecast
// would be worth nothing. Only the saving is left out.
TEST(ImportTest, ADryRunReportsAllAndWritesNothing) {
  TempDir dir;
  const std::string book = LibroOrdinato(1);
  for (const char* flag : {"--dry-run", "-n"}) {
    const Esito e = Importa("cognome,nome\nNuovo,x\ncognome1000,nome\n", book, {flag});
    EXPECT_EQ(e.run.status, 3);
    EXPECT_EQ(e.run.out,
              "Prova: 1 contatto aggiunto a rubrica.txt, 1 lasciato fuori; nulla e' stato "
              "scritto.\n");
    EXPECT_NE(e.run.err.find("gia' nella rubrica"), std::string::npos);
    EXPECT_EQ(e.book, book);
    // Besides the book this covers the lock and any temporary file: the folder holds just what
    // Importa put there.
    EXPECT_EQ(ElencoCartella(), "contatti.in rubrica.txt") << "a dry run made a file";
  }
  // A lock file that exists is taken as by any run: one another run holds stops the dry run.
  Scrivi(".rubrica.txt.lock", "");
  // The lock file exists but nobody holds it, so the dry run goes on as usual.
  EXPECT_EQ(Importa("cognome,nome\nNuovo,x\n", book, {"-n"}).run.status, 0);
  // flock keeps the lock while it runs the given command and hands on its exit status. The program
  // therefore meets a lock held by another process and must give up with 1.
  EXPECT_EQ(Shell("flock .rubrica.txt.lock " + Quoted(RUBRICA_BINARY) +
                  " --import contatti.in -n >/dev/null 2>&1"),
            1);
}

// Two ways in which the book is out of reach, each with its own message. Both must be noticed
// without touching the book.
TEST(ImportTest, ABookHeldByAnotherRunOrThatMayNotBeWrittenGetsNothing) {
  TempDir dir;
  const std::string book = LibroOrdinato(1);
  Scrivi("rubrica.txt", book);
  {
    PtySession other;
    // The lock is certain to be held only once the menu is on the screen. Without this wait the
    // import could start first and win. The inner block ends the session again before the second
    // half.
    ASSERT_TRUE(other.WaitFor("oppure 7)   :    ")) << other.screen();
    // Importa writes the book again before its run, with the same text, so the comparison below
    // still tells whether the import changed anything.
    const Esito e = Importa("cognome\nNuovo\n", book);
    EXPECT_EQ(e.run.status, 1);
    EXPECT_EQ(e.run.err,
              "rubrica: rubrica.txt e' aperta in un'altra sessione: nulla e' stato importato\n");
    EXPECT_EQ(e.book, book);
  }
  // Gives the words to put before the command to run it as another user. It is empty where the
  // process lacks the rights to do so; the first half has already been checked by then.
  const std::vector<std::string> other = AsOtherUser();
  if (other.empty()) {
    GTEST_SKIP() << "this process cannot run the program as another user";
  }
  // The book itself is open to all and only the folder is closed to the other user. A save puts a
  // new file in place by renaming, which needs the right to write in the folder, so the book's own
  // permissions are not enough.
  ASSERT_EQ(chmod("rubrica.txt", 0666), 0);
  ASSERT_EQ(chmod(".", 0755), 0);
  Scrivi("contatti.in", "cognome\nNuovo\n");
  // The file to import has to be readable by the other user, or the run would fail for that reason
  // and not for the folder.
  ASSERT_EQ(chmod("contatti.in", 0644), 0);
  const ProcessResult run = RunProgram("", {"--import", "contatti.in"}, other);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "rubrica: la cartella di rubrica.txt non e' scrivibile: nulla e' stato importato\n");
  EXPECT_EQ(Leggi("rubrica.txt"), book);
}

// Runs over a collection of cards kept outside the test. Some have their results written down
// here; for all of them the book's layout and the report's numbers have to agree with each other.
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
    // Compared with the first kLargRiga bytes of the book, so without a line end. An empty value
    // means that only the two counts are checked for that file.
    std::string first;
  } known[] = {
      {"android-v21_complicated.vcf", 1, 0,
       Riga("GUMP", "FORREST HOGE", "100 WATERS EDGE, 30314 BAYTOWN, LA, UNITED STATES",
            "(111) 555-1212", "0311111111", "forrestgump@walladalla.com")},
      {"android-v21_nest.vcf", 2, 1, Riga("NEST1", "-", "", "")},
      {"android-v21_multiple_entry.vcf", 3, 0, ""},
      {"ezvcard-John_Doe_IPHONE.vcf", 1, 0,
       Riga("DOE", "JOHN RICHTER JAMES", "SILICON ALLEY 5, 12345 NEW YORK, NEW YORK, UNITED",
            "905-666-1234", "905-555-1234", "john.doe@ibm.com")},
      {"ezvcard-John_Doe_ANDROID.vcf", 4, 2, ""},
      {"ezvcard-gmail-list.vcf", 3, 0, Riga("BEATLE", "CHRIS", "", "", "", "chrisy55d@yahoo.com")},
      {"ezvcard-rfc6350-example.vcf", 1, 0,
       Riga("PERREAULT", "SIMON", "2875 LAURIER, SUITE D2-630, G1V 2M2 QUEBEC, QC, CA",
            "+1-418-656-9254", "+1-418-262-6501", "simon.perreault@viagenie.ca")},
      {"khard-tel-value-uri.vcf", 1, 0, Riga("BUG 195", "-", "", "", "67545678")},
      {"khard-org.vcf", 1, 0, ""},
      {"khard-unparsable.vcf", 0, 1, ""},
      {"kcontacts-vcard4.vcf", 1, 0, ""},
  };
  std::vector<std::string> files;
  {
    // The list of files is taken from the table in the README and not from the folder, so a file
    // that is listed but missing makes its import fail instead of being skipped.
    const std::string list = Leggi(folder + "/README.md");
    // The first search also finds a table at the very start of the text. Later ones ask for a line
    // end before the bar, so that the bars between cells do not count. Starting from p + 1 moves
    // past the match just handled.
    for (std::size_t p = list.find("| "); p != std::string::npos; p = list.find("\n| ", p + 1)) {
      const std::size_t start = list.find_first_not_of("|\n ", p);
      // Takes the first word of the row: "\n| khard-org.vcf | ..." gives "khard-org.vcf". The
      // check of the ending below then drops headings and rows of other tables.
      const std::string name = list.substr(start, list.find(' ', start) - start);
      if (name.size() > 4 && name.substr(name.size() - 4) == ".vcf") {
        files.push_back(name);
      }
    }
  }
  // Without this a README whose table changed its form would yield an empty list, and the loop
  // would pass with nothing tested.
  EXPECT_EQ(files.size(), 40u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    unlink("rubrica.txt");
    const ProcessResult run = RunProgram("", {"--import", folder + "/" + file});
    // Ties the status to the messages: silence means 0, and anything said means 3. A status of 1
    // would mean that the file was refused, which fails here for any file of the list.
    ASSERT_EQ(run.status, run.err.empty() ? 0 : 3) << run.err;
    const std::string book = Esiste("rubrica.txt") ? Leggi("rubrica.txt") : "";
    EXPECT_EQ(book.size() % (kLargRiga + 1), 0u) << "every record one line of 180 columns";
    // Steps from one record's line end to the next: the first is at kLargRiga, the others
    // kLargRiga + 1 apart. A value with a line end left in it would shift or split records, so the
    // bytes between are searched too.
    for (std::size_t p = kLargRiga; p < book.size(); p += kLargRiga + 1) {
      EXPECT_EQ(book[p], '\n');
      EXPECT_EQ(book.substr(p - kLargRiga, kLargRiga).find_first_of("\r\n"), std::string::npos);
    }
    const int added = static_cast<int>(book.size() / (kLargRiga + 1));
    int left_out = 0;
    // Counts the contacts reported as left out. Messages about a value that was cut or dropped do
    // not contain these words, so they do not add to the count.
    for (std::size_t q = run.err.find("lasciato fuori"); q != std::string::npos;
         q = run.err.find("lasciato fuori", q + 1)) {
      ++left_out;
    }
    // The expected report is built from the book and from standard error, so the three accounts of
    // one run must agree. Each number picks its own singular or plural: "1 contatto aggiunto", "0
    // lasciati fuori".
    EXPECT_EQ(run.out, std::to_string(added) +
                           (added == 1 ? " contatto aggiunto" : " contatti aggiunti") +
                           " a rubrica.txt, " + std::to_string(left_out) +
                           (left_out == 1 ? " lasciato fuori.\n" : " lasciati fuori.\n"));
    for (const auto& k : known) {
      if (file == k.file) {
        EXPECT_EQ(added, k.added);
        EXPECT_EQ(left_out, k.left_out);
        if (!k.first.empty()) {
          EXPECT_EQ(book.substr(0, kLargRiga), k.first);
        }
      }
    }
  }
}

// Different stages find different problems, such as a missing name, a long value, a repeat or a
// full book. The messages must still come out mixed in file order and not grouped by kind.
TEST(ImportTest, TheReportNamesEverythingInTheOrderOfTheFile) {
  TempDir dir;
  // Leaves a single free place, which the first new contact takes. The next row repeats it and the
  // last one finds the book full.
  const std::string book = LibroOrdinato(99);
  const Esito e = Importa(
      "cognome,nome,email\n"
      "cognome1000,nome,\n"  // already in the book
      ",,x@y.it\n"           // no name at all
      "Nuovo,Uno," +
          std::string(31, 'm') +
          "\n"             // comes in, its e-mail left out
          "Nuovo,Uno,\n"   // repeated from the file
          "Pieno,Due,\n",  // the book is full by now
      book);
  EXPECT_EQ(e.run.status, 3);
  EXPECT_EQ(e.run.err,
            "rubrica: riga 2 (COGNOME1000 NOME) lasciato fuori: gia' nella rubrica\n"
            "rubrica: riga 3 lasciato fuori: senza nome\n"
            "rubrica: riga 4 (NUOVO UNO): valore di e-mail piu' lungo del campo, non importato: " +
                std::string(31, 'm') +
                "\n"
                "rubrica: riga 5 (NUOVO UNO) lasciato fuori: ripetuto piu' sopra nel file\n"
                "rubrica: riga 6 (PIENO DUE) lasciato fuori: rubrica piena (100 contatti)\n");
  // Five rows, four of them refused. The one with the overlong e-mail counts as added, although it
  // has a message too.
  EXPECT_EQ(e.run.out, "1 contatto aggiunto a rubrica.txt, 4 lasciati fuori.\n");
  // The record is looked for with an empty e-mail, so 30 of the 31 characters kept in the field
  // would fail here.
  EXPECT_NE(e.book.find(Riga("NUOVO", "UNO", "", "")), std::string::npos);
}

// Cards of groups (vCard 4.0's KIND, Apple's X-ADDRESSBOOKSERVER-KIND, in any case) are no
// contacts: counted apart, never a record, the status as the contacts make it.
TEST(ImportTest, GroupCardsAreCountedApartAndNeverBecomeContacts) {
  TempDir dir;
  const Esito e = Importa(
      "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Famiglia\r\nMEMBER:urn:uuid:1\r\nEND:"
      "VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:Rossi;Ada;;;\r\nTEL:1\r\nEND:VCARD\r\nBEGIN:"
      "VCARD\r\nVERSION:3.0\r\nFN:Amici\r\nX-ADDRESSBOOKSERVER-KIND:GROUP\r\nEND:VCARD\r\n");
  // Two of the three cards are groups, one marked in small letters and one in capitals. Passing
  // over them is no loss, so the status stays 0 and standard error empty, and only the report
  // tells how many there were.
  EXPECT_EQ(e.run.status, 0) << e.run.err;
  EXPECT_EQ(e.run.err, "");
  EXPECT_EQ(e.run.out,
            "1 contatto aggiunto a rubrica.txt, 0 lasciati fuori, 2 gruppi di contatti passati "
            "oltre.\n");
  EXPECT_EQ(e.book, R("ROSSI", "ADA", "", "1"));
}

// Outlook's "Unicode" CSV and older Google exports are UTF-16 with a byte order mark: they come in
// as their UTF-8 text would.
TEST(ImportTest, Utf16FilesComeInAsUtf8Ones) {
  TempDir dir;
  // Puts a zero byte before or after each character, which is correct UTF-16 for ASCII text only.
  // A test with accented letters would need a real conversion.
  const auto utf16 = [](const std::string& ascii, bool le) {
    std::string fuori = le ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii) {
      // The braces build a string of exactly two characters, zero byte included. Adding a C string
      // instead would stop at the zero.
      fuori += le ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return fuori;
  };
  for (const bool le : {true, false}) {
    SCOPED_TRACE(le ? "little endian" : "big endian");
    // Both kinds of file are tried, because the conversion has to be done before the program can
    // tell a vCard from a CSV.
    for (const std::string& testo :
         {std::string("Cognome\tNome\tCellulare\r\nRossi\tMario\t333 1\r\n"),
          std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Rossi;Mario;;;\r\nTEL;TYPE=CELL:333 "
                      "1\r\nEND:VCARD\r\n")}) {
      const Esito e = Importa(utf16(testo, le));
      EXPECT_EQ(e.run.status, 0) << e.run.err;
      EXPECT_EQ(e.book, R("ROSSI", "MARIO", "", "", "333 1"));
    }
  }
}

// If no contact is added there is nothing to save: a missing book is not created and an existing
// one is not even rewritten with the same contents.
TEST(ImportTest, AFileWhoseContactsAreAllLeftOutWritesNothing) {
  TempDir dir;
  // The e-mail column is filled, yet an address does not count as a name, so the only row is left
  // out.
  Esito e = Importa("cognome,email\n,a@b.it\n");
  EXPECT_EQ(e.run.status, 3);
  EXPECT_EQ(e.run.out, "0 contatti aggiunti a rubrica.txt, 1 lasciato fuori.\n");
  EXPECT_EQ(e.book, "<none>");

  const std::string book = LibroOrdinato(2);
  e = Importa("cognome,nome\ncognome1000,nome\n", book);
  EXPECT_EQ(e.run.status, 3);
  EXPECT_EQ(e.book, book);
  struct stat before;
  ASSERT_EQ(stat("rubrica.txt", &before), 0);
  // Run directly and not through Importa, which would write the book itself between the two stat
  // calls.
  ASSERT_EQ(RunProgram("", {"--import", "contatti.in"}).status, 3);
  struct stat after;
  ASSERT_EQ(stat("rubrica.txt", &after), 0);
  // A save puts a new file in the book's place, which would have another inode even with the same
  // text. Comparing the contents alone could not show it.
  EXPECT_EQ(before.st_ino, after.st_ino) << "the book was not rewritten";
}

// Reading the book as import data while also saving over it would mix source and target. The book
// here is made to look like a good CSV, so that nothing but this check can refuse it.
TEST(ImportTest, TheBookItselfIsNeverImported) {
  TempDir dir;
  const std::string csv = "cognome,nome\nRossi,Mario\n";
  Scrivi("x.csv", csv);
  // A hard link is a different name with no sign that it leads to the same file. Only a comparison
  // of the files themselves catches it, not one of paths, and the symbolic link and "./x.csv" test
  // the same.
  ASSERT_EQ(link("x.csv", "hard.csv"), 0);
  ASSERT_EQ(symlink("x.csv", "soft.csv"), 0);
  for (const char* name : {"x.csv", "./x.csv", "hard.csv", "soft.csv"}) {
    SCOPED_TRACE(name);
    const ProcessResult run = RunProgram("", {"-f", "x.csv", "--import", name});
    EXPECT_EQ(run.status, 1);
    // The message repeats the name as it was typed and not the book's name, so the user can see
    // which argument is meant.
    EXPECT_EQ(run.err, std::string("rubrica: ") + name +
                           " e' la rubrica stessa: nulla e' stato importato\n");
    EXPECT_EQ(Leggi("x.csv"), csv);
  }
  // The refusal must come before the lock is taken, as the lock would leave a file of its own in
  // the folder.
  EXPECT_EQ(ElencoCartella(), "hard.csv soft.csv x.csv") << "not even a lock was taken";
  // Nor as standard input.
  const ProcessResult run =
      RunCommand("", {"sh", "-c", Quoted(RUBRICA_BINARY) + " -f x.csv --import - < x.csv"});
  EXPECT_EQ(run.status, 1);
  // The shell opened the book as standard input, so there is no name to compare, and the open file
  // itself must be recognised.
  EXPECT_EQ(run.err, "rubrica: - e' la rubrica stessa: nulla e' stato importato\n");
  EXPECT_EQ(Leggi("x.csv"), csv);
}

// A pipe given by name (/dev/stdin, a FIFO, bash's <(...)) is read as standard input is.
TEST(ImportTest, APipeByNameIsReadAsStandardInput) {
  TempDir dir;
  const std::string programma = Quoted(RUBRICA_BINARY);
  // Made once for the test; it stays in the folder for the case that uses it.
  ASSERT_EQ(Shell("mkfifo fifo"), 0);
  const struct {
    const char* nome;
    // The FIFO's writer runs in the background, because opening one end waits until the other is
    // opened and a writer in front would hang the shell. The <(...) form is not part of plain sh,
    // so that command goes through bash, quoted once more.
    std::string comando;
  } cases[] = {
      {"/dev/stdin",
       "printf 'cognome,nome\\nRossi,Mario\\n' | " + programma + " --import /dev/stdin"},
      {"a FIFO",
       "(printf 'cognome,nome\\nRossi,Mario\\n' > fifo &) ; " + programma + " --import fifo"},
      {"<(...)",
       "bash -c " + Quoted(programma + " --import <(printf 'cognome,nome\\nRossi,Mario\\n')")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    // The cases import the same contact. With the book of the case before still there it would be
    // refused as a duplicate.
    unlink("rubrica.txt");
    const ProcessResult run = RunCommand("", {"sh", "-c", c.comando});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Esiste("rubrica.txt") ? Leggi("rubrica.txt") : "", R("ROSSI", "MARIO"));
  }
}

// The report is all that a dry run produces, so failing to write it is a failure of the run.
TEST(ImportTest, ADryRunWhoseReportCannotBeWrittenFails) {
  TempDir dir;
  Scrivi("contatti.in", "cognome,nome\nRossi,Mario\n");
  // /dev/full refuses each write as a full disk would. The messages go to a file because standard
  // output is the one under test.
  const int status =
      Shell(Quoted(RUBRICA_BINARY) + " --import contatti.in --dry-run >/dev/full 2>err.txt");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Leggi("err.txt"),
            "rubrica: impossibile scrivere il resoconto: spazio esaurito sul disco\n");
  EXPECT_FALSE(Esiste("rubrica.txt"));
}

// The import's save under strace, which can stop it at a step with a signal or make it fail.
// A book missing at the start that another program makes while the import saves is never
// replaced: the run fails and the other program's file stands.
TEST(ImportTest, TheSaveNeverReplacesABookMadeMeanwhile) {
  // Calls the import inside the test process instead of the built binary, since that is the only
  // way to give it a file system with a hook.
  TempDir dir;
  Scrivi("nuovi.csv", "cognome,nome\nRossi,Mario\n");
  const std::string altro = "di un altro programma\n";
  FaultyFileSystem fs;
  // The hook writes the other program's file at the last moment, after the import has seen that
  // there is no book and has prepared its own. A check made only at the start would miss it. The
  // text is captured by reference and is declared before `fs`, so it outlives the hook.
  fs.Before(FileOp::kRename, [&] { Scrivi("rubrica.txt", altro); });
  ScriptedTerminal terminal("");
  Comando comando;
  comando.modo = Comando::Modo::kImporta;
  comando.origine = "nuovi.csv";
  // The parameters select the program's own Importa and not the helper above. Status 1 says that
  // nothing was saved.
  EXPECT_EQ(Importa(fs, terminal, "rubrica.txt", comando, kMaxUtenti, Visibilita{}), 1);
  EXPECT_EQ(Leggi("rubrica.txt"), altro);
}

// Shares the strace setup between tests that need a fault at an exact step of the save.
class ImportSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tries strace on a harmless command first. It may be installed and still not be allowed to
    // trace, as in many containers, and then the tests are skipped instead of failing.
    if (Shell("strace -qq -o /dev/null true 2>/dev/null") != 0) {
      GTEST_SKIP() << "strace is missing or may not trace here";
    }
  }
  // Runs one import of a single new contact with a fault put in by strace. `inject` uses its
  // syntax: the system call, then what to do and at which call, as in "fsync:error=EIO:when=2".
  ProcessResult Traced(const std::string& inject) {
    // Both files are written anew at each call, so a loop can call this repeatedly in one folder
    // and start from the same state.
    Scrivi("casa.txt", LibroOrdinato(3));
    Scrivi("nuovi.csv", "cognome,nome\nRossi,Mario\n");
    // LeakSanitizer cannot look at a process that strace is already tracing.
    return RunProgram("", {"-f", "casa.txt", "--import", "nuovi.csv"},
                      {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-qq", "-o", "/dev/null",
                       "-e", "inject=" + inject});
  }
  // Made together with the fixture, before SetUp, and removed after the test. The files written by
  // Traced depend on it.
  TempDir dir_;
};

// The signal must not be lost, and it must not interrupt the save either: the program finishes
// writing and then ends by that same signal, so a calling shell sees the true cause.
TEST_F(ImportSaveTest, ASignalDuringTheSaveWaitsForTheBookToBeWhole) {
  const std::string added = LibroOrdinato(3) + Riga("ROSSI", "MARIO", "", "") + "\n";
  for (const char* sig : {"SIGINT", "SIGTERM", "SIGHUP"}) {
    // The first fsync is for the new file before it takes the book's place, the second for the
    // folder after the rename. The signal thus arrives once on either side of the replacement.
    for (const char* step : {"fsync:when=1", "fsync:when=2"}) {
      SCOPED_TRACE(std::string(sig) + " at " + step);
      const ProcessResult run = Traced(std::string(step) + ":signal=" + sig);
      EXPECT_EQ(run.signal, std::string(sig) == "SIGINT"    ? SIGINT
                            : std::string(sig) == "SIGTERM" ? SIGTERM
                                                            : SIGHUP)
          << run.err;
      EXPECT_EQ(Leggi("casa.txt"), added);
      // The lock file stays by design of the check; a temporary file would show that the save was
      // cut off before its clean-up.
      EXPECT_EQ(ElencoCartella(), ".casa.txt.lock casa.txt nuovi.csv") << "no temporary left";
    }
  }
}

TEST_F(ImportSaveTest, AFolderThatCannotBeSyncedAfterTheRenameIsTold) {
  // The second fsync is the one for the folder. By then the rename is done and the new book can be
  // read, so the run succeeds and merely warns that a power cut might still undo it.
  const ProcessResult run = Traced("fsync:error=EIO:when=2");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "rubrica: Attenzione: rubrica salvata, ma non e' certo che sia gia' scritta sul disco "
            "(errore di lettura o scrittura sul disco)\n");
  EXPECT_EQ(run.out, "1 contatto aggiunto a casa.txt, 0 lasciati fuori.\n");
}

// The inputs are large in the three places where repeated work would grow with the square of the
// size: the pieces of one folded line, the columns of one header and the number of cards.
TEST(ImportTest, HostileFilesAreReadInLinearTime) {
  TempDir dir;
  std::string folded = "BEGIN:VCARD\nN:Rossi;Mario\nX-LONG";  // a folded line with no colon
  // Adds 200,000 pieces of 9 bytes, 1.8 MB in all. They form a single line without a colon, so a
  // reader that copied or searched it from the start for each piece would handle it 200,000 times.
  for (int i = 0; i < 200000; ++i) {
    folded += "\n x-long-";
  }
  folded += "\nEND:VCARD\n";
  std::string columns = "cognome";
  std::string row = "Rossi";
  // All the columns are numbered phones. Looking through the whole header again for each of them
  // would take some 10,000,000,000 steps.
  for (int i = 0; i < 100000; ++i) {
    columns += ",Phone " + std::to_string(i) + " - Value";
    row += ",1";
  }
  std::string cards;
  // Far more cards than the book has room for. Those beyond the limit must still be read, compared
  // and named.
  for (int i = 0; i < 100000; ++i) {
    cards += "BEGIN:VCARD\nVERSION:3.0\nN:Cognome" + std::to_string(i) + ";Nome\nEND:VCARD\n";
  }
  const struct {
    const char* what;
    std::string file;
  } files[] = {
      {"a folded line of 1.8 MB with no colon", folded},
      {"100,000 phone columns", columns + "\n" + row + "\n"},
      {"100,000 cards", cards},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    Scrivi("contatti.in", f.file);
    // The steady clock cannot jump when the system time is set during the run.
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult run = RunProgram("", {"--import", "contatti.in", "--dry-run"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The three files need not end alike: the cards overflow the book, which gives 3. The error
    // text is shortened because it can hold a line for almost each of the 100,000 cards.
    EXPECT_TRUE(run.status == 0 || run.status == 3) << run.err.substr(0, 200);
    EXPECT_LT(seconds, 15.0) << "a generous limit, for sanitizers on a loaded machine";
  }
}

// A property or a column the book takes nothing from is passed over as it streams: a photo of
// 200 MB on one line, or a note as long in a CSV cell, costs no memory.
TEST(ImportTest, ALineOfAnyLengthIsPassedOverInFlatMemory) {
  // A sanitizer reserves far more address space than the limit below allows, so such a build could
  // not even start under it.
  const std::string plain = PlainBinary();
  if (plain.empty()) {
    GTEST_SKIP() << "no build without sanitizers (the test command makes one in build/release)";
  }
  TempDir dir;
  // The 200 MB come out of a pipe as they are needed, so that neither the test nor the disk has to
  // hold them.
  const std::string lunga = "head -c 200000000 /dev/zero | tr '\\0' A";
  const struct {
    const char* nome;
    // What the shell prints before and after the long stretch. The accented letter is written in
    // octal, the form that printf has in any sh. The telephone comes after the long value, so
    // finding it proves that the reader picked up again at the right place.
    std::string prima, dopo;
  } cases[] = {
      {"a vCard's PHOTO", "printf 'BEGIN:VCARD\\r\\nN:Citt\\303\\240;Ugo\\r\\nPHOTO;ENCODING=b:'",
       "printf '\\r\\n X\\r\\nTEL:1\\r\\nEND:VCARD\\r\\n'"},
      {"a CSV's note", "printf 'Cognome,Note,Telefono\\r\\nCitt\\303\\240 Ugo,'",
       "printf ',1\\r\\n'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    unlink("rubrica.txt");
    // The limit is set in a subshell on the right of the pipe, so it binds the program but not the
    // commands that produce the data. Standard error is joined to the output to have it at hand if
    // the run fails.
    const ProcessResult run = RunCommand(
        "", {"sh", "-c",
             "{ " + c.prima + "; " + lunga + "; " + c.dopo + "; } | (ulimit -v 16384 && exec " +
                 Quoted(plain) + " --import - 2>&1)"});
    EXPECT_EQ(run.status, 0) << run.out;  // in 16 MiB of address space
    ASSERT_TRUE(Esiste("rubrica.txt"));
    // Six bytes, as the accented letter takes two. The name stands before the long value and must
    // survive it.
    EXPECT_EQ(Leggi("rubrica.txt").substr(0, 6), "CITT\xC3\xA0");
    // The telephone begins at column 110, after 30 for the surname, 30 for the name and 50 for the
    // address.
    EXPECT_EQ(Leggi("rubrica.txt").substr(110, 1), "1");
  }
}

TEST(ImportTest, AFileOfAnySizeIsReadInAFewMegabytes) {
  const std::string plain = PlainBinary();
  if (plain.empty()) {
    GTEST_SKIP() << "no build without sanitizers (the test command makes one in build/release)";
  }
  TempDir dir;
  {
    std::string cards;
    std::string csv = "cognome,nome,indirizzo\n";
    // The inner block frees both strings once they are written, before the imports start.
    for (int i = 0; i < 300000; ++i) {  // some 30 MB each
      const std::string n = std::to_string(i);
      cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cognome" + n +
               ";Nome;;;\r\nTEL:1\r\nEMAIL:n@x.it\r\nEND:VCARD\r\n";
      csv += "Cognome" + n + ",Nome,Via Roma " + n + std::string(70, ' ') + "\r\n";
    }
    Scrivi("contatti.vcf", cards);
    Scrivi("contatti.csv", csv);
  }
  for (const char* file : {"contatti.vcf", "contatti.csv"}) {
    SCOPED_TRACE(file);
    unlink("rubrica.txt");
    // Less address space than the file takes: a program that held it whole could not run.
    const ProcessResult run = RunCommand(
        "", {"sh", "-c",
             "ulimit -v 20000 && exec " + Quoted(plain) + " --import " + file + " 2>/dev/null"});
    // The book has room for 100 of the 300,000 contacts, so most are left out. A run that failed
    // for lack of memory would end with some other status.
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "100 contatti aggiunti a rubrica.txt, 299900 lasciati fuori.\n");
    // Each of the 100 records takes 181 bytes with its line end, so the size also shows that none
    // was written in part.
    EXPECT_EQ(Leggi("rubrica.txt").size(), 100u * (kLargRiga + 1));
  }
}

}  // namespace
