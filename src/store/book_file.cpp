#include "store/book_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <tuple>

#include "store/utf8.h"
#include "store/uuid.h"

namespace {

constexpr int kMaxSalti = 40;    // symbolic links followed before giving up, as the kernel does
constexpr int kMaxCopie = 1000;  // emergency copies beside one book before giving up
constexpr std::size_t kPezzo = 1 << 16;  // bytes of a book's text gathered before each write
constexpr std::size_t kMaxNome = 255;    // bytes of a file's name in a folder (NAME_MAX)

// The line end after a record. A line whose last byte is a carriage return gets CR LF, so that
// the load, which drops one carriage return before a line feed, gives that byte back.
std::string_view FineRiga(const utente& ut) {
  const char ultimo = ut.oltre.empty() ? Campo(ut.mail).back() : ut.oltre.back();
  return ultimo == '\r' ? "\r\n" : "\n";
}

// Builds the record of one line (without its line end) in ut.
void RecordDaRiga(std::string_view linea, utente* ut) {
  char colonne[kLargRiga];
  std::memset(colonne, ' ', sizeof colonne);
  std::memcpy(colonne, linea.data(), std::min(linea.size(), sizeof colonne));
  ut->oltre.assign(linea.size() > kLargRiga ? linea.substr(kLargRiga) : std::string_view());
  const char* da = colonne;
  const auto prendi = [&da](auto& campo) {  // the columns are blank-filled already
    const std::size_t larghezza = sizeof campo - 1;
    std::memcpy(campo, da, larghezza);
    campo[larghezza] = '\0';
    da += larghezza;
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
Status TrovaRubrica(FileSystem& fs, const std::string& libro, std::string* percorso,
                    FileInfo* info) {
  std::string p = libro;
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

// Writes the book's text through file, which then takes the book's place as mode says.
// The book keeps its permission bits, owner and group; a new book gets the default ones.
ReplaceOutcome Sostituisci(AtomicFile& file, const FileInfo& info, const utente rubrica[],
                           int numrec, std::string_view coda, RenameMode mode) {
  std::optional<NewFileMode> modo;
  if (info.kind == FileKind::kRegular) {
    modo = NewFileMode{info.permissions, std::make_pair(info.owner, info.group)};
  }
  ReplaceOutcome esito = file.Open(modo);
  if (!esito.ok()) {
    return esito;
  }
  ScriviRighe(rubrica, numrec, coda, [&](std::string_view pezzo) {
    esito = file.Write(pezzo);
    return esito.cause;
  });
  return esito.ok() ? file.Commit(mode) : esito;
}

// The name part of path, cut so that riserva more bytes still fit within the length a folder
// allows a name. A cut never splits a UTF-8 character, and ends in "~" and a mark of the whole
// name (eight hexadecimal digits of its SHA-1), so that two long names never give one.
std::string NomeAccorciato(const std::string& path, std::size_t riserva) {
  std::string nome = path.substr(FolderOf(path).size());
  const std::size_t massimo = kMaxNome - riserva;
  if (nome.size() <= massimo) {
    return nome;
  }
  const std::array<std::uint8_t, 20> impronta = Sha1(nome);
  static const char kCifre[] = "0123456789abcdef";
  std::string segno = "~";
  for (int i = 0; i < 4; ++i) {
    segno.push_back(kCifre[impronta[i] >> 4]);
    segno.push_back(kCifre[impronta[i] & 0x0F]);
  }
  nome.resize(TaglioUtf8(nome, massimo - segno.size()));
  return nome + segno;
}

// The prefix of the unique temporary beside the file at libro: "." + its name + ".", before the
// six characters that make it unique.
std::string PrefissoTemporaneo(const std::string& libro) {
  return FolderOf(libro) + "." + NomeAccorciato(libro, 2 + 6) + ".";
}

// What the names of the emergency copies beside the book begin with: its name and ".save".
std::string BaseCopie(const PostoRubrica& posto) {
  const std::size_t numero = std::to_string(kMaxCopie).size() + 1;  // "." and the digits
  return NomeAccorciato(posto.accanto, 5 + numero) + ".save";
}

// Whether the folder that would hold the file libro does not exist.
bool CartellaMancante(FileSystem& fs, const std::string& libro) {
  const std::string cartella = FolderOf(libro);
  FileInfo info;
  return !cartella.empty() && fs.Inspect(cartella, &info).ok() && info.kind == FileKind::kMissing;
}

// Notes in *caricamento what opening the book file gave: nothing for success, else a missing
// book or one that cannot be read, with its cause.
void NotaApertura(FileSystem& fs, const std::string& libro, const Status& aperto,
                  Caricamento* caricamento) {
  if (!aperto.ok()) {
    caricamento->esito = aperto.code() == StatusCode::kNotFound ? Caricamento::Esito::kAssente
                                                                : Caricamento::Esito::kIlleggibile;
    caricamento->causa = aperto;
  }
  if (caricamento->esito == Caricamento::Esito::kAssente && CartellaMancante(fs, libro)) {
    caricamento->causa = Status::NoFolder();
  }
}

// Reads the book file's text into *testo; the outcome says whether it could, and which file.
Caricamento LeggiTesto(FileSystem& fs, const std::string& libro, std::string* testo) {
  Caricamento caricamento;
  NotaApertura(fs, libro, fs.ReadFile(libro, testo, &caricamento.identita), &caricamento);
  return caricamento;
}

// The name of the nth emergency copy beside the book, from 0: accanto.save, .save.1, .save.2...
std::string NomeCopia(const PostoRubrica& posto, int n) {
  return FolderOf(posto.accanto) + BaseCopie(posto) + (n == 0 ? "" : "." + std::to_string(n));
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

Status ScriviRighe(const utente rubrica[], int numrec, std::string_view coda,
                   const std::function<Status(std::string_view)>& scrivi) {
  std::string pezzo;
  pezzo.reserve(kPezzo + kLargRiga + 2);
  Status scritto = Status::Ok();
  const auto manda = [&](std::string_view testo) {
    if (scritto.ok() && !testo.empty()) {
      scritto = scrivi(testo);
    }
  };
  for (int i = 0; i < numrec && scritto.ok(); ++i) {
    const utente& ut = rubrica[i];
    if (ut.flagDel != kValido) {
      continue;
    }
    pezzo.append(Campo(ut.cognome)).append(Campo(ut.nome)).append(Campo(ut.indirizzo));
    pezzo.append(Campo(ut.tel)).append(Campo(ut.cell)).append(Campo(ut.mail));
    if (ut.oltre.size() > kPezzo) {  // a long tail goes as it is, never copied
      manda(pezzo);
      pezzo.clear();
      manda(ut.oltre);
    } else {
      pezzo.append(ut.oltre);
    }
    pezzo.append(FineRiga(ut));
    if (pezzo.size() >= kPezzo) {
      manda(pezzo);
      pezzo.clear();
    }
  }
  manda(pezzo);
  manda(coda);
  return scritto;
}

std::string ComponiRighe(const utente rubrica[], int numrec, std::string_view coda) {
  std::string testo;
  ScriviRighe(rubrica, numrec, coda, [&testo](std::string_view pezzo) {
    testo.append(pezzo);
    return Status::Ok();
  });
  return testo;
}

Caricamento CaricaRubrica(FileSystem& fs, const std::string& libro, utente rubrica[], int* pnumrec,
                          std::string* coda) {
  try {
    std::string testo;
    Caricamento caricamento = LeggiTesto(fs, libro, &testo);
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
  } catch (const std::bad_alloc&) {
    Caricamento caricamento;
    caricamento.esito = Caricamento::Esito::kIlleggibile;
    caricamento.causa = Status::FromErrno(ENOMEM);
    return caricamento;
  }
}

LettoreLibro::~LettoreLibro() {
  if (file_ >= 0) {
    fs_.Close(file_);  // only read: nothing is lost when the close fails
  }
}

Caricamento LettoreLibro::Apri() {
  Caricamento caricamento;
  const Status aperto = fs_.OpenForReading(libro_, &file_, &caricamento.identita);
  if (!aperto.ok()) {
    file_ = -1;
  }
  NotaApertura(fs_, libro_, aperto, &caricamento);
  return caricamento;
}

bool LettoreLibro::Riempi() {
  if (pos_ < fine_) {
    return true;
  }
  if (file_ < 0 || !causa_.ok()) {
    return false;
  }
  pos_ = fine_ = 0;
  causa_ = fs_.Read(file_, buf_, sizeof buf_, &fine_);
  return causa_.ok() && fine_ > 0;
}

bool LettoreLibro::Prossimo(utente* ut) {
  char colonne[kLargRiga + 1];  // one more than a record, to tell a carriage return
  std::size_t lunghezza = 0;
  char ultimo = '\0';
  bool chiusa = false;
  while (!chiusa && Riempi()) {
    const char* inizio = buf_ + pos_;
    const std::size_t resto = fine_ - pos_;
    const char* a_capo = static_cast<const char*>(std::memchr(inizio, '\n', resto));
    const std::size_t presi = a_capo != nullptr ? static_cast<std::size_t>(a_capo - inizio) : resto;
    if (lunghezza < sizeof colonne) {
      std::memcpy(colonne + lunghezza, inizio, std::min(presi, sizeof colonne - lunghezza));
    }
    if (presi > 0) {
      ultimo = inizio[presi - 1];
    }
    lunghezza += presi;
    pos_ += presi + (a_capo != nullptr ? 1 : 0);
    chiusa = a_capo != nullptr;
  }
  if (!causa_.ok() || (!chiusa && lunghezza == 0)) {
    return false;
  }
  if (ultimo == '\r' && lunghezza > 0) {
    --lunghezza;
  }
  ++numero_;
  if (lunghezza != kLargRiga) {
    anomale_.push_back({numero_, lunghezza});
  }
  RecordDaRiga(std::string_view(colonne, std::min(lunghezza, kLargRiga)), ut);
  return true;
}

std::string PostoRubrica::Cartella() const {
  const std::string cartella = FolderOf(libro);
  return cartella.empty() ? "." : cartella;
}

std::string PostoRubrica::FileLock() const {
  return FolderOf(accanto) + "." + NomeAccorciato(accanto, 1 + 5) + ".lock";
}

PostoRubrica TrovaPosto(FileSystem& fs, const std::string& libro) {
  PostoRubrica posto;
  posto.causa = TrovaRubrica(fs, libro, &posto.libro, &posto.info);
  const bool file_o_niente =
      posto.info.kind == FileKind::kRegular || posto.info.kind == FileKind::kMissing;
  posto.accanto = posto.causa.ok() && file_o_niente ? posto.libro : libro;
  posto.cartella_mancante =
      posto.info.kind == FileKind::kMissing && CartellaMancante(fs, posto.libro);
  return posto;
}

Copia SalvaCopia(FileSystem& fs, const PostoRubrica& posto, const utente rubrica[], int numrec,
                 std::string_view coda) {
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
  try {
    copia.causa = ScriviRighe(rubrica, numrec, coda,
                              [&](std::string_view pezzo) { return fs.Write(file, pezzo); });
  } catch (const std::bad_alloc&) {
    copia.causa = Status::FromErrno(ENOMEM);
  }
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

std::vector<CopiaLasciata> CopieLasciate(FileSystem& fs, const PostoRubrica& posto) {
  const std::string cartella = FolderOf(posto.accanto);
  const std::string base = BaseCopie(posto);
  std::vector<std::string> nomi;
  if (!fs.ListFolder(cartella.empty() ? "." : cartella, &nomi).ok()) {
    return {};
  }
  struct Trovata {
    long numero;  // .save is 0
    std::string nome;
    FileInfo info;
  };
  std::vector<Trovata> copie;
  for (const std::string& nome : nomi) {
    if (nome.compare(0, base.size(), base) != 0) {
      continue;
    }
    const std::string resto = nome.substr(base.size());
    const bool numerata = resto.size() > 1 && resto.size() <= 10 && resto[0] == '.' &&
                          resto.find_first_not_of("0123456789", 1) == std::string::npos;
    if (resto.empty() || numerata) {
      Trovata t{resto.empty() ? 0 : std::stol(resto.substr(1)), cartella + nome, FileInfo{}};
      fs.Inspect(t.nome, &t.info);  // a copy that cannot be looked at counts as the oldest
      copie.push_back(std::move(t));
    }
  }
  // A new copy takes the lowest free number, so the numbers say nothing of age: the times do.
  std::sort(copie.begin(), copie.end(), [](const Trovata& a, const Trovata& b) {
    return std::tie(a.info.mtime_seconds, a.info.mtime_nanoseconds, a.numero) <
           std::tie(b.info.mtime_seconds, b.info.mtime_nanoseconds, b.numero);
  });
  std::vector<CopiaLasciata> ordinate;
  for (Trovata& copia : copie) {
    ordinate.push_back({std::move(copia.nome), copia.info.mtime_seconds});
  }
  return ordinate;
}

Salvataggio SalvaRubrica(FileSystem& fs, const std::string& libro, const utente rubrica[],
                         int numrec, const std::string& coda, RenameMode mode, Blocco blocco) {
  Salvataggio salvataggio;
  salvataggio.modo = mode;
  salvataggio.nome = libro;
  FileInfo info;
  salvataggio.causa_ricerca = TrovaRubrica(fs, libro, &salvataggio.libro, &info);
  if (salvataggio.causa_ricerca.ok() &&
      (info.kind == FileKind::kOther || info.kind == FileKind::kFolder)) {
    salvataggio.causa_ricerca = Status::NotRegular();
  }
  if (!salvataggio.causa_ricerca.ok()) {
    return salvataggio;
  }
  // Only the default book, where it stands, is saved through the fixed name, and only under its
  // lock. Beside any other file that name might be someone else's, and without the lock another
  // run may be writing it: a new name is made then, and a leftover of ours in the working
  // folder goes only when the lock says no one else can be saving.
  const bool predefinita = libro == kFileRubrica && blocco == Blocco::kTenuto;
  const bool fissa = predefinita && salvataggio.libro == kFileRubrica;
  if (predefinita && !fissa) {
    fs.Remove(kFileTemporaneo);
  }
  AtomicFile file(fs, fissa ? kFileTemporaneo : PrefissoTemporaneo(salvataggio.libro),
                  fissa ? TempName::kFixed : TempName::kUnique, salvataggio.libro);
  try {
    salvataggio.esito = Sostituisci(file, info, rubrica, numrec, coda, mode);
  } catch (const std::bad_alloc&) {
    salvataggio.esito.step = ReplaceOutcome::Step::kWrite;
    salvataggio.esito.cause = Status::FromErrno(ENOMEM);
  }
  salvataggio.temporaneo = file.temporary();
  return salvataggio;
}
