// Arbitrary keys typed into the reply editor on an arbitrary screen. After every batch of keys
// the screen, drawn from what the editor sent, must show the prompt and the line with the cursor
// where the line's is; a dumb terminal must never be sent an escape.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "fuzz_setup.h"
#include "screen.h"

namespace {

void Check(bool ok, const char* what) {
  FuzzCheck(ok, "line editor fuzzer", what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  PrepareFuzzer(argc, argv);
  return 0;
}

// The first byte chooses the screen (its width, 2 to 65 columns, or a dumb terminal), the
// second the prompt's length; the rest are keys, a byte 0xFF ending each batch the editor is
// given at once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const bool semplice = data[0] >= 0xF0;
  const std::size_t colonne = semplice ? 4096 : 2 + data[0] % 64;
  const std::string prompt = "Campo" + std::string(data[1] % 100, '.') + ": ";
  Schermo schermo;
  schermo.semplice = semplice;
  schermo.colonne = semplice ? 0 : colonne;
  schermo.inizio = ColonnaDopo(prompt, schermo.colonne);
  EditoreRiga editore;
  editore.Ricomincia(EditoreRiga::kMassimo, "", schermo);
  SchermoFinto s(colonne);
  s.Scrivi(prompt);
  std::string_view tasti(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string tutto;
  while (!tasti.empty() && editore.stato() == EditoreRiga::Stato::kInCorso) {
    const std::size_t fine = std::min(tasti.find('\xFF'), tasti.size());
    std::string_view gruppo = tasti.substr(0, fine);
    tasti.remove_prefix(std::min(fine + 1, tasti.size()));
    while (!gruppo.empty() && editore.stato() == EditoreRiga::Stato::kInCorso) {
      std::string eco;
      gruppo.remove_prefix(editore.Prendi(gruppo, &eco));
      s.Scrivi(eco);
      tutto += eco;
      std::string perche;
      if (!Mostra(s, VistaAttesa(prompt, editore.riga(), editore.cursore(), colonne), &perche)) {
        Check(false, ("the screen does not show the line: " + perche).c_str());
      }
    }
  }
  Check(s.strani().empty(), "a control the editor never sends");
  Check(!semplice || tutto.find('\x1b') == std::string::npos, "an escape sent to a dumb terminal");
  return 0;
}
