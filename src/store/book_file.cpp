#include "store/book_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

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

}  // namespace

Caricamento CaricaRubrica(FileSystem& fs, const std::string& libro, std::vector<utente>* rubrica,
                          int capienza, int* pnumrec, std::string* coda) {
  try {
    LettoreLibro lettore(fs, libro);
    Caricamento caricamento = lettore.Apri();
    if (caricamento.esito != Caricamento::Esito::kCaricata) {
      return caricamento;
    }
    std::vector<utente> lette;
    Lettura lettura;
    LetturaRighe righe(&lette, capienza, lettore.dimensione(), &lettura);
    std::string_view pezzo;
    while (lettore.Pezzo(&pezzo)) {
      righe.Prendi(pezzo);
    }
    if (!lettore.causa().ok()) {
      caricamento.esito = Caricamento::Esito::kIlleggibile;
      caricamento.causa = lettore.causa();
      return caricamento;
    }
    righe.Fine();
    *rubrica = std::move(lette);
    *pnumrec = lettura.numrec;
    *coda = std::move(lettura.coda);
    caricamento.anomale = std::move(lettura.anomale);
    caricamento.righe_oltre = lettura.righe_oltre;
    caricamento.capienza = capienza;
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
  } else {
    dimensione_ = static_cast<std::size_t>(caricamento.identita.size);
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

bool LettoreLibro::Pezzo(std::string_view* pezzo) {
  if (!Riempi()) {
    return false;
  }
  *pezzo = std::string_view(buf_ + pos_, fine_ - pos_);
  pos_ = fine_;
  return true;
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
  // Only the default book, where it stands, is saved through the fixed name, only under its lock,
  // and only when nothing stands at that name: beside any other file it might be someone
  // else's, without the lock another run may be writing it, and what stands there (a second
  // book, a backup) is never removed. A new name is made then.
  const bool predefinita = libro == kFileRubrica && blocco == Blocco::kTenuto;
  FileInfo temporaneo;
  salvataggio.temporaneo_occupato =
      predefinita && salvataggio.libro == kFileRubrica &&
      (!fs.Inspect(kFileTemporaneo, &temporaneo).ok() || temporaneo.kind != FileKind::kMissing);
  const bool fissa =
      predefinita && salvataggio.libro == kFileRubrica && !salvataggio.temporaneo_occupato;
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
