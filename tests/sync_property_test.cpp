// The sync driven by random rounds against a small model of what both sides must hold. Each
// round edits, clears, renames, deletes and adds contacts on the phone's side (the folder of
// cards, with lines the book does not own) and in the book, runs the built program (some runs
// killed by SIGKILL in the middle of their writes, then run again), and checks that both sides
// hold the model's contacts, that a second run writes nothing, that no UID is doubled and that no
// line the book does not own ever changed. The seed of each test is printed; a seed that failed
// goes into kRegressioni. RUBRICA_SYNC_ROUNDS sets the rounds (long runs by hand), RUBRICA_SEED
// the seed.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "program.h"

namespace {

constexpr unsigned kRegressioni[] = {2, 12, 28};  // seeds that once failed, run at every test
constexpr std::size_t kIndirizzo = 0, kTelefono = 1, kCellulare = 2, kMail = 3;

// A contact as both sides must hold it once they are in step.
struct Contatto {
  int id = 0;       // the model's own name for it, which no rename changes
  std::string uid;  // empty until a sync gives a contact of the book its card
  std::string cognome, nome;
  std::array<std::string, 4> campi;  // address, telephone, mobile, e-mail
  std::vector<std::string> altre;    // the card's lines the book does not own, unfolded
};

// A card as the test reads it back.
struct Letta {
  std::string uid, cognome, nome;
  std::array<std::string, 4> campi;
  std::vector<std::string> altre;
};

// The logical lines of a card, unfolded, without their line ends.
std::vector<std::string> Logiche(const std::string& testo) {
  std::vector<std::string> righe;
  std::size_t da = 0;
  while (da < testo.size()) {
    std::size_t fine = testo.find('\n', da);
    fine = fine == std::string::npos ? testo.size() : fine;
    std::string riga = testo.substr(da, fine - da);
    if (!riga.empty() && riga.back() == '\r') {
      riga.pop_back();
    }
    if (!riga.empty() && riga[0] == ' ' && !righe.empty()) {
      righe.back() += riga.substr(1);
    } else {
      righe.push_back(riga);
    }
    da = fine + 1;
  }
  return righe;
}

// The name of a content line, without its group, and its parameters.
std::string Nome(const std::string& riga) {
  std::string nome = riga.substr(0, riga.find_first_of(":;"));
  return nome.substr(nome.rfind('.') == std::string::npos ? 0 : nome.rfind('.') + 1);
}

std::string Valore(const std::string& riga) {
  return riga.substr(riga.find(':') + 1);
}

Letta LeggiCarta(const std::string& testo) {
  Letta l;
  for (const std::string& riga : Logiche(testo)) {
    const std::string nome = Nome(riga);
    const std::string intestazione = riga.substr(0, riga.find(':'));
    if (nome == "BEGIN" || nome == "END" || nome == "VERSION" || nome == "FN" || nome == "LABEL") {
      continue;
    }
    if (nome == "N") {
      const std::string v = Valore(riga);
      l.cognome = v.substr(0, v.find(';'));
      const std::string resto = v.substr(v.find(';') + 1);
      l.nome = resto.substr(0, resto.find(';'));
      l.nome = l.nome.empty() ? "-" : l.nome;
    } else if (nome == "ADR") {
      std::string v = Valore(riga);
      for (int i = 0; i < 2; ++i) {
        v = v.substr(v.find(';') + 1);
      }
      l.campi[kIndirizzo] = v.substr(0, v.find(';'));
    } else if (nome == "TEL" && intestazione.find("FAX") == std::string::npos) {
      l.campi[intestazione.find("CELL") != std::string::npos ? kCellulare : kTelefono] =
          Valore(riga);
    } else if (nome == "EMAIL") {
      l.campi[kMail] = Valore(riga);
    } else {
      if (nome == "UID") {
        l.uid = Valore(riga);
      }
      l.altre.push_back(riga);
    }
  }
  return l;
}

// A card as a phone writes it: its owned lines, then the others.
std::string TestoCarta(const Contatto& c) {
  std::string t = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + c.cognome + ";" +
                  (c.nome == "-" ? "" : c.nome) + ";;;\r\nFN:" + c.nome + " " + c.cognome + "\r\n";
  const char* const intestazioni[] = {"ADR;TYPE=home:;;",
                                      "TEL;TYPE=HOME:", "TEL;TYPE=CELL:", "EMAIL:"};
  for (std::size_t f = 0; f < 4; ++f) {
    if (!c.campi[f].empty()) {
      t += intestazioni[f] + c.campi[f] + (f == kIndirizzo ? ";;;;" : "") + "\r\n";
    }
  }
  for (const std::string& riga : c.altre) {
    for (std::size_t da = 0; da < riga.size(); da += 74) {  // folded as a phone folds it
      t += (da == 0 ? "" : " ") + riga.substr(da, 74) + "\r\n";
    }
  }
  return t + "END:VCARD\r\n";
}

std::string Pieno(const std::string& s, std::size_t n) {
  return (s + std::string(n, ' ')).substr(0, n);
}

std::string Tolti(std::string s) {
  return s.erase(s.find_last_not_of(' ') + 1);
}

// The book's records by key, as a map of lines.
std::map<std::pair<std::string, std::string>, std::array<std::string, 4>> Libro() {
  std::map<std::pair<std::string, std::string>, std::array<std::string, 4>> libro;
  const std::string testo = Esiste("rubrica.txt") ? Leggi("rubrica.txt") : "";
  for (std::size_t da = 0; da < testo.size();) {
    const std::size_t fine = testo.find('\n', da);
    const std::string r = testo.substr(da, fine - da);
    libro[{Tolti(r.substr(0, 30)), Tolti(r.substr(30, 30))}] = {
        Tolti(r.substr(60, 50)), Tolti(r.substr(110, 20)), Tolti(r.substr(130, 20)),
        Tolti(r.substr(150, 30))};
    da = fine + 1;
  }
  return libro;
}

void ScriviLibro(
    const std::map<std::pair<std::string, std::string>, std::array<std::string, 4>>& libro) {
  std::string testo;
  for (const auto& [chiave, c] : libro) {
    testo += Pieno(chiave.first, 30) + Pieno(chiave.second, 30) + Pieno(c[0], 50) +
             Pieno(c[1], 20) + Pieno(c[2], 20) + Pieno(c[3], 30) + "\n";
  }
  Scrivi("rubrica.txt", testo);
}

// The cards of the folder by file name.
std::map<std::string, std::string> Cartella() {
  std::map<std::string, std::string> carte;
  DIR* d = opendir("vdir");
  for (const dirent* e = d != nullptr ? readdir(d) : nullptr; e != nullptr; e = readdir(d)) {
    const std::string nome = e->d_name;
    if (nome.size() > 4 && nome.compare(nome.size() - 4, 4, ".vcf") == 0) {
      carte[nome] = Leggi("vdir/" + nome);
    }
  }
  if (d != nullptr) {
    closedir(d);
  }
  return carte;
}

// What tells a rewrite of any file of the book's folder or of the folder of cards.
std::map<std::string, std::string> Istantanea() {
  std::map<std::string, std::string> files;
  for (const char* cartella : {".", "vdir"}) {
    DIR* d = opendir(cartella);
    for (const dirent* e = d != nullptr ? readdir(d) : nullptr; e != nullptr; e = readdir(d)) {
      if (std::string(e->d_name) == "." || std::string(e->d_name) == "..") {
        continue;
      }
      struct stat st {};
      const std::string nome = std::string(cartella) + "/" + e->d_name;
      stat(nome.c_str(), &st);
      files[nome] = std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_nsec);
    }
    if (d != nullptr) {
      closedir(d);
    }
  }
  return files;
}

// One test's rounds: the model, the two sides and the random choices.
class Giri {
 public:
  Giri(unsigned seme, bool strace) : caso_(seme), strace_(strace) {}

  void Esegui(int giri) {
    for (int i = 0; i < 4; ++i) {
      NuovaNelTelefono();
    }
    for (int i = 0; i < 3; ++i) {
      NuovaNelLibro();
    }
    Sincronizza();
    for (int giro = 0; giro < giri && !::testing::Test::HasFailure(); ++giro) {
      SCOPED_TRACE("round " + std::to_string(giro));
      Dici("round " + std::to_string(giro));
      toccati_.clear();
      cambiati_.clear();
      dal_telefono_.clear();
      for (int n = 1 + Numero(3); n > 0; --n) {
        Mossa();
      }
      for (const auto& [chi, campi] : dal_telefono_) {
        for (const auto& [campo, valore] : campi) {
          Trova(chi)->campi[campo] = valore;  // the card's value wins over the book's
        }
      }
      Sincronizza();
    }
  }

 private:
  // A move, on standard output when RUBRICA_SYNC_VERBOSE is set.
  static void Dici(const std::string& riga) {
    if (std::getenv("RUBRICA_SYNC_VERBOSE") != nullptr) {
      std::cout << riga << "\n";
    }
  }
  int Numero(int n) { return static_cast<int>(caso_() % static_cast<unsigned>(n)); }
  std::string Nuovo() { return std::to_string(++contatore_); }

  std::string Valore(std::size_t campo) {
    const std::string n = Nuovo();
    switch (campo) {
      case kIndirizzo:
        return "VIA " + n;
      case kTelefono:
        return "06 " + n;
      case kCellulare:
        return "333 " + n;
    }
    return "u" + n + "@x.it";
  }

  Contatto* Trova(int chi) {
    for (Contatto& c : modello_) {
      if (c.id == chi) {
        return &c;
      }
    }
    return nullptr;
  }

  // A contact no move of this round has touched yet, or nullptr; with a card when carta says.
  Contatto* Libero(bool carta) {
    std::vector<Contatto*> liberi;
    for (Contatto& c : modello_) {
      if (toccati_.count(c.id) == 0 && (!carta || !c.uid.empty())) {
        liberi.push_back(&c);
      }
    }
    return liberi.empty()
               ? nullptr
               : liberi[static_cast<std::size_t>(Numero(static_cast<int>(liberi.size())))];
  }

  std::string FileDi(const Contatto& c) {
    for (const auto& [file, testo] : Cartella()) {
      if (LeggiCarta(testo).uid == c.uid) {
        return file;
      }
    }
    ADD_FAILURE() << "no card of " << c.uid;
    return "mancante.vcf";
  }

  void NuovaNelTelefono() {
    Contatto c;
    const std::string n = Nuovo();
    c.uid = "tel-" + n;
    c.cognome = "TELEFONO" + n;
    c.nome = "NOME" + n;
    for (std::size_t f = 0; f < 4; ++f) {
      c.campi[f] = Numero(4) == 0 ? "" : Valore(f);
    }
    c.altre = {"UID:" + c.uid, "TEL;TYPE=FAX:06 9" + n, "NOTE:nota " + n,
               "PHOTO;ENCODING=b;TYPE=JPEG:" + std::string(150, 'A') + n, "X-ID:" + n};
    Scrivi("vdir/" + c.uid + ".vcf", TestoCarta(c));
    c.id = ++ultimo_id_;
    toccati_.insert(c.id);
    modello_.push_back(c);
  }

  void NuovaNelLibro() {
    Contatto c;
    const std::string n = Nuovo();
    c.cognome = "LIBRO" + n;
    c.nome = "NOME" + n;
    for (std::size_t f = 0; f < 4; ++f) {
      c.campi[f] = Numero(3) == 0 ? "" : Valore(f);
    }
    auto libro = Libro();
    libro[{c.cognome, c.nome}] = c.campi;
    ScriviLibro(libro);
    c.id = ++ultimo_id_;
    toccati_.insert(c.id);
    modello_.push_back(c);
  }

  void Mossa() {
    const int mossa = Numero(10);
    Contatto* c = Libero(mossa < 5);
    if (mossa == 8 || c == nullptr) {
      NuovaNelTelefono();
    } else if (mossa == 9) {
      NuovaNelLibro();
    } else if (mossa < 2) {
      CampoNelTelefono(*c);
    } else if (mossa < 4) {
      CampoNelLibro(*c);
    } else if (mossa == 4) {
      RinominaNelTelefono(*c);
    } else if (mossa == 5) {
      RinominaNelLibro(*c);
    } else if (modello_.size() > 4) {
      Togli(*c, mossa == 6);
    }
  }

  // The phone changes or clears one field, leaving every other line as it was.
  void CampoNelTelefono(Contatto& c) {
    const std::size_t f = static_cast<std::size_t>(Numero(4));
    const std::string v = Numero(4) == 0 ? "" : Valore(f);
    Dici("phone: " + c.cognome + " field " + std::to_string(f) + " = '" + v + "'");
    Contatto nuovo = c;
    nuovo.campi = LeggiCarta(Leggi("vdir/" + FileDi(c))).campi;
    if (nuovo.campi[f] == v) {
      return;  // no change at all
    }
    nuovo.campi[f] = v;
    Scrivi("vdir/" + FileDi(c), TestoCarta(nuovo));
    dal_telefono_[c.id][f] = v;
    cambiati_.insert(c.id);
  }

  // The book changes or clears one field; the other fields of the record are touched too, so
  // that a change on the phone to another field of it this round merges with it.
  void CampoNelLibro(Contatto& c) {
    const std::size_t f = static_cast<std::size_t>(Numero(4));
    c.campi[f] = Numero(4) == 0 ? "" : Valore(f);
    Dici("book: " + c.cognome + " field " + std::to_string(f) + " = '" + c.campi[f] + "'");
    auto libro = Libro();
    libro[{c.cognome, c.nome}][f] = c.campi[f];
    ScriviLibro(libro);
    cambiati_.insert(c.id);
  }

  void RinominaNelTelefono(Contatto& c) {
    Contatto nuovo = c;
    nuovo.campi = LeggiCarta(Leggi("vdir/" + FileDi(c))).campi;
    const std::string file = FileDi(c);
    nuovo.cognome = "NUOVO" + Nuovo();
    Dici("phone: " + c.cognome + " renamed " + nuovo.cognome);
    Scrivi("vdir/" + file, TestoCarta(nuovo));
    c.cognome = nuovo.cognome;
    toccati_.insert(c.id);
  }

  // A rename in the book keeps the card when the record keeps its mobile or e-mail.
  void RinominaNelLibro(Contatto& c) {
    if ((c.campi[kCellulare].empty() && c.campi[kMail].empty()) || cambiati_.count(c.id) > 0) {
      return;  // a record renamed with a value changed is another contact
    }
    auto libro = Libro();
    const auto campi = libro[{c.cognome, c.nome}];
    libro.erase({c.cognome, c.nome});
    Dici("book: " + c.cognome + " renamed");
    c.cognome = "RINOMINATO" + Nuovo();
    libro[{c.cognome, c.nome}] = campi;
    ScriviLibro(libro);
    toccati_.insert(c.id);
  }

  void Togli(Contatto& c, bool dal_telefono) {
    if (cambiati_.count(c.id) > 0) {
      return;  // one side's change brings back what the other deleted
    }
    Dici(std::string(dal_telefono ? "phone" : "book") + ": " + c.cognome + " deleted");
    if (dal_telefono) {
      Shell("rm vdir/" + FileDi(c));
    } else {
      auto libro = Libro();
      libro.erase({c.cognome, c.nome});
      ScriviLibro(libro);
    }
    const int chi = c.id;
    for (auto i = modello_.begin(); i != modello_.end(); ++i) {
      if (i->id == chi) {
        modello_.erase(i);
        break;
      }
    }
    dal_telefono_.erase(chi);
    toccati_.insert(chi);
  }

  // A sync, sometimes killed halfway first; then both sides must hold the model, and a second
  // run must write nothing.
  void Sincronizza() {
    if (strace_ && Numero(4) == 0) {
      const std::string quando = std::to_string(1 + Numero(6));
      RunProgram("", {"--sync", "vdir"},
                 {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-qq", "-o", "/dev/null", "-e",
                  "inject=fsync:when=" + quando + ":signal=SIGKILL"});
    }
    const ProcessResult run = RunProgram("", {"--sync", "vdir"});
    ASSERT_TRUE(run.status == 0 || run.status == 3) << run.status << "\n" << run.err;
    const auto prima = Istantanea();
    const ProcessResult ancora = RunProgram("", {"--sync", "vdir"});
    EXPECT_EQ(ancora.status, 0) << ancora.err;
    EXPECT_EQ(Istantanea(), prima) << "a second run wrote";
    Verifica();
  }

  void Verifica() {
    const auto libro = Libro();
    std::map<std::string, Letta> per_uid;
    for (const auto& [file, testo] : Cartella()) {
      const Letta l = LeggiCarta(testo);
      EXPECT_TRUE(per_uid.emplace(l.uid, l).second) << "UID twice: " << l.uid;
    }
    EXPECT_EQ(libro.size(), modello_.size());
    EXPECT_EQ(per_uid.size(), modello_.size());
    for (Contatto& c : modello_) {
      SCOPED_TRACE(c.cognome);
      const auto record = libro.find({c.cognome, c.nome});
      ASSERT_NE(record, libro.end()) << "not in the book";
      EXPECT_EQ(record->second, c.campi) << "the book";
      if (c.uid.empty()) {  // the book's new contact: its card made by this sync
        for (const auto& [uid, l] : per_uid) {
          c.uid = l.cognome == c.cognome ? uid : c.uid;
        }
        ASSERT_FALSE(c.uid.empty()) << "no card";
        c.altre = per_uid[c.uid].altre;
      }
      const auto carta = per_uid.find(c.uid);
      ASSERT_NE(carta, per_uid.end()) << "no card of " << c.uid;
      EXPECT_EQ(carta->second.cognome, c.cognome);
      EXPECT_EQ(carta->second.campi, c.campi) << "the card";
      EXPECT_EQ(carta->second.altre, c.altre) << "a line the book does not own changed";
    }
  }

  std::mt19937 caso_;
  const bool strace_;
  int contatore_ = 0;
  std::vector<Contatto> modello_;
  int ultimo_id_ = 0;
  std::set<int> toccati_;   // the contacts a move of this round touched as a whole
  std::set<int> cambiati_;  // the contacts whose fields a move of this round changed
  // The fields the phone changed this round, by contact: they win over the book's.
  std::map<int, std::map<std::size_t, std::string>> dal_telefono_;
};

void Prova(unsigned seme, int giri) {
  std::cout << "sync model test: seed " << seme << ", " << giri << " rounds\n";
  SCOPED_TRACE("seed " + std::to_string(seme) + " (RUBRICA_SEED reruns it)");
  TempDir dir;
  Shell("mkdir vdir");
  const bool strace = Shell("strace -qq -o /dev/null true 2>/dev/null") == 0;
  Giri(seme, strace).Esegui(giri);
}

TEST(SyncModelTest, RandomRoundsOnBothSidesConvergeAndLoseNothing) {
  const char* giri = std::getenv("RUBRICA_SYNC_ROUNDS");
  const char* seme = std::getenv("RUBRICA_SEED");
  Prova(seme != nullptr ? static_cast<unsigned>(std::strtoul(seme, nullptr, 10))
                        : std::random_device()(),
        giri != nullptr ? std::atoi(giri) : 25);
}

TEST(SyncModelTest, SeedsThatOnceFailed) {
  for (const unsigned seme : kRegressioni) {
    Prova(seme, 25);
  }
}

}  // namespace
