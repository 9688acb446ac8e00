#include "store/ordering.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace {

void Scambia(utente* a, utente* b) {
  utente scambia = std::move(*a);
  *a = std::move(*b);
  *b = std::move(scambia);
}

// The key's two fields lie side by side, each of its whole width with the terminator between.
static_assert(offsetof(utente, nome) == offsetof(utente, cognome) + kLargCognome + 1);

// Below 0 when a's key comes first in ascending order, 0 for equal keys, above 0 otherwise: by
// cognome, then nome, byte by byte as unsigned values, in one comparison of both (the
// terminators between them are equal).
int Confronta(const utente& a, const utente& b) {
  return std::memcmp(a.cognome, b.cognome, kLargCognome + 1 + kLargNome);
}

}  // namespace

bool VaDopo(const utente& a, const utente& b, char segno) {
  const int confronto = Confronta(a, b);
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

// Counts over the positions 0 to n - 1, each holding a number, by prefix.
class Conteggi {
 public:
  explicit Conteggi(int n) : albero_(static_cast<std::size_t>(n) + 1, 0) {}

  void Aggiungi(int posizione, int quanto) {
    for (std::size_t i = static_cast<std::size_t>(posizione) + 1; i < albero_.size(); i += i & -i) {
      albero_[i] += quanto;
    }
  }

  // The sum over positions 0 to fine - 1.
  int Prima(int fine) const {
    int somma = 0;
    for (std::size_t i = static_cast<std::size_t>(fine); i > 0; i -= i & -i) {
      somma += albero_[i];
    }
    return somma;
  }

  // The first position whose sum with all those before it passes k, each holding 0 or 1: the
  // place of the k-th (from 0) one.
  int Posto(int k) const {
    std::size_t posizione = 0;
    std::size_t passo = 1;
    while (passo * 2 < albero_.size()) {
      passo *= 2;
    }
    for (; passo > 0; passo /= 2) {
      if (posizione + passo < albero_.size() && albero_[posizione + passo] <= k) {
        posizione += passo;
        k -= albero_[posizione];
      }
    }
    return static_cast<int>(posizione);
  }

 private:
  std::vector<int> albero_;
};

// The order the exchange sort leaves the records of one key in, given their positions gruppo
// (ascending) and prima, which counts the records that go before that key. Written to ordine.
//
// A pass of the exchange sort carries its running minimum from its start. Of the records of one
// key, the first moves in a pass exactly when only records that go after the key stand before
// it; it then lands on the place of the first record that goes before the key, behind every
// record of the key in between, and that record leaves with the pass. Records that go after the
// key never matter. So, walking the table up to its end, the records of the key seen so far form
// a run that each record going before the key rotates by one (its first goes last), each new
// one joining at the run's end; the last run is the order.
void OrdineDelGruppo(const std::vector<int>& gruppo, const Conteggi& prima, int numrec,
                     int ordine[]) {
  const int m = static_cast<int>(gruppo.size());
  // The run as a circle read from inizio; the t-th record joins at position dove[t] of the
  // circle as it was then.
  std::vector<int> dove(gruppo.size());
  int inizio = 0;
  for (int t = 0; t < m; ++t) {
    dove[t] = inizio;
    const int fine = t + 1 < m ? gruppo[t + 1] : numrec;
    const int rotazioni = prima.Prima(fine) - prima.Prima(gruppo[t]);
    inizio = (inizio + 1 + rotazioni) % (t + 1);
  }
  // Where each joined record stands in the last circle: the later ones are placed first.
  Conteggi liberi(m);
  for (int k = 0; k < m; ++k) {
    liberi.Aggiungi(k, 1);
  }
  std::vector<int> cerchio(gruppo.size());
  for (int t = m - 1; t >= 0; --t) {
    const int posto = liberi.Posto(dove[t]);
    liberi.Aggiungi(posto, -1);
    cerchio[posto] = gruppo[t];
  }
  for (int k = 0; k < m; ++k) {
    ordine[k] = cerchio[(inizio + k) % m];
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
  // The positions by key, and by position within a key.
  std::vector<int> perchiave(static_cast<std::size_t>(numrec));
  for (int k = 0; k < numrec; ++k) {
    perchiave[k] = k;
  }
  std::sort(perchiave.begin(), perchiave.end(), [&](int a, int b) {
    const int confronto = Confronta(vett[a], vett[b]);
    return confronto == 0 ? a < b : (confronto < 0) == (segno == '>');
  });
  std::vector<int> posto(static_cast<std::size_t>(numrec));  // which record goes at each position
  Conteggi prima(numrec);
  std::vector<int> gruppo;
  for (int inizio = 0; inizio < numrec;) {
    int fine = inizio + 1;
    while (fine < numrec && Confronta(vett[perchiave[fine]], vett[perchiave[inizio]]) == 0) {
      ++fine;
    }
    if (fine == inizio + 1) {  // a key of its own: nothing to order
      posto[inizio] = perchiave[inizio];
    } else {
      gruppo.assign(perchiave.begin() + inizio, perchiave.begin() + fine);
      OrdineDelGruppo(gruppo, prima, numrec, &posto[inizio]);
    }
    for (int k = inizio; k < fine; ++k) {
      prima.Aggiungi(perchiave[k], 1);
    }
    inizio = fine;
  }
  Disponi(vett, numrec, posto.data());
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
