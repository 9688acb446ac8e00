// The editing of a reply typed on a terminal: the line each row of keys leaves, and what the
// screen is sent meanwhile.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct Esito {
  std::string riga;
  EditoreRiga::Stato stato;
  std::size_t presi;
  std::string eco;
};

Esito Digita(const std::string& tasti) {
  EditoreRiga e;
  Esito esito;
  esito.presi = e.Prendi(tasti, &esito.eco);
  esito.riga = e.riga();
  esito.stato = e.stato();
  return esito;
}

TEST(EditoreRigaTest, EachKeyMovesOrDeletesByCharacters) {
  const struct {
    const char* what;
    std::string tasti;
    std::string riga;
  } cases[] = {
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
  EXPECT_EQ(e.presi, 4u) << "what follows Enter is the caller's";
  EXPECT_EQ(Digita("abc").stato, EditoreRiga::Stato::kInCorso);
}

TEST(EditoreRigaTest, TheScreenShowsTheLineAsItStands) {
  EXPECT_EQ(Digita("ab\x1b[DX\n").eco, "ab\x1b[DXb\x1b[K\x1b[D") << "insertion redraws the rest";
  EXPECT_EQ(Digita("abc\x1b[D\x1b[D\x7f").eco, "abc\x1b[D\x1b[D\x1b[Dbc\x1b[K\x1b[2D");
  EXPECT_EQ(Digita("ab\x1b[D\x0b").eco, "ab\x1b[D\x1b[K");
  EXPECT_EQ(Digita("a\xC2\x9B"
                   "b\n")
                .eco,
            "ab")
      << "a C1 control is dropped";
  EditoreRiga e;
  std::string eco;
  e.Prendi("abc\x1b[D", &eco);
  eco.clear();
  e.Ridisegna(&eco);
  EXPECT_EQ(eco, "abc\x1b[D") << "after fg, the cursor where it was";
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
  const struct {
    const char* what;
    std::string tasti;
    std::string riga;
  } cases[] = {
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
