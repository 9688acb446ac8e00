// Arbitrary bytes as the console input of a whole run on a small book. The run must end at the
// end of the input; the sanitizers watch every write.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/main_loop.h"
#include "no_sync_file_system.h"
#include "scripted_terminal.h"
#include "store/book_file.h"
#include "work_dir.h"

namespace {

std::string Line(const std::string& cognome, const std::string& nome) {
  std::string line = cognome;
  line.resize(30, ' ');
  line += nome;
  line.resize(110, ' ');
  line += "06";
  line.resize(180, ' ');
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterWorkDir();
  const std::string book = Line("ROSSI", "MARIO") + "\r\n" + Line("BIANCHI", "ANNA") + "\n" +
                           Line("ROSSI", "ELSA") + "\n" + Line("VERDI", "LUCA") + "\n" +
                           Line("ALBA", "ZOE") + "\n";
  FILE* f = std::fopen(kFileRubrica, "wb");
  if (f == nullptr || std::fputs(book.c_str(), f) < 0 || std::fclose(f) != 0) {
    std::perror("console fuzzer: book");
    abort();
  }
  ScriptedConsole s(std::string(reinterpret_cast<const char*>(data), size));
  NoSyncFileSystem fs;
  if (GestioneRubrica(s.console, fs) != 0) {
    abort();
  }
  return 0;
}
