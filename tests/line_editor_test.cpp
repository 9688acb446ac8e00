// The editing of a reply typed on a terminal: the line each row of keys leaves, and what the
// screen is sent meanwhile.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen.h"
#include "store/utf8.h"

namespace {

// The line, the state, the count of bytes taken and the bytes sent to the screen are kept
// together, so one run of keys can be checked from several sides.
struct Esito {
  std::string riga;
  EditoreRiga::Stato stato;
  std::size_t presi;
  std::string eco;
};

// Feeds the whole string to a new editor in a single Prendi call, so no text or cursor position
// carries over from one case to the next.
Esito Digita(const std::string& tasti) {
  EditoreRiga e;
  Esito esito;
  esito.presi = e.Prendi(tasti, &esito.eco);
  esito.riga = e.riga();
  esito.stato = e.stato();
  return esito;
}

// A row of a table: the keys typed and the line they leave.
struct Caso {
  const char* what;
  std::string tasti;
  std::string riga;
};

TEST(EditoreRigaTest, EachKeyMovesOrDeletesByCharacters) {
  const Caso cases[] = {
      {"plain text", "Anna\n", "Anna"},
      {"two lefts and a letter", "Anna\x1b[D\x1b[DZ\n", "AnZna"},
      {"left, then right again", "Anna\x1b[D\x1b[CZ\n", "AnnaZ"},
      {"the arrows as SS3", "ab\x1bODx\x1bOCy\n", "axby"},
      {"Home and End, both ways", "bc\x1b[Ha\x1b[Fd\x1b[1~0\x1b[4~e\x1bOH-\n", "-0abcde"},
      {"Backspace and Ctrl-H", "abcd\x7f\x08x\n", "abx"},
      {"Delete under the cursor", "abcd\x1b[D\x1b[D\x1b[3~\n", "abd"},
      {"Ctrl-A and Ctrl-E",
       "bc\x01"
       "a\x05"
       "d\n",
       "abcd"},
      {"Ctrl-U removes what stands before the cursor", "abcd\x1b[D\x15x\n", "xd"},
      {"Ctrl-K removes what stands after it", "abcd\x1b[D\x1b[D\x0bx\n", "abx"},
      {"a letter of two bytes moved over and deleted",
       "N\xC3\xAC"
       "co\x1b[D\x1b[D\x1b[D\x1b[3~i\n",
       "Nico"},
      {"Backspace over a letter of three bytes",
       "a\xE2\x82\xAC\x7f"
       "b\n",
       "ab"},
      {"unknown sequences and control keys are ignored",
       "a\x1b[15~b\x1b[1;5Cc\x1b"
       "xd\x07\x0c\x1a\x1b[Ze\x09"
       "f\n",
       "abcdef"},
      {"Enter as a carriage return", "abc\r", "abc"},
      {"moving past either end does nothing",
       "\x1b[D\x7f"
       "ab\x1b[C\x1b[3~\n",
       "ab"},
      {"Backspace takes a letter with the marks on it", "ae\xCC\x81\x7f\n", "a"},
      {"Delete takes a letter with the marks on it", "ae\xCC\x81x\x1b[D\x1b[D\x1b[3~\n", "ax"},
      {"a mark with no letter before it is refused",
       "\xCC\x81"
       "a\n",
       "a"},
      {"a byte that begins no character is dropped, its continuations too",
       "a\xF8\xAD\xAD\xAD"
       "b\n",
       "ab"},
      {"Ctrl-D on a line that holds text is ignored",
       "ab\x04"
       "c\n",
       "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Esito e = Digita(c.tasti);
    EXPECT_EQ(e.stato, EditoreRiga::Stato::kFinita);
    EXPECT_EQ(e.riga, c.riga);
    for (const char b : e.riga) {
      EXPECT_TRUE(static_cast<unsigned char>(b) >= 0x20 && b != 0x7f) << "a control byte";
    }
  }
}

TEST(EditoreRigaTest, CtrlDOnAnEmptyLineEndsTheInputAndKeysAfterAnEndAreLeft) {
  EXPECT_EQ(Digita("\x04"
                   "abc")
                .stato,
            EditoreRiga::Stato::kVuotaEFinita);
  const Esito e = Digita("uno\ndue\n");
  EXPECT_EQ(e.riga, "uno");
  // Three letters and the Enter make 4; "due\n" stays untaken.
  EXPECT_EQ(e.presi, 4u) << "what follows Enter is the caller's";
  EXPECT_EQ(Digita("abc").stato, EditoreRiga::Stato::kInCorso);
}

// After every key, what the editor sent leaves the screen showing the prompt and the line, the
// cursor where the line's is: on screens narrower than the reply, with wide characters and
// combining marks, and with no escape sequence at all for a terminal that knows none.
TEST(EditoreRigaTest, AfterEveryKeyTheScreenShowsTheLineAndItsCursor) {
  const std::string prompt = "Cognome : ";
  const std::vector<std::string> sinistra(5, "\x1b[D");
  const struct {
    const char* what;
    std::vector<std::string> tasti;  // one key each
  } rows[] = {
      {"a long reply edited",
       {"a",      "n",    "n",      "a",    " ",    "m",      "a",      "r",      "i",
        "a",      " ",    "r",      "o",    "s",    "s",      "i",      "\x1b[H", "\x1b[C",
        "\x1b[C", "X",    "\x1b[F", "\x7f", "\x7f", "\x1b[D", "\x1b[D", "\x1b[D", "\x1b[3~",
        "\x0b",   "\x01", "Y",      "\x05", "\x15", "o",      "k"}},
      {"wide characters",
       {"\xE6\xBC\xA2", "\xE5\xAD\x97", "a", "b", "c", "\x1b[D", "\x1b[D", "\x1b[D", "\x1b[D", "Z",
        "\x7f", "\x1b[D", "\x1b[3~", "\xE5\xAD\x97", "\x1b[F", "x"}},
      {"a combining mark goes with its letter",
       {"c", "a", "f", "e", "\xCC\x81", " ", "o", "k", "\x1b[D", "\x1b[D", "\x1b[D", "\x1b[D", "X",
        "\x1b[C", "\x7f"}},
      {"a wide character that wraps leaves no old letter behind it",
       {"a", "b", "\x1b[D", "\xE6\xBC\xA2"}},
      {"a mark left first on the line goes when its place is written again",
       {"a", "\xCC\x81", "\x1b[H", "\x1b[3~", "x"}},
      {"rows filled to their last column",
       {"a", "b", "c", "d",    "e",    "f", "g", "h",      "i",       "j",     "k",
        "l", "m", "n", "\x7f", "\x7f", "o", "p", "\x1b[H", "\x1b[3~", "\x1b[F"}},
  };
  const struct {
    const char* what;
    bool semplice;
    std::size_t colonne;
  } screens[] = {{"wide", false, 200},
                 {"12 columns", false, 12},
                 {"7 columns", false, 7},
                 {"10 columns: the prompt fills its row", false, 10},
                 {"dumb", true, 200}};
  for (const auto& screen : screens) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(screen.what) + ", " + row.what);
      SchermoFinto s(screen.colonne);
      s.Scrivi(prompt);
      EditoreRiga e;
      Schermo schermo;
      schermo.semplice = screen.semplice;
      schermo.colonne = screen.semplice ? 0 : screen.colonne;
      schermo.inizio = ColonnaDopo(prompt, schermo.colonne);
      e.Ricomincia(EditoreRiga::kMassimo, "", schermo);
      std::string tutto;
      for (std::size_t k = 0; k < row.tasti.size(); ++k) {
        std::string eco;
        e.Prendi(row.tasti[k], &eco);
        s.Scrivi(eco);
        tutto += eco;
        std::string perche;
        ASSERT_TRUE(Mostra(s, VistaAttesa(prompt, e.riga(), e.cursore(), screen.colonne), &perche))
            << "after key " << k << ": " << perche;
      }
      EXPECT_EQ(s.strani(), "");
      if (screen.semplice) {
        EXPECT_EQ(tutto.find('\x1b'), std::string::npos) << "an escape sent to a dumb terminal";
      }
    }
  }
}

TEST(EditoreRigaTest, TheScreenShowsAPrefilledLineAndDropsC1Controls) {
  EXPECT_EQ(Digita("a\xC2\x9B"
                   "b\n")
                .eco,
            "ab")
      << "a C1 control is dropped";
  EXPECT_EQ(Digita("anna\n").eco, "anna") << "typed at the end, the echo is the keys";
  // A value from the book, and one holding a byte of another encoding (a Latin-1 a-grave) that
  // begins no UTF-8 character: the screen shows it as one character, and so does the editor.
  for (const std::string iniziale : {"via po 1", "citt\xE0 alta"}) {
    for (const std::size_t colonne : {200, 8}) {
      SCOPED_TRACE(iniziale + ", " + std::to_string(colonne) + " columns");
      SchermoFinto s(colonne);
      s.Scrivi("Mail : ");
      Schermo schermo;
      schermo.colonne = colonne;
      schermo.inizio = ColonnaDopo("Mail : ", colonne);
      EditoreRiga e;
      e.Ricomincia(EditoreRiga::kMassimo, iniziale, schermo);
      std::string eco;
      e.Ridisegna(&eco);
      e.Prendi("\x1b[D\x1b[D", &eco);
      s.Scrivi(eco);
      s.Scrivi("\n\rMail : ");  // a stop and fg: the prompt again on a line of its own
      const std::size_t prima = s.riga();
      eco.clear();
      e.Ridisegna(&eco, schermo);
      s.Scrivi(eco);
      const Vista v = VistaAttesa("Mail : ", iniziale, e.cursore(), colonne);
      const std::vector<std::string> righe = s.Righe();
      EXPECT_EQ(
          std::vector<std::string>(righe.end() - static_cast<long>(v.righe.size()), righe.end()),
          v.righe);
      EXPECT_EQ(s.riga() - prima, v.riga);
      EXPECT_EQ(s.colonna(), v.colonna);
      EXPECT_EQ(e.cursore(), iniziale.size() - 2);
    }
  }
}

// A line holds no more bytes than its field: a key that would pass the width rings the bell and
// is dropped, a character of several bytes whole or not at all; the keys after it still edit.
TEST(EditoreRigaTest, AKeyPastTheFieldsWidthRingsTheBellAndIsDropped) {
  const struct {
    const char* what;
    std::string tasti;
    std::string riga;
    int campanelli;
  } cases[] = {
      {"one past", "abcdef\n", "abcde", 1},
      {"a two-byte letter that would not fit", "abcd\xC3\xA0\n", "abcd", 1},
      {"a three-byte one", "ab\xE2\x82\xAC\n", "ab\xE2\x82\xAC", 0},
      {"room made again", "abcdefg\x7fXY\n", "abcdX", 3},
      {"inserted in the middle", "abcde\x1b[DZ\n", "abcde", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EditoreRiga e;
    e.Ricomincia(5);
    std::string eco;
    e.Prendi(c.tasti, &eco);
    EXPECT_EQ(e.riga(), c.riga);
    EXPECT_EQ(static_cast<int>(std::count(eco.begin(), eco.end(), '\a')), c.campanelli);
  }
}

// Controls never reach the line, whole sequences and strings of them included.
TEST(EditoreRigaTest, ControlsOfEveryKindAreIgnoredWhole) {
  const Caso cases[] = {
      {"C1 controls pasted",
       "a\xC2\x85"
       "b\xC2\x9B"
       "c\n",
       "abc"},
      {"Alt+Left as ESC ESC [ D", "ab\x1b\x1b[Dc\n", "abc"},
      {"an OSC title to BEL",
       "a\x1b]0;title\x07"
       "b\n",
       "ab"},
      {"an OSC to ESC \\", "a\x1b]2;t\x1b\\b\n", "ab"},
      {"a DCS", "a\x1bPq#0;2\x1b\\b\n", "ab"},
      {"an APC, a PM and a SOS",
       "a\x1b_x\x07\x1b^y\x07\x1bXz\x07"
       "b\n",
       "ab"},
      {"a CSI with parameters and intermediates", "a\x1b[1;5 qb\n", "ab"},
      {"the arrows still act", "ac\x1b[Db\n", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Digita(c.tasti).riga, c.riga);
  }
}

}  // namespace
