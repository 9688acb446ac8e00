// The reading of a file to import a block at a time: lines and contacts come out the same
// wherever the blocks happen to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drip_source.h"
#include "exchange/import.h"
#include "exchange/sorgente.h"

namespace {

TEST(CursoreTest, LinesEndAtCrLfLfOrALoneCrWhereverABlockEnds) {
  const std::string testo = "uno\r\ndue\rtre\n\r\nquattro\r\rcinque";
  const std::vector<std::string> attese = {"uno", "due", "tre", "", "quattro", "", "cinque"};
  for (std::size_t passo = 1; passo <= testo.size(); ++passo) {
    SCOPED_TRACE(passo);
    Goccia goccia(testo, passo);
    Cursore cursore(&goccia);
    std::vector<std::string> righe;
    std::string_view riga;
    while (cursore.Riga(&riga)) {
      righe.emplace_back(riga);
    }
    EXPECT_EQ(righe, attese);
  }
}

// The line and key of each contact handed over, and of each left out.
class Elenco : public Raccolta {
 public:
  void Prendi(Contatto c) override {
    voci.push_back(std::to_string(c.riga) + " " + std::string(c.ut.cognome) + "|" +
                   std::string(c.ut.nome));
  }
  void Scarta(Escluso e) override {
    voci.push_back(std::to_string(e.riga) + " fuori " + e.cognome);
  }
  std::vector<std::string> voci;
};

TEST(CursoreTest, AFileReadInPiecesGivesTheSameContactsOnTheSameLines) {
  const std::string vcard =
      "BEGIN:VCARD\r\nN;ENCODING=QUOTED-PRINTABLE:Ros=\r\nsi;Ma\r\n rio\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nN:Verdi;Ugo\r\nBEGIN:VCARD\r\nN:Neri;Ada\r\nEND:VCARD\r\n";
  const std::string csv = "cognome;nome\r\n\"Ros\"\"si\";Mario\r\nVerdi;\"U\r\ngo\"\r\nNeri;Ada";
  for (const std::string& testo : {vcard, csv}) {
    SorgenteTesto intero(testo);
    Elenco atteso;
    LeggiImportazione(&intero, &atteso);
    ASSERT_EQ(atteso.voci.size(), 3u);
    for (std::size_t passo = 1; passo < testo.size(); ++passo) {
      SCOPED_TRACE(passo);
      Goccia goccia(testo, passo);
      Elenco letto;
      LeggiImportazione(&goccia, &letto);
      EXPECT_EQ(letto.voci, atteso.voci);
    }
  }
}

}  // namespace
