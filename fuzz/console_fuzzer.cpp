// Arbitrary bytes as the console input of a whole run on a small book. The run must end at the
// end of the input; the sanitizers watch every write.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_loop.h"
#include "fixtures.h"
#include "fuzz_setup.h"
#include "no_sync_file_system.h"
#include "os/process.h"
#include "scripted_terminal.h"
#include "store/book_file.h"

namespace {

// The real file layer without syncs, and with nothing written to standard error (the
// emergency copy's line would fill the fuzzer's log).
class QuietFileSystem : public NoSyncFileSystem {
 public:
  Status Write(int file, std::string_view data) override {
    return file == kStandardError ? Status::Ok() : NoSyncFileSystem::Write(file, data);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  PrepareFuzzer(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string book =
      Riga("ROSSI", "MARIO", "", "06") + "\r\n" + Riga("BIANCHI", "ANNA", "", "06") + "\n" +
      Riga("ROSSI", "ELSA", "", "06") + "\n" + Riga("VERDI", "LUCA", "", "06") + "\n" +
      Riga("ALBA", "ZOE", "", "06") + "\n";
  Scrivi(kFileRubrica, book);
  ScriptedConsole s(std::string(reinterpret_cast<const char*>(data), size));
  QuietFileSystem fs;
  const Uscita uscita = GestioneRubrica(s.console, fs);
  // Changes left unsaved at the end of the input, and only they, leave a copy and status 1.
  const bool copia = Esiste("rubrica.txt.save");
  if (uscita.segnale != 0 || uscita.stato != (copia ? 1 : 0) || Esiste("rubrica.txt.save.1")) {
    abort();
  }
  std::remove("rubrica.txt.save");
  return 0;
}
