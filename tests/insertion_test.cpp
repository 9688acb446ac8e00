/*
 * Runs InsertRecRubrica on replies held in a string and checks the exact text shown, the result
 * code, the record count and the stored fields. The fixture keeps the table, its count and the
 * result for a whole test, so a test that inserts more than once sets up again what it needs.
 * Result 0 means a record added or restored, 1 a refusal.
 */
#include "operations/insertion.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "scripted_terminal.h"

namespace {

class InsertionTest : public ::testing::Test {
 protected:
  // Runs the insertion with the replies given; returns what it showed.
  std::string Insert(const std::string& replies) {
    ScriptedConsole s(replies);
    InsertRecRubrica(s.console, rubrica_, kMaxUtenti, &numrec_, &esito_);
    // Read after the insertion, so it gets the first reply left over and shows how much input was
    // taken. An insertion that throws never gets here, and next_ keeps its old value.
    next_ = s.NextLine();
    return s.Output();
  }

  utente rubrica_[kMaxUtenti];
  int numrec_ = 0;
  int esito_ = -1;
  std::string next_;  // what the read after the insertion takes
};

const std::string kDomanda = "\n Desideri ripristinarlo? (S oppure N) : ";
const std::string kCancellatoMsg =
    "Utente gia' in rubrica temporanea ma cancellato logicamente...\n";

TEST_F(InsertionTest, ANewKeyAsksForTheRestAndAppendsAValidRecord) {
  rubrica_[0] = Utente("VERDI", "LUCA");
  numrec_ = 1;
  EXPECT_EQ(Insert("rossi\nmario  \nvia roma 1\n\n333\nm@x.it\n"),
            "Inserimento nuovo record \n\nCognome : Nome : Indirizzo : Telefono : Cellulare : "
            "E-mail : ");
  EXPECT_EQ(esito_, 0);
  ASSERT_EQ(numrec_, 2);
  const utente& ut = rubrica_[1];
  EXPECT_EQ(Campo(ut.cognome), "ROSSI" + std::string(25, ' '));
  EXPECT_EQ(Campo(ut.nome), "MARIO" + std::string(25, ' '));
  EXPECT_EQ(Campo(ut.indirizzo), "VIA ROMA 1" + std::string(40, ' '));
  EXPECT_EQ(Campo(ut.tel), std::string(20, ' '));
  EXPECT_EQ(Campo(ut.cell), "333" + std::string(17, ' '));
  EXPECT_EQ(Campo(ut.mail), "M@X.IT" + std::string(24, ' '));
  EXPECT_EQ(ut.flagDel, kValido);
}

TEST_F(InsertionTest, AnEmptySurnameOrNameIsAskedAgain) {
  // Eight replies for six fields: the first and third are empty and cost one repeat each, while
  // the empty address, mobile and mail are accepted.
  EXPECT_EQ(Insert("\nrossi\n\nmario\n\n06\n\n\n"),
            "Inserimento nuovo record \n\nCognome : Cognome : Nome : Nome : Indirizzo : "
            "Telefono : Cellulare : E-mail : ");
  ASSERT_EQ(numrec_, 1);
  EXPECT_EQ(Campo(rubrica_[0].cognome), "ROSSI" + std::string(25, ' '));
  EXPECT_EQ(Campo(rubrica_[0].nome), "MARIO" + std::string(25, ' '));
}

TEST_F(InsertionTest, AFullTableRefusesBeforeAskingAnything) {
  for (int i = 0; i < kMaxUtenti; ++i) {
    // Record 0 is deleted and has the key typed below, so a search made before the check for room
    // would offer to restore it.
    rubrica_[i] = Utente("X" + std::to_string(i), "Y", "", "1", "", "", kCancellato);
  }
  numrec_ = kMaxUtenti;
  EXPECT_EQ(Insert("x0\ny\ns\n"), "\tRubrica esaurita!!!\n\n\t");
  EXPECT_EQ(esito_, 1);
  EXPECT_EQ(numrec_, kMaxUtenti);
  EXPECT_EQ(rubrica_[0].flagDel, kCancellato);
  EXPECT_EQ(next_, "x0");
}

TEST_F(InsertionTest, TheNinetyNinthEntryFillsTheTable) {
  numrec_ = kMaxUtenti - 1;
  Insert("rossi\nmario\n\n06\n\n\n");
  EXPECT_EQ(esito_, 0);
  EXPECT_EQ(numrec_, kMaxUtenti);
  EXPECT_EQ(Campo(rubrica_[kMaxUtenti - 1].cognome), "ROSSI" + std::string(25, ' '));
}

TEST_F(InsertionTest, AKeyHeldByAValidRecordIsRefusedAfterTheName) {
  rubrica_[0] = Utente("ROSSI", "MARIO", "OLD");
  numrec_ = 1;
  EXPECT_EQ(
      Insert("Rossi\nmario\nnext\n"),
      "Inserimento nuovo record \n\nCognome : Nome : \tUtente gia' presente in rubrica!!!\n\n\t");
  EXPECT_EQ(esito_, 1);
  EXPECT_EQ(numrec_, 1);
  EXPECT_EQ(next_, "next");
}

TEST_F(InsertionTest, ADeletedKeyIsRestoredOrKeptByTheFirstCharacterOfTheAnswer) {
  // In the last row the question is asked four times: an empty line, a reply starting with a blank
  // and an x settle nothing, then N ends it.
  struct Case {
    const char* answers;
    int questions;
    int esito;
    char flag;
    const char* next;
  } const cases[] = {
      {"S\n", 1, 0, kValido, "<end>"},       {"s\n", 1, 0, kValido, "<end>"},
      {"si\nnext\n", 1, 0, kValido, "next"}, {"n\n", 1, 1, kCancellato, "<end>"},
      {"N\n", 1, 1, kCancellato, "<end>"},   {"\n S\nx\nN\nnext\n", 4, 1, kCancellato, "next"},
  };
  for (const Case& c : cases) {
    // Rebuilt for each row, since a record restored by the row before would be valid and refused
    // at once.
    rubrica_[0] = Utente("ROSSI", "MARIO", "VIA", "06", "", "M@X", kCancellato);
    numrec_ = 1;
    const std::string shown = Insert(std::string("rossi\nmario\n") + c.answers);
    std::string expected = "Inserimento nuovo record \n\nCognome : Nome : " + kCancellatoMsg;
    for (int i = 0; i < c.questions; ++i) {
      expected += kDomanda;
    }
    expected += c.esito == 0
                    ? "\tUtente ripristinato in rubrica!!!\n\n\t"
                    : "\tUtente cancellato logicamente che non si desidera ripristinare!!\n\n\t";
    EXPECT_EQ(shown, expected) << c.answers;
    EXPECT_EQ(esito_, c.esito) << c.answers;
    EXPECT_EQ(rubrica_[0].flagDel, c.flag) << c.answers;
    EXPECT_EQ(numrec_, 1);
    EXPECT_EQ(Campo(rubrica_[0].indirizzo), "VIA" + std::string(47, ' '));  // kept as it was
    EXPECT_EQ(next_, c.next) << c.answers;
  }
}

TEST_F(InsertionTest, TheFirstRecordWithTheKeyDecides) {
  rubrica_[0] = Utente("ROSSI", "MARIO", "", "1", "", "", kCancellato);
  rubrica_[1] = Utente("ROSSI", "MARIO");
  numrec_ = 2;
  Insert("rossi\nmario\ns\n");
  EXPECT_EQ(esito_, 0);
  EXPECT_EQ(rubrica_[0].flagDel, kValido);

  rubrica_[0] = Utente("ROSSI", "MARIO");
  rubrica_[1] = Utente("ROSSI", "MARIO", "", "1", "", "", kCancellato);
  // No answer follows the name, so a question about the deleted second record would run out of
  // input and throw.
  EXPECT_NE(Insert("rossi\nmario\n").find("Utente gia' presente"), std::string::npos);
  EXPECT_EQ(rubrica_[1].flagDel, kCancellato);
}

TEST_F(InsertionTest, BlanksBeforeTheSurnameMakeADifferentKey) {
  rubrica_[0] = Utente("ROSSI", "MARIO");
  numrec_ = 1;
  // The leading blank counts as part of the key, unlike blanks typed after a name, which merge
  // with the padding.
  Insert(" rossi\nmario\n\n06\n\n\n");
  EXPECT_EQ(esito_, 0);
  EXPECT_EQ(numrec_, 2);
}

TEST_F(InsertionTest, EndOfInputAddsNothing) {
  // Five replies cannot fill six fields, so a read finds no line and throws; the count shows that
  // a record is added only once complete.
  EXPECT_THROW(Insert("rossi\nmario\nvia\n\n\n"), EndOfInput);
  EXPECT_EQ(numrec_, 0);
}

}  // namespace
