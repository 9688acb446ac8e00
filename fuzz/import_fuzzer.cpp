// Arbitrary bytes as a file to import, read as vCard or CSV and added to a table: never a crash,
// never a field holding a line end or a control byte, never a record past the table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_setup.h"
#include "store/import.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "import fuzzer: %s\n", what);
    abort();
  }
}

template <std::size_t M>
void CheckField(const char (&campo)[M]) {
  Check(campo[M - 1] == '\0', "a field not terminated at its width");
  for (std::size_t i = 0; i + 1 < M; ++i) {
    const unsigned char c = static_cast<unsigned char>(campo[i]);
    Check(c >= 0x20 && c != 0x7F, "a control byte or a line end in a field");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  PrepareFuzzer(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Importazione lette =
      LeggiImportazione(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const Contatto& c : lette.contatti) {
    CheckField(c.ut.cognome);
    CheckField(c.ut.nome);
    CheckField(c.ut.indirizzo);
    CheckField(c.ut.tel);
    CheckField(c.ut.cell);
    CheckField(c.ut.mail);
    Check(c.ut.cognome[0] != ' ', "a contact without a surname");
    Check(c.ut.flagDel == kValido, "a contact not valid");
  }
  static utente rubrica[kMaxUtenti];
  int numrec = 0;
  std::vector<Escluso> esclusi;
  const int aggiunti = AggiungiContatti(lette.contatti, rubrica, &numrec, &esclusi);
  Check(numrec == aggiunti && numrec <= kMaxUtenti, "a count out of the table");
  Check(static_cast<std::size_t>(aggiunti) + esclusi.size() == lette.contatti.size(),
        "a contact neither added nor left out");
  return 0;
}
