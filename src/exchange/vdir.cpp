// The files of a sync: the folder of cards, the trash beside the book and the side index.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "exchange/sync.h"
#include "os/atomic_file.h"
#include "store/book_place.h"

namespace {

constexpr char kIntestazione[] = "rubrica-sync 2";
constexpr char kIntestazione1[] = "rubrica-sync 1";  // an index with no Segni: all kLibero
// uid, file, impronta, both bases, then the Segni, whether a write is pending and the owned
// fields before it
constexpr std::size_t kColonne1 = 3 + 2 * kCampi;
constexpr std::size_t kColonne = kColonne1 + kPosseduti + 1 + kPosseduti;

// A Segno as a column of the index: "" for kLibero, "-N" for kTolto, "N:impronta" for kPreso.
std::string TestoSegno(const Segno& segno) {
  switch (segno.stato) {
    case Segno::Stato::kLibero:
      return "";
    case Segno::Stato::kTolto:
      return "-" + std::to_string(segno.posizione);
    case Segno::Stato::kPreso:
      break;
  }
  return std::to_string(segno.posizione) + ":" + segno.impronta;
}

// The Segno of a column; false when it is none this program writes.
bool LeggiSegno(const std::string& testo, Segno* segno) {
  *segno = Segno();
  if (testo.empty()) {
    return true;
  }
  if (testo[0] == '-') {
    if (testo.size() == 1 || testo.find_first_not_of("0123456789", 1) != std::string::npos) {
      return false;
    }
    segno->stato = Segno::Stato::kTolto;
    segno->posizione = std::strtoull(testo.c_str() + 1, nullptr, 10);
    return true;
  }
  const std::size_t due_punti = testo.find(':');
  if (due_punti == std::string::npos || due_punti == 0 ||
      testo.find_first_not_of("0123456789") != due_punti) {
    return false;
  }
  segno->stato = Segno::Stato::kPreso;
  segno->posizione = std::strtoull(testo.c_str(), nullptr, 10);
  segno->impronta = testo.substr(due_punti + 1);
  return true;
}

// The size test runs first because compare would throw on a name shorter than four characters. A
// bare ".vcf" is no card, and neither is "a.VCF", since case counts.
bool NomeDiCarta(const std::string& nome) {
  return nome.size() > 4 && nome.compare(nome.size() - 4, 4, ".vcf") == 0;
}

// "cards" and "cards/" both give "cards/a.vcf". The empty test must come first, as back() on an
// empty string is undefined.
std::string Percorso(const std::string& cartella, const std::string& nome) {
  return !cartella.empty() && cartella.back() == '/' ? cartella + nome : cartella + "/" + nome;
}

// A column of the index: no tab or line end in it.
void Colonna(std::string_view testo, std::string* riga) {
  // The backslash is escaped too, so that a tab typed as two characters, backslash and t, does not
  // read back as a real tab.
  for (const char c : testo) {
    switch (c) {
      case '\\':
        riga->append("\\\\");
        break;
      case '\t':
        riga->append("\\t");
        break;
      case '\n':
        riga->append("\\n");
        break;
      case '\r':
        riga->append("\\r");
        break;
      default:
        riga->push_back(c);
    }
  }
}

// The columns of a line of the index, their escapes undone; false for a broken escape.
bool Colonne(std::string_view riga, std::vector<std::string>* colonne) {
  // Starts with one empty column, so n tabs make n + 1 columns and an empty line makes one. It
  // also drops whatever the previous line left in the reused vector.
  colonne->assign(1, "");
  for (std::size_t i = 0; i < riga.size(); ++i) {
    if (riga[i] == '\t') {
      colonne->emplace_back();
      continue;
    }
    if (riga[i] != '\\') {
      colonne->back().push_back(riga[i]);
      continue;
    }
    // Steps onto the character after the backslash. A backslash that ends the line yields '\0',
    // which falls to the default and fails.
    switch (++i < riga.size() ? riga[i] : '\0') {
      case 't':
        colonne->back().push_back('\t');
        break;
      case 'n':
        colonne->back().push_back('\n');
        break;
      case 'r':
        colonne->back().push_back('\r');
        break;
      case '\\':
        colonne->back().push_back('\\');
        break;
      default:
        return false;
    }
  }
  return true;
}

// Writes a whole file through a temporary of the given prefix beside it, as modo says; the
// file's permissions are permessi, or without them the usual ones less the umask. With era given,
// the file is replaced only while it is still that one once the temporary is durable; else
// Status::Replaced(). On success *cartella tells whether the folder's entries are durable yet.
Status ScriviFile(FileSystem& fs, const std::string& prefisso, const std::string& percorso,
                  std::string_view testo, RenameMode modo, Status* cartella,
                  std::optional<NewFileMode> permessi = std::nullopt,
                  const FileIdentity* era = nullptr) {
  const ReplaceOutcome esito = ReplaceWhole(fs, prefisso, percorso, testo, modo, permessi, era);
  *cartella = esito.folder_sync;
  return esito.ok() ? Status::Ok() : esito.cause;
}

// The prefix of the sync's temporaries beside the card or the trash's copy at percorso.
std::string DelSync(const std::string& percorso) {
  return FolderOf(percorso) + kPrefissoTemporanei;
}

// Whether the card at percorso is still the file that was read.
Status Immutata(FileSystem& fs, const std::string& percorso, const FileIdentity& letta) {
  FileIdentity ora;
  const Status visto = fs.Identify(percorso, &ora);
  if (!visto.ok()) {
    return visto;
  }
  return ora == letta ? Status::Ok() : Status::Replaced();
}

// Copies the card at percorso to dove, a name in the trash on another disk, and removes it once
// the copy is durable, if it is still the file that was read.
Status CopiaNelCestino(FileSystem& fs, const std::string& percorso, const std::string& dove,
                       const Scrittura& scrittura, Status* cartella) {
  std::string testo;
  FileIdentity identita;
  Status fatto = fs.ReadFile(percorso, &testo, &identita);
  fatto = fatto.ok() && identita != scrittura.identita ? Status::Replaced() : fatto;
  fatto = fatto.ok() ? ScriviFile(fs, DelSync(dove), dove, testo, RenameMode::kNoReplace, cartella)
                     : fatto;
  if (fatto.ok()) {
    fatto = Immutata(fs, percorso, scrittura.identita);
    fatto = fatto.ok() ? fs.Remove(percorso) : fatto;
    if (!fatto.ok()) {
      fs.Remove(dove);  // the card stays where it was; its copy goes
    }
  }
  return fatto;
}

// Moves the card at percorso into the trash under its name, or the name with a number when that
// is taken, if it is still the file that was read; across two disks it is copied there, then
// removed. On success *cartella tells whether the folders' entries are durable yet.
Status NelCestino(FileSystem& fs, const std::string& percorso, const std::string& cestino,
                  const Scrittura& scrittura, Status* cartella) {
  FileInfo info;
  if (const Status visto = fs.Inspect(cestino, &info); !visto.ok()) {
    return visto;
  }
  if (info.kind == FileKind::kMissing) {
    if (const Status fatto = fs.MakeFolder(cestino); !fatto.ok()) {
      return fatto;
    }
  }
  for (int n = 0;; ++n) {
    const std::string dove =
        Percorso(cestino, n == 0 ? scrittura.file : std::to_string(n) + "-" + scrittura.file);
    Status mosso = Immutata(fs, percorso, scrittura.identita);
    mosso = mosso.ok() ? fs.Rename(percorso, dove, RenameMode::kNoReplace) : mosso;
    if (mosso.code() == StatusCode::kOtherDevice) {
      mosso = CopiaNelCestino(fs, percorso, dove, scrittura, cartella);
    }
    if (mosso.code() != StatusCode::kExists || n >= 1000) {
      if (!mosso.ok()) {
        return mosso;
      }
      const Status qui = fs.SyncFolder(FolderOf(percorso).empty() ? "." : FolderOf(percorso));
      const Status la = fs.SyncFolder(cestino);
      *cartella = !qui.ok() ? qui : !la.ok() ? la : *cartella;
      return Status::Ok();
    }
  }
}

}  // namespace

Status LeggiCartella(FileSystem& fs, const std::string& cartella, const DaTenere& tenere,
                     std::vector<Carta>* carte, std::string* file) {
  std::vector<std::string> nomi;
  *file = cartella;
  if (const Status elencata = fs.ListFolder(cartella, &nomi); !elencata.ok()) {
    return elencata;
  }
  std::sort(nomi.begin(), nomi.end());
  carte->clear();
  for (const std::string& nome : nomi) {
    if (!NomeDiCarta(nome)) {
      continue;
    }
    Carta carta;
    carta.file = nome;
    FileInfo info;
    if (const Status visto = fs.Inspect(Percorso(cartella, nome), &info); !visto.ok()) {
      *file = Percorso(cartella, nome);
      return visto;
    }
    if (info.kind == FileKind::kSymlink) {
      carta.tipo = Carta::Tipo::kCollegamento;
      carte->push_back(std::move(carta));
      continue;
    }
    const Status letta = fs.ReadFile(Percorso(cartella, nome), &carta.testo, &carta.identita);
    if (letta.code() == StatusCode::kNotRegular) {
      continue;  // a folder or a pipe that happens to end in .vcf
    }
    if (!letta.ok()) {
      *file = Percorso(cartella, nome);
      return letta;
    }
    carta.lettura = LeggiScheda(carta.testo);
    carta.impronta = Impronta(carta.testo);
    if (!tenere(carta.lettura)) {
      std::string().swap(carta.testo);  // a folder of any size costs the memory of its pairs
    }
    carte->push_back(std::move(carta));
  }
  return Status::Ok();
}

// Returns the first repeat in the order of carte: with uids 1, 2, 1 in a.vcf, b.vcf, c.vcf it
// gives uid 1, a.vcf and c.vcf. The map points into carte, which must stay put during the call.
std::optional<UidDoppio> CercaUidDoppio(const std::vector<Carta>& carte) {
  std::map<std::string, const std::string*> visti;
  for (const Carta& carta : carte) {
    // Cards without a uid are not duplicates of one another.
    if (carta.lettura.uid.empty()) {
      continue;
    }
    // emplace leaves an existing entry alone, so dove still leads to the earlier card's file.
    const auto [dove, nuovo] = visti.emplace(carta.lettura.uid, &carta.file);
    if (!nuovo) {
      return UidDoppio{carta.lettura.uid, *dove->second, carta.file};
    }
  }
  return std::nullopt;
}

std::string TestoIndice(const Indice& indice) {
  std::string testo = std::string(kIntestazione) + "\t" + std::to_string(indice.cartella.device) +
                      "\t" + std::to_string(indice.cartella.inode) + "\n";
  for (const Voce& voce : indice.voci) {
    std::string riga;
    for (const std::string* c : {&voce.uid, &voce.file, &voce.impronta}) {
      Colonna(*c, &riga);
      riga.push_back('\t');
    }
    for (const Campi* campi : {&voce.libro, &voce.scheda}) {
      for (const std::string& c : *campi) {
        Colonna(c, &riga);
        riga.push_back('\t');
      }
    }
    for (const Segno& segno : voce.segni) {
      Colonna(TestoSegno(segno), &riga);
      riga.push_back('\t');
    }
    riga.append(voce.prima_scrittura ? "1\t" : "\t");
    for (std::size_t f = kPrimoPosseduto; f < kCampi; ++f) {
      Colonna(voce.prima_scrittura ? (*voce.prima_scrittura)[f] : "", &riga);
      riga.push_back('\t');
    }
    riga.back() = '\n';
    testo += riga;
  }
  return testo;
}

bool LeggiIndice(std::string_view testo, Indice* indice) {
  std::vector<std::string> colonne;
  bool prima = true;
  std::size_t attese = kColonne;
  *indice = Indice();
  while (!testo.empty()) {
    const std::size_t fine = testo.find('\n');
    if (fine == std::string_view::npos) {
      return false;  // an index cut short
    }
    if (!Colonne(testo.substr(0, fine), &colonne)) {
      return false;
    }
    testo.remove_prefix(fine + 1);
    if (prima) {
      if (colonne.size() != 3 || (colonne[0] != kIntestazione && colonne[0] != kIntestazione1)) {
        return false;
      }
      attese = colonne[0] == kIntestazione ? kColonne : kColonne1;
      indice->cartella.exists = true;
      indice->cartella.device = std::strtoull(colonne[1].c_str(), nullptr, 10);
      indice->cartella.inode = std::strtoull(colonne[2].c_str(), nullptr, 10);
      prima = false;
      continue;
    }
    if (colonne.size() != attese) {
      return false;
    }
    Voce voce{colonne[0], colonne[1], colonne[2], {}, {}, {}, std::nullopt};
    std::move(colonne.begin() + 3, colonne.begin() + 3 + kCampi, voce.libro.begin());
    std::move(colonne.begin() + 3 + kCampi, colonne.begin() + kColonne1, voce.scheda.begin());
    for (std::size_t k = 0; k < kPosseduti && attese == kColonne; ++k) {
      if (!LeggiSegno(colonne[kColonne1 + k], &voce.segni[k])) {
        return false;
      }
    }
    const std::size_t pendente = kColonne1 + kPosseduti;
    if (attese == kColonne && colonne[pendente] == "1") {
      voce.prima_scrittura = Campi();
      for (std::size_t f = kPrimoPosseduto; f < kCampi; ++f) {
        (*voce.prima_scrittura)[f] = colonne[pendente + 1 + f - kPrimoPosseduto];
      }
    }
    indice->voci.push_back(std::move(voce));
  }
  return !prima;
}

// Compares just the two numbers that the index stores for its folder.
bool StessaCartella(const Indice& indice, const FileIdentity& cartella) {
  return indice.cartella.device == cartella.device && indice.cartella.inode == cartella.inode;
}

Status Esegui(FileSystem& fs, const std::string& cartella, const std::string& cestino,
              const Scrittura& scrittura, Status* durevole) {
  const std::string percorso = Percorso(cartella, scrittura.file);
  *durevole = Status::Ok();
  switch (scrittura.tipo) {
    case Scrittura::Tipo::kAggiorna:
      return ScriviFile(fs, DelSync(percorso), percorso, scrittura.testo, RenameMode::kReplace,
                        durevole, std::nullopt, &scrittura.identita);
    case Scrittura::Tipo::kNuova:
      return ScriviFile(fs, DelSync(percorso), percorso, scrittura.testo, RenameMode::kNoReplace,
                        durevole);
    case Scrittura::Tipo::kCestino:
      return NelCestino(fs, percorso, cestino, scrittura, durevole);
  }
  return Status::Ok();
}

void TogliTemporanei(FileSystem& fs, const std::string& cartella, const std::string& prefisso) {
  std::vector<std::string> nomi;
  if (!fs.ListFolder(cartella, &nomi).ok()) {
    return;
  }
  const std::size_t lunghezza = prefisso.size() + 6;
  for (const std::string& nome : nomi) {
    if (nome.size() == lunghezza && nome.compare(0, prefisso.size(), prefisso) == 0) {
      fs.Remove(Percorso(cartella, nome));  // what cannot go now goes at a later run
    }
  }
}

Status ScriviIndice(FileSystem& fs, const std::string& path, const Indice& indice,
                    const FileIdentity& era, Status* durevole) {
  return ScriviFile(fs, PrefissoTemporaneo(path), path, TestoIndice(indice),
                    era.exists ? RenameMode::kReplace : RenameMode::kNoReplace, durevole,
                    NewFileMode{}, era.exists ? &era : nullptr);
}
