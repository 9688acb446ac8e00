/*
 * Converts a book between its fixed-column text and a table of records, in both directions. On the
 * way in, LetturaRighe cuts the pieces into lines, joins a line split across pieces and has
 * RecordDaRiga build each record. Fine must follow the last Prendi, or an unterminated last line
 * and the count of lines in coda are lost. On the way out, ScriviRighe gathers lines into larger
 * pieces for a callback, and ComponiRighe runs it with a string as the destination.
 */
#include "store/book_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kPezzo = 1 << 16;  // bytes of a book's text gathered before each write

// The line end after a record. A line whose last byte is a carriage return gets CR LF, so that
// the load, which drops one carriage return before a line feed, gives that byte back.
std::string_view FineRiga(const utente& ut) {
  const char ultimo = ut.oltre.empty() ? Campo(ut.mail).back() : ut.oltre.back();
  return ultimo == '\r' ? "\r\n" : "\n";
}

int ContaRighe(std::string_view testo) {
  // "a\nb" counts 2, "a\n" counts 1 and empty text counts 0.
  const auto fine = std::count(testo.begin(), testo.end(), '\n');
  const bool ultima_aperta = !testo.empty() && testo.back() != '\n';
  return static_cast<int>(fine) + (ultima_aperta ? 1 : 0);
}

}  // namespace

void RecordDaRiga(std::string_view linea, utente* ut) {
  char colonne[kLargRiga];
  std::memset(colonne, ' ', sizeof colonne);
  std::memcpy(colonne, linea.data(), std::min(linea.size(), sizeof colonne));
  ut->oltre.assign(linea.size() > kLargRiga ? linea.substr(kLargRiga) : std::string_view());
  const char* da = colonne;
  const auto prendi = [&da](auto& campo) {  // the columns are blank-filled already
    // The array's last byte is for the terminator, not a column. Each call moves da on by this
    // width, so the calls below must stay in column order.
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

LetturaRighe::LetturaRighe(std::vector<utente>* rubrica, int capienza, std::size_t lunghezza,
                           Lettura* lettura)
    : rubrica_(rubrica), capienza_(capienza), lettura_(lettura) {
  *lettura_ = Lettura{};
  rubrica_->clear();
  // For 1810 bytes, ten lines of 181 with their line feeds, this reserves 11 places; a low
  // estimate costs only a reallocation.
  rubrica_->reserve(std::min(static_cast<std::size_t>(capienza), lunghezza / kLargRiga + 1));
}

void LetturaRighe::Prendi(std::string_view pezzo) {
  while (!pezzo.empty()) {
    // numrec grows only in Linea, and parziale_ is empty once a line is taken, so coda starts at
    // the beginning of a line.
    if (lettura_->numrec >= capienza_) {  // no line is begun past the table
      lettura_->coda.append(pezzo);
      return;
    }
    const std::size_t fine = pezzo.find('\n');
    if (fine == std::string_view::npos) {
      parziale_.append(pezzo);
      return;
    }
    if (parziale_.empty()) {
      Linea(pezzo.substr(0, fine));
    } else {
      parziale_.append(pezzo.substr(0, fine));
      Linea(parziale_);
      parziale_.clear();
    }
    pezzo.remove_prefix(fine + 1);
  }
}

void LetturaRighe::Fine() {
  if (!parziale_.empty()) {
    Linea(parziale_);
    parziale_.clear();
  }
  // Counted only now, because a piece added to coda may end in mid-line.
  lettura_->righe_oltre = ContaRighe(lettura_->coda);
}

void LetturaRighe::Linea(std::string_view linea) {
  if (!linea.empty() && linea.back() == '\r') {
    linea.remove_suffix(1);
  }
  ++numero_;
  if (linea.size() != kLargRiga) {
    lettura_->anomale.push_back({numero_, linea.size()});
  }
  rubrica_->emplace_back();
  RecordDaRiga(linea, &rubrica_->back());
  ++lettura_->numrec;
}

Status ScriviRighe(const utente rubrica[], int numrec, std::string_view coda,
                   const std::function<Status(std::string_view)>& scrivi) {
  std::string pezzo;
  pezzo.reserve(kPezzo + kLargRiga + 2);
  Status scritto = Status::Ok();
  // After a failure this does nothing, so the first error is kept and the calls after the loop
  // need no check.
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
    char colonne[kLargRiga];
    char* fine = colonne;
    for (const std::string_view campo : {Campo(ut.cognome), Campo(ut.nome), Campo(ut.indirizzo),
                                         Campo(ut.tel), Campo(ut.cell), Campo(ut.mail)}) {
      fine = std::copy(campo.begin(), campo.end(), fine);
    }
    // The whole array is appended, so the six fields must fill exactly kLargRiga bytes.
    pezzo.append(colonne, sizeof colonne);
    if (ut.oltre.size() > kPezzo) {  // a long tail goes as it is, never copied
      // What is pending goes first to keep the order; the line end then opens the next piece.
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
