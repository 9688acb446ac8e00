// Arbitrary bytes as a card of a folder of cards, its owned fields given new values as the sync
// gives them: never a crash; no new value gives the file back byte for byte; new values keep the
// card's UID and key, and the card reads back with exactly the values given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exchange/scheda.h"
#include "fuzz_setup.h"

namespace {

void Check(bool ok, const char* what) {
  FuzzCheck(ok, "card fuzzer", what);
}

// A small generator seeded by the input, so that each input always gets the same values.
class Semi {
 public:
  explicit Semi(std::string_view testo) {
    for (const char c : testo) {
      stato_ = stato_ * 1099511628211u ^ static_cast<unsigned char>(c);
    }
  }
  unsigned Prossimo(unsigned n) {
    stato_ = stato_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<unsigned>(stato_ >> 33) % n;
  }

 private:
  std::uint64_t stato_ = 14695981039346656037u;
};

// A value for an owned field that fits it: no blank at either end, escapes to be made, and for a
// telephone nothing a tel: URI would change.
std::string Valore(Semi* semi, std::size_t campo) {
  const bool telefono = campo == 1 || campo == 2;
  const std::string lettere = telefono ? "0123456789+-.()#*" : "AZaz09 @.,;\\-_";
  const std::size_t larghezza[] = {50, 20, 20, 30};
  const std::size_t n = 1 + semi->Prossimo(static_cast<unsigned>(larghezza[campo]));
  std::string v;
  for (std::size_t i = 0; i < n; ++i) {
    v.push_back(lettere[semi->Prossimo(static_cast<unsigned>(lettere.size()))]);
  }
  if (!telefono && semi->Prossimo(4) == 0 && v.size() + 2 <= larghezza[campo]) {
    v.append("\xC3\xA0");  // a letter of two bytes
  }
  while (!v.empty() && v.back() == ' ') {
    v.pop_back();
  }
  while (!v.empty() && v.front() == ' ') {
    v.erase(0, 1);
  }
  return v.empty() ? "X" : v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  PrepareFuzzer(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view testo(reinterpret_cast<const char*>(data), size);
  const LetturaScheda lettura = LeggiScheda(testo);
  Segni segni;
  Check(RiscriviScheda(testo, lettura, {}, nullptr, &segni) == testo,
        "a rewrite with nothing new changed the card");
  if (!lettura.completa || !lettura.contatto) {
    return 0;
  }
  Semi semi(testo);
  NuoviValori nuovi;
  for (std::size_t i = 0; i < kPosseduti; ++i) {
    const unsigned scelta = semi.Prossimo(4);
    if (scelta == 1) {
      nuovi[i] = "";
    } else if (scelta >= 2) {
      nuovi[i] = Valore(&semi, i);
    }
  }
  const NuovoNome nomi[] = {{"ROSSI", "MARIO"}, {"DE LUCA", "ANNA MARIA"}, {"ACME", "-"}};
  const unsigned rinomina = semi.Prossimo(6);
  const NuovoNome* nome = rinomina < 3 ? &nomi[rinomina] : nullptr;
  const std::string dopo = RiscriviScheda(testo, lettura, nuovi, nome, &segni);
  const LetturaScheda riletta = LeggiScheda(dopo, &segni);
  Check(riletta.completa && riletta.contatto.has_value(), "the rewritten card no longer reads");
  Check(riletta.uid == lettura.uid, "the rewrite changed the UID");
  const Campi prima = CampiDi(lettura.contatto->ut);
  const Campi ora = CampiDi(riletta.contatto->ut);
  if (nome != nullptr) {
    Check(ora[0] == nome->cognome && ora[1] == nome->nome, "the new name does not read back");
  } else {
    Check(prima[0] == ora[0] && prima[1] == ora[1], "the rewrite changed the key");
  }
  for (std::size_t i = 0; i < kPosseduti; ++i) {
    const std::size_t campo = i + kPrimoPosseduto;
    if (!nuovi[i]) {
      Check(ora[campo] == prima[campo], "a field given no value changed");
    } else if (!nuovi[i]->empty()) {
      const std::string atteso = campo == kPrimoPosseduto ? InMaiuscolo(*nuovi[i]) : *nuovi[i];
      Check(ora[campo] == atteso, "a field does not read back as the value written");
    } else {
      Check(ora[campo].empty(), "an emptied field still reads a value");
    }
  }
  return 0;
}
