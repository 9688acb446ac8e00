#include "store/ordering.h"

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

void OrdIngenuo(utente vett[], int numrec, char segno) {
  for (int i = 0; i < numrec - 1; ++i) {
    for (int j = i + 1; j < numrec; ++j) {
      if (VaDopo(vett[i], vett[j], segno)) {
        Scambia(&vett[i], &vett[j]);
      }
    }
  }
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
