// The book kept in step with a folder of cards: real books, folders and indexes in a temporary
// directory, the built program run on them as vdirsyncer's user would run it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/sync.h"
#include "faulty_file_system.h"
#include "fixtures.h"
#include "program.h"
#include "scripted_terminal.h"

namespace {

ProcessResult Sync() {
  return RunProgram("", {"--sync", "vdir"});
}

// A sync allowed to empty one side, for the cases where its only contact is deleted.
ProcessResult SyncForzato() {
  return RunProgram("", {"--sync", "vdir", "--force-delete"});
}

std::string Carta(const std::string& file) {
  return Leggi("vdir/" + file);
}

void Carta(const std::string& file, const std::string& testo) {
  Scrivi("vdir/" + file, testo);
}

// The lines of the book, without their line ends.
std::vector<std::string> Righe() {
  std::vector<std::string> righe;
  const std::string libro = Esiste("rubrica.txt") ? Leggi("rubrica.txt") : "";
  std::size_t da = 0;
  while (da < libro.size()) {
    const std::size_t fine = libro.find('\n', da);
    righe.push_back(libro.substr(da, fine - da));
    da = fine + 1;
  }
  return righe;
}

constexpr std::size_t kInizio[] = {0, 30, 60, 110, 130, 150, 180};

// The field (0 surname .. 5 e-mail) of the record whose surname is cognome, trimmed; "NONE"
// when the book has no such record.
std::string Campo(const std::string& cognome, int campo) {
  for (const std::string& riga : Righe()) {
    if (riga.compare(0, 30, (cognome + std::string(30, ' ')).substr(0, 30)) == 0) {
      std::string v = riga.substr(kInizio[campo], kInizio[campo + 1] - kInizio[campo]);
      return v.erase(v.find_last_not_of(' ') + 1);
    }
  }
  return "NONE";
}

// Changes one field of the record whose surname is cognome, as a menu session would.
void CambiaCampo(const std::string& cognome, int campo, const std::string& valore) {
  std::string libro;
  for (std::string riga : Righe()) {
    if (riga.compare(0, cognome.size() + 1, cognome + " ") == 0) {
      const std::size_t larghezza = kInizio[campo + 1] - kInizio[campo];
      riga.replace(kInizio[campo], larghezza, (valore + std::string(50, ' ')).substr(0, larghezza));
    }
    libro += riga + "\n";
  }
  Scrivi("rubrica.txt", libro);
}

void TogliRecord(const std::string& cognome) {
  std::string libro;
  for (const std::string& riga : Righe()) {
    if (riga.compare(0, cognome.size() + 1, cognome + " ") != 0) {
      libro += riga + "\n";
    }
  }
  Scrivi("rubrica.txt", libro);
}

// Every file of the working directory and of vdir, with what tells a rewrite.
std::map<std::string, std::string> Istantanea() {
  std::map<std::string, std::string> files;
  for (const char* cartella : {".", "vdir"}) {
    DIR* d = opendir(cartella);
    for (const dirent* e = d != nullptr ? readdir(d) : nullptr; e != nullptr; e = readdir(d)) {
      const std::string nome = std::string(cartella) + "/" + e->d_name;
      struct stat st {};
      if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || std::string(e->d_name) == "..")) {
        continue;
      }
      stat(nome.c_str(), &st);
      files[nome] = std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_nsec) + ":" +
                    std::to_string(st.st_size);
    }
    if (d != nullptr) {
      closedir(d);
    }
  }
  return files;
}

class SyncTest : public ::testing::Test {
 protected:
  SyncTest() { Shell("mkdir vdir"); }

  // A first sync of the cards into an empty book: the cards stay as they are.
  void Accoppia() {
    std::map<std::string, std::string> prima;
    for (const auto& [nome, id] : Istantanea()) {
      if (nome.rfind("vdir/", 0) == 0) {
        prima[nome] = Leggi(nome);
      }
    }
    const ProcessResult run = Sync();
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [nome, testo] : prima) {
      ASSERT_EQ(Leggi(nome), testo) << nome;
    }
  }

  TempDir dir_;
};

// A record's field changed in the book reaches its card as one property rewritten; every other
// byte of the card stays as it was.
TEST_F(SyncTest, WriteBackReplacesOnlyTheOwnedPropertyAndKeepsEveryOtherByte) {
  const std::string lungo(50, 'X');
  const std::string rotta = "item" + std::string(80, '\x81') + ".EMAIL:";  // no UTF-8 in it
  const struct {
    const char* nome;
    std::string prima;
    int campo;
    std::string valore;
    std::string dopo;
  } cases[] = {
      {"3.0 with groups",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\nN:Rossi;Mario;;;"
       "\r\nFN:Mario Rossi\r\nitem1.EMAIL;type=INTERNET;type=pref:mario@x.it\r\nitem1.X-ABLabel:_$"
       "!<Home>!$_\r\nitem2.TEL;type=CELL;type=VOICE;type=pref:+39 333 1111111\r\nTEL;type=WORK;"
       "type=VOICE:06 5555\r\nBDAY:1980-01-01\r\nUID:A1\r\nEND:VCARD\r\n",
       5, "m.rossi@y.it",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\nN:Rossi;Mario;;;"
       "\r\nFN:Mario Rossi\r\nitem1.EMAIL;type=INTERNET;type=pref:m.rossi@y.it\r\nitem1.X-ABLabel:_"
       "$!<Home>!$_\r\nitem2.TEL;type=CELL;type=VOICE;type=pref:+39 333 1111111\r\nTEL;type=WORK;"
       "type=VOICE:06 5555\r\nBDAY:1980-01-01\r\nUID:A1\r\nEND:VCARD\r\n"},
      {"4.0 with a tel: URI",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:b2\r\nFN:Anna Verdi\r\nN:Verdi;Anna;;;\r\nTEL;"
       "VALUE=uri;TYPE=\"voice,home\";PREF=1:tel:+39-06-1234\r\nNOTE:chiamare la sera\r\nEND:VCARD"
       "\r\n",
       3, "+39 06 9999",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:b2\r\nFN:Anna Verdi\r\nN:Verdi;Anna;;;\r\nTEL;"
       "VALUE=uri;TYPE=\"voice,home\";PREF=1:tel:+39-06-9999\r\nNOTE:chiamare la sera\r\nEND:VCARD"
       "\r\n"},
      {"2.1 quoted-printable address",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Neri;Carla\r\nFN:Carla Neri\r\nADR;HOME;ENCODING=QUOTED-"
       "PRINTABLE;CHARSET=UTF-8:;;Via Citt=C3=A0 =\r\n1;Roma;;00100;Italia\r\nTEL;CELL:3471\r\nUID:"
       "c3\r\nEND:VCARD\r\n",
       2, "VIA NUOVA 2",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Neri;Carla\r\nFN:Carla Neri\r\nADR;HOME:;;VIA NUOVA 2;;;;\r"
       "\nTEL;CELL:3471\r\nUID:c3\r\nEND:VCARD\r\n"},
      {"LF line ends",
       "BEGIN:VCARD\nVERSION:3.0\nUID:d4\nN:Bruni;Ugo;;;\nFN:Ugo Bruni\nTEL;TYPE=CELL:3331\nEND:"
       "VCARD\n",
       4, "3900",
       "BEGIN:VCARD\nVERSION:3.0\nUID:d4\nN:Bruni;Ugo;;;\nFN:Ugo "
       "Bruni\nTEL;TYPE=CELL:3900\nEND:VCARD\n"},
      {"line ends of more than one kind",
       "BEGIN:VCARD\rVERSION:3.0\nUID:l1\nN:Riva;Leo;;;\nEMAIL:a@b.it\n\n x\nEND:VCARD\n", 5,
       "n@b.it",
       "BEGIN:VCARD\rVERSION:3.0\nUID:l1\nN:Riva;Leo;;;\nEMAIL:n@b.it\n\n x\nEND:VCARD\n"},
      {"folded e-mail",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:e5\r\nN:Gallo;Rita;;;\r\nEMAIL;TYPE=INTERNET:a.very.lo"
       "ng.address@exam\r\n ple.it\r\nNOTE:x\r\nEND:VCARD\r\n",
       5, "new@example.it",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:e5\r\nN:Gallo;Rita;;;\r\nEMAIL;TYPE=INTERNET:new@example"
       ".it\r\nNOTE:x\r\nEND:VCARD\r\n"},
      {"field emptied",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:f6\r\nN:Fabbri;Eva;;;\r\nTEL;TYPE=CELL:333\r\nTEL;TYPE=FA"
       "X:0655\r\nEND:VCARD\r\n",
       4, "",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:f6\r\nN:Fabbri;Eva;;;\r\nTEL;TYPE=FAX:0655\r\nEND:VCARD\r"
       "\n"},
      {"a property that begins with a blank after an empty line",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:t1\r\nN:Tosi;Ada;;;\r\n\r\n\t\titem1.EMAIL:a@b.it\r\nEND:"
       "VCARD\r\n",
       5, "n@b.it",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:t1\r\nN:Tosi;Ada;;;\r\nitem1.EMAIL:n@b.it\r\nEND:"
       "VCARD\r\n"},
      {"field emptied between a lone CR and an LF",
       "BEGIN:VCARD\rVERSION:3.0\rUID:n1\rN:Lupo;Ada;;;\rTEL;TYPE=CELL:333\n\nNOTE:x\nEND:VCARD\n",
       4, "", "BEGIN:VCARD\rVERSION:3.0\rUID:n1\rN:Lupo;Ada;;;\r\n\nNOTE:x\nEND:VCARD\n"},
      {"field added",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:g7\r\nN:Conti;Leo;;;\r\nX-FOO:bar\r\nEND:VCARD\r\n", 5,
       "leo@c.it",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:g7\r\nN:Conti;Leo;;;\r\nX-FOO:bar\r\nEMAIL;TYPE=INTERNET:"
       "leo@c.it\r\nEND:VCARD\r\n"},
      {"field added after a soft line break",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nUID:j1\r\nN:Moro;Ivo\r\nNOTE;ENCODING=QUOTED-PRINTABLE:ciao="
       "\r\n"
       "END:VCARD\r\n",
       5, "ivo@m.it",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL;INTERNET:ivo@m.it\r\nUID:j1\r\nN:Moro;Ivo\r\nNOTE;"
       "ENCODIN"
       "G=QUOTED-PRINTABLE:ciao=\r\nEND:VCARD\r\n"},
      {"a long header of bytes that are no UTF-8",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:k1\r\nN:Sole;Ada;;;\r\n" + rotta +
           "a@b.it\r\nEND:VCARD\r\n",
       5, "new@x.it",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:k1\r\nN:Sole;Ada;;;\r\n" + rotta.substr(0, 75) + "\r\n " +
           rotta.substr(75) + "new@x.it\r\nEND:VCARD\r\n"},
      {"4.0 field added",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:p1\r\nFN:Ada Neri\r\nN:Neri;Ada;;;\r\nEND:VCARD\r\n", 3,
       "06 1",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:p1\r\nFN:Ada "
       "Neri\r\nN:Neri;Ada;;;\r\nTEL;TYPE=home,voice:"
       "06 1\r\nEND:VCARD\r\n"},
      {"2.1 value not in ASCII",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nUID:q1\r\nN:Neri;Ada\r\nADR;HOME:;;Via "
       "A;;;;\r\nEND:VCARD\r\n",
       2, "VIA CITT\xC3\x80 1",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nUID:q1\r\nN:Neri;Ada\r\nADR;HOME;CHARSET=UTF-8:;;VIA CITT\xC3"
       "\x80 1;;;;\r\nEND:VCARD\r\n"},
      {"mobile added to a 3.0 card",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:m3\r\nN:Riva;Ada;;;\r\nTEL;TYPE=HOME:06 "
       "1\r\nEND:VCARD\r\n",
       4, "333 5",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:m3\r\nN:Riva;Ada;;;\r\nTEL;TYPE=HOME:06 1\r\nTEL;TYPE=CE"
       "LL:333 5\r\nEND:VCARD\r\n"},
      {"two mobiles",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:h8\r\nN:Riva;Ada;;;\r\nTEL;TYPE=CELL:111\r\nTEL;TYPE=CELL"
       ":222\r\nEND:VCARD\r\n",
       4, "999",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:h8\r\nN:Riva;Ada;;;\r\nTEL;TYPE=CELL:999\r\nTEL;TYPE=CELL"
       ":222\r\nEND:VCARD\r\n"},
      {"tel: URI with an extension",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:u1\r\nN:Neri;Ada;;;\r\nTEL;VALUE=uri;TYPE=work:tel:+39-2-"
       "1"
       "\r\nEND:VCARD\r\n",
       3, "+39 2 123 int. 5",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:u1\r\nN:Neri;Ada;;;\r\nTEL;VALUE=uri;TYPE=work:tel:+39-2-"
       "1"
       "23;ext=5\r\nEND:VCARD\r\n"},
      {"tel: URI given letters",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:u2\r\nN:Neri;Ada;;;\r\nTEL;TYPE=work;VALUE=uri:tel:+39-2-"
       "1"
       "\r\nEND:VCARD\r\n",
       3, "CENTRALINO",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:u2\r\nN:Neri;Ada;;;\r\nTEL;TYPE=work:CENTRALINO\r\nEND:V"
       "CARD\r\n"},
      {"long line folded at 75 octets",
       "BEGIN:VCARD\nVERSION:4.0\nUID:i9\nN:Sala;Pia;;;\nitem3.ADR;TYPE=home;PREF=1:;;Via A;;;;\nEN"
       "D:VCARD\n",
       2, lungo,
       "BEGIN:VCARD\nVERSION:4.0\nUID:i9\nN:Sala;Pia;;;\nitem3.ADR;TYPE=home;PREF=1:;;" +
           lungo.substr(0, 46) + "\n " + lungo.substr(46) + ";;;;\nEND:VCARD\n"},
  };
  for (const auto& c : cases) {
    Shell("rm -rf vdir rubrica.txt .rubrica.txt.sync && mkdir vdir");
    Carta("c.vcf", c.prima);
    Accoppia();
    ASSERT_EQ(Righe().size(), 1u) << c.nome;
    CambiaCampo(Righe()[0].substr(0, Righe()[0].find(' ')), c.campo, c.valore);
    const ProcessResult run = Sync();
    EXPECT_EQ(run.status, 0) << c.nome << run.err;
    EXPECT_EQ(Carta("c.vcf"), c.dopo) << c.nome;
    EXPECT_EQ(run.out,
              "Rubrica: 0 contatti aggiunti, 0 aggiornati, 0 tolti; schede: 0 nuove, 1 "
              "aggiornata, 0 nel cestino.\n")
        << c.nome;
  }
}

// Two fields at once where a new line and a replaced one meet: each lands once, in its place.
TEST_F(SyncTest, ANewLineBesideAReplacedOneLandsOnce) {
  Carta("c.vcf",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nTEL;HOME:06 1\r\nUID:m1\r\nN:Pace;Eva\r\nNOTE;ENCODING=QUOT"
        "ED-PRINTABLE:ciao=\r\nEND:VCARD\r\n");
  Accoppia();
  CambiaCampo("PACE", 3, "06 2");
  CambiaCampo("PACE", 5, "eva@p.it");
  EXPECT_EQ(Sync().status, 0);
  EXPECT_EQ(
      Carta("c.vcf"),
      "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL;INTERNET:eva@p.it\r\nTEL;HOME:06 2\r\nUID:m1\r\nN:P"
      "ace;Eva\r\nNOTE;ENCODING=QUOTED-PRINTABLE:ciao=\r\nEND:VCARD\r\n");
}

const char kRossi[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:rossi-1\r\nN:Rossi;Mario;;;\r\nFN:Mario Rossi\r\nTEL;TYPE="
    "HOME:06 1\r\nTEL;TYPE=CELL:333 1\r\nEMAIL:m@x.it\r\nPHOTO;ENCODING=b;TYPE=JPEG:QUJD\r\nEND:"
    "VCARD\r\n";

const char kVerdi[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:verdi-1\r\nN:Verdi;Anna;;;\r\nTEL:02 1\r\nEND:VCARD\r\n";

// A change on either side goes to the other, field by field against the last sync; a field
// changed on both sides to different values takes the card's, and the book's is named.
TEST_F(SyncTest, ChangesMergeFieldByFieldAgainstTheLastSync) {
  const struct {
    const char* nome;
    std::vector<std::pair<std::string, std::string>> in_carta;  // replacements in the card
    std::vector<std::pair<int, std::string>> in_libro;          // fields changed in the book
    int status;
    std::string cognome;
    std::vector<std::pair<int, std::string>> libro_dopo;
    std::vector<std::string> carta_ha;
    std::string err_ha;
  } cases[] = {
      {"card only",
       {{"m@x.it", "m@nuovo.it"}},
       {},
       0,
       "ROSSI",
       {{5, "m@nuovo.it"}},
       {"EMAIL:m@nuovo.it\r\n"},
       ""},
      {"book only",
       {},
       {{3, "06 2"}},
       0,
       "ROSSI",
       {{3, "06 2"}},
       {"TEL;TYPE=HOME:06 2\r\n", "PHOTO;ENCODING=b;TYPE=JPEG:QUJD\r\n"},
       ""},
      {"both, different values",
       {{"m@x.it", "carta@x.it"}},
       {{5, "libro@x.it"}},
       3,
       "ROSSI",
       {{5, "carta@x.it"}},
       {"EMAIL:carta@x.it\r\n"},
       "rubrica: ROSSI MARIO: campo e-mail cambiato nella rubrica e nella scheda c.vcf: vale "
       "quello della scheda; quello della rubrica era \"libro@x.it\"\n"},
      {"both, same value",
       {{"m@x.it", "s@x.it"}},
       {{5, "s@x.it"}},
       0,
       "ROSSI",
       {{5, "s@x.it"}},
       {"EMAIL:s@x.it\r\n"},
       ""},
      {"each its own field",
       {{"CELL:333 1", "CELL:333 9"}},
       {{5, "b@x.it"}},
       0,
       "ROSSI",
       {{4, "333 9"}, {5, "b@x.it"}},
       {"TEL;TYPE=CELL:333 9\r\n", "EMAIL:b@x.it\r\n"},
       ""},
      {"card's new value too long for the book",
       {{"m@x.it", "un.indirizzo.molto.lungo@esempio.example.it"}},
       {},
       3,
       "ROSSI",
       {{5, ""}},
       {"EMAIL:un.indirizzo.molto.lungo@esempio.example.it\r\n"},
       "rubrica: ROSSI MARIO: il campo e-mail della scheda c.vcf e' piu' lungo del campo: resta "
       "soltanto nella scheda\n"},
      {"renamed on the phone",
       {{"N:Rossi;", "N:Russo;"}, {"FN:Mario Rossi", "FN:Mario Russo"}},
       {},
       0,
       "RUSSO",
       {{1, "MARIO"}, {5, "m@x.it"}},
       {"N:Russo;Mario;;;\r\n"},
       ""},
      {"given name changed on the phone",
       {{"N:Rossi;Mario;", "N:Rossi;Marco;"}},
       {},
       0,
       "ROSSI",
       {{1, "MARCO"}, {5, "m@x.it"}},
       {"N:Rossi;Marco;;;\r\n"},
       ""},
  };
  for (const auto& c : cases) {
    Shell("rm -rf vdir rubrica.txt .rubrica.txt.sync && mkdir vdir");
    Carta("c.vcf", kRossi);
    Accoppia();
    std::string carta = kRossi;
    for (const auto& [da, a] : c.in_carta) {
      carta.replace(carta.find(da), da.size(), a);
    }
    Carta("c.vcf", carta);
    for (const auto& [campo, valore] : c.in_libro) {
      CambiaCampo("ROSSI", campo, valore);
    }
    const ProcessResult run = Sync();
    EXPECT_EQ(run.status, c.status) << c.nome << run.err;
    EXPECT_EQ(run.err, c.err_ha) << c.nome;
    for (const auto& [campo, valore] : c.libro_dopo) {
      EXPECT_EQ(Campo(c.cognome, campo), valore) << c.nome << " field " << campo;
    }
    EXPECT_EQ(Righe().size(), 1u) << c.nome;
    for (const std::string& parte : c.carta_ha) {
      EXPECT_NE(Carta("c.vcf").find(parte), std::string::npos) << c.nome << "\n" << Carta("c.vcf");
    }
    const auto prima = Istantanea();
    const ProcessResult ancora = Sync();
    EXPECT_EQ(ancora.status, 0) << c.nome << ancora.err;
    EXPECT_EQ(Istantanea(), prima) << c.nome << ": a second run wrote";
  }
}

// A contact deleted on one side goes on the other only when the other did not change it since
// the last sync; otherwise it comes back. A card the sync never paired is never touched.
TEST_F(SyncTest, DeletionsCrossOnlyWhenTheOtherSideDidNotChange) {
  Carta("c.vcf", kRossi);
  Accoppia();
  TogliRecord("ROSSI");
  ProcessResult run = SyncForzato();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Rubrica: 0 contatti aggiunti, 0 aggiornati, 0 tolti; schede: 0 nuove, 0 aggiornate, 1 "
            "nel cestino.\n");
  EXPECT_FALSE(Esiste("vdir/c.vcf"));
  EXPECT_EQ(Leggi("rubrica.txt.cestino/c.vcf"), kRossi);
  // A second card of that name deleted later takes a name of its own in the trash.
  Carta("c.vcf", kRossi);
  ASSERT_EQ(Sync().status, 0);
  TogliRecord("ROSSI");
  ASSERT_EQ(SyncForzato().status, 0);
  EXPECT_EQ(Leggi("rubrica.txt.cestino/1-c.vcf"), kRossi);
  EXPECT_EQ(Leggi("rubrica.txt.cestino/c.vcf"), kRossi);

  Shell("rm -rf vdir rubrica.txt* .rubrica.txt.sync && mkdir vdir");
  Carta("c.vcf", kRossi);
  Accoppia();
  TogliRecord("ROSSI");
  std::string cambiata = kRossi;
  cambiata.replace(cambiata.find("m@x.it"), 6, "z@x.it");
  Carta("c.vcf", cambiata);
  run = SyncForzato();
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("ROSSI MARIO cancellato dalla rubrica, ma la scheda c.vcf e' cambiata"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Carta("c.vcf"), cambiata);
  EXPECT_EQ(Campo("ROSSI", 5), "z@x.it");

  Shell("rm -rf vdir rubrica.txt* .rubrica.txt.sync && mkdir vdir");
  Carta("c.vcf", kRossi);
  Accoppia();
  Shell("rm vdir/c.vcf");
  run = SyncForzato();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Rubrica: 0 contatti aggiunti, 0 aggiornati, 1 tolto; schede: 0 nuove, 0 aggiornate, 0 "
            "nel cestino.\n");
  EXPECT_EQ(Campo("ROSSI", 0), "NONE");
  EXPECT_EQ(Shell("ls vdir | grep -q ."), 1);

  Shell("rm -rf vdir rubrica.txt* .rubrica.txt.sync && mkdir vdir");
  Carta("c.vcf", kRossi);
  Accoppia();
  Shell("rm vdir/c.vcf");
  CambiaCampo("ROSSI", 3, "06 7");
  run = SyncForzato();
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("ROSSI MARIO tolto dalla cartella, ma cambiato nella rubrica"),
            std::string::npos)
      << run.err;
  ASSERT_TRUE(Esiste("vdir/c.vcf"));
  EXPECT_NE(Carta("c.vcf").find("\r\nUID:rossi-1\r\n"), std::string::npos) << Carta("c.vcf");
  EXPECT_NE(Carta("c.vcf").find("TEL;TYPE=HOME,VOICE:06 7\r\n"), std::string::npos);
  EXPECT_EQ(Campo("ROSSI", 3), "06 7");
}

// A record deleted in the book is never taken for another of the same surname: its card alone
// goes to the trash, and the relative keeps its record and its card.
TEST_F(SyncTest, ADeletedRecordIsNeverTakenForARelative) {
  const std::string anna =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:rossi-2\r\nN:Rossi;Anna;;;\r\nTEL:06 2\r\nEND:VCARD\r\n";
  Carta("a.vcf", kRossi);
  Carta("b.vcf", anna);
  Accoppia();
  const std::string di_anna = Riga("ROSSI", "ANNA", "", "06 2") + "\n";
  ASSERT_NE(Leggi("rubrica.txt").find(di_anna), std::string::npos);
  Scrivi("rubrica.txt", di_anna);  // MARIO deleted
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Leggi("rubrica.txt.cestino/a.vcf"), kRossi);
  EXPECT_FALSE(Esiste("vdir/a.vcf"));
  EXPECT_EQ(Carta("b.vcf"), anna);
  EXPECT_EQ(Leggi("rubrica.txt"), di_anna);
}

// A record deleted in the book takes its card out only when the card is byte for byte as the last
// sync left it, a change to a line the book does not own included; the records after it keep
// their cards when the table closes up.
TEST_F(SyncTest, ADeletionLooksAtEveryByteAndKeepsTheOtherPairs) {
  Carta("a.vcf", kRossi);
  Carta("b.vcf", kVerdi);
  Carta("c.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:z1\r\nN:Zeta;Ugo;;;\r\nTEL:09 1\r\nEND:VCARD\r\n");
  Accoppia();
  std::string nota = kRossi;
  nota.replace(nota.find("END:VCARD"), 0, "NOTE:nuovo numero di casa\r\n");
  Carta("a.vcf", nota);
  TogliRecord("ROSSI");
  ProcessResult run = Sync();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(Carta("a.vcf"), nota);
  EXPECT_EQ(Campo("ROSSI", 3), "06 1");
  // Deleting the first record moves the others up in the table: none gets a second card.
  TogliRecord("ROSSI");
  run = Sync();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Rubrica: 0 contatti aggiunti, 0 aggiornati, 0 tolti; schede: 0 nuove, 0 aggiornate, 1 "
            "nel cestino.\n");
  EXPECT_EQ(Shell("ls vdir | wc -l | grep -qx 2"), 0);
  const auto prima = Istantanea();
  EXPECT_EQ(Sync().status, 0);
  EXPECT_EQ(Istantanea(), prima);
}

// A file another program puts at a name the sync is about to take (a card written again, the
// book made for the first time) is never replaced: the run stops, and the file is as it was.
TEST_F(SyncTest, ANewFileNeverReplacesOneThatAppearedMeanwhile) {
  Carta("c.vcf", kRossi);
  Carta("b.vcf", kVerdi);
  Accoppia();
  Shell("rm vdir/c.vcf");
  CambiaCampo("ROSSI", 3, "06 7");  // the card is written again under its old name
  Shell("rm .rubrica.txt.lock");
  const std::string altro = "di un altro programma\n";
  ScriptedTerminal terminal("");
  FaultyFileSystem fs;
  fs.Before(FileOp::kRename, [&] { Carta("c.vcf", altro); });
  EXPECT_EQ(Sincronizza(fs, terminal, "rubrica.txt", "vdir", Svuotamento::kFermato, kMaxUtenti,
                        Visibilita{}),
            1);
  EXPECT_EQ(Carta("c.vcf"), altro);

  // A missing book that another program creates while the sync makes it.
  Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir");
  Carta("b.vcf", kVerdi);
  FaultyFileSystem primo;
  primo.Before(FileOp::kRename, [&] { Scrivi("rubrica.txt", altro); });
  EXPECT_EQ(Sincronizza(primo, terminal, "rubrica.txt", "vdir", Svuotamento::kFermato, kMaxUtenti,
                        Visibilita{}),
            1);
  EXPECT_EQ(Leggi("rubrica.txt"), altro);
  EXPECT_FALSE(Esiste(".rubrica.txt.sync"));
}

// A card that never paired is never changed, moved or taken for gone, whatever the book does.
TEST_F(SyncTest, ACardThatNeverPairedIsNeverTouched) {
  const std::string senza_uid =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Rossi;Mario;;;\r\nEMAIL:altro@x.it\r\nEND:VCARD\r\n";
  Carta("senza.vcf", senza_uid);
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO", "", "1", "", "m@x.it") + "\n");
  ProcessResult run = Sync();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "rubrica: la scheda senza.vcf (ROSSI MARIO) e' lasciata da parte: non ha UID\n");
  TogliRecord("ROSSI");
  run = Sync();
  EXPECT_EQ(Carta("senza.vcf"), senza_uid);
  EXPECT_FALSE(Esiste("rubrica.txt.cestino/senza.vcf"));
}

// A new card comes into the book when its key is new and there is room; otherwise it is left
// alone and named. Two cards with one UID stop the run before anything is written.
TEST_F(SyncTest, NewCardsPairOrAreLeftAloneAndNamed) {
  const auto scheda = [](const std::string& uid, const std::string& corpo) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + (uid.empty() ? "" : "UID:" + uid + "\r\n") + corpo +
           "END:VCARD\r\n";
  };
  const struct {
    const char* nome;
    std::string libro;
    std::vector<std::pair<std::string, std::string>> carte;
    int status;
    std::string err;
  } cases[] = {
      {"book full",
       LibroOrdinato(100),
       {{"n.vcf", scheda("n1", "N:Nuovo;Ugo;;;\r\n")}},
       3,
       "rubrica: la scheda n.vcf (NUOVO UGO) e' lasciata da parte: rubrica piena (100 "
       "contatti)\n"},
      {"no name",
       "",
       {{"n.vcf", scheda("n1", "TEL:061\r\n")}},
       3,
       "rubrica: la scheda n.vcf e' lasciata da parte: non ha un nome\n"},
      {"no UID",
       "",
       {{"n.vcf", scheda("", "N:Nuovo;Ugo;;;\r\n")}},
       3,
       "rubrica: la scheda n.vcf (NUOVO UGO) e' lasciata da parte: non ha UID\n"},
      {"no END:VCARD",
       "",
       {{"n.vcf", "BEGIN:VCARD\r\nUID:n1\r\nN:Nuovo;Ugo;;;\r\n"}},
       3,
       "rubrica: la scheda n.vcf e' lasciata da parte: non ha END:VCARD\n"},
      {"address cut",
       "",
       {{"n.vcf", scheda("n1", "N:Nuovo;Ugo;;;\r\nADR:;;" + std::string(60, 'a') + ";;;;\r\n")}},
       3,
       "rubrica: NUOVO UGO: il campo indirizzo della scheda n.vcf e' accorciato alla larghezza "
       "del campo\n"},
      {"key twice",
       "",
       {{"a.vcf", scheda("a1", "N:Nuovo;Ugo;;;\r\n")},
        {"b.vcf", scheda("b1", "N:Nuovo;Ugo;;;\r\n")}},
       3,
       "rubrica: la scheda b.vcf (NUOVO UGO) e' lasciata da parte: il contatto e' gia' nella "
       "rubrica\n"},
  };
  for (const auto& c : cases) {
    Shell("rm -rf vdir rubrica.txt* .rubrica.txt.sync && mkdir vdir");
    if (!c.libro.empty()) {
      Scrivi("rubrica.txt", c.libro);
    }
    for (const auto& [file, testo] : c.carte) {
      Carta(file, testo);
    }
    const ProcessResult run = Sync();
    EXPECT_EQ(run.status, c.status) << c.nome;
    EXPECT_EQ(run.err, c.err) << c.nome;
    for (const auto& [file, testo] : c.carte) {
      EXPECT_EQ(Carta(file), testo) << c.nome;
    }
    if (c.nome != std::string("address cut")) {  // named at every run while it stands
      const ProcessResult ancora = Sync();
      EXPECT_EQ(ancora.status, c.status) << c.nome;
      EXPECT_EQ(ancora.err, c.err) << c.nome;
    }
  }
  Shell("rm -rf vdir rubrica.txt* .rubrica.txt.sync && mkdir vdir");
  Carta("a.vcf", scheda("x1", "N:Primo;Ugo;;;\r\n"));
  Carta("b.vcf", scheda("x1", "N:Secondo;Ugo;;;\r\n"));
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO") + "\n");
  Scrivi(".rubrica.txt.lock", "");
  const auto prima = Istantanea();
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "rubrica: le schede a.vcf e b.vcf hanno lo stesso UID x1: nulla e' stato scritto\n");
  EXPECT_EQ(Istantanea(), prima);
}

// A card of a group is no contact: it never becomes a record, is never named, and stays as it is
// whatever the book does.
TEST_F(SyncTest, GroupCardsNeverBecomeRecords) {
  const std::string gruppi[] = {
      "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:g1\r\nKIND:Group\r\nFN:Famiglia\r\nEND:VCARD\r\n",
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:g2\r\nN:Amici;;;;\r\nFN:Amici\r\nX-ADDRESSBOOKSERVER-"
      "KIND:group\r\nEND:VCARD\r\n"};
  Carta("g1.vcf", gruppi[0]);
  Carta("g2.vcf", gruppi[1]);
  Scrivi("rubrica.txt", Riga("AMICI", "-") + "\n");
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Campo("FAMIGLIA", 0), "NONE");
  EXPECT_EQ(Righe().size(), 1u);
  EXPECT_EQ(Carta("g1.vcf"), gruppi[0]);
  EXPECT_EQ(Carta("g2.vcf"), gruppi[1]);
  TogliRecord("AMICI");
  EXPECT_EQ(SyncForzato().status, 0);
  EXPECT_EQ(Carta("g2.vcf"), gruppi[1]);
}

// The first sync, or one whose index is gone, pairs by key: where both sides have a value the
// card's wins and the book's is named; a value only the book has goes into the card.
TEST_F(SyncTest, AFirstSyncPairsByKey) {
  Carta("c.vcf", kRossi);
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO", "VIA ROMA 1", "06 9", "333 1", "") + "\n" +
                            Riga("ACME", "-", "", "02 1") + "\n");
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "rubrica: ROSSI MARIO: campo telefono diverso nella scheda c.vcf: vale quello della "
            "scheda; quello della rubrica era \"06 9\"\n");
  EXPECT_EQ(Campo("ROSSI", 3), "06 1");
  EXPECT_EQ(Campo("ROSSI", 5), "m@x.it");
  EXPECT_NE(Carta("c.vcf").find("PHOTO;ENCODING=b;TYPE=JPEG:QUJD\r\nADR:;;VIA ROMA 1;;;;\r\nEND"),
            std::string::npos)
      << Carta("c.vcf");
  // A surname equal to the name comes back as it went, also when the index is gone.
  Scrivi("rubrica.txt", Leggi("rubrica.txt") + Riga("COSTA", "COSTA", "", "06 2") + "\n");
  ASSERT_EQ(Sync().status, 0);
  Shell("rm .rubrica.txt.sync");
  EXPECT_EQ(Sync().status, 0);
  EXPECT_EQ(Shell("grep -c '^COSTA  *COSTA ' rubrica.txt | grep -qx 1"), 0);
  EXPECT_EQ(Shell("grep -l 'N:COSTA;COSTA' vdir/*.vcf | wc -l | grep -qx 1"), 0);
  // The contact without a name gets a card that says so, and reads back as the same record.
  EXPECT_EQ(Shell("grep -l 'N:ACME;;;;' vdir/*.vcf | xargs grep -q '^FN:ACME.$'"), 0);
  EXPECT_EQ(Righe().size(), 3u);
  Shell("rm .rubrica.txt.sync");
  const ProcessResult ancora = Sync();
  EXPECT_EQ(ancora.status, 0) << ancora.err;
  EXPECT_EQ(Shell("ls vdir | wc -l | grep -qx 3"), 0);
}

// A side that lost every contact at once while the last sync paired some is more likely a
// mistake (a folder moved, a book emptied or gone) than a wish: nothing is written unless
// --force-delete lets the deletions through.
TEST_F(SyncTest, AnEmptiedSideStopsTheRunUnlessForced) {
  const struct {
    const char* nome;
    const char* comando;
    std::string err;
  } cases[] = {
      {"cards moved into a subfolder", "mkdir vdir/vecchie && mv vdir/*.vcf vdir/vecchie/",
       "rubrica: la cartella vdir non ha nessuna scheda, ma all'ultima sincronizzazione ne aveva "
       "2: nulla e' stato scritto (con --force-delete la rubrica perde tutti i contatti "
       "accoppiati)\n"},
      {"book emptied", ": > rubrica.txt",
       "rubrica: la rubrica rubrica.txt non ha nessun contatto, ma all'ultima sincronizzazione ne "
       "aveva 2: nulla e' stato scritto (con --force-delete la cartella perde tutti i contatti "
       "accoppiati)\n"},
      {"book gone", "rm rubrica.txt",
       "rubrica: la rubrica rubrica.txt non ha nessun contatto, ma all'ultima sincronizzazione ne "
       "aveva 2: nulla e' stato scritto (con --force-delete la cartella perde tutti i contatti "
       "accoppiati)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir");
    Carta("a.vcf", kRossi);
    Carta("b.vcf", kVerdi);
    Accoppia();
    ASSERT_EQ(Shell(c.comando), 0);
    const auto prima = Istantanea();
    const ProcessResult run = Sync();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Istantanea(), prima);
    const ProcessResult forzato = SyncForzato();
    EXPECT_EQ(forzato.status, 0) << forzato.err;
    EXPECT_EQ(
        Righe().size() + static_cast<std::size_t>(Shell("ls vdir/*.vcf >/dev/null 2>&1") == 0), 0u)
        << "with --force-delete the other side follows";
  }
}

// A book put back from a copy older than the last sync (an emergency copy, a backup) deletes
// nothing: the contacts it lacks come back from their cards, named; a deletion made after it
// goes through again.
TEST_F(SyncTest, ABookPutBackFromAnOlderCopyDeletesNothing) {
  Carta("a.vcf", kRossi);
  Accoppia();
  ASSERT_EQ(Shell("cp -p rubrica.txt copia.txt"), 0);
  Carta("b.vcf", kVerdi);
  ASSERT_EQ(Sync().status, 0);
  ASSERT_EQ(Campo("VERDI", 3), "02 1");
  ASSERT_EQ(Shell("mv copia.txt rubrica.txt"), 0);
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "rubrica: VERDI ANNA manca dalla rubrica, che e' piu' vecchia dell'ultima "
            "sincronizzazione (una copia rimessa al suo posto?): torna dalla scheda b.vcf\n");
  EXPECT_EQ(Campo("VERDI", 3), "02 1");
  EXPECT_EQ(Carta("b.vcf"), kVerdi);
  EXPECT_FALSE(Esiste("rubrica.txt.cestino"));
  TogliRecord("VERDI");
  EXPECT_EQ(Sync().status, 0);
  EXPECT_FALSE(Esiste("vdir/b.vcf"));
  EXPECT_EQ(Leggi("rubrica.txt.cestino/b.vcf"), kVerdi);
}

// A first pairing with several cards of one key takes the one whose values equal the record's in
// most fields, whatever their file names; the others are left alone, named.
TEST_F(SyncTest, AFirstPairingTakesTheBestCardOfTheKey) {
  const std::string figlio =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:figlio\r\nN:Rossi;Mario;;;\r\nTEL;TYPE=CELL:347 9\r\nEMA"
      "IL:junior@x.it\r\nEND:VCARD\r\n";
  const std::string padre =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:padre\r\nN:Rossi;Mario;;;\r\nADR:;;Via Po 1;;;;\r\nTEL;T"
      "YPE=CELL:333 1\r\nEMAIL:m@x.it\r\nEND:VCARD\r\n";
  Carta("a.vcf", figlio);
  Carta("b.vcf", padre);
  const std::string libro = Riga("ROSSI", "MARIO", "VIA PO 1", "", "333 1", "m@x.it") + "\n";
  Scrivi("rubrica.txt", libro);
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "rubrica: la scheda a.vcf (ROSSI MARIO) e' lasciata da parte: il contatto e' gia' "
            "nella rubrica\n");
  EXPECT_EQ(Leggi("rubrica.txt"), libro);
  EXPECT_EQ(Carta("a.vcf"), figlio);
  EXPECT_EQ(Carta("b.vcf"), padre);
  EXPECT_EQ(Shell("grep -q '^padre\t' .rubrica.txt.sync"), 0);
}

// Of several properties of a kind the book takes the preferred one, else the first; once paired
// it keeps to the one it read, whichever becomes preferred later. A field emptied in the book
// removes its property, and filled again gets a new one, never another's; a value the book could
// not hold stays in the card, a value typed later going beside it.
TEST_F(SyncTest, TheBookKeepsToTheLineItReadAndNeverWritesAnother) {
  const std::string carta =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p1\r\nN:Neri;Piero;;;\r\nTEL;TYPE=CELL:333 1\r\nTEL;TYPE"
      "=CELL,PREF:333 2\r\nEMAIL;TYPE=WORK:piero@lavoro.it\r\nEMAIL;TYPE=HOME;TYPE=pref:piero@casa."
      "it\r\nEND:VCARD\r\n";
  Carta("c.vcf", carta);
  Accoppia();
  EXPECT_EQ(Campo("NERI", 4), "333 2");
  EXPECT_EQ(Campo("NERI", 5), "piero@casa.it");

  // The phone changes the preferred mobile: the book takes it.
  std::string ora = carta;
  ora.replace(ora.find("333 2"), 5, "333 9");
  Carta("c.vcf", ora);
  ASSERT_EQ(Sync().status, 0);
  EXPECT_EQ(Campo("NERI", 4), "333 9");
  // The phone makes the other mobile preferred; the book's change still goes to its own line.
  ora.replace(ora.find("TEL;TYPE=CELL:333 1"), 19, "TEL;TYPE=CELL,PREF:333 1");
  ora.replace(ora.find("TEL;TYPE=CELL,PREF:333 9"), 24, "TEL;TYPE=CELL:333 9");
  Carta("c.vcf", ora);
  CambiaCampo("NERI", 4, "333 8");
  ProcessResult run = Sync();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(Carta("c.vcf").find("TEL;TYPE=CELL,PREF:333 1\r\nTEL;TYPE=CELL:333 8\r\n"),
            std::string::npos)
      << Carta("c.vcf");
  EXPECT_EQ(Campo("NERI", 4), "333 8");

  // The e-mail emptied in the book, then filled again: the work address is never touched.
  CambiaCampo("NERI", 5, "");
  ASSERT_EQ(Sync().status, 0);
  EXPECT_EQ(Carta("c.vcf").find("piero@casa.it"), std::string::npos);
  EXPECT_EQ(Campo("NERI", 5), "");
  const auto prima = Istantanea();
  ASSERT_EQ(Sync().status, 0);
  EXPECT_EQ(Istantanea(), prima);
  CambiaCampo("NERI", 5, "nuovo@x.it");
  ASSERT_EQ(Sync().status, 0);
  EXPECT_NE(Carta("c.vcf").find("EMAIL;TYPE=WORK:piero@lavoro.it\r\n"), std::string::npos);
  EXPECT_NE(Carta("c.vcf").find("EMAIL;TYPE=INTERNET:nuovo@x.it\r\nEND:VCARD"), std::string::npos)
      << Carta("c.vcf");
  // Emptied in the book, an e-mail the phone adds later comes in.
  CambiaCampo("NERI", 5, "");
  ASSERT_EQ(Sync().status, 0);
  std::string telefono = Carta("c.vcf");
  telefono.replace(telefono.find("END:VCARD"), 0, "EMAIL;TYPE=HOME:dal@telefono.it\r\n");
  Carta("c.vcf", telefono);
  ASSERT_EQ(Sync().status, 0);
  EXPECT_EQ(Campo("NERI", 5), "dal@telefono.it");
  EXPECT_EQ(Carta("c.vcf"), telefono);

  // A 41-byte e-mail stays the card's alone; one typed later goes beside it.
  Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir");
  const std::string lunga = "un.indirizzo.davvero.lungo@esempio.it.com";
  Carta("c.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:l1\r\nN:Neri;Piero;;;\r\nEMAIL:" + lunga +
                     "\r\nEND:VCARD\r\n");
  run = Sync();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(Campo("NERI", 5), "");
  CambiaCampo("NERI", 5, "corto@x.it");
  run = Sync();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(Carta("c.vcf").find("EMAIL:" + lunga + "\r\nEMAIL;TYPE=INTERNET:corto@x.it\r\n"),
            std::string::npos)
      << Carta("c.vcf");
  EXPECT_EQ(Campo("NERI", 5), "corto@x.it");
  const auto dopo = Istantanea();
  EXPECT_EQ(Sync().status, 0);
  EXPECT_EQ(Istantanea(), dopo);
}

// A changed address goes into the parts of the card's ADR where the book's text still splits as
// the card's did, each part kept as the card wrote it where only its case differs; otherwise the
// whole text is the street. An address's label goes with its old value.
TEST_F(SyncTest, AChangedAddressKeepsTheCardsParts) {
  const std::string torino = "ADR;TYPE=home:;;Via Po 3;Torino;TO;10100;Italia\r\n";
  const struct {
    const char* nome;
    std::string adr;    // the card's ADR line, and what stands beside it
    std::string nuovo;  // the book's new address
    std::string dopo;   // what the card holds in their place
  } cases[] = {
      {"street number", torino, "VIA PO 5, 10100 TORINO, TO, ITALIA",
       "ADR;TYPE=home:;;VIA PO 5;Torino;TO;10100;Italia\r\n"},
      {"postal code", torino, "VIA PO 3, 10121 TORINO, TO, ITALIA",
       "ADR;TYPE=home:;;Via Po 3;Torino;TO;10121;Italia\r\n"},
      {"a text without commas", torino, "CORSO FRANCIA 1",
       "ADR;TYPE=home:;;CORSO FRANCIA 1;;;;\r\n"},
      {"3.0 label of the address",
       "ADR;TYPE=home:;;Via Po 3;Torino;;10100;\r\nLABEL;TYPE=home:Via Po 3\\n10100 Torino\r\n",
       "VIA PO 9, 10100 TORINO", "ADR;TYPE=home:;;VIA PO 9;Torino;;10100;\r\n"},
      {"4.0 label parameter",
       "ADR;TYPE=home;LABEL=\"Via Po 3\\n10100 Torino\":;;Via Po 3;Torino;;10100;\r\n",
       "VIA PO 9, 10100 TORINO", "ADR;TYPE=home:;;VIA PO 9;Torino;;10100;\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir");
    const std::string inizio = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a1\r\nN:Gallo;Rita;;;\r\n";
    const std::string fine = "NOTE:x\r\nEND:VCARD\r\n";
    Carta("c.vcf", inizio + c.adr + fine);
    Accoppia();
    CambiaCampo("GALLO", 2, c.nuovo);
    const ProcessResult run = Sync();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Carta("c.vcf"), inizio + c.dopo + fine);
    EXPECT_EQ(Campo("GALLO", 2), c.nuovo);
    const auto prima = Istantanea();
    EXPECT_EQ(Sync().status, 0);
    EXPECT_EQ(Istantanea(), prima) << "a second run wrote";
  }
  // A first pairing takes a card's long address, cut to the field.
  Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir");
  const std::string via(60, 'v');
  Carta("c.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a2\r\nN:Gallo;Rita;;;\r\nADR:;;" + via +
                     ";;;;\r\nEND:VCARD\r\n");
  Scrivi("rubrica.txt", Riga("GALLO", "RITA", "", "06 1") + "\n");
  EXPECT_EQ(Sync().status, 3);
  EXPECT_EQ(Campo("GALLO", 2), std::string(50, 'V'));
}

// A record renamed in the book (a typo fixed) keeps its card, its UID and every other line; the
// phone renaming the same card the same way makes no second contact; a relative who shares the
// surname, landline and address but no mobile or e-mail is never taken for a rename.
TEST_F(SyncTest, ARenameInTheBookKeepsTheCard) {
  const std::string kRosi =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:r1\r\nN:Rosi;Mario;;Dott.;\r\nFN:Mario Rosi\r\nTEL;TYPE=H"
      "OME:06 1\r\nTEL;TYPE=CELL:333 "
      "1\r\nEMAIL:m@x.it\r\nPHOTO;ENCODING=b;TYPE=JPEG:QUJD\r\nNOTE:am"
      "ico\r\nEND:VCARD\r\n";
  const auto rinomina = [](const std::string& cognome, const std::string& nome) {
    std::string libro = Leggi("rubrica.txt");
    libro.replace(0, 60,
                  (cognome + std::string(30, ' ')).substr(0, 30) +
                      (nome + std::string(30, ' ')).substr(0, 30));
    Scrivi("rubrica.txt", libro);
  };
  const struct {
    const char* nome;
    std::function<void()> cambia;
    int status;
    std::string cognome;          // the one record's surname after the sync
    std::vector<std::string> ha;  // what the one card holds
    std::string err;
  } cases[] = {
      {"book only",
       [&] { rinomina("ROSSI", "MARIO"); },
       3,
       "ROSSI",
       {"\r\nN:ROSSI;MARIO;;Dott.;\r\nFN:MARIO ROSSI\r\n"},
       "rubrica: ROSSI MARIO: rinominato nella rubrica (era \"ROSI MARIO\"): la scheda c.vcf lo "
       "segue\n"},
      {"phone only",
       [] { Shell("sed -i 's/N:Rosi;/N:Rossi;/' vdir/c.vcf"); },
       0,
       "ROSSI",
       {"\r\nN:Rossi;Mario;;Dott.;\r\nFN:Mario Rosi\r\n"},
       ""},
      {"both to one name",
       [&] {
         rinomina("ROSSI", "MARIO");
         Shell("sed -i 's/N:Rosi;/N:Rossi;/' vdir/c.vcf");
       },
       3,
       "ROSSI",
       {"\r\nN:Rossi;Mario;;Dott.;\r\n"},
       "rubrica: ROSSI MARIO: rinominato nella rubrica (era \"ROSI MARIO\"): la scheda c.vcf lo "
       "segue\n"},
      {"both to different names",
       [&] {
         rinomina("ROSSI", "MARIO");
         Shell("sed -i 's/N:Rosi;/N:Russo;/' vdir/c.vcf");
       },
       3,
       "RUSSO",
       {"\r\nN:Russo;Mario;;Dott.;\r\n"},
       "rubrica: ROSSI MARIO: rinominato nella rubrica (era \"ROSI MARIO\"): la scheda c.vcf lo "
       "segue\nrubrica: ROSSI MARIO: campo cognome cambiato nella rubrica e nella scheda c.vcf: "
       "vale quello della scheda; quello della rubrica era \"ROSSI\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir");
    Carta("c.vcf", kRosi);
    Accoppia();
    c.cambia();
    const ProcessResult run = Sync();
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.err);
    ASSERT_EQ(Righe().size(), 1u);
    EXPECT_EQ(Campo(c.cognome, 4), "333 1");
    EXPECT_EQ(Shell("ls vdir | wc -l | grep -qx 1"), 0) << "one card";
    EXPECT_FALSE(Esiste("rubrica.txt.cestino"));
    for (const std::string& parte :
         std::vector<std::string>{"\r\nUID:r1\r\n",
                                  "\r\nPHOTO;ENCODING=b;TYPE=JPEG:QUJD\r\nNOTE:amic"
                                  "o\r\n"}) {
      EXPECT_NE(Carta("c.vcf").find(parte), std::string::npos) << Carta("c.vcf");
    }
    for (const std::string& parte : c.ha) {
      EXPECT_NE(Carta("c.vcf").find(parte), std::string::npos) << Carta("c.vcf");
    }
    const auto prima = Istantanea();
    const ProcessResult ancora = Sync();
    EXPECT_EQ(ancora.status, 0) << ancora.err;
    EXPECT_EQ(Istantanea(), prima) << "a second run wrote";
  }
  // A relative with the same surname, landline and address, but no mobile or e-mail.
  Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir");
  Carta("c.vcf", kRosi);
  Carta("v.vcf", kVerdi);
  Accoppia();
  TogliRecord("ROSI");
  Scrivi("rubrica.txt", Leggi("rubrica.txt") + Riga("ROSI", "ANNA", "", "06 1") + "\n");
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Leggi("rubrica.txt.cestino/c.vcf"), kRosi);
  EXPECT_EQ(Shell("grep -l 'N:ROSI;ANNA' vdir/*.vcf | wc -l | grep -qx 1"), 0);
}

// vdirsyncer's conflict command: of the two versions of one card, the server's takes the book's
// pending changes, every other byte of it kept; a field the server changed too keeps the server's
// value, named. Versions that are not one paired card write nothing.
TEST_F(SyncTest, AConflictMergesTheBooksChangesIntoTheServersVersion) {
  const auto risolvi = [](const std::string& a, const std::string& b) {
    return RunProgram("", {"--resolve", "vdir", a, b});
  };
  const auto prepara = [] {
    Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* a.vcf b.vcf && mkdir vdir");
    Carta("c.vcf", kRossi);
    Sync();
    CambiaCampo("ROSSI", 3, "06 2");
    ASSERT_EQ(Sync().status, 0);
    Shell("cp vdir/c.vcf a.vcf");
  };
  prepara();
  std::string server = kRossi;
  server.replace(server.find("m@x.it"), 6, "nuova@x.it");
  server.replace(server.find("END:VCARD"), 0, "NOTE:dal telefono\r\n");
  Scrivi("b.vcf", server);
  ProcessResult run = risolvi("a.vcf", "b.vcf");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string atteso = server;
  atteso.replace(atteso.find("TEL;TYPE=HOME:06 1"), 18, "TEL;TYPE=HOME:06 2");
  EXPECT_EQ(Leggi("a.vcf"), atteso);
  EXPECT_EQ(Leggi("b.vcf"), atteso);
  // The order of the two files does not matter; a field both changed keeps the server's value.
  prepara();
  server = kRossi;
  server.replace(server.find("TEL;TYPE=HOME:06 1"), 18, "TEL;TYPE=HOME:06 9");
  Scrivi("b.vcf", server);
  run = risolvi("b.vcf", "a.vcf");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "rubrica: ROSSI MARIO: campo telefono cambiato nella rubrica e sul server: vale quello "
            "del server; quello della rubrica era \"06 2\"\n");
  EXPECT_EQ(Leggi("a.vcf"), server);
  EXPECT_EQ(Leggi("b.vcf"), server);
  // The next sync takes the server's value into the book.
  Shell("cp a.vcf vdir/c.vcf");
  EXPECT_EQ(Sync().status, 0);
  EXPECT_EQ(Campo("ROSSI", 3), "06 9");

  const struct {
    const char* nome;
    std::string b;
    std::string err;
  } cases[] = {
      {"an unknown UID",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:altro\r\nN:Neri;Ugo;;;\r\nEND:VCARD\r\n",
       "rubrica: le due versioni hanno UID diversi: conflitto non risolto, nulla e' stato "
       "scritto\n"},
      {"not a card", "non una scheda\n",
       "rubrica: una delle due versioni non e' una scheda vCard intera con un UID: conflitto non "
       "risolto, nulla e' stato scritto\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    prepara();
    Scrivi("b.vcf", c.b);
    const std::string a = Leggi("a.vcf");
    run = risolvi("a.vcf", "b.vcf");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Leggi("a.vcf"), a);
    EXPECT_EQ(Leggi("b.vcf"), c.b);
  }
  prepara();
  const std::string ignota =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ignota\r\nN:Neri;Ugo;;;\r\nEND:VCARD\r\n";
  Scrivi("a.vcf", ignota);
  Scrivi("b.vcf", ignota);
  run = risolvi("a.vcf", "b.vcf");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "rubrica: l'indice non accoppia nessuna scheda con quell'UID: conflitto non risolto, "
            "nulla e' stato scritto\n");
  EXPECT_EQ(RunProgram("", {"--resolve", "vdir", "a.vcf"}).status, 2);
}

// A run stopped after its cards were written, before the book or before the index, then run
// again, makes no second card and loses no change.
TEST_F(SyncTest, ARunStoppedBeforeTheBookOrTheIndexIsFinishedByTheNext) {
  Carta("c.vcf", kRossi);
  Accoppia();
  const std::string indice = Leggi(".rubrica.txt.sync");
  const std::string libro = Leggi("rubrica.txt");
  Scrivi("rubrica.txt", libro + Riga("VERDI", "ANNA", "", "02 5") + "\n");
  CambiaCampo("ROSSI", 3, "06 8");
  const std::string cambiato = Leggi("rubrica.txt");
  ASSERT_EQ(Sync().status, 0);
  // Stopped before the book: its card is written, the book and the index are as before.
  const std::string carte = Leggi("vdir/c.vcf");
  Scrivi("rubrica.txt", cambiato);
  Scrivi(".rubrica.txt.sync", indice);
  ProcessResult run = Sync();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Shell("ls vdir | wc -l | grep -qx 2"), 0) << "a second card for VERDI";
  EXPECT_EQ(Carta("c.vcf"), carte);
  EXPECT_EQ(Campo("ROSSI", 3), "06 8");
  EXPECT_EQ(Campo("VERDI", 3), "02 5");
  // Stopped before the index: the cards and the book are written, the index is as before.
  Shell("sed -i 's/EMAIL:m@x.it/EMAIL:q@x.it/' vdir/c.vcf");
  const std::string indice_prima = Leggi(".rubrica.txt.sync");
  ASSERT_EQ(Sync().status, 0);
  Scrivi(".rubrica.txt.sync", indice_prima);
  run = Sync();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Campo("ROSSI", 5), "q@x.it");
  const auto prima = Istantanea();
  EXPECT_EQ(Sync().status, 0);
  EXPECT_EQ(Istantanea(), prima);
}

// The sync works only with the book's lock, and trusts only an index of its own for this folder.
TEST_F(SyncTest, NoLockOrAForeignIndexWritesNothingAndLosesNothing) {
  Carta("c.vcf", kRossi);
  Accoppia();
  CambiaCampo("ROSSI", 3, "06 3");
  const auto prima = Istantanea();
  EXPECT_EQ(Shell("flock .rubrica.txt.lock " + Quoted(RUBRICA_BINARY) +
                  " --sync vdir > out.txt 2> err.txt"),
            1);
  EXPECT_NE(Leggi("err.txt").find("nulla e' stato scritto"), std::string::npos) << Leggi("err.txt");
  Shell("rm out.txt err.txt");
  EXPECT_EQ(Istantanea(), prima);

  const std::string indice = Leggi(".rubrica.txt.sync");
  Scrivi(".rubrica.txt.sync", "non un indice\n");
  ProcessResult run = Sync();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("non e' un indice di sincronizzazione di rubrica"), std::string::npos);
  EXPECT_EQ(Carta("c.vcf"), kRossi);

  // An index of another folder pairs nothing: the empty folder takes no contact from the book.
  Scrivi(".rubrica.txt.sync", indice);
  ASSERT_EQ(Sync().status, 0);
  Shell("mv vdir altra && mkdir vdir");
  run = Sync();
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("e' di un'altra cartella"), std::string::npos) << run.err;
  EXPECT_EQ(Campo("ROSSI", 3), "06 3");
  EXPECT_EQ(Shell("grep -q 'UID:rossi-1' vdir/*.vcf"), 1)
      << "the old card's UID is the other folder's";
  EXPECT_EQ(Shell("ls vdir | wc -l | grep -qx 1"), 0);
}

// A card renamed on the phone to the key of another record keeps its record's key, named; fields
// with tabs, line ends and backslashes go through the index and back.
TEST_F(SyncTest, ARenameToATakenKeyIsNamedAndOddBytesSurviveTheIndex) {
  Carta("c.vcf", kRossi);
  Accoppia();
  Scrivi("rubrica.txt",
         Leggi("rubrica.txt") + Riga("RUSSO", "MARIO", "VIA\tA\\B\r", "06 5") + "\n");
  ASSERT_EQ(Sync().status, 0);
  std::string rinominata = kRossi;
  rinominata.replace(rinominata.find("N:Rossi;"), 8, "N:Russo;");
  Carta("c.vcf", rinominata);
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "rubrica: ROSSI MARIO: la scheda c.vcf lo chiama \"RUSSO MARIO\", ma quel nome e' gia' "
            "nella rubrica: non rinominato\n");
  EXPECT_EQ(Campo("ROSSI", 3), "06 1");
  EXPECT_EQ(Campo("RUSSO", 2), "VIA\tA\\B\r");
  // Named at every run while it stands, with nothing written.
  const auto prima = Istantanea();
  const ProcessResult ancora = Sync();
  EXPECT_EQ(ancora.status, 3);
  EXPECT_EQ(ancora.err, run.err);
  EXPECT_EQ(Istantanea(), prima);
  // The same holds for a key past the 100th line of the book.
  Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir");
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO", "", "06 1", "333 1", "m@x.it") + "\n" +
                            LibroOrdinato(kMaxUtenti - 1) + Riga("RUSSO", "MARIO", "", "06 5") +
                            "\n");
  Carta("c.vcf", kRossi);
  ASSERT_EQ(Sync().status, 0);
  Carta("c.vcf", rinominata);
  for (int volta = 0; volta < 2; ++volta) {
    const ProcessResult oltre = Sync();
    EXPECT_EQ(oltre.status, 3) << volta;
    EXPECT_NE(oltre.err.find(run.err), std::string::npos) << volta;
  }
  EXPECT_EQ(Campo("ROSSI", 3), "06 1");
  EXPECT_EQ(Shell("grep -c '^RUSSO  *MARIO ' rubrica.txt | grep -qx 1"), 0);
}

// A book written by another program may hold a key twice: each record keeps its own card, and
// no run makes another.
TEST_F(SyncTest, AKeyTwiceInTheBookKeepsOneCardEach) {
  Scrivi("rubrica.txt",
         Riga("ROSSI", "MARIO", "", "06 1") + "\n" + Riga("ROSSI", "MARIO", "", "06 2") + "\n");
  ASSERT_EQ(Sync().status, 0);
  EXPECT_EQ(Shell("ls vdir | wc -l | grep -qx 2"), 0);
  const auto prima = Istantanea();
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Istantanea(), prima);
}

// A paired card that no longer reads as one (its UID gone, its end cut off) is a card still
// there: the pair is kept as it is, and nothing is deleted on either side.
TEST_F(SyncTest, APairedCardThatNoLongerReadsIsLeftAsItIs) {
  Carta("c.vcf", kRossi);
  Accoppia();
  const std::string indice = Leggi(".rubrica.txt.sync");
  for (const auto& [da, a] : std::vector<std::pair<std::string, std::string>>{
           {"UID:rossi-1\r\n", ""}, {"END:VCARD\r\n", ""}}) {
    std::string rotta = kRossi;
    rotta.replace(rotta.find(da), da.size(), a);
    Carta("c.vcf", rotta);
    TogliRecord("ROSSI");
    Scrivi("rubrica.txt", Riga("ROSSI", "MARIO", "", "06 1", "333 1", "m@x.it") + "\n");
    Scrivi(".rubrica.txt.sync", indice);
    ProcessResult run = Sync();
    EXPECT_EQ(run.status, 3) << da;
    EXPECT_EQ(run.err,
              "rubrica: la scheda c.vcf (ROSSI MARIO) non si legge piu' come scheda: lasciata "
              "com'e'\n")
        << da;
    EXPECT_EQ(Leggi(".rubrica.txt.sync"), indice);
    EXPECT_EQ(Shell("ls vdir | wc -l | grep -qx 1"), 0) << "no second card for ROSSI";
    TogliRecord("ROSSI");
    run = SyncForzato();
    EXPECT_EQ(run.status, 3) << da;
    EXPECT_EQ(Carta("c.vcf"), rotta) << da;
  }
}

// The lines past the 100th and what a line holds past column 180 stay as they stand.
TEST_F(SyncTest, LinesPastTheHundredthAndTailsAreKept) {
  std::string libro = Riga("AAA", "CODA", "", "06 1") + "~resto della riga\n" + LibroOrdinato(99) +
                      Riga("ZZZ", "OLTRE", "", "06 9") + "\n";
  Scrivi("rubrica.txt", libro);
  ASSERT_EQ(Sync().status, 0);
  const std::string carta = Leggi("vdir/" + [] {
    Shell("grep -l 'N:AAA;' vdir/*.vcf | xargs basename > nome.txt");
    std::string n = Leggi("nome.txt");
    Shell("rm nome.txt");
    return n.substr(0, n.size() - 1);
  }());
  ASSERT_NE(carta.find("TEL;TYPE=HOME,VOICE:06 1"), std::string::npos);
  Shell("sed -i 's/VOICE:06 1\r/VOICE:06 5\r/' $(grep -l 'N:AAA;' vdir/*.vcf)");
  Carta("oltre.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:o1\r\nN:Zzz;Oltre;;;\r\nEND:VCARD\r\n");
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("\nrubrica: la scheda oltre.vcf (ZZZ OLTRE) e' lasciata da parte: il "
                         "contatto e' gia' nella rubrica\n"),
            std::string::npos)
      << run.err;
  const std::vector<std::string> righe = Righe();
  ASSERT_EQ(righe.size(), 101u);
  EXPECT_EQ(righe.front(), Riga("AAA", "CODA", "", "06 5") + "~resto della riga");
  EXPECT_EQ(righe.back(), Riga("ZZZ", "OLTRE", "", "06 9"));
}

// A paired record pushed past the 100th line by another program is not taken for deleted: its
// card stays in the folder, and the line stays in the book.
TEST_F(SyncTest, ARecordPushedPastTheHundredthLineKeepsItsCard) {
  Carta("c.vcf", kRossi);
  Accoppia();
  const std::string rossi = Leggi("rubrica.txt");
  Scrivi("rubrica.txt", LibroOrdinato(kMaxUtenti) + rossi);
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Carta("c.vcf"), kRossi);
  EXPECT_FALSE(Esiste("rubrica.txt.cestino"));
  ASSERT_EQ(Righe().size(), 101u);
  EXPECT_EQ(Righe().back() + "\n", rossi);
}

// A card written again for a record the book changed takes a name of its own when another card
// has taken the old one meanwhile.
TEST_F(SyncTest, ACardWrittenAgainNeverTakesAnotherCardsName) {
  Carta("c.vcf", kRossi);
  Accoppia();
  const std::string altra =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:altra-1\r\nN:Verdi;Anna;;;\r\nEND:VCARD\r\n";
  Carta("c.vcf", altra);
  CambiaCampo("ROSSI", 3, "06 7");
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(Carta("c.vcf"), altra);
  EXPECT_EQ(Shell("grep -l 'UID:rossi-1' vdir/*.vcf | grep -vq '/c.vcf$'"), 0);
  EXPECT_EQ(Campo("VERDI", 1), "ANNA");
}

// One book, four cards and a change of each kind pending: a card changed, a record changed, a
// new record, a new card.
void Pendenti() {
  Carta("a.vcf", kRossi);
  std::string verdi = kRossi;
  for (const auto& [da, a] : std::vector<std::pair<std::string, std::string>>{
           {"rossi-1", "verdi-1"}, {"N:Rossi", "N:Verdi"}, {"FN:Mario Rossi", "FN:Mario Verdi"}}) {
    verdi.replace(verdi.find(da), da.size(), a);
  }
  Carta("b.vcf", verdi);
  Sync();
  Shell("sed -i 's/EMAIL:m@x.it/EMAIL:nuovo@x.it/' vdir/a.vcf");
  CambiaCampo("VERDI", 3, "06 77");
  Scrivi("rubrica.txt", Leggi("rubrica.txt") + Riga("BIANCHI", "ANNA", "", "02 1") + "\n");
  Carta("d.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:neri-1\r\nN:Neri;Ugo;;;\r\nTEL:04 1\r\nEND:"
        "VCARD\r\n");
}

// A sync whose reads fail writes nothing; one whose writes fail stops, and the next run finishes
// it: no card twice, no change lost, and then nothing more to write.
TEST_F(SyncTest, AFailedReadWritesNothingAndAFailedWriteIsFinishedByTheNextRun) {
  // This process keeps the lock of each run it makes itself: a new lock file for each.
  const char kDaCapo[] = "rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir";
  int fallite = 0;
  for (const FileOp op :
       {FileOp::kReadFile, FileOp::kRead, FileOp::kListFolder, FileOp::kIdentify}) {
    for (int nth = 1; nth <= 6; ++nth) {
      Shell(kDaCapo);
      Pendenti();
      Shell("rm .rubrica.txt.lock && touch .rubrica.txt.lock");
      const auto prima = Istantanea();
      FaultyFileSystem fs;
      fs.Fail(op, EIO, nth);
      ScriptedTerminal terminal("");
      const int stato = Sincronizza(fs, terminal, "rubrica.txt", "vdir", Svuotamento::kFermato,
                                    kMaxUtenti, Visibilita{});
      if (fs.errors().find("): nulla e' stato scritto\n") != std::string::npos) {
        ++fallite;
        EXPECT_EQ(stato, 1);
        EXPECT_EQ(Istantanea(), prima) << static_cast<int>(op) << " " << nth;
      }
    }
  }
  EXPECT_GE(fallite, 6);
  for (const FileOp op : {FileOp::kIdentify, FileOp::kCreate, FileOp::kWrite, FileOp::kSync,
                          FileOp::kRename, FileOp::kSyncFolder, FileOp::kClose}) {
    for (int nth = 1; nth <= 8; ++nth) {
      Shell(kDaCapo);
      Pendenti();
      Shell("rm .rubrica.txt.lock");
      FaultyFileSystem fs;
      fs.Fail(op, ENOSPC, nth);
      ScriptedTerminal terminal("");
      fallite += Sincronizza(fs, terminal, "rubrica.txt", "vdir", Svuotamento::kFermato, kMaxUtenti,
                             Visibilita{}) == 1
                     ? 1
                     : 0;
      Shell("rm .rubrica.txt.lock");
      const std::string caso = std::to_string(static_cast<int>(op)) + " " + std::to_string(nth);
      const ProcessResult run = Sync();
      EXPECT_EQ(run.status, 0) << caso << run.err;
      EXPECT_EQ(Campo("ROSSI", 5), "nuovo@x.it") << caso;
      EXPECT_EQ(Campo("VERDI", 3), "06 77") << caso;
      EXPECT_EQ(Campo("NERI", 3), "04 1") << caso;
      EXPECT_EQ(Righe().size(), 4u) << caso;
      EXPECT_EQ(Shell("ls vdir | wc -l | grep -qx 4"), 0) << caso << ": a card twice or lost";
      EXPECT_EQ(Shell("grep -q 'TEL;TYPE=HOME:06 77' vdir/b.vcf"), 0) << caso;
      EXPECT_EQ(Shell("grep -l 'N:BIANCHI;ANNA' vdir/*.vcf | wc -l | grep -qx 1"), 0) << caso;
      const auto prima = Istantanea();
      EXPECT_EQ(Sync().status, 0) << caso;
      EXPECT_EQ(Istantanea(), prima) << caso;
    }
  }
  EXPECT_GE(fallite, 20) << "too few of the writes failed to tell anything";
}

// A card or the index that another program writes while the sync's new bytes are still being
// flushed (a slow disk) is not replaced: the run stops before the book and the index, and the
// next one takes both changes.
TEST_F(SyncTest, ACardOrIndexChangedMeanwhileIsNotReplaced) {
  const auto prepara = [] {
    Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir");
    Carta("c.vcf", kRossi);
    Sync();
    CambiaCampo("ROSSI", 3, "06 2");
    Shell("rm .rubrica.txt.lock");
  };
  ScriptedTerminal terminal("");
  prepara();
  const std::string libro = Leggi("rubrica.txt");
  const std::string indice = Leggi(".rubrica.txt.sync");
  std::string altra = kRossi;
  altra.replace(altra.find("m@x.it"), 6, "telefono@x.it");
  FaultyFileSystem fs;
  // The first flush is the card's new bytes.
  fs.Before(FileOp::kSync, [&] { Carta("c.vcf", altra); });
  EXPECT_EQ(Sincronizza(fs, terminal, "rubrica.txt", "vdir", Svuotamento::kFermato, kMaxUtenti,
                        Visibilita{}),
            1);
  EXPECT_EQ(fs.errors(),
            "rubrica: impossibile scrivere la scheda c.vcf (cambiata da un altro programma durante "
            "la sincronizzazione): sincronizzazione interrotta, da ripetere\n");
  EXPECT_EQ(Carta("c.vcf"), altra);
  EXPECT_EQ(Leggi("rubrica.txt"), libro);
  EXPECT_EQ(Leggi(".rubrica.txt.sync"), indice);
  EXPECT_EQ(Shell("ls -A vdir . | grep -q '^\\.rubrica-\\|^\\.\\.rubrica'"), 1)
      << "a temporary left";
  Shell("rm .rubrica.txt.lock");
  EXPECT_EQ(Sync().status, 0);
  EXPECT_EQ(Campo("ROSSI", 5), "telefono@x.it");
  EXPECT_NE(Carta("c.vcf").find("TEL;TYPE=HOME:06 2\r\n"), std::string::npos);

  // The second flush is the index's, once the card is written.
  prepara();
  FaultyFileSystem secondo;
  const std::string straniero = indice + "\n";
  secondo.Before(
      FileOp::kSync, [&] { Scrivi(".rubrica.txt.sync", straniero); }, 2);
  EXPECT_EQ(Sincronizza(secondo, terminal, "rubrica.txt", "vdir", Svuotamento::kFermato, kMaxUtenti,
                        Visibilita{}),
            1);
  EXPECT_EQ(secondo.errors(),
            "rubrica: impossibile scrivere l'indice .rubrica.txt.sync (cambiato da un altro "
            "programma durante la sincronizzazione): sincronizzazione interrotta, da ripetere\n");
  EXPECT_EQ(Leggi(".rubrica.txt.sync"), straniero);
}

// A folder that cannot be made durable after a write of the sync (a card rewritten, a card moved
// to the trash, the book saved, the index) is told once, and the run is status 3.
TEST_F(SyncTest, AFolderThatCannotBeMadeDurableIsToldOnce) {
  const std::string disco = "sul disco (errore di lettura o scrittura sul disco)\n";
  const struct {
    const char* nome;
    std::function<void()> prepara;
    std::string err;
  } cases[] = {
      {"card rewritten", [] { CambiaCampo("ROSSI", 3, "06 2"); },
       "rubrica: attenzione: sincronizzazione scritta, ma non e' certo che sia gia' " + disco},
      {"card to the trash", [] { TogliRecord("ROSSI"); },
       "rubrica: attenzione: sincronizzazione scritta, ma non e' certo che sia gia' " + disco},
      {"book saved", [] { Shell("sed -i 's/02 1/02 9/' vdir/b.vcf"); },
       "rubrica: Attenzione: rubrica salvata, ma non e' certo che sia gia' scritta " + disco},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir");
    Carta("a.vcf", kRossi);
    Carta("b.vcf", kVerdi);
    Accoppia();
    c.prepara();
    Shell("rm .rubrica.txt.lock");
    FaultyFileSystem fs;
    fs.Fail(FileOp::kSyncFolder, EIO);
    ScriptedTerminal terminal("");
    EXPECT_EQ(Sincronizza(fs, terminal, "rubrica.txt", "vdir", Svuotamento::kFermato, kMaxUtenti,
                          Visibilita{}),
              3);
    EXPECT_EQ(fs.errors(), c.err);
    const auto rinomina = std::find(fs.calls().begin(), fs.calls().end(), FileOp::kRename);
    ASSERT_NE(rinomina, fs.calls().end());
    EXPECT_EQ(rinomina + 1 < fs.calls().end() ? rinomina[1] : FileOp::kRename, FileOp::kSyncFolder)
        << "the folder is flushed right after the rename";
    Shell("rm .rubrica.txt.lock");
    const ProcessResult dopo = Sync();
    EXPECT_EQ(dopo.status, 0) << dopo.err;
    EXPECT_EQ(dopo.out,
              "Rubrica: 0 contatti aggiunti, 0 aggiornati, 0 tolti; schede: 0 nuove, 0 "
              "aggiornate, 0 nel cestino.\n")
        << "the run whose folder was not durable left work undone";
  }
}

// A card that is a symbolic link, dangling or not, is left alone and named at every run, never a
// stop and never written through; its pair stays as it is.
TEST_F(SyncTest, ACardThatIsALinkIsLeftAloneAndNamed) {
  Carta("c.vcf", kRossi);
  Carta("b.vcf", kVerdi);
  Accoppia();
  ASSERT_EQ(Shell("mv vdir/c.vcf altrove.vcf && ln -s ../altrove.vcf vdir/c.vcf && "
                  "ln -s ../niente.vcf vdir/morta.vcf"),
            0);
  CambiaCampo("ROSSI", 3, "06 2");
  for (int volta = 0; volta < 2; ++volta) {
    const ProcessResult run = Sync();
    EXPECT_EQ(run.status, 3) << volta;
    EXPECT_EQ(
        run.err,
        "rubrica: la scheda c.vcf (ROSSI MARIO) e' un collegamento simbolico: lasciata "
        "com'e'\nrubrica: la scheda morta.vcf e' un collegamento simbolico: lasciata com'e'\n")
        << volta;
  }
  EXPECT_EQ(Leggi("altrove.vcf"), kRossi);
  struct stat st {};
  ASSERT_EQ(lstat("vdir/c.vcf", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Campo("ROSSI", 3), "06 2");
  EXPECT_EQ(Campo("VERDI", 3), "02 1");
}

// What a killed run leaves (the sync's temporaries in the folder, the trash and beside the book)
// goes at the next run; a card changed only in REV or PRODID is unchanged; the index is this
// user's alone.
TEST_F(SyncTest, LeftoversGoRevIsNoChangeAndTheIndexIsPrivate) {
  Carta("c.vcf", kRossi);
  Carta("b.vcf", kVerdi);
  Accoppia();
  struct stat st {};
  ASSERT_EQ(stat(".rubrica.txt.sync", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  Shell("mkdir rubrica.txt.cestino");
  for (const char* f :
       {"vdir/.rubrica-a1b2c3", "rubrica.txt.cestino/.rubrica-q9w8e7", "..rubrica.txt.sync.Zx81aB",
        ".rubrica.txt.k3J9aQ", "vdir/.rubrica-tenuto-lungo", "..rubrica.txt.sync.pochi"}) {
    Scrivi(f, "resto");
  }
  TogliRecord("ROSSI");
  std::string rev = kRossi;
  rev.replace(rev.find("END:VCARD"), 0, "REV:20270102T101010Z\r\nPRODID:-//Altro//IT\r\n");
  Carta("c.vcf", rev);
  const ProcessResult run = Sync();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Esiste("vdir/c.vcf")) << "a change of REV alone brought the contact back";
  EXPECT_EQ(Leggi("rubrica.txt.cestino/c.vcf"), rev);
  for (const char* f : {"vdir/.rubrica-a1b2c3", "rubrica.txt.cestino/.rubrica-q9w8e7",
                        "..rubrica.txt.sync.Zx81aB", ".rubrica.txt.k3J9aQ"}) {
    EXPECT_FALSE(Esiste(f)) << f;
  }
  EXPECT_TRUE(Esiste("vdir/.rubrica-tenuto-lungo")) << "not a name the sync gives";
  EXPECT_TRUE(Esiste("..rubrica.txt.sync.pochi"));
}

// A book on another disk than its folder of cards still takes a deleted contact's card out of
// the folder: copied into the trash beside the book, then removed.
TEST_F(SyncTest, TheTrashOnAnotherDiskGetsACopyOfTheCard) {
  struct stat qui {
  }, shm{};
  if (stat(".", &qui) != 0 || stat("/dev/shm", &shm) != 0 || qui.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no /dev/shm on a disk of its own here";
  }
  const std::string altrove = "/dev/shm/rubrica-sync-" + std::to_string(getpid());
  Shell("rm -rf " + altrove + " && mkdir " + altrove);
  const std::string libro = altrove + "/rubrica.txt";
  Carta("c.vcf", kRossi);
  ASSERT_EQ(RunProgram("", {"-f", libro, "--sync", "vdir"}).status, 0);
  Scrivi(libro, "");
  const ProcessResult run = RunProgram("", {"-f", libro, "--sync", "vdir", "--force-delete"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Esiste("vdir/c.vcf"));
  EXPECT_EQ(Leggi(altrove + "/rubrica.txt.cestino/c.vcf"), kRossi);
  Shell("rm -rf " + altrove);
}

// A folder of any size is read in the memory of the cards the sync may write: the others are
// read, named and let go.
TEST_F(SyncTest, AFolderBiggerThanTheMemoryIsSyncedCardByCard) {
  const std::string plain = PlainBinary();
  if (plain.empty()) {
    GTEST_SKIP() << "no build without sanitizers (the test command makes one in build/release)";
  }
  const std::string foto = "PHOTO;ENCODING=b;TYPE=JPEG:" + std::string(40000, 'A') + "\r\n";
  for (int i = 0; i < 1000; ++i) {  // some 40 MB
    const std::string n = std::to_string(i);
    Carta("c" + n + ".vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u" + n + "\r\nN:Nuovo" + n +
                                ";Ugo;;;\r\n" + foto + "END:VCARD\r\n");
  }
  Scrivi("rubrica.txt", LibroOrdinato(kMaxUtenti));
  // Less address space than the folder takes: a program that held it whole could not run.
  const ProcessResult run = RunCommand(
      "", {"sh", "-c", "ulimit -v 30000 && exec " + Quoted(plain) + " --sync vdir 2>/dev/null"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out,
            "Rubrica: 0 contatti aggiunti, 0 aggiornati, 0 tolti; schede: 100 nuove, 0 "
            "aggiornate, 0 nel cestino.\n");
}

// Ctrl-C, SIGTERM or SIGHUP during the writes waits for their end: the run then dies by the
// signal with every card, the book and the index written, and no temporary left.
TEST_F(SyncTest, ASignalDuringTheWritesWaitsForTheirEnd) {
  if (Shell("strace -qq -o /dev/null true 2>/dev/null") != 0) {
    GTEST_SKIP() << "strace is missing or may not trace here";
  }
  for (const char* sig : {"SIGINT", "SIGTERM", "SIGHUP"}) {
    for (const char* quando : {"1", "4", "7"}) {
      SCOPED_TRACE(std::string(sig) + " at fsync " + quando);
      Shell("rm -rf vdir rubrica.txt* .rubrica.txt.* && mkdir vdir");
      Pendenti();
      // LeakSanitizer cannot look at a process that strace is already tracing.
      const ProcessResult run =
          RunProgram("", {"--sync", "vdir"},
                     {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-qq", "-o", "/dev/null",
                      "-e", std::string("inject=fsync:when=") + quando + ":signal=" + sig});
      EXPECT_NE(run.signal, 0) << run.err;
      EXPECT_EQ(Shell("ls -A . vdir | grep -q '^\\.rubrica-\\|^\\.\\.rubrica'"), 1)
          << "a temporary left";
      const auto prima = Istantanea();
      const ProcessResult dopo = Sync();
      EXPECT_EQ(dopo.status, 0) << dopo.err;
      EXPECT_EQ(Istantanea(), prima) << "the signal's run left work for the next";
      EXPECT_EQ(Righe().size(), 4u);
    }
  }
}

}  // namespace
