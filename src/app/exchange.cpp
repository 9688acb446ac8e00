#include "app/exchange.h"

#include <algorithm>
#include <vector>

#include "app/book_messages.h"
#include "app/book_table.h"
#include "app/session.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/query.h"
#include "exchange/sorgente.h"
#include "os/process.h"
#include "store/book_file.h"
#include "store/ordering.h"

namespace {

constexpr std::size_t kBlocco = 1 << 16;  // bytes gathered before each write

// A book whose reading stopped halfway: its line on standard error, and status 1.
int LetturaFallita(FileSystem& fs, const LettoreLibro& lettore, const std::string& libro,
                   Controlli controlli) {
  Errore(fs, "Impossibile leggere il file DI TESTO " + Mostrato(libro, controlli) + ": " +
                 lettore.causa().Causa() + "\n");
  return 1;
}

// The end of a run that wrote its output: 0, or 1 with the cause named (a reader that went away
// is no news to anyone).
int FineScrittura(FileSystem& fs, const Status& scritto, const char* cosa) {
  if (scritto.ok()) {
    return 0;
  }
  if (scritto.code() != StatusCode::kBrokenPipe) {
    Errore(fs,
           std::string("rubrica: impossibile scrivere ") + cosa + ": " + scritto.Causa() + "\n");
  }
  return 1;
}

// Why a contact was left out; piena is the words for a table with no room left.
std::string_view Motivo(Scarto scarto, std::string_view piena) {
  switch (scarto) {
    case Scarto::kSenzaNome:
      return "senza nome";
    case Scarto::kIncompleta:
      return "scheda senza END:VCARD";
    case Scarto::kVirgolette:
      return "virgolette aperte fino alla fine del file";
    case Scarto::kNellaRubrica:
      return "gia' nella rubrica";
    case Scarto::kRipetuta:
      return "ripetuto piu' sopra nel file";
    case Scarto::kGruppo:
      return "gruppo di contatti";
    case Scarto::kRubricaPiena:
      break;
  }
  return piena;
}

// Appends "riga N (COGNOME NOME)" to *testo, the names shown as controlli says.
void AggiungiChi(int riga, std::string_view cognome, std::string_view nome, Controlli controlli,
                 std::string* testo) {
  testo->append("riga ").append(std::to_string(riga));
  const bool con_nome = !nome.empty() && nome != "-";
  if (cognome.empty() && !con_nome) {
    return;
  }
  testo->append(" (").append(Mostrato(cognome, controlli));
  if (con_nome) {
    testo->append(cognome.empty() ? "" : " ").append(Mostrato(nome, controlli));
  }
  testo->push_back(')');
}

// "riga N (COGNOME NOME)", the names shown as controlli says.
std::string Chi(int riga, std::string_view cognome, std::string_view nome, Controlli controlli) {
  std::string chi;
  AggiungiChi(riga, cognome, nome, controlli, &chi);
  return chi;
}

// What standard error is told of a value that did not come in whole.
std::string Difettoso(const Difetto& d, Controlli controlli) {
  switch (d.tipo) {
    case Difetto::Tipo::kAccorciato:
      return d.campo + " accorciato alla larghezza del campo";
    case Difetto::Tipo::kTroppoLungo:
      return "valore di " + d.campo +
             " piu' lungo del campo, non importato: " + Mostrato(d.valore, controlli);
    case Difetto::Tipo::kInternoFuori:
      break;
  }
  return "interno di " + d.campo +
         " non importato, non ci sta nel campo: " + Mostrato(d.valore, controlli);
}

// Takes each contact of the file into the book, or names why not, the moment it is read: in the
// order of the file, holding no contact that did not come in.
class Ricevuta : public Raccolta {
 public:
  Ricevuta(FileSystem& fs, Libro* libro, Controlli controlli)
      : fs_(fs), libro_(libro), prima_(libro->numrec), controlli_(controlli) {}

  void Prendi(Contatto c) override {
    Spazio(&libro_->rubrica, libro_->numrec, libro_->capienza);
    if (const std::optional<Scarto> scarto = AggiungiContatto(
            c, libro_->rubrica.data(), libro_->capienza, &libro_->numrec, prima_, &chiavi_)) {
      Scarta({c.riga, std::string(SenzaRiempimento(Campo(c.ut.cognome))),
              std::string(SenzaRiempimento(Campo(c.ut.nome))), *scarto});
      return;
    }
    ++aggiunti_;
    for (const Difetto& d : c.difetti) {
      ++difetti_;
      Dici(Chi(c.riga, std::string(SenzaRiempimento(Campo(c.ut.cognome))),
               std::string(SenzaRiempimento(Campo(c.ut.nome))), controlli_) +
           ": " + Difettoso(d, controlli_));
    }
  }

  bool SoloChiavi() const override { return libro_->numrec >= libro_->capienza; }

  void Gruppo(int) override { ++gruppi_; }

  void NonLette(const std::vector<std::string>& colonne) override {
    std::string elenco;
    for (const std::string& c : colonne) {
      elenco += (elenco.empty() ? "" : ", ") + Mostrato(c, controlli_);
    }
    Dici("colonne non lette: " + elenco);
  }

  void Scarta(Escluso e) override {
    ++esclusi_;
    righe_.append("rubrica: ");
    AggiungiChi(e.riga, e.cognome, e.nome, controlli_, &righe_);
    righe_.append(" lasciato fuori: ").append(Motivo(e.motivo, piena_)).push_back('\n');
    if (righe_.size() >= kBlocco) {
      Scrivi();
    }
  }

  // Writes what is still gathered of the report on standard error.
  void Scrivi() {
    fs_.Write(kStandardError, righe_);
    righe_.clear();
  }

  int aggiunti() const { return aggiunti_; }
  int esclusi() const { return esclusi_; }
  int gruppi() const { return gruppi_; }
  // Whether every contact and every value of the file came in whole.
  bool Intera() const { return esclusi_ == 0 && difetti_ == 0; }

 private:
  void Dici(const std::string& riga) {
    righe_ += "rubrica: " + riga + "\n";
    if (righe_.size() >= kBlocco) {
      Scrivi();
    }
  }

  FileSystem& fs_;
  Libro* const libro_;
  const int prima_;
  IndiceChiavi chiavi_;  // of the table's records
  const std::string piena_ = "rubrica piena (" + std::to_string(libro_->capienza) + " contatti)";
  const Controlli controlli_;
  std::string righe_;
  int aggiunti_ = 0;
  int esclusi_ = 0;
  int gruppi_ = 0;
  int difetti_ = 0;
};

const char kNulla[] = ": nulla e' stato importato\n";

// The file to import, open, or standard input, closed with the object.
class Origine {
 public:
  Origine(FileSystem& fs, const std::string& nome) : fs_(fs), nome_(nome) {}
  ~Origine() {
    if (file_ != kStandardInput && file_ >= 0) {
      fs_.Close(file_);  // only read: nothing is lost when the close fails
    }
  }
  Origine(const Origine&) = delete;
  Origine& operator=(const Origine&) = delete;

  // Opens it ("-": standard input; a pipe by name is read as standard input is).
  Status Apri() {
    return nome_ == "-" ? fs_.IdentifyOpen(kStandardInput, &identita_)
                        : fs_.OpenForReading(nome_, &file_, &identita_, ReadKind::kRegularOrPipe);
  }
  int file() const { return file_; }
  const FileIdentity& identita() const { return identita_; }

 private:
  FileSystem& fs_;
  const std::string nome_;
  int file_ = kStandardInput;
  FileIdentity identita_;
};

// The line of a file to import that cannot be read, with its cause.
void Illeggibile(FileSystem& fs, const std::string& nome, const Status& causa) {
  Errore(fs, "rubrica: impossibile leggere " + nome + " (" + causa.Causa() + ")" + kNulla);
}

// The line of a file that is neither vCard nor CSV with a column a key can come from.
void NonImportabile(FileSystem& fs, const std::string& nome) {
  Errore(fs, "rubrica: " + nome +
                 " non e' un file vCard, ne' un CSV con una colonna da cui prendere il cognome" +
                 kNulla);
}

// Whether the file of identita is the book libro itself, through whatever name or link.
bool LibroStesso(FileSystem& fs, const FileIdentity& identita, const std::string& libro) {
  FileIdentity del_libro;
  return identita.exists && fs.Identify(libro, &del_libro).ok() && del_libro.exists &&
         del_libro.device == identita.device && del_libro.inode == identita.inode;
}

// Whether a file that begins with inizio can be imported into libro: false, with its line on
// standard error, when it is the book itself or neither vCard nor CSV with a column for a key.
bool DaImportare(FileSystem& fs, const Origine& origine, std::string_view inizio,
                 const std::string& libro, const std::string& nome) {
  if (LibroStesso(fs, origine.identita(), libro)) {
    Errore(fs, "rubrica: " + nome + " e' la rubrica stessa" + kNulla);
    return false;
  }
  if (!Importabile(inizio)) {
    NonImportabile(fs, nome);
    return false;
  }
  return true;
}

}  // namespace

int Esporta(FileSystem& fs, const std::string& libro, Formato formato,
            const Visibilita& visibilita) {
  const Controlli controlli = visibilita.errori;  // of the lines on standard error
  LettoreLibro lettore(fs, libro);
  const Caricamento caricamento = lettore.Apri();
  if (caricamento.esito != Caricamento::Esito::kCaricata) {
    AvvisaCaricamento(fs, caricamento, libro, controlli);
    return 1;
  }
  Esportatore esportatore(formato, visibilita.uscita);
  std::string blocco;
  blocco.reserve(kBlocco + 4096);
  esportatore.Inizio(&blocco);
  Status scritto = Status::Ok();
  utente ut;
  while (scritto.ok() && lettore.Prossimo(&ut)) {
    esportatore.Utente(ut, &blocco);
    if (blocco.size() >= kBlocco) {
      scritto = fs.Write(kStandardOutput, blocco);
      blocco.clear();
    }
  }
  if (scritto.ok()) {
    scritto = fs.Write(kStandardOutput, blocco);
  }
  Caricamento letto = caricamento;
  letto.anomale = lettore.anomale();
  AvvisaCaricamento(fs, letto, libro, controlli);
  if (!lettore.causa().ok()) {
    return LetturaFallita(fs, lettore, libro, controlli);
  }
  return FineScrittura(fs, scritto, "l'esportazione");
}

int Importa(FileSystem& fs, Terminal& terminal, const std::string& libro, const Comando& comando,
            int capienza, const Visibilita& visibilita) {
  const Controlli controlli = visibilita.errori;
  const std::string nome = Mostrato(comando.origine, controlli);
  Origine origine(fs, comando.origine);
  if (const Status aperto = origine.Apri(); !aperto.ok()) {
    Illeggibile(fs, nome, aperto);
    return 1;
  }
  SorgenteFile sorgente(fs, origine.file());
  SorgenteUtf8 utf8(&sorgente);
  Anteprima anteprima(&utf8, InizioBasta);
  if (!sorgente.causa().ok()) {
    Illeggibile(fs, nome, sorgente.causa());
    return 1;
  }
  if (!DaImportare(fs, origine, anteprima.inizio(), libro, nome)) {
    return 1;
  }
  Libro tabella(capienza);
  if (!ApriLibro(fs, libro, controlli, kNulla, &tabella,
                 comando.prova == Prova::kSoltanto ? Uso::kProva : Uso::kScrittura)) {
    return 1;
  }
  Ricevuta ricevuta(fs, &tabella, controlli);
  const EsitoImportazione letta = LeggiImportazione(&anteprima, &ricevuta);
  ricevuta.Scrivi();
  if (!sorgente.causa().ok()) {
    Illeggibile(fs, nome, sorgente.causa());
    return 1;
  }
  if (letta == EsitoImportazione::kSenzaCognome) {
    NonImportabile(fs, nome);  // a header too long to be judged by its beginning
    return 1;
  }
  const int stato = ricevuta.Intera() ? 0 : 3;
  const std::string conto =
      Conto(ricevuta.aggiunti(), "contatto aggiunto", "contatti aggiunti") + " a " +
      Mostrato(libro, visibilita.uscita) + ", " +
      Conto(ricevuta.esclusi(), "lasciato fuori", "lasciati fuori") +
      (ricevuta.gruppi() == 0 ? ""
                              : ", " + Conto(ricevuta.gruppi(), "gruppo di contatti passato oltre",
                                             "gruppi di contatti passati oltre"));
  if (comando.prova == Prova::kSoltanto) {
    const Status scritto =
        fs.Write(kStandardOutput, "Prova: " + conto + "; nulla e' stato scritto.\n");
    return FineScrittura(fs, scritto, "il resoconto") == 0 ? stato : 1;
  }
  if (ricevuta.aggiunti() > 0) {
    const SegnaliTenuti tenuti(terminal);
    if (!SalvaLibro(fs, libro, controlli, kNulla, &tabella)) {
      return 1;
    }
  }
  FineScrittura(fs, fs.Write(kStandardOutput, conto + ".\n"), "il resoconto");
  return stato;
}

int Cerca(FileSystem& fs, const std::string& libro, const std::string& testo,
          const Visibilita& visibilita) {
  LettoreLibro lettore(fs, libro);
  const Caricamento caricamento = lettore.Apri();
  if (caricamento.esito != Caricamento::Esito::kCaricata) {
    AvvisaCaricamento(fs, caricamento, libro, visibilita.errori);
    return 1;
  }
  const Filtro filtro(testo);
  Esportatore esportatore(Formato::kVCard, visibilita.uscita);
  std::string blocco = "rubrica: ricerca di \"" + Mostrato(testo, visibilita.uscita) + "\" in " +
                       Mostrato(libro, visibilita.uscita) + "\n";
  Status scritto = Status::Ok();
  int trovati = 0;
  utente ut;
  std::string t[6];
  while (scritto.ok() && lettore.Prossimo(&ut)) {
    if (SenzaRiempimento(Campo(ut.mail)).empty()) {
      continue;
    }
    if (!filtro.Trova(ut, &esportatore)) {
      continue;
    }
    esportatore.Testi(ut, t);
    for (std::string& campo : t) {
      campo = detail::Valore(campo, detail::Lettere::kComeSono);  // no tab or line end in a line
    }
    if (t[5].empty()) {
      continue;
    }
    if (t[1] == "-") {
      t[1].clear();
    }
    const std::string nome = t[1].empty() ? t[0] : t[0].empty() ? t[1] : t[1] + " " + t[0];
    const std::string telefoni = t[3].empty() ? t[4] : t[4].empty() ? t[3] : t[3] + ", " + t[4];
    blocco += t[5] + "\t" + nome + "\t" + telefoni + "\n";
    ++trovati;
    if (blocco.size() >= kBlocco) {
      scritto = fs.Write(kStandardOutput, blocco);
      blocco.clear();
    }
  }
  if (scritto.ok()) {
    scritto = fs.Write(kStandardOutput, blocco);
  }
  if (!lettore.causa().ok()) {
    return LetturaFallita(fs, lettore, libro, visibilita.errori);
  }
  const int fine = FineScrittura(fs, scritto, "il risultato della ricerca");
  return fine != 0 || trovati == 0 ? 1 : 0;
}
