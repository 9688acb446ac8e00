#include "store/ordering.h"

#include <algorithm>
#include <utility>

namespace {

void Scambia(utente* a, utente* b) {
  utente scambia = std::move(*a);
  *a = std::move(*b);
  *b = std::move(scambia);
}

}  // namespace

bool VaDopo(const utente& a, const utente& b, char segno) {
  // std::string_view compares bytes as unsigned values.
  int confronto = Campo(a.cognome).compare(Campo(b.cognome));
  if (confronto == 0) {
    confronto = Campo(a.nome).compare(Campo(b.nome));
  }
  return segno == '>' ? confronto > 0 : confronto < 0;
}

namespace {

// Whether no entry must come after the next one: then no pair at all must, and OrdIngenuo would
// exchange nothing.
bool InOrdine(const utente vett[], int numrec, char segno) {
  for (int i = 0; i + 1 < numrec; ++i) {
    if (VaDopo(vett[i], vett[i + 1], segno)) {
      return false;
    }
  }
  return true;
}

// Stores in rango[k] the rank of entry k's key in the order segno asks for, equal keys sharing
// one: rango[a] > rango[b] exactly when VaDopo(vett[a], vett[b], segno).
void Ranghi(const utente vett[], int numrec, char segno, int rango[]) {
  int ordine[kMaxUtenti];
  for (int k = 0; k < numrec; ++k) {
    ordine[k] = k;
  }
  std::sort(ordine, ordine + numrec, [&](int a, int b) { return VaDopo(vett[b], vett[a], segno); });
  int r = 0;
  for (int k = 0; k < numrec; ++k) {
    if (k > 0 && VaDopo(vett[ordine[k]], vett[ordine[k - 1]], segno)) {
      ++r;
    }
    rango[ordine[k]] = r;
  }
}

// Puts at each position k the record that was at posto[k], moving every record once.
void Disponi(utente vett[], int numrec, int posto[]) {
  for (int k = 0; k < numrec; ++k) {
    if (posto[k] == k) {
      continue;
    }
    utente primo = std::move(vett[k]);  // the cycle through k ends where this one goes
    int libero = k;
    while (posto[libero] != k) {
      const int da = posto[libero];
      vett[libero] = std::move(vett[da]);
      posto[libero] = libero;
      libero = da;
    }
    vett[libero] = std::move(primo);
    posto[libero] = libero;
  }
}

}  // namespace

void OrdIngenuo(utente vett[], int numrec, char segno) {
  if (InOrdine(vett, numrec, segno)) {
    return;
  }
  if (numrec > kMaxUtenti) {  // no table is this long; kept whole for any caller
    for (int i = 0; i < numrec - 1; ++i) {
      for (int j = i + 1; j < numrec; ++j) {
        if (VaDopo(vett[i], vett[j], segno)) {
          Scambia(&vett[i], &vett[j]);
        }
      }
    }
    return;
  }
  // The same exchanges, every pair compared once, made on the positions and decided by each
  // key's rank; the records then move once each to where the exchanges took them.
  int rango[kMaxUtenti];  // of the record at each position
  Ranghi(vett, numrec, segno, rango);
  int posto[kMaxUtenti];  // which record is at each position
  for (int k = 0; k < numrec; ++k) {
    posto[k] = k;
  }
  for (int i = 0; i < numrec - 1; ++i) {
    int primo = rango[i];  // what position i holds while later ones are compared with it
    int chi = posto[i];
    for (int j = i + 1; j < numrec; ++j) {
      if (primo > rango[j]) {
        std::swap(primo, rango[j]);
        std::swap(chi, posto[j]);
      }
    }
    rango[i] = primo;
    posto[i] = chi;
  }
  Disponi(vett, numrec, posto);
}

void OrdBubble(utente vett[], int numrec, char segno) {
  int k = numrec - 1;
  int continua = 0;
  while (continua == 0) {
    const int sup = k;
    continua = 1;
    for (int i = 0; i < sup; ++i) {
      if (VaDopo(vett[i], vett[i + 1], segno)) {
        Scambia(&vett[i], &vett[i + 1]);
        k = i;
        continua = 0;
      }
    }
  }
}
