// The pairing of one sync, shared by the files that hold its rules: sync.cpp (the pairing by
// key, by UID and of the best card, and the plan), sync_merge.cpp (the merge of a pair against
// its base), sync_removal.cpp (renames and deletions). Only those files include it.
#ifndef RUBRICA_EXCHANGE_SYNC_PLAN_H_
#define RUBRICA_EXCHANGE_SYNC_PLAN_H_

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "exchange/sync.h"

namespace sincronia {

using Chiave2 = std::pair<std::string, std::string>;  // a key: surname and name, trimmed

// The keys of the book's lines past the table, which it does not hold.
std::set<Chiave2> ChiaviOltre(std::string_view coda);

// The field a value of the import's report speaks of.
CampoScheda CampoDi(const std::string& nome);

// The pairing of one run: the table, the cards and the index, and the plan being made.
class Sincronia {
 public:
  Sincronia(const std::vector<Carta>& carte, const std::string& coda, EtaLibro eta,
            utente rubrica[], int capienza, int* numrec, Piano* piano)
      : carte_(carte),
        eta_(eta),
        rubrica_(rubrica),
        capienza_(capienza),
        numrec_(numrec),
        piano_(piano),
        preso_(static_cast<std::size_t>(capienza), false),
        usata_(carte.size(), false),
        oltre_(ChiaviOltre(coda)) {
    for (std::size_t i = 0; i < carte.size(); ++i) {
      nomi_.insert(carte[i].file);
      if (!carte[i].lettura.uid.empty()) {
        per_uid_.emplace(carte[i].lettura.uid, i);
      }
    }
  }

  // Settles each pair of the index: merged, deleted on one side, or kept as it is. Fails only
  // when a card to be written again cannot have a name.
  Status Indicizzate(const Indice& indice);
  // Settles each pair whose record is gone from the book: a record new to the sync that is the
  // same contact renamed takes its card; else the card goes to the trash, or comes back.
  void Rinominati();
  // Takes the records deleted meanwhile out of the table.
  void Compatta();
  // Pairs each record no card holds with the best of the new cards of its key: the one whose
  // values equal the record's in most fields, the first by file name among equals.
  void PrimeCoppie();
  // Adds each card the index did not name and no record took, or names why it is left alone.
  void NuoveCarte();
  // Gives each record no card holds a new card with a random UID; fails when none can be had.
  Status NuoviRecord();

 private:
  int Record(const std::string& cognome, const std::string& nome) const;
  int Libero(const std::string& cognome, const std::string& nome, const Campi* come) const;
  const Carta* CartaDi(const Voce& voce);
  void Avvisa(Avviso::Tipo tipo, const Carta* carta, const Campi& chi, CampoScheda campo = {},
              std::string valore = {});
  void Unisci(const Voce& base, const Carta& carta, int r);
  void PrimaUnione(const Carta& carta, int r);
  void Scrivi(const Carta& carta, int r, const NuoviValori& nuovi, const NuovoNome* nome,
              const Voce* base);
  bool Rinomina(const Carta& carta, int r, const Campi& scheda);
  void TornaDallaCarta(const Voce& base, const Carta& carta);
  Status RiscriviCarta(const Voce& base, int r);
  enum class Come { kNuova, kRitorno, kRimesso };
  void Aggiungi(const Carta& carta, Come come);
  void Accoppiata(const std::string& uid, const std::string& file, const std::string& impronta,
                  const LetturaScheda& lettura, int r);
  void AccoppiataNuova(const std::string& uid, const std::string& file, std::string_view testo,
                       int r, const Segni* segni = nullptr);

  const std::vector<Carta>& carte_;
  const EtaLibro eta_;
  utente* const rubrica_;
  const int capienza_;  // entries of the table
  int* const numrec_;
  Piano* const piano_;
  std::vector<bool> preso_;                     // of each record: a card holds it
  std::vector<bool> usata_;                     // of each card: its pairing is settled
  std::map<std::string, std::size_t> per_uid_;  // each card with a UID, by UID
  std::set<std::string> nomi_;                  // of the folder's cards
  const std::set<Chiave2> oltre_;               // keys of the lines past the table
  std::set<std::string> uid_visti_;             // of the index's entries already settled
  struct Scomparso {
    Voce base;
    Carta carta;
  };
  std::vector<Scomparso> scomparsi_;  // pairs whose record the book no longer holds by its key
};

}  // namespace sincronia

#endif  // RUBRICA_EXCHANGE_SYNC_PLAN_H_
