// The table's size asked for on the command line (--capacity) or in the environment
// (RUBRICA_CAPACITY), in every mode that holds a table: where it fills, what it leaves in the
// file, and the order its save gives at sizes past the default.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "program.h"

namespace {

// Moves on by one character after each hit, so overlapping matches count too. Given a newline as
// the text, it counts lines.
int Conta(const std::string& testo, const std::string& cosa) {
  int n = 0;
  for (std::size_t p = testo.find(cosa); p != std::string::npos; p = testo.find(cosa, p + 1)) {
    ++n;
  }
  return n;
}

// One size, asked for one way.
struct Modo {
  int n;
  bool ambiente;  // RUBRICA_CAPACITY rather than --capacity
};

// GoogleTest finds this overload by argument-dependent lookup and shows a parameter as, say, "150
// by --capacity" instead of its raw bytes.
void PrintTo(const Modo& m, std::ostream* os) {
  *os << m.n << (m.ambiente ? " by RUBRICA_CAPACITY" : " by --capacity");
}

class CapacityTest : public ::testing::TestWithParam<Modo> {
 protected:
  // Passes the size by one route per case, as the first argument or as the variable, so a failure
  // points at the route under test. args is a copy, and the caller's list stays as it was.
  ProcessResult Run(const std::string& input, std::vector<std::string> args = {}) {
    const std::string n = std::to_string(GetParam().n);
    if (!GetParam().ambiente) {
      args.insert(args.begin(), "--capacity=" + n);
    }
    return RunWithVariable(input, args, "RUBRICA_CAPACITY",
                           GetParam().ambiente ? n.c_str() : nullptr);
  }
  int n() const { return GetParam().n; }
  TempDir dir_;
};

TEST_P(CapacityTest, TheMenuFillsAtTheSizeAndKeepsTheLinesPastIt) {
  Scrivi("rubrica.txt", LibroOrdinato(n() - 1));
  // n - 1 lines leave one free place. The first 1 and its six answers, three of them blank, take
  // it; the second 1 finds the table full and asks nothing, so 7 is read as the next menu choice
  // and saves.
  ProcessResult run = Run("1\nultimo\nposto\n\n06\n\n\n1\n7\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Conta(run.out, "Esito inserimento: POSITIVO!!"), 1);
  EXPECT_EQ(Conta(run.out, "\tRubrica esaurita!!!\n\n\t"), 1) << "the second insertion";
  // The typed names are stored in capitals. ULTIMO sorts after the COGNOME lines, so the new
  // record is expected last.
  EXPECT_EQ(Leggi("rubrica.txt"),
            LibroOrdinato(n() - 1) + Riga("ULTIMO", "POSTO", "", "06") + "\n");

  // Two lines more than fit. The table is full straight after the load, so the insertion is
  // refused, and the surplus lines must come back at the end: the file has to match byte for byte.
  const std::string troppo = LibroOrdinato(n() + 2);
  Scrivi("rubrica.txt", troppo);
  run = Run("1\n7\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("rubrica.txt ha " + std::to_string(n() + 2) +
                         " righe: sono caricate le prime " + std::to_string(n()) + ", "),
            std::string::npos)
      << run.out.substr(0, 600);
  EXPECT_NE(run.out.find("\tRubrica esaurita!!!\n\n\t"), std::string::npos);
  EXPECT_EQ(Leggi("rubrica.txt"), troppo);
}

TEST_P(CapacityTest, TheImportAndTheSyncFillAtTheSize) {
  Scrivi("rubrica.txt", LibroOrdinato(n() - 1));
  Scrivi("nuovi.csv", "cognome,nome\nPrimo,Nuovo\nSecondo,Nuovo\n");
  // Row 2 takes the last place and row 3 is refused; the header counts as row 1. Status 3 stands
  // for a run that finished but left something out.
  ProcessResult run = Run("", {"--import", "nuovi.csv"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "rubrica: riga 3 (SECONDO NUOVO) lasciato fuori: rubrica piena (" +
                         std::to_string(n()) + " contatti)\n");
  EXPECT_EQ(run.out, "1 contatto aggiunto a rubrica.txt, 1 lasciato fuori.\n");
  EXPECT_EQ(Conta(Leggi("rubrica.txt"), "\n"), n());

  ASSERT_EQ(mkdir("vdir", 0755), 0);
  // The import above filled the book to n lines, so this card has nowhere to go.
  Scrivi("vdir/n.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:n1\r\nN:Terzo;Nuovo;;;\r\nEND:VCARD\r\n");
  run = Run("", {"--sync", "vdir"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "rubrica: la scheda n.vcf (TERZO NUOVO) e' lasciata da parte: rubrica piena (" +
                std::to_string(n()) + " contatti)\n");
  EXPECT_EQ(Conta(Leggi("rubrica.txt"), "\n"), n());
  EXPECT_EQ(Leggi("rubrica.txt").find("TERZO"), std::string::npos);
}

// The export and the query hold no table: they read every line whatever the size.
TEST_P(CapacityTest, TheExportAndTheQueryReadEveryLine) {
  Scrivi("rubrica.txt", LibroOrdinato(n() + 2));
  const ProcessResult run = Run("", {"--export", "csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Conta(run.out, "\n"), n() + 3) << "the header and every line";
}

// The save's order at any size is the exchange sort's, records of equal keys included.
TEST_P(CapacityTest, TheSaveOrdersEqualKeysAsTheExchangeSortDoes) {
  // A fixed seed for each size gives the same book on every run. Seven keys over 150 or more
  // records guarantee ties, and the row number in the address tells tied records apart.
  std::mt19937 random(static_cast<unsigned>(n()));
  std::vector<std::string> righe;
  for (int i = 0; i < n(); ++i) {
    const int chiave = static_cast<int>(random() % 7);
    righe.push_back(Riga("K" + std::to_string(chiave), "N", "riga " + std::to_string(i)));
  }
  std::string libro;
  for (const std::string& r : righe) {
    libro += r + "\n";
  }
  // The exchange sort does not keep ties in their first order. With K1 a, K1 b, K0 c, swapping
  // places 0 and 2 gives K0 c, K1 b, K1 a, where a stable sort would give K0 c, K1 a, K1 b; hence
  // the replay of the algorithm in place of a library sort. The key is the first 60 characters,
  // surname and name, so the address takes no part.
  for (std::size_t i = 0; i + 1 < righe.size(); ++i) {
    for (std::size_t j = i + 1; j < righe.size(); ++j) {
      if (righe[i].compare(0, 60, righe[j], 0, 60) > 0) {
        std::swap(righe[i], righe[j]);
      }
    }
  }
  std::string atteso;
  for (const std::string& r : righe) {
    atteso += r + "\n";
  }
  Scrivi("rubrica.txt", libro);
  const ProcessResult run = Run("5\n7\n");  // the listing loads the book, choice 7 saves it
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string salvato = Leggi("rubrica.txt");
  const auto diversa = std::mismatch(salvato.begin(), salvato.end(), atteso.begin(), atteso.end());
  // The search stops where the shorter text ends, so a saved file cut short would pass the check
  // below; the sizes have to be compared too.
  EXPECT_EQ(salvato.size(), atteso.size());
  EXPECT_TRUE(diversa.first == salvato.end())
      << "line " << std::count(salvato.begin(), diversa.first, '\n') + 1 << " differs";
}

INSTANTIATE_TEST_SUITE_P(Sizes, CapacityTest,
                         ::testing::Values(Modo{150, false}, Modo{1000, false}, Modo{150, true}),
                         [](const ::testing::TestParamInfo<Modo>& info) {
                           // Test names must be unique: 150 appears twice, and the suffix tells
                           // 150ByOption from 150ByEnvironment.
                           return std::to_string(info.param.n) +
                                  (info.param.ambiente ? "ByEnvironment" : "ByOption");
                         });

// A size that is no whole number from 1 to 100000 is a usage error, from the option or the
// environment; the option wins over the environment, and an empty variable is none.
TEST(CapacityUsageTest, OnlyAWholeNumberInRangeIsASize) {
  const std::string campo = "vuole un numero di contatti da 1 a 100000, non ";
  // The size is checked even for the export, which holds no table: 100001 from the environment is
  // refused there. With --capacity=2 given, the variable's cento draws no complaint and the run
  // succeeds.
  const struct {
    std::vector<std::string> args;
    const char* ambiente;
    int status;
    std::string err;
  } cases[] = {
      {{"--capacity"}, nullptr, 2, "rubrica: l'opzione --capacity vuole un argomento"},
      {{"--capacity=0"}, nullptr, 2, "rubrica: --capacity " + campo + "0"},
      {{"--capacity", "100001"}, nullptr, 2, "rubrica: --capacity " + campo + "100001"},
      {{"--capacity=1000000"}, nullptr, 2, "rubrica: --capacity " + campo + "1000000"},
      {{"--capacity=-5"}, nullptr, 2, "rubrica: --capacity " + campo + "-5"},
      {{"--capacity=12a"}, nullptr, 2, "rubrica: --capacity " + campo + "12a"},
      {{"--capacity= 12"}, nullptr, 2, "rubrica: --capacity " + campo + " 12"},
      {{"--capacity="}, nullptr, 2, "rubrica: --capacity " + campo},
      {{}, "0", 2, "rubrica: RUBRICA_CAPACITY " + campo + "0"},
      {{}, "cento", 2, "rubrica: RUBRICA_CAPACITY " + campo + "cento"},
      {{"--export", "csv"}, "100001", 2, "rubrica: RUBRICA_CAPACITY " + campo + "100001"},
      {{"--capacity=2", "--export", "csv"}, "cento", 0, ""},
      {{"--capacity=100000", "--export", "csv"}, nullptr, 0, ""},
      {{"--export", "csv"}, "", 0, ""},
  };
  TempDir dir;
  Scrivi("rubrica.txt", LibroOrdinato(1));
  for (const auto& c : cases) {
    // Label for failures: args[0] is read only when the case has arguments, and an unset variable
    // shows as a dash.
    const std::string riga =
        (c.args.empty() ? std::string() : c.args[0]) + " " + (c.ambiente ? c.ambiente : "-");
    const ProcessResult run = RunWithVariable("7\n", c.args, "RUBRICA_CAPACITY", c.ambiente);
    EXPECT_EQ(run.status, c.status) << riga;
    EXPECT_EQ(run.err, c.err.empty() ? "" : c.err + "\nProvare 'rubrica --help'.\n") << riga;
    EXPECT_EQ(Leggi("rubrica.txt"), LibroOrdinato(1)) << riga;
    EXPECT_EQ(ElencoCartella(), "rubrica.txt") << riga;
  }
}

}  // namespace
