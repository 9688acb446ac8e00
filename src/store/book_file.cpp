#include "store/book_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kMaxSalti = 40;    // symbolic links followed before giving up, as the kernel does
constexpr int kMaxCopie = 1000;  // emergency copies beside one book before giving up

// Builds the record of one line (without its line end) in ut.
void RecordDaRiga(std::string_view linea, utente* ut) {
  char colonne[kLargRiga];
  std::memset(colonne, ' ', sizeof colonne);
  std::memcpy(colonne, linea.data(), std::min(linea.size(), sizeof colonne));
  ut->oltre.assign(linea.size() > kLargRiga ? linea.substr(kLargRiga) : std::string_view());
  // A carriage return ending the line would be taken for half of a Windows line end when the
  // saved book is read again.
  if (ut->oltre.empty() && colonne[kLargRiga - 1] == '\r') {
    colonne[kLargRiga - 1] = ' ';
  }
  std::string_view riga(colonne, sizeof colonne);
  const auto prendi = [&riga](auto& campo) {
    const std::size_t larghezza = sizeof campo - 1;
    RiempiCampo(campo, riga.substr(0, larghezza));
    riga.remove_prefix(larghezza);
  };
  prendi(ut->cognome);
  prendi(ut->nome);
  prendi(ut->indirizzo);
  prendi(ut->tel);
  prendi(ut->cell);
  prendi(ut->mail);
  ut->flagDel = kValido;
}

// Takes the next line off *testo into *ut, counting it in *numero and noting it in *anomale
// when its length is not a record's; false when no line is left.
bool ProssimoRecord(std::string_view* testo, int* numero, utente* ut,
                    std::vector<RigaAnomala>* anomale) {
  if (testo->empty()) {
    return false;
  }
  const std::size_t fine = testo->find('\n');
  std::string_view linea = testo->substr(0, fine);
  testo->remove_prefix(fine == std::string_view::npos ? testo->size() : fine + 1);
  if (!linea.empty() && linea.back() == '\r') {
    linea.remove_suffix(1);
  }
  ++*numero;
  if (linea.size() != kLargRiga) {
    anomale->push_back({*numero, linea.size()});
  }
  RecordDaRiga(linea, ut);
  return true;
}

int ContaRighe(std::string_view testo) {
  const auto fine = std::count(testo.begin(), testo.end(), '\n');
  const bool ultima_aperta = !testo.empty() && testo.back() != '\n';
  return static_cast<int>(fine) + (ultima_aperta ? 1 : 0);
}

// Follows the book file's name through symbolic links to what holds the book, and tells what
// stands there. A relative target is taken from the folder of the link that holds it.
Status TrovaRubrica(FileSystem& fs, std::string* percorso, FileInfo* info) {
  std::string p = kFileRubrica;
  for (int salti = 0; salti <= kMaxSalti; ++salti) {
    const Status s = fs.Inspect(p, info);
    if (!s.ok() || info->kind != FileKind::kSymlink) {
      *percorso = p;
      return s;
    }
    std::string destinazione;
    const Status letto = fs.ReadLink(p, &destinazione);
    if (!letto.ok()) {
      return letto;
    }
    p = !destinazione.empty() && destinazione.front() == '/' ? destinazione
                                                             : FolderOf(p) + destinazione;
  }
  return Status::FromErrno(ELOOP);
}

// Writes testo through file, which then takes the book's place as mode says.
// The book keeps its permission bits, owner and group; a new book gets the default ones.
ReplaceOutcome Sostituisci(AtomicFile& file, const FileInfo& info, std::string_view testo,
                           RenameMode mode) {
  std::optional<NewFileMode> modo;
  if (info.kind == FileKind::kRegular) {
    modo = NewFileMode{info.permissions, std::make_pair(info.owner, info.group)};
  }
  ReplaceOutcome esito = file.Open(modo);
  if (esito.ok()) {
    esito = file.Write(testo);
  }
  if (esito.ok()) {
    esito = file.Commit(mode);
  }
  return esito;
}

// Reads the book file's text into *testo; the outcome says whether it could, and which file.
Caricamento LeggiTesto(FileSystem& fs, std::string* testo) {
  Caricamento caricamento;
  const Status letto = fs.ReadFile(kFileRubrica, testo, &caricamento.identita);
  if (!letto.ok()) {
    caricamento.esito = letto.code() == StatusCode::kNotFound ? Caricamento::Esito::kAssente
                                                              : Caricamento::Esito::kIlleggibile;
    caricamento.causa = letto;
  }
  return caricamento;
}

// The name of the nth emergency copy beside the book, from 0: accanto.save, .save.1, .save.2...
std::string NomeCopia(const PostoRubrica& posto, int n) {
  return posto.accanto + ".save" + (n == 0 ? "" : "." + std::to_string(n));
}

}  // namespace

void LeggiRighe(std::string_view testo, utente rubrica[], Lettura* lettura) {
  *lettura = Lettura{};
  int numero = 0;
  utente ut;
  while (lettura->numrec < kMaxUtenti && ProssimoRecord(&testo, &numero, &ut, &lettura->anomale)) {
    rubrica[lettura->numrec++] = ut;
  }
  lettura->coda = testo;
  lettura->righe_oltre = ContaRighe(testo);
}

void LeggiTutte(std::string_view testo, std::vector<utente>* tutti,
                std::vector<RigaAnomala>* anomale) {
  int numero = 0;
  utente ut;
  while (ProssimoRecord(&testo, &numero, &ut, anomale)) {
    tutti->push_back(ut);
  }
}

std::string ComponiRighe(const utente rubrica[], int numrec, std::string_view coda) {
  std::string testo;
  std::size_t lunghezza = coda.size();
  for (int i = 0; i < numrec; ++i) {
    lunghezza += kLargRiga + rubrica[i].oltre.size() + 1;
  }
  testo.reserve(lunghezza);
  for (int i = 0; i < numrec; ++i) {
    const utente& ut = rubrica[i];
    if (ut.flagDel == kValido) {
      testo.append(Campo(ut.cognome)).append(Campo(ut.nome)).append(Campo(ut.indirizzo));
      testo.append(Campo(ut.tel)).append(Campo(ut.cell)).append(Campo(ut.mail));
      testo.append(ut.oltre).append("\n");
    }
  }
  testo.append(coda);
  return testo;
}

Caricamento CaricaRubrica(FileSystem& fs, utente rubrica[], int* pnumrec, std::string* coda) {
  std::string testo;
  Caricamento caricamento = LeggiTesto(fs, &testo);
  if (caricamento.esito != Caricamento::Esito::kCaricata) {
    return caricamento;
  }
  Lettura lettura;
  LeggiRighe(testo, rubrica, &lettura);
  *pnumrec = lettura.numrec;
  *coda = std::move(lettura.coda);
  caricamento.anomale = std::move(lettura.anomale);
  caricamento.righe_oltre = lettura.righe_oltre;
  caricaDati = 0;
  return caricamento;
}

Caricamento LeggiLibro(FileSystem& fs, std::vector<utente>* tutti) {
  std::string testo;
  Caricamento caricamento = LeggiTesto(fs, &testo);
  if (caricamento.esito != Caricamento::Esito::kCaricata) {
    return caricamento;
  }
  LeggiTutte(testo, tutti, &caricamento.anomale);
  return caricamento;
}

std::string PostoRubrica::Cartella() const {
  const std::string cartella = FolderOf(libro);
  return cartella.empty() ? "." : cartella;
}

std::string PostoRubrica::FileLock() const {
  const std::string cartella = FolderOf(accanto);
  return cartella + "." + accanto.substr(cartella.size()) + ".lock";
}

PostoRubrica TrovaPosto(FileSystem& fs) {
  PostoRubrica posto;
  posto.causa = TrovaRubrica(fs, &posto.libro, &posto.info);
  const bool file_o_niente =
      posto.info.kind == FileKind::kRegular || posto.info.kind == FileKind::kMissing;
  posto.accanto = posto.causa.ok() && file_o_niente ? posto.libro : std::string(kFileRubrica);
  return posto;
}

Copia SalvaCopia(FileSystem& fs, const PostoRubrica& posto, const std::string& testo) {
  const unsigned permessi = posto.info.kind == FileKind::kRegular ? posto.info.permissions : 0600;
  Copia copia;
  copia.nome = NomeCopia(posto, 0);
  int file = -1;
  for (int n = 0; n < kMaxCopie; ++n) {
    const std::string nome = NomeCopia(posto, n);
    copia.causa = fs.CreateExclusive(nome, NewFileMode{permessi, std::nullopt}, &file);
    if (copia.causa.code() != StatusCode::kExists) {
      copia.nome = nome;
      break;
    }
  }
  if (!copia.causa.ok()) {
    return copia;
  }
  copia.causa = fs.Write(file, testo);
  const Status sincronizzato = copia.causa.ok() ? fs.Sync(file) : Status::Ok();
  const Status chiuso = fs.Close(file);
  if (copia.causa.ok()) {
    copia.causa = sincronizzato.ok() ? chiuso : sincronizzato;
  }
  if (!copia.causa.ok()) {
    fs.Remove(copia.nome);  // a copy cut short would be taken for a whole one
    return copia;
  }
  const std::string cartella = FolderOf(posto.accanto);
  fs.SyncFolder(cartella.empty() ? "." : cartella);  // the copy is whole; its name soon will be
  return copia;
}

std::vector<std::string> CopieLasciate(FileSystem& fs, const PostoRubrica& posto) {
  std::vector<std::string> copie;
  for (int n = 0; n < kMaxCopie; ++n) {
    const std::string nome = NomeCopia(posto, n);
    FileInfo info;
    if (!fs.Inspect(nome, &info).ok() || info.kind == FileKind::kMissing) {
      break;
    }
    copie.push_back(nome);
  }
  return copie;
}

Salvataggio SalvaRubrica(FileSystem& fs, const utente rubrica[], int numrec,
                         const std::string& coda, RenameMode mode) {
  Salvataggio salvataggio;
  salvataggio.modo = mode;
  FileInfo info;
  salvataggio.causa_ricerca = TrovaRubrica(fs, &salvataggio.libro, &info);
  if (salvataggio.causa_ricerca.ok() && info.kind == FileKind::kOther) {
    salvataggio.causa_ricerca = Status::NotRegular();
  }
  if (!salvataggio.causa_ricerca.ok()) {
    return salvataggio;
  }
  // Beside a link's target the fixed name might be someone else's file: a new name is made
  // there, and a leftover of ours in the working folder goes.
  const bool collegata = salvataggio.libro != kFileRubrica;
  if (collegata) {
    fs.Remove(kFileTemporaneo);
  }
  const std::string nome = salvataggio.libro.substr(FolderOf(salvataggio.libro).size());
  AtomicFile file(fs, collegata ? FolderOf(salvataggio.libro) + "." + nome + "." : kFileTemporaneo,
                  collegata ? TempName::kUnique : TempName::kFixed, salvataggio.libro);
  salvataggio.esito = Sostituisci(file, info, ComponiRighe(rubrica, numrec, coda), mode);
  salvataggio.temporaneo = file.temporary();
  return salvataggio;
}
