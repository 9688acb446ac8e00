// Arbitrary bytes as the console input of a whole run on a small book. The run must end at the
// end of the input; the sanitizers watch every write.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/main_loop.h"
#include "fixtures.h"
#include "fuzz_setup.h"
#include "no_sync_file_system.h"
#include "scripted_terminal.h"
#include "store/book_file.h"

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
  NoSyncFileSystem fs;
  if (GestioneRubrica(s.console, fs) != 0) {
    abort();
  }
  return 0;
}
