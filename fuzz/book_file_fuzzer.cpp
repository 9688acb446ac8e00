// Arbitrary bytes as the book file, through load, save and a second load, which must give back
// the same table and the same lines past the 100th.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "no_sync_file_system.h"
#include "scripted_terminal.h"
#include "store/book_file.h"
#include "work_dir.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "book file fuzzer: %s\n", what);
    abort();
  }
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0,
        "cannot write the book");
}

struct Loaded {
  utente rubrica[kMaxUtenti];
  int numrec = -1;
  std::string coda;
};

void Load(FileSystem& fs, Loaded* book) {
  ScriptedConsole s("");
  caricaDati = 1;
  CaricaRubrica(s.console, fs, book->rubrica, &book->numrec, &book->coda);
  Check(caricaDati == 0, "a readable book was not loaded");
  Check(book->numrec >= 0 && book->numrec <= kMaxUtenti, "count out of the table");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterWorkDir();
  Write(kFileRubrica, data, size);
  NoSyncFileSystem fs;
  static Loaded first;
  static Loaded second;
  Load(fs, &first);
  ScriptedConsole s("");
  int esito = 1;
  SalvaRubrica(s.console, fs, first.rubrica, first.numrec, first.coda, &esito);
  Check(esito == 0, "the save failed");
  Load(fs, &second);
  Check(second.numrec == first.numrec, "the count changed");
  Check(second.coda == first.coda, "the lines past the 100th changed");
  Check(ComponiRighe(second.rubrica, second.numrec, "") ==
            ComponiRighe(first.rubrica, first.numrec, ""),
        "the records changed");
  return 0;
}
