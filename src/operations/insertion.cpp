/*
 * Gathers a new contact in a local record and copies it into the table only once its last field is
 * in, so input that ends early leaves the table untouched. A key already present is settled by the
 * flag of its first holder.
 */
#include "operations/insertion.h"

#include "console/field_entry.h"

namespace {

void Ripristina(Console& console, utente* ut, int* pesito) {
  console.Print("Utente gia' in rubrica temporanea ma cancellato logicamente...\n");
  if (LeggiSiNo(console, "\n Desideri ripristinarlo? (S oppure N) : ") == 'S') {
    // Only the flag changes: the address, telephones and e-mail come back as the record still
    // holds them.
    ut->flagDel = kValido;
    *pesito = 0;
    console.Print("\tUtente ripristinato in rubrica!!!\n\n\t");
  } else {
    *pesito = 1;
    console.Print("\tUtente cancellato logicamente che non si desidera ripristinare!!\n\n\t");
  }
}

}  // namespace

void InsertRecRubrica(Console& console, utente rubrica[], int capienza, int* pnumrec, int* pesito) {
  if (*pnumrec > capienza - 1) {
    *pesito = 1;
    console.Print("\tRubrica esaurita!!!\n\n\t");
    return;
  }
  console.Print("Inserimento nuovo record \n\n");
  utente ut;
  LeggiCampo(console, "Cognome : ", ut.cognome, Vuoto::kRifiutato, Maiuscole::kSi);
  LeggiCampo(console, "Nome : ", ut.nome, Vuoto::kRifiutato, Maiuscole::kSi);

  int j = 0;
  // Deleted entries are compared too. With 3 entries and no match j stops at 3, the index the
  // append then uses.
  while (j < *pnumrec && !HaChiave(rubrica[j], ut.cognome, ut.nome)) {
    ++j;
  }
  if (j == *pnumrec) {
    LeggiCampo(console, "Indirizzo : ", ut.indirizzo, Vuoto::kAccettato, Maiuscole::kSi);
    LeggiTelefoni(console, ut.tel, ut.cell);
    LeggiCampo(console, "E-mail : ", ut.mail, Vuoto::kAccettato, Maiuscole::kSi);
    ut.flagDel = kValido;
    rubrica[(*pnumrec)++] = ut;
    *pesito = 0;
  } else if (rubrica[j].flagDel == kValido) {
    *pesito = 1;
    console.Print("\tUtente gia' presente in rubrica!!!\n\n\t");
  } else {
    Ripristina(console, &rubrica[j], pesito);
  }
}
