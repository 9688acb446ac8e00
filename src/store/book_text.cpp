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

}  // namespace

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

void LeggiRighe(std::string_view testo, std::vector<utente>* rubrica, int capienza,
                Lettura* lettura) {
  *lettura = Lettura{};
  rubrica->clear();
  rubrica->reserve(std::min(static_cast<std::size_t>(capienza), testo.size() / kLargRiga + 1));
  int numero = 0;
  utente ut;
  while (lettura->numrec < capienza && ProssimoRecord(&testo, &numero, &ut, &lettura->anomale)) {
    rubrica->push_back(ut);
    ++lettura->numrec;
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
