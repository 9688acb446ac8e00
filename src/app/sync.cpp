#include "app/sync.h"

#include <vector>

#include "app/book_messages.h"
#include "app/book_table.h"
#include "exchange/conflict.h"
#include "exchange/sync.h"
#include "os/atomic_file.h"
#include "os/process.h"
#include "store/book_place.h"

namespace {

// Ends the message of a failure that comes before the first write. Scrivi must not use it, since
// cards may have changed by then. It brings its own line end.
const char kNulla[] = ": nulla e' stato scritto\n";

// The word is picked by the enumerator's number, with no range check: the order must follow
// CampoScheda, and a new field needs its word here.
const char* NomeCampo(CampoScheda campo) {
  const char* const nomi[] = {"cognome", "nome", "indirizzo", "telefono", "cellulare", "e-mail"};
  return nomi[static_cast<std::size_t>(campo)];
}

// "COGNOME NOME", a name "-" left out.
std::string Chi(const Avviso& a) {
  return a.nome.empty() || a.nome == "-" ? a.cognome : a.cognome + " " + a.nome;
}

// The line of standard error for one thing that needs a look, the names shown as controlli says.
std::string Riga(const Avviso& a, Controlli controlli) {
  const std::string file = Mostrato(a.file, controlli);
  const std::string scheda = "la scheda " + file;
  const std::string chi = Mostrato(Chi(a), controlli);
  const std::string di = chi.empty() ? "" : " (" + chi + ")";
  const std::string campo = std::string("campo ") + NomeCampo(a.campo);
  const std::string valore = "\"" + Mostrato(a.valore, controlli) + "\"";
  const std::string vince = ": vale quello della scheda; quello della rubrica era " + valore;
  switch (a.tipo) {
    case Avviso::Tipo::kSenzaUid:
      return scheda + di + " e' lasciata da parte: non ha UID";
    case Avviso::Tipo::kIncompleta:
      return scheda + di + " e' lasciata da parte: non ha END:VCARD";
    case Avviso::Tipo::kSenzaNome:
      return scheda + " e' lasciata da parte: non ha un nome";
    case Avviso::Tipo::kChiavePresa:
      return scheda + di + " e' lasciata da parte: il contatto e' gia' nella rubrica";
    case Avviso::Tipo::kRubricaPiena:
      return scheda + di + " e' lasciata da parte: rubrica piena (" + a.valore + " contatti)";
    case Avviso::Tipo::kConflitto:
      return chi + ": " + campo + " cambiato nella rubrica e nella scheda " + file + vince;
    case Avviso::Tipo::kDifferenza:
      return chi + ": " + campo + " diverso nella scheda " + file + vince;
    case Avviso::Tipo::kValoreFuori:
      return chi + ": il " + campo + " della scheda " + file +
             " e' piu' lungo del campo: resta soltanto nella scheda";
    case Avviso::Tipo::kAccorciato:
      return chi + ": il " + campo + " della scheda " + file +
             " e' accorciato alla larghezza del campo";
    case Avviso::Tipo::kRitorno:
      return chi + " cancellato dalla rubrica, ma " + scheda +
             " e' cambiata nel frattempo: torna nella rubrica";
    case Avviso::Tipo::kRiscritta:
      return chi + " tolto dalla cartella, ma cambiato nella rubrica nel frattempo: " + scheda +
             " e' scritta di nuovo";
    case Avviso::Tipo::kRinominaPresa:
      return chi + ": " + scheda + " lo chiama " + valore +
             ", ma quel nome e' gia' nella rubrica: non rinominato";
    case Avviso::Tipo::kRimesso:
      return chi +
             " manca dalla rubrica, che e' piu' vecchia dell'ultima sincronizzazione (una "
             "copia rimessa al suo posto?): torna dalla scheda " +
             file;
    case Avviso::Tipo::kRinominato:
      return chi + ": rinominato nella rubrica (era " + valore + "): " + scheda + " lo segue";
    case Avviso::Tipo::kConflittoServer:
      return chi + ": " + campo + " cambiato nella rubrica e sul server: vale quello del server; " +
             "quello della rubrica era " + valore;
    case Avviso::Tipo::kCollegamento:
      return scheda + di + " e' un collegamento simbolico: lasciata com'e'";
    case Avviso::Tipo::kIllegibile:
      break;
  }
  return scheda + di + " non si legge piu' come scheda: lasciata com'e'";
}

// What the run tells of a write that failed; it stops there.
int Interrotta(FileSystem& fs, const std::string& cosa, const Status& causa, const char* cambiato) {
  const std::string perche =
      causa.code() == StatusCode::kReplaced
          ? std::string(cambiato) + " da un altro programma durante la sincronizzazione"
          : causa.Causa();
  Errore(fs, "rubrica: impossibile scrivere " + cosa + " (" + perche +
                 "): sincronizzazione interrotta, da ripetere\n");
  return 1;
}

// The index file as the last sync left it.
struct Precedente {
  std::string testo;       // empty when there is none
  FileIdentity identita;   // of the file read; exists false when there is none
  bool straniero = false;  // it was made for another folder, and is not used
};

// Removes the temporaries a killed sync of this book left: in the folder of cards, the trash and
// beside the book (the index's and the book's own). The lock, held now, says no other run of this
// book is writing them.
void TogliLasciati(FileSystem& fs, const PostoRubrica& posto, const std::string& cartella) {
  TogliTemporanei(fs, cartella, kPrefissoTemporanei);
  TogliTemporanei(fs, posto.CartellaCestino(), kPrefissoTemporanei);
  for (const std::string& accanto : {posto.FileIndice(), posto.libro}) {
    TogliTemporanei(fs, posto.Cartella(),
                    PrefissoTemporaneo(accanto).substr(FolderOf(accanto).size()));
  }
}

// The side index as the last sync left it: *indice empty for a first sync, or for one whose
// index is for another folder; false, with its line on standard error, when it cannot be read.
bool IndicePrecedente(FileSystem& fs, const std::string& file, const FileIdentity& cartella,
                      Controlli controlli, Precedente* prima, Indice* indice) {
  std::string* const testo = &prima->testo;
  const Status letto = fs.ReadFile(file, testo, &prima->identita);
  if (letto.code() == StatusCode::kNotFound) {
    *prima = Precedente();
    return true;
  }
  const std::string nome = Mostrato(file, controlli);
  if (!letto.ok()) {
    Errore(fs,
           "rubrica: impossibile leggere l'indice " + nome + " (" + letto.Causa() + ")" + kNulla);
    return false;
  }
  if (!LeggiIndice(*testo, indice)) {
    Errore(fs, "rubrica: " + nome +
                   " non e' un indice di sincronizzazione di rubrica (toglierlo per ricominciare "
                   "da capo)" +
                   kNulla);
    return false;
  }
  if (!StessaCartella(*indice, cartella)) {
    Errore(fs, "rubrica: l'indice " + nome +
                   " e' di un'altra cartella: contatti e schede si accoppiano per nome\n");
    *indice = Indice();
    prima->straniero = true;
  }
  return true;
}

// The cards of the folder, those tenere names kept whole; false, with its line on standard
// error, when they cannot all be read, or two of them have one UID.
bool LeggiSchede(FileSystem& fs, const std::string& cartella, const DaTenere& tenere,
                 Controlli controlli, std::vector<Carta>* carte) {
  std::string file;
  if (const Status letta = LeggiCartella(fs, cartella, tenere, carte, &file); !letta.ok()) {
    Errore(fs, "rubrica: impossibile leggere " + Mostrato(file, controlli) + " (" + letta.Causa() +
                   ")" + kNulla);
    return false;
  }
  if (const std::optional<UidDoppio> doppio = CercaUidDoppio(*carte)) {
    Errore(fs, "rubrica: le schede " + Mostrato(doppio->primo, controlli) + " e " +
                   Mostrato(doppio->secondo, controlli) + " hanno lo stesso UID " +
                   Mostrato(doppio->uid, controlli) + kNulla);
    return false;
  }
  return true;
}

// The line of standard error for a write whose folder could not be made durable: the first one
// alone is told.
void NonDurevole(FileSystem& fs, const Status& durevole, bool* detto) {
  if (!durevole.ok() && !*detto) {
    *detto = true;
    Errore(fs,
           "rubrica: attenzione: sincronizzazione scritta, ma non e' certo che sia gia' sul "
           "disco (" +
               durevole.Causa() + ")\n");
  }
}

// Makes the plan's writes: the cards, then the book, then the index; stops at the first that
// fails, and returns 1 then; 3 when all were made but a folder could not be made durable.
int Scrivi(FileSystem& fs, Terminal& terminal, const std::string& libro,
           const std::string& cartella, const PostoRubrica& posto, const Precedente& prima,
           const Piano& piano, Controlli controlli, Libro* tabella) {
  const SegnaliTenuti tenuti(terminal);
  bool detto = false;
  Status durevole = Status::Ok();
  for (const Scrittura& s : piano.scritture) {
    if (const Status fatto = Esegui(fs, cartella, posto.CartellaCestino(), s, &durevole);
        !fatto.ok()) {
      return Interrotta(fs, "la scheda " + Mostrato(s.file, controlli), fatto, "cambiata");
    }
    NonDurevole(fs, durevole, &detto);
  }
  if (piano.LibroCambiato() &&
      !SalvaLibro(fs, libro, controlli, ": sincronizzazione interrotta, da ripetere\n", tabella,
                  &durevole)) {
    return 1;
  }
  if (piano.LibroCambiato()) {
    detto = detto || !durevole.ok();  // SalvaLibro has told it
  }
  if (TestoIndice(piano.indice) != prima.testo) {
    if (const Status fatto =
            ScriviIndice(fs, posto.FileIndice(), piano.indice, prima.identita, &durevole);
        !fatto.ok()) {
      return Interrotta(fs, "l'indice " + Mostrato(posto.FileIndice(), controlli), fatto,
                        "cambiato");
    }
    NonDurevole(fs, durevole, &detto);
  }
  return detto ? 3 : 0;
}

// Whether a sync that would empty one side may go on; false, with its line on standard error,
// when it may not.
bool SvuotamentoAmmesso(FileSystem& fs, Svuotato svuotato, Svuotamento svuotamento,
                        const std::string& libro, const std::string& cartella, const Indice& indice,
                        Controlli controlli) {
  if (svuotato == Svuotato::kNessuno || svuotamento == Svuotamento::kConsentito) {
    return true;
  }
  const std::string cosa =
      svuotato == Svuotato::kCartella
          ? "la cartella " + Mostrato(cartella, controlli) + " non ha nessuna scheda"
          : "la rubrica " + Mostrato(libro, controlli) + " non ha nessun contatto";
  const std::string altro = svuotato == Svuotato::kCartella ? "la rubrica" : "la cartella";
  Errore(fs, "rubrica: " + cosa + ", ma all'ultima sincronizzazione ne aveva " +
                 std::to_string(indice.voci.size()) +
                 ": nulla e' stato scritto (con --force-delete " + altro +
                 " perde tutti i contatti accoppiati)\n");
  return false;
}

// The counts of the run, for standard output.
std::string Resoconto(const Piano& piano) {
  // Counts planned writes, which are also those done, because Sincronizza gets here only after
  // Scrivi returned 0. Two kNuova and one kCestino give 2, 0 and 1.
  int nuove = 0, aggiornate = 0, cestinate = 0;
  for (const Scrittura& s : piano.scritture) {
    nuove += s.tipo == Scrittura::Tipo::kNuova ? 1 : 0;
    aggiornate += s.tipo == Scrittura::Tipo::kAggiorna ? 1 : 0;
    cestinate += s.tipo == Scrittura::Tipo::kCestino ? 1 : 0;
  }
  return "Rubrica: " + Conto(piano.aggiunti, "contatto aggiunto", "contatti aggiunti") + ", " +
         Conto(piano.aggiornati, "aggiornato", "aggiornati") + ", " +
         Conto(piano.tolti, "tolto", "tolti") + "; schede: " + Conto(nuove, "nuova", "nuove") +
         ", " + Conto(aggiornate, "aggiornata", "aggiornate") + ", " +
         Conto(cestinate, "nel cestino", "nel cestino") + ".\n";
}

}  // namespace

int Sincronizza(FileSystem& fs, Terminal& terminal, const std::string& libro,
                const std::string& cartella, Svuotamento svuotamento, int capienza,
                const Visibilita& visibilita) {
  const Controlli controlli = visibilita.errori;
  Libro tabella(capienza);
  if (!ApriLibro(fs, libro, controlli, kNulla, &tabella)) {
    return 1;
  }
  FileIdentity della_cartella;
  if (const Status vista = fs.Identify(cartella, &della_cartella); !vista.ok()) {
    Errore(fs, "rubrica: impossibile leggere " + Mostrato(cartella, controlli) + " (" +
                   vista.Causa() + ")" + kNulla);
    return 1;
  }
  const PostoRubrica posto = TrovaPosto(fs, libro);
  if (tabella.blocco == Blocco::kTenuto) {
    TogliLasciati(fs, posto, cartella);
  }
  Precedente prima;
  Indice indice;
  if (!IndicePrecedente(fs, posto.FileIndice(), della_cartella, controlli, &prima, &indice)) {
    return 1;
  }
  std::vector<Carta> carte;
  if (!LeggiSchede(fs, cartella, CarteDaTenere(&indice, tabella.rubrica.data(), tabella.numrec),
                   controlli, &carte)) {
    return 1;
  }
  if (!SvuotamentoAmmesso(fs, LatoSvuotato(carte, indice, tabella.numrec, tabella.coda),
                          svuotamento, libro, cartella, indice, controlli)) {
    return 1;
  }
  // Room for every record the pairing may add, as far as the table's size allows: one for each
  // card that comes in new, and one for each index entry whose contact comes back from its card.
  const std::size_t aggiunte = carte.size() + indice.voci.size();
  tabella.rubrica.resize(std::max(static_cast<std::size_t>(tabella.numrec),
                                  std::min(static_cast<std::size_t>(tabella.capienza),
                                           static_cast<std::size_t>(tabella.numrec) + aggiunte)));
  Piano piano;
  piano.indice.cartella = della_cartella;
  if (const Status fatto =
          Confronta(carte, prima.testo.empty() ? nullptr : &indice, tabella.coda,
                    EtaDi(tabella.identita, prima.identita), tabella.rubrica.data(),
                    tabella.capienza, &tabella.numrec, &piano);
      !fatto.ok()) {
    Errore(fs, "rubrica: impossibile fare un nuovo UID (" + fatto.Causa() + ")" + kNulla);
    return 1;
  }
  std::string avvisi;
  for (const Avviso& a : piano.avvisi) {
    avvisi += "rubrica: " + Riga(a, controlli) + "\n";
  }
  Errore(fs, avvisi);
  const int scritto =
      Scrivi(fs, terminal, libro, cartella, posto, prima, piano, controlli, &tabella);
  if (scritto == 1) {
    return 1;
  }
  fs.Write(kStandardOutput, Resoconto(piano));
  return piano.avvisi.empty() && scritto == 0 && !prima.straniero ? 0 : 3;
}

namespace {

// Why a conflict could not be resolved, for standard error.
std::string Irrisolto(EsitoConflitto esito, const Status& causa) {
  switch (esito) {
    case EsitoConflitto::kNonScheda:
      return "una delle due versioni non e' una scheda vCard intera con un UID";
    case EsitoConflitto::kUidDiversi:
      return "le due versioni hanno UID diversi";
    case EsitoConflitto::kUidIgnoto:
      return "l'indice non accoppia nessuna scheda con quell'UID";
    case EsitoConflitto::kNonLetta:
      return "impossibile leggere la scheda della cartella (" + causa.Causa() + ")";
    case EsitoConflitto::kNessunaNostra:
      return "nessuna delle due versioni e' la scheda della cartella";
    case EsitoConflitto::kRisolto:
      break;
  }
  return "";
}

}  // namespace

int RisolviConflitto(FileSystem& fs, Terminal& terminal, const std::string& libro,
                     const std::string& cartella, const std::array<std::string, 2>& versioni,
                     const Visibilita& visibilita) {
  const Controlli controlli = visibilita.errori;
  const std::string nulla = ": conflitto non risolto, nulla e' stato scritto\n";
  const PostoRubrica posto = TrovaPosto(fs, libro);
  std::string testo_indice;
  FileIdentity identita;
  Indice indice;
  if (const Status letto = fs.ReadFile(posto.FileIndice(), &testo_indice, &identita);
      !letto.ok() || !LeggiIndice(testo_indice, &indice)) {
    Errore(fs, "rubrica: impossibile leggere l'indice " + Mostrato(posto.FileIndice(), controlli) +
                   " (" + (letto.ok() ? "non e' un indice di rubrica" : letto.Causa()) + ")" +
                   nulla);
    return 1;
  }
  std::string versione[2];
  for (int i = 0; i < 2; ++i) {
    if (const Status letto = fs.ReadFile(versioni[i], &versione[i], &identita); !letto.ok()) {
      Errore(fs, "rubrica: impossibile leggere " + Mostrato(versioni[i], controlli) + " (" +
                     letto.Causa() + ")" + nulla);
      return 1;
    }
  }
  const LeggiNostra nostra = [&](const std::string& file, std::string* testo) {
    FileIdentity letta;
    const std::string percorso =
        !cartella.empty() && cartella.back() == '/' ? cartella + file : cartella + "/" + file;
    return fs.ReadFile(percorso, testo, &letta);
  };
  std::string risolto;
  std::vector<Avviso> avvisi;
  Status causa = Status::Ok();
  const EsitoConflitto esito =
      Risolvi(indice, nostra, versione[0], versione[1], &risolto, &avvisi, &causa);
  if (esito != EsitoConflitto::kRisolto) {
    Errore(fs, "rubrica: " + Irrisolto(esito, causa) + nulla);
    return 1;
  }
  std::string righe;
  for (const Avviso& a : avvisi) {
    righe += "rubrica: " + Riga(a, controlli) + "\n";
  }
  Errore(fs, righe);
  const SegnaliTenuti tenuti(terminal);
  for (int i = 0; i < 2; ++i) {
    const ReplaceOutcome scritto = ReplaceWhole(fs, PrefissoTemporaneo(versioni[i]), versioni[i],
                                                risolto, RenameMode::kReplace);
    if (!scritto.ok()) {
      Errore(fs, "rubrica: impossibile scrivere " + Mostrato(versioni[i], controlli) + " (" +
                     scritto.cause.Causa() + "): conflitto non risolto\n");
      return 1;
    }
  }
  return 0;
}
