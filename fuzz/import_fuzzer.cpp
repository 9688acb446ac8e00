// Arbitrary bytes as a file to import, read as vCard or CSV and added to a table: never a crash,
// never a field holding a control character (C0, DEL, C1, U+2028, U+2029), never a contact the
// menu cannot reach, never a record past the table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drip_source.h"
#include "exchange/import.h"
#include "fuzz_setup.h"
#include "store/utf8.h"

namespace {

void Check(bool ok, const char* what) {
  FuzzCheck(ok, "import fuzzer", what);
}

template <std::size_t M>
void CheckField(const char (&campo)[M]) {
  Check(campo[M - 1] == '\0', "a field not terminated at its width");
  const std::string_view testo(campo, M - 1);
  Check(Utf8Valido(testo), "a field that is not valid UTF-8");
  for (std::size_t i = 0; i < testo.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(testo[i]);
    const unsigned char d = i + 1 < testo.size() ? static_cast<unsigned char>(testo[i + 1]) : 0;
    const unsigned char e = i + 2 < testo.size() ? static_cast<unsigned char>(testo[i + 2]) : 0;
    Check(c >= 0x20 && c != 0x7F, "a C0 control, DEL or a line end in a field");
    Check(!(c == 0xC2 && d >= 0x80 && d <= 0x9F), "a C1 control in a field");
    Check(!(c == 0xE2 && d == 0x80 && (e == 0xA8 || e == 0xA9)), "U+2028 or U+2029 in a field");
  }
}

// Checks each contact and adds it to a table, as an import does.
class Controllo : public Raccolta {
 public:
  void Prendi(Contatto c) override {
    CheckField(c.ut.cognome);
    CheckField(c.ut.nome);
    CheckField(c.ut.indirizzo);
    CheckField(c.ut.tel);
    CheckField(c.ut.cell);
    CheckField(c.ut.mail);
    Check(c.ut.cognome[0] != ' ', "a contact without a surname");
    Check(c.ut.nome[0] != ' ', "a contact without a name");
    Check(c.ut.flagDel == kValido, "a contact not valid");
    Check(c.riga >= riga_, "contacts out of the order of the file");
    riga_ = c.riga;
    righe_ += c.riga;
    ++letti_;
    if (!AggiungiContatto(c, rubrica_, kMaxUtenti, &numrec_, 0, &chiavi_)) {
      ++aggiunti_;
    }
    Check(numrec_ == aggiunti_ && numrec_ <= kMaxUtenti, "a count out of the table");
  }
  void Scarta(Escluso e) override {
    Check(e.riga >= riga_, "contacts out of the order of the file");
    riga_ = e.riga;
    righe_ += e.riga;
    letti_ += 1000;
  }

  // Whether both were handed the same contacts in the same order.
  bool Uguale(const Controllo& o) const {
    return letti_ == o.letti_ && righe_ == o.righe_ && numrec_ == o.numrec_ &&
           std::equal(rubrica_, rubrica_ + numrec_, o.rubrica_,
                      [](const utente& a, const utente& b) {
                        return std::string_view(a.cognome, kLargRiga + 6) ==
                               std::string_view(b.cognome, kLargRiga + 6);
                      });
  }

 private:
  utente rubrica_[kMaxUtenti];
  int numrec_ = 0;
  IndiceChiavi chiavi_;
  int aggiunti_ = 0;
  int letti_ = 0;
  int riga_ = 0;
  long long righe_ = 0;  // the lines of all, added up
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  PrepareFuzzer(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view testo(reinterpret_cast<const char*>(data), size);
  SorgenteTesto intero(testo);
  Controllo whole;
  const EsitoImportazione lettura = LeggiImportazione(&intero, &whole);
  Goccia goccia(testo, 1);  // a byte at a time: every block boundary is met
  Controllo drops;
  Check(LeggiImportazione(&goccia, &drops) == lettura, "a file read otherwise a byte at a time");
  Check(whole.Uguale(drops), "other contacts from the file read a byte at a time");
  if (size < 60000) {  // within the beginning that the check is given
    // The check looks at the beginning as the import does: UTF-16 decoded.
    SorgenteTesto per_check(testo);
    SorgenteUtf8 utf8(&per_check);
    const Anteprima anteprima(&utf8, InizioBasta);
    Check((lettura == EsitoImportazione::kLetta) == Importabile(anteprima.inizio()),
          "a file read that the check said could not be, or the other way round");
  }
  return 0;
}
