/*
 * Checks the two sorts, OrdIngenuo and OrdBubble, on small tables written by hand, and then
 * OrdIngenuo on random ones. The parameterized tests put the same expectations to each sort
 * through a function pointer, while a separate test holds the orders in which the two differ on
 * equal keys. Keys turns a table into short strings to compare. For the random tables the expected
 * order is computed by DoppioCiclo, a plain double loop run on a copy of the same records.
 */
#include "store/ordering.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

using Sort = void (*)(utente[], int, char);

// The surname and name of each entry, as "SURNAME/NAME/address".
std::vector<std::string> Keys(const utente* vett, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    // Fields come padded with spaces. For a blank field find_last_not_of gives npos, and npos + 1
    // wraps to 0, so the result is empty.
    auto trim = [](std::string_view f) {
      return std::string(f.substr(0, f.find_last_not_of(' ') + 1));
    };
    out.push_back(trim(Campo(vett[i].cognome)) + "/" + trim(Campo(vett[i].nome)) + "/" +
                  trim(Campo(vett[i].indirizzo)));
  }
  return out;
}

class OrderingTest : public ::testing::TestWithParam<Sort> {};

TEST_P(OrderingTest, SortsByWholeHeldSurnameThenName) {
  utente vett[] = {
      Utente("ROSSINI", "A"),  Utente("ROSSI", "MARIO"),
      Utente("DE LUCA", "B"),  Utente("DELUCA", "A"),
      Utente("ROSSI", "ANNA"), Utente("BIANCHI", "Z", "", "1", "", "", kCancellato),
  };
  GetParam()(vett, 6, '>');
  EXPECT_EQ(Keys(vett, 6), (std::vector<std::string>{"BIANCHI/Z/", "DE LUCA/B/", "DELUCA/A/",
                                                     "ROSSI/ANNA/", "ROSSI/MARIO/", "ROSSINI/A/"}));
  EXPECT_EQ(vett[0].flagDel, kCancellato);  // a deleted record sorts by its key and stays deleted

  // Both calls work on the same array, so each starts from the order the previous one left.
  for (const char segno : {'<', 'x'}) {
    GetParam()(vett, 6, segno);
    EXPECT_EQ(Keys(vett, 6), (std::vector<std::string>{"ROSSINI/A/", "ROSSI/MARIO/", "ROSSI/ANNA/",
                                                       "DELUCA/A/", "DE LUCA/B/", "BIANCHI/Z/"}));
  }
}

TEST_P(OrderingTest, ComparesBytesAsUnsignedValues) {
  // 0xC8 is 200 as an unsigned byte but -56 as a signed one, and 'Z' is 90: a signed comparison
  // would leave this table as it starts.
  utente vett[] = {Utente("\xC8LLE", "A"), Utente("ZETA", "A")};  // an accented capital E
  GetParam()(vett, 2, '>');
  EXPECT_EQ(Keys(vett, 2), (std::vector<std::string>{"ZETA/A/", "\xC8LLE/A/"}));
}

TEST_P(OrderingTest, LeavesEmptyAndSingleTablesAndEntriesPastTheCountAlone) {
  // The two entries start in descending order, so a sort that looked past a count of 0 or 1 would
  // exchange them.
  utente vett[] = {Utente("B", "B"), Utente("A", "A")};
  GetParam()(vett, 0, '>');
  GetParam()(vett, 1, '>');
  EXPECT_EQ(Keys(vett, 2), (std::vector<std::string>{"B/B/", "A/A/"}));
}

INSTANTIATE_TEST_SUITE_P(BothSorts, OrderingTest, ::testing::Values(&OrdIngenuo, &OrdBubble),
                         [](const ::testing::TestParamInfo<Sort>& info) {
                           return info.param == &OrdIngenuo ? "OrdIngenuo" : "OrdBubble";
                         });

// In the first row the double loop finds first and second equal, then exchanges first with third,
// which carries it behind second. The bubble column keeps equal records in their starting order.
TEST(OrderingTest, EqualKeysAreNeverExchangedWithEachOther) {
  // Each row: three records of which two share a key, and the order each sort must give.
  const struct {
    std::vector<std::string> start;  // surnames, the address telling equal keys apart
    std::vector<std::string> ingenuo;
    std::vector<std::string> bubble;
  } cases[] = {
      {{"ROSSI/first", "ROSSI/second", "BIANCHI/third"},
       {"BIANCHI/M/third", "ROSSI/M/second", "ROSSI/M/first"},
       {"BIANCHI/M/third", "ROSSI/M/first", "ROSSI/M/second"}},
      {{"ROSSI/first", "ROSSI/second", "VERDI/third"},
       {"ROSSI/M/first", "ROSSI/M/second", "VERDI/M/third"},
       {"ROSSI/M/first", "ROSSI/M/second", "VERDI/M/third"}},
      {{"ROSSI/first", "VERDI/second", "ROSSI/third"},
       {"ROSSI/M/first", "ROSSI/M/third", "VERDI/M/second"},
       {"ROSSI/M/first", "ROSSI/M/third", "VERDI/M/second"}},
  };
  for (const auto& c : cases) {
    utente start[3];
    for (int i = 0; i < 3; ++i) {
      const std::string& s = c.start[i];
      start[i] = Utente(s.substr(0, s.find('/')), "M", s.substr(s.find('/') + 1));
    }
    utente ingenuo[3] = {start[0], start[1], start[2]};
    OrdIngenuo(ingenuo, 3, '>');
    EXPECT_EQ(Keys(ingenuo, 3), c.ingenuo);
    utente bubble[3] = {start[0], start[1], start[2]};
    OrdBubble(bubble, 3, '>');
    EXPECT_EQ(Keys(bubble, 3), c.bubble);
  }
}

// The exchange sort as it is defined: every pair compared once, records exchanged whole.
void DoppioCiclo(utente vett[], int numrec, char segno) {
  // With numrec 0 the bound is -1 and nothing runs. After each inner loop vett[i] holds a record
  // that none of the later ones must precede.
  for (int i = 0; i < numrec - 1; ++i) {
    for (int j = i + 1; j < numrec; ++j) {
      if (VaDopo(vett[i], vett[j], segno)) {
        std::swap(vett[i], vett[j]);
      }
    }
  }
}

TEST(OrderingTest, OrdIngenuoGivesExactlyWhatTheDoubleLoopGives) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 320; ++round) {
    // Mostly the default table's sizes; every tenth round a table of up to 1000.
    const int largest = round % 10 == 9 ? 1000 : kMaxUtenti;
    const int numrec = static_cast<int>(random() % (largest + 1));
    // Few keys make many ties: round 9 has up to 1000 records with at most 12 distinct keys.
    const int keys = 1 + static_cast<int>(random() % (round % 3 == 0 ? 12 : 200));
    std::vector<utente> table(static_cast<std::size_t>(numrec));
    for (int i = 0; i < numrec; ++i) {
      // Key 7 becomes surname K3 and name N1, so both fields decide the order.
      const int key = static_cast<int>(random() % keys);
      table[i] = Utente("K" + std::to_string(key % 4), "N" + std::to_string(key / 4),
                        "record " + std::to_string(i), "1", "", "",
                        random() % 3 == 0 ? kCancellato : kValido);
      table[i].oltre = std::string(random() % 3, 't') + std::to_string(i);  // moves with it
    }
    const char segno = round % 4 == 0 ? '<' : '>';
    if (round % 5 == 0) {
      DoppioCiclo(table.data(), numrec, segno);  // already in order
    }
    std::vector<utente> expected = table;
    OrdIngenuo(table.data(), numrec, segno);
    DoppioCiclo(expected.data(), numrec, segno);
    // The address holds the record's starting number, so a tie left in another order shows here.
    // Keys leaves out the flag and oltre, so they are compared below.
    ASSERT_EQ(Keys(table.data(), numrec), Keys(expected.data(), numrec)) << "round " << round;
    for (int i = 0; i < numrec; ++i) {
      ASSERT_EQ(table[i].flagDel, expected[i].flagDel) << "round " << round << " entry " << i;
      ASSERT_EQ(table[i].oltre, expected[i].oltre) << "round " << round << " entry " << i;
    }
  }
}

}  // namespace
