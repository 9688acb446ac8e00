// The reading of a file to import a block at a time: lines and contacts come out the same
// wherever the blocks happen to end.
#include <gtest/gtest.h>

#include <chrono>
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

// text, UTF-8 of code points below U+10000 and of 4-byte ones, as UTF-16 with its byte order
// mark, little or big endian.
std::string Utf16(const std::string& testo, bool le) {
  std::string fuori;
  const auto unita = [&](unsigned u) {
    const char a = static_cast<char>(u & 0xFF), b = static_cast<char>(u >> 8);
    fuori += le ? std::string{a, b} : std::string{b, a};
  };
  unita(0xFEFF);
  for (std::size_t i = 0; i < testo.size();) {
    const unsigned char c = static_cast<unsigned char>(testo[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    unsigned cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(testo[i + k]) & 0x3F);
    }
    if (cp >= 0x10000) {
      unita(0xD800 + ((cp - 0x10000) >> 10));
      unita(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unita(cp);
    }
    i += n;
  }
  return fuori;
}

// A file with a UTF-16 byte order mark, either endian, reads as its UTF-8 text would, wherever
// the blocks end (a block may end inside a character or a surrogate pair).
TEST(CursoreTest, AUtf16FileReadsAsItsUtf8Text) {
  const std::string vcard =
      "BEGIN:VCARD\r\nN:Citt\xC3\xA0;Jos\xC3\xA9 \xF0\x9F\x98\x80\r\nEND:VCARD\r\n";
  const std::string csv = "Cognome;Nome\r\nN\xC3\xA8ri;\xE2\x82\xAC\r\n";
  for (const std::string& testo : {vcard, csv}) {
    SorgenteTesto intero(testo);
    Elenco atteso;
    LeggiImportazione(&intero, &atteso);
    ASSERT_EQ(atteso.voci.size(), 1u);
    for (const bool le : {true, false}) {
      const std::string utf16 = Utf16(testo, le);
      for (std::size_t passo = 1; passo < 8; ++passo) {
        SCOPED_TRACE(std::to_string(passo) + (le ? " LE" : " BE"));
        Goccia goccia(utf16, passo);
        Elenco letto;
        LeggiImportazione(&goccia, &letto);
        EXPECT_EQ(letto.voci, atteso.voci);
      }
    }
  }
  // A lone surrogate and an odd last byte become U+FFFD.
  std::string rotto = Utf16("BEGIN:VCARD\nN:A", true);
  rotto += std::string("\x00\xD8", 2) + Utf16("B\nEND:VCARD\n", true).substr(2) + "x";
  SorgenteTesto sorgente(rotto);
  Elenco letto;
  LeggiImportazione(&sorgente, &letto);
  ASSERT_EQ(letto.voci.size(), 1u);
  EXPECT_NE(letto.voci[0].find("A\xEF\xBF\xBD"
                               "B"),
            std::string::npos)
      << letto.voci[0];
}

// Telling vCard from CSV looks at each byte of the beginning once, however few bytes each read
// gives: a beginning of 60,000 blank lines handed over a byte at a time is told at once.
TEST(CursoreTest, ThePreviewLooksAtEachByteOnce) {
  const std::string testo = std::string(60000, '\n') + "BEGIN:VCARD\nN:Rossi;Mario\nEND:VCARD\n";
  Goccia goccia(testo, 1);
  const auto inizio = std::chrono::steady_clock::now();
  Elenco letto;
  LeggiImportazione(&goccia, &letto);
  const auto durata = std::chrono::steady_clock::now() - inizio;
  EXPECT_EQ(letto.voci.size(), 1u);
  EXPECT_LT(durata, std::chrono::seconds(3)) << "quadratic in the beginning's length";
}

}  // namespace
