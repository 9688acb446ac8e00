#include "store/book_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kMaxSalti = 40;  // symbolic links followed before giving up, as the kernel does

// Builds the record of one line (without its line end) in ut.
void RecordDaRiga(std::string_view linea, utente* ut) {
  char colonne[kLargRiga];
  std::memset(colonne, ' ', sizeof colonne);
  std::memcpy(colonne, linea.data(), std::min(linea.size(), sizeof colonne));
  // A carriage return in the last column would be taken for half of a Windows line end when the
  // saved book is read again.
  if (colonne[kLargRiga - 1] == '\r') {
    colonne[kLargRiga - 1] = ' ';
  }
  const std::string_view riga(colonne, sizeof colonne);
  int da = 0;
  const auto prendi = [&](char* campo, int larghezza) {
    RiempiCampo(campo, larghezza, riga.substr(da, larghezza));
    da += larghezza;
  };
  prendi(ut->cognome, kLargCognome);
  prendi(ut->nome, kLargNome);
  prendi(ut->indirizzo, kLargIndirizzo);
  prendi(ut->tel, kLargTel);
  prendi(ut->cell, kLargCell);
  prendi(ut->mail, kLargMail);
  ut->flagDel = kValido;
}

int ContaRighe(std::string_view testo) {
  const auto fine = std::count(testo.begin(), testo.end(), '\n');
  const bool ultima_aperta = !testo.empty() && testo.back() != '\n';
  return static_cast<int>(fine) + (ultima_aperta ? 1 : 0);
}

// The folder part of path, with its closing slash; empty for a bare name.
std::string Cartella(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows the book file's name through symbolic links to what holds the book, and tells what
// stands there.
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
                                                             : Cartella(p) + destinazione;
  }
  return Status::FromErrno(ELOOP);
}

void AvvisaAnomalie(Console& console, const Lettura& lettura) {
  for (const RigaAnomala& riga : lettura.anomale) {
    console.Print("Attenzione: la riga ", std::to_string(riga.numero), " del file DI TESTO ",
                  kFileRubrica, " ha ", std::to_string(riga.lunghezza), " caratteri invece di ",
                  std::to_string(kLargRiga), "\n");
  }
  if (lettura.righe_oltre > 0) {
    console.Print("Attenzione: il file DI TESTO ", kFileRubrica, " ha ",
                  std::to_string(kMaxUtenti + lettura.righe_oltre),
                  " righe: sono caricate le prime ", std::to_string(kMaxUtenti),
                  ", le altre sono riscritte in coda al file al salvataggio\n");
  }
  if (!lettura.anomale.empty() || lettura.righe_oltre > 0) {
    console.Print("\n");
  }
}

// Writes text to the new file at temp and closes it; on failure says what failed.
Status ScriviTemporaneo(Console& console, FileSystem& fs, int file, const std::string& temp,
                        std::string_view testo) {
  Status s = fs.Write(file, testo);
  if (s.ok()) {
    s = fs.Sync(file);
  }
  const Status chiuso = fs.Close(file);
  if (s.ok()) {
    s = chiuso;
  }
  if (!s.ok()) {
    console.Print("Impossibile scrivere il file DI TESTO ", temp, ": ", s.Causa(), "\n\n");
  }
  return s;
}

// Writes the book's text to a new temporary file beside the book and renames it over the book.
// On failure the temporary file is removed and the book is untouched.
Status SostituisciRubrica(Console& console, FileSystem& fs, const std::string& libro,
                          const FileInfo& info, std::string_view testo) {
  const std::string temp = Cartella(libro) + kFileTemporaneo;
  Status s = fs.Remove(temp);  // a leftover, or a link planted there, is never written through
  int file = -1;
  if (s.ok() || s.code() == StatusCode::kNotFound) {
    const std::optional<unsigned> permessi =
        info.kind == FileKind::kRegular ? std::optional<unsigned>(info.permissions) : std::nullopt;
    s = fs.CreateExclusive(temp, permessi, &file);
  }
  if (!s.ok()) {
    console.Print("Impossibile aprire IN WRITE il file DI TESTO ", temp, "\n\n");
    return s;
  }
  console.Clear();
  console.Print("\n-- INIZIO SALVATAGGIO RUBRICA  SU FILE DI TESTO ", kFileRubrica, " --\n");
  s = ScriviTemporaneo(console, fs, file, temp, testo);
  if (s.ok()) {
    s = fs.Rename(temp, libro);
    if (!s.ok()) {
      console.Print("Impossibile sostituire il file DI TESTO ", libro, " con ", temp, ": ",
                    s.Causa(), "\n\n");
    }
  }
  if (!s.ok()) {
    fs.Remove(temp);  // nothing more can be done when even this fails
  }
  return s;
}

}  // namespace

void LeggiRighe(std::string_view testo, utente rubrica[], Lettura* lettura) {
  *lettura = Lettura{};
  int numero = 0;
  while (!testo.empty() && lettura->numrec < kMaxUtenti) {
    const std::size_t fine = testo.find('\n');
    std::string_view linea = testo.substr(0, fine);
    testo.remove_prefix(fine == std::string_view::npos ? testo.size() : fine + 1);
    if (!linea.empty() && linea.back() == '\r') {
      linea.remove_suffix(1);
    }
    ++numero;
    if (linea.size() != static_cast<std::size_t>(kLargRiga)) {
      lettura->anomale.push_back({numero, linea.size()});
    }
    utente ut;
    RecordDaRiga(linea, &ut);
    rubrica[lettura->numrec++] = ut;
  }
  lettura->coda = testo;
  lettura->righe_oltre = ContaRighe(testo);
}

std::string ComponiRighe(const utente rubrica[], int numrec, std::string_view coda) {
  std::string testo;
  testo.reserve(static_cast<std::size_t>(numrec) * (kLargRiga + 1) + coda.size());
  for (int i = 0; i < numrec; ++i) {
    const utente& ut = rubrica[i];
    if (ut.flagDel == kValido) {
      testo.append(Campo(ut.cognome)).append(Campo(ut.nome)).append(Campo(ut.indirizzo));
      testo.append(Campo(ut.tel)).append(Campo(ut.cell)).append(Campo(ut.mail)).append("\n");
    }
  }
  testo.append(coda);
  return testo;
}

void CaricaRubrica(Console& console, FileSystem& fs, utente rubrica[], int* pnumrec,
                   std::string* coda) {
  console.Clear();
  std::string testo;
  if (!fs.ReadFile(kFileRubrica, &testo).ok()) {
    console.Print("Impossibile aprire IN READ il file DI TESTO ", kFileRubrica, "\n\n");
    return;
  }
  Lettura lettura;
  LeggiRighe(testo, rubrica, &lettura);
  AvvisaAnomalie(console, lettura);
  *pnumrec = lettura.numrec;
  *coda = std::move(lettura.coda);
  caricaDati = 0;
}

void SalvaRubrica(Console& console, FileSystem& fs, const utente rubrica[], int numrec,
                  const std::string& coda, int* pesito) {
  std::string libro;
  FileInfo info;
  Status s = TrovaRubrica(fs, &libro, &info);
  if (!s.ok()) {
    console.Print("Impossibile trovare il file DI TESTO ", kFileRubrica, ": ", s.Causa(), "\n\n");
  } else {
    s = SostituisciRubrica(console, fs, libro, info, ComponiRighe(rubrica, numrec, coda));
  }
  if (s.ok()) {
    const Status durevole = fs.SyncFolder(Cartella(libro).empty() ? "." : Cartella(libro));
    if (!durevole.ok()) {
      console.Print("Attenzione: rubrica salvata, ma non e' certo che sia gia' scritta sul disco (",
                    durevole.Causa(), ")\n");
    }
  }
  console.Print("\n--FINE SALVATAGGIO RUBRICA SU FILE DI TESTO ", kFileRubrica, " --\n\n");
  *pesito = s.ok() ? 0 : 1;
}

bool RubricaAssente(FileSystem& fs) {
  std::string libro;
  FileInfo info;
  return TrovaRubrica(fs, &libro, &info).ok() && info.kind == FileKind::kMissing;
}
