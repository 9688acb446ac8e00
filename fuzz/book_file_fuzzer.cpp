// Arbitrary bytes as the book file, through load, save and a second load, which must give back
// the same table (what each line held past its 180 columns included, carriage returns and all)
// and the same lines past the 100th.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "fuzz_setup.h"
#include "no_sync_file_system.h"
#include "store/book_file.h"

namespace {

void Check(bool ok, const char* what) {
  FuzzCheck(ok, "book file fuzzer", what);
}

struct Loaded {
  std::vector<utente> rubrica;
  int numrec = -1;
  std::string coda;
};

void Load(FileSystem& fs, Loaded* book) {
  caricaDati = 1;
  const Caricamento c =
      CaricaRubrica(fs, kFileRubrica, &book->rubrica, kMaxUtenti, &book->numrec, &book->coda);
  Check(c.esito == Caricamento::Esito::kCaricata && caricaDati == 0,
        "a readable book was not loaded");
  Check(book->numrec >= 0 && book->numrec <= kMaxUtenti, "count out of the table");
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
  const Salvataggio s = SalvaRubrica(fs, kFileRubrica, first.rubrica.data(), first.numrec,
                                     first.coda, RenameMode::kReplace);
  Check(s.ok(), "the save failed");
  Load(fs, &second);
  Check(second.numrec == first.numrec, "the count changed");
  Check(second.coda == first.coda, "the lines past the 100th changed");
  Check(ComponiRighe(second.rubrica.data(), second.numrec, "") ==
            ComponiRighe(first.rubrica.data(), first.numrec, ""),
        "the records changed");
  return 0;
}
