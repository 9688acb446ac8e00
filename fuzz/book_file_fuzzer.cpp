// Arbitrary bytes as the book file, through load, save and a second load, which must give back
// the same table (what each line held past its 180 columns included) and the same lines past
// the 100th.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures.h"
#include "fuzz_setup.h"
#include "no_sync_file_system.h"
#include "store/book_file.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "book file fuzzer: %s\n", what);
    abort();
  }
}

struct Loaded {
  utente rubrica[kMaxUtenti];
  int numrec = -1;
  std::string coda;
};

void Load(FileSystem& fs, Loaded* book) {
  caricaDati = 1;
  const Caricamento c = CaricaRubrica(fs, book->rubrica, &book->numrec, &book->coda);
  Check(c.esito == Caricamento::Esito::kCaricata && caricaDati == 0,
        "a readable book was not loaded");
  Check(book->numrec >= 0 && book->numrec <= kMaxUtenti, "count out of the table");
}

// The book's text as a save writes it, but for carriage returns that end a line's tail: a save
// writes such a return before its line end, and the next load takes the pair for one line end.
std::string Normalised(Loaded* book) {
  for (int i = 0; i < book->numrec; ++i) {
    std::string& oltre = book->rubrica[i].oltre;
    while (!oltre.empty() && oltre.back() == '\r') {
      oltre.pop_back();
    }
  }
  return ComponiRighe(book->rubrica, book->numrec, "");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  PrepareFuzzer(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scrivi(kFileRubrica, std::string(reinterpret_cast<const char*>(data), size));
  NoSyncFileSystem fs;
  static Loaded first;
  static Loaded second;
  Load(fs, &first);
  const Salvataggio s =
      SalvaRubrica(fs, first.rubrica, first.numrec, first.coda, RenameMode::kReplace);
  Check(s.ok(), "the save failed");
  Load(fs, &second);
  Check(second.numrec == first.numrec, "the count changed");
  Check(second.coda == first.coda, "the lines past the 100th changed");
  Check(Normalised(&second) == Normalised(&first), "the records changed");
  return 0;
}
