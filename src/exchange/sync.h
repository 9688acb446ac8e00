// The book kept in step with a folder of cards (a vdir, which vdirsyncer keeps in step with a
// CardDAV server), both ways. A side index holds, for each contact paired with a card, the card's
// UID and the fields as both sides had them after the last sync (the base), so that a change on
// either side is told from the base and goes to the other, field by field. The book owns four
// properties of a card it did not make (see scheda.h); every other byte of the card is left as it
// stands. Nothing here prints: the plan says what is to be written and what needs a look.
#ifndef RUBRICA_EXCHANGE_SYNC_H_
#define RUBRICA_EXCHANGE_SYNC_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/scheda.h"
#include "os/file_system.h"
#include "os/status.h"
#include "store/utente.h"

// One card file of the folder, read whole.
struct Carta {
  // What stands at its name: a file, or a symbolic link, which the sync neither reads nor writes.
  enum class Tipo { kFile, kCollegamento };
  Tipo tipo = Tipo::kFile;
  std::string file;       // its name in the folder
  std::string testo;      // its bytes, when the sync may rewrite it (see DaTenere); else empty
  std::string impronta;   // the SHA-1 of its bytes, in hexadecimal
  FileIdentity identita;  // of the file read
  LetturaScheda lettura;
  // Whether its bytes were kept, as only those of a card the sync may rewrite are.
  bool Tenuta() const { return static_cast<long long>(testo.size()) == identita.size; }
};

// The SHA-1 of testo in hexadecimal, as the index keeps it of each card: its REV and PRODID
// lines left out, which a program changes when it rewrites a card it did not change.
std::string Impronta(std::string_view testo);

// Which cards a sync may rewrite, and so must keep whole.
using DaTenere = std::function<bool(const LetturaScheda&)>;

// Reads every card of the folder: each regular file whose name ends in ".vcf", in the order of
// their names, keeping the bytes of those tenere says; a symbolic link of such a name, dangling
// or not, is a card of Tipo::kCollegamento, never read. Fails, with *carte not to be used, when
// the folder or any card cannot be read whole; *file then names the file.
Status LeggiCartella(FileSystem& fs, const std::string& cartella, const DaTenere& tenere,
                     std::vector<Carta>* carte, std::string* file);

// Two cards with one UID, when the folder has them.
struct UidDoppio {
  std::string uid;
  std::string primo, secondo;  // their files
};
std::optional<UidDoppio> CercaUidDoppio(const std::vector<Carta>& carte);

// What the index keeps of one paired contact.
struct Voce {
  std::string uid;
  std::string file;      // the card's name in the folder when last seen: a hint
  std::string impronta;  // the SHA-1 of the card's bytes after the last sync
  Campi libro;           // the record's fields after the last sync
  Campi scheda;          // the card's fields, as the import reads them, after the last sync
  Segni segni;           // which of the card's properties each owned field is read from
  // The card's fields before the sync first wrote into it while no other program has written it
  // since: what vdirsyncer may still hold on the server, for a conflict it finds (see Risolvi).
  std::optional<Campi> prima_scrittura;
};

struct Indice {
  FileIdentity cartella;  // the folder the index is for: its device and inode
  std::vector<Voce> voci;
};

// The text of the index file, one line per entry.
std::string TestoIndice(const Indice& indice);
// Reads the text of an index file; false when it is not one this program wrote.
bool LeggiIndice(std::string_view testo, Indice* indice);
// Whether the index was made for the folder of identity cartella.
bool StessaCartella(const Indice& indice, const FileIdentity& cartella);

// A write the sync asks of the folder, in the order given.
struct Scrittura {
  enum class Tipo {
    kAggiorna,  // the card file is rewritten with testo, if it is still as it was read
    kNuova,     // a new card file with testo, never over an existing one
    kCestino,   // the card file, if still as read, moves out of the folder to the trash
  };
  Tipo tipo = Tipo::kNuova;
  std::string file;
  std::string testo;
  FileIdentity identita;  // of the card as read, for kAggiorna and kCestino
};

// Something the user should look at; each is named on standard error.
struct Avviso {
  enum class Tipo {
    kSenzaUid,       // a card with no UID, left alone
    kIncompleta,     // a card with no END:VCARD, left alone
    kSenzaNome,      // a card with nothing to make a key of, left alone
    kChiavePresa,    // a new card whose key another contact has, left alone
    kRubricaPiena,   // a new card with no room left in the book, left alone; valore: its size
    kConflitto,      // a field changed on both sides: the card's value won, valore was the book's
    kDifferenza,     // first pairing: the two values differ, the card's won, valore was the book's
    kValoreFuori,    // a value of the card that does not fit its field, kept in the card alone
    kAccorciato,     // a value of the card cut to its field's width in the book
    kRitorno,        // a contact deleted in the book came back: its card changed meanwhile
    kRiscritta,      // a card deleted from the folder was written again: the book changed it
    kRinominaPresa,  // the card renamed its contact to a key another contact has: not renamed
    kIllegibile,     // a paired card that can no longer be read as one: the pair left as it is
    kRimesso,        // a paired record missing from a book older than the index: back from its card
    kCollegamento,   // a card that is a symbolic link: left alone, and its pair as it is
    kRinominato,     // a record renamed in the book, valore its old name: its card follows it
    kConflittoServer,  // a field changed by the book and on the server: the server's value won
  };
  Tipo tipo = Tipo::kSenzaUid;
  std::string file;     // the card's file, when there is one
  std::string cognome;  // the contact's key, trimmed
  std::string nome;
  CampoScheda campo = CampoScheda::kCognome;  // for the kinds about one field
  std::string valore;                         // the value the kind speaks of
};

// What a sync comes to: the writes to make and what was seen.
struct Piano {
  std::vector<Scrittura> scritture;  // cards first, in this order
  Indice indice;                     // to be written once the cards and the book are
  std::vector<Avviso> avvisi;
  int aggiunti = 0;    // records made from new cards (and come back)
  int aggiornati = 0;  // records changed by their cards
  int tolti = 0;       // records deleted because their cards were
  // Whether the table differs from the book as loaded.
  bool LibroCambiato() const { return aggiunti + aggiornati + tolti > 0; }
};

// Which side of a sync has lost every contact at once while the index pairs some: a folder with
// no card, or a book with no record. Deleting on the other side all that the index pairs is then
// more likely a mistake (a folder moved, a book emptied) than the user's wish.
enum class Svuotato { kNessuno, kCartella, kLibro };
Svuotato LatoSvuotato(const std::vector<Carta>& carte, const Indice& indice, int numrec,
                      const std::string& coda);

// How the book stands against the index: written after it, as the user's changes are, or older
// than it, a copy put back in its place, whose missing records are no deletions.
enum class EtaLibro { kDopoIndice, kPrimaIndice };
// The age of the book of identity libro against the index of identity indice: older when its
// modification time is before the index's; a missing one of the two is never older.
EtaLibro EtaDi(const FileIdentity& libro, const FileIdentity& indice);

// The cards a sync of rubrica[0 .. numrec - 1] through indice (nullptr for none) may rewrite:
// those whose UID the index names, and those of a key the table holds.
DaTenere CarteDaTenere(const Indice* indice, const utente rubrica[], int numrec);

// Pairs the book's table rubrica[0 .. *numrec - 1] (all valid, as loaded) with the folder's cards
// through indice (nullptr for a first sync, or one whose index is gone), and changes the table to
// what the sync makes of it: records changed, added (while the table's capienza entries allow,
// rubrica having room for them),
// deleted (left out of the table). coda holds the book's lines past the table, whose keys take no
// part. With EtaLibro::kPrimaIndice a paired
// record missing from the book comes back from its card. New cards get random UIDs; fails, with
// the table not to be saved, when none can be had.
Status Confronta(const std::vector<Carta>& carte, const Indice* indice, const std::string& coda,
                 EtaLibro eta, utente rubrica[], int capienza, int* numrec, Piano* piano);

// Makes one write of the plan in the folder cartella; the trash folder cestino is made when
// missing, and a card moved there takes a free name. A card that is no longer the file that was
// read, looked at once the new bytes are durable and right before the rename, fails with
// Status::Replaced(), changing nothing; so does a new card whose name another file took, with
// kExists. On success *durevole tells whether the folders' entries are durable yet.
Status Esegui(FileSystem& fs, const std::string& cartella, const std::string& cestino,
              const Scrittura& scrittura, Status* durevole);

// The prefix of the temporaries the sync makes in a folder of cards and in the trash.
constexpr char kPrefissoTemporanei[] = ".rubrica-";

// Removes what a killed run left in the folder cartella: the files whose names are prefisso and
// six more characters, as the sync's temporaries are named. Best effort: what cannot be listed or
// removed stays.
void TogliTemporanei(FileSystem& fs, const std::string& cartella, const std::string& prefisso);

// Writes the index file at path (made 0600) through a temporary that replaces it in one step,
// only while it is still the file era (missing: never over a file that appeared meanwhile); on
// failure the file is as it was, and Status::Replaced() when another program wrote it. On
// success *durevole tells whether the folder's entries are durable yet.
Status ScriviIndice(FileSystem& fs, const std::string& path, const Indice& indice,
                    const FileIdentity& era, Status* durevole);

#endif  // RUBRICA_EXCHANGE_SYNC_H_
