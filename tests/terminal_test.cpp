// The built program in a real pseudo-terminal.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "program.h"
#include "pty_session.h"

namespace {

constexpr tcflag_t kModes = ICANON | ECHO | ISIG;
const char kPrompt[] = "oppure 7)   :    ";
const char kPausa[] = "Premere un tasto per continuare . . . ";

#define ASSERT_SHOWS(pty, ...) ASSERT_TRUE((pty).WaitFor(__VA_ARGS__)) << (pty).screen()

// The rest of an insertion from its telephone on (1, no mobile, no e-mail), then its outcome
// and the pause after it.
void EndInsertion(PtySession& pty) {
  ASSERT_TRUE(pty.Answer({{"Telefono : ", "1"}, {"Cellulare : ", ""}, {"E-mail : ", ""}}))
      << pty.screen();
  ASSERT_SHOWS(pty, "POSITIVO");
  ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
}

// At the menu, choice 7 and its outcome.
void SaveAtTheMenu(PtySession& pty) {
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("7\r");
  ASSERT_SHOWS(pty, "Operazione terminata con successo!!!");
}

// Choice 7 and a key at its pause; the run must then end with status 0.
void SaveAndExit(PtySession& pty) {
  ASSERT_NO_FATAL_FAILURE(SaveAtTheMenu(pty));
  ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
  EXPECT_EQ(pty.Wait(), 0);
}

// The replies of ROSSI MARIO's insertion after its surname.
std::vector<std::pair<std::string, std::string>> DopoIlCognome() {
  return {InsertionOfRossi().begin() + 2, InsertionOfRossi().end()};
}

TEST(TerminalTest, ClearsTheScreenPausesOnOneKeyWithoutEchoAndRestoresTheTerminal) {
  TempDir dir;
  std::string book;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    book += Riga(name, "X", "", "1") + "\n";
  }
  Scrivi("rubrica.txt", book);
  PtySession pty;
  ASSERT_TRUE(pty.started());
  std::string before;
  ASSERT_SHOWS(pty, kPrompt, &before);
  EXPECT_EQ(before.rfind("\x1b[H\x1b[2J", 0), 0u) << "the menu is drawn on a cleared screen";
  EXPECT_NE(pty.OriginalModes() & ICANON, 0u);

  pty.Send("6\r");
  ASSERT_SHOWS(pty, "Cognome = D");
  ASSERT_TRUE(pty.PressAtPause("x")) << pty.screen();  // one key, no Enter
  ASSERT_SHOWS(pty, "Cognome = E", &before);
  EXPECT_EQ(before, "\r\n\r\n") << "the key is not echoed";
  ASSERT_TRUE(pty.PressAtPause("y")) << pty.screen();
  ASSERT_SHOWS(pty, kPrompt);
  // A reply is edited by the program itself, in single-key mode with Ctrl-C and Ctrl-Z alive; the
  // mode is set just after the prompt is drawn, so a loaded machine may show it a moment later.
  for (int i = 0; i < 200 && (pty.Modes() & kModes) != ISIG; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(pty.Modes() & kModes, ISIG);

  pty.Send("7\r");
  ASSERT_SHOWS(pty, "Operazione terminata con successo!!!");
  ASSERT_TRUE(pty.PressAtPause("z")) << pty.screen();
  EXPECT_EQ(pty.Wait(), 0);
  EXPECT_EQ(pty.Modes() & kModes, pty.OriginalModes() & kModes);
  EXPECT_EQ(Leggi("rubrica.txt"), book);
}

// On a terminal a reply never passes its field: the key that would rings the bell and is
// dropped, so the reply is taken, never refused for its length.
TEST(TerminalTest, AReplyStopsAtItsFieldsWidthWithTheBell) {
  TempDir dir;
  PtySession pty;
  ASSERT_TRUE(pty.started());
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("1\r");
  ASSERT_SHOWS(pty, "Cognome : ");
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send(std::string(35, 'a'));
  ASSERT_SHOWS(pty, "\a");
  pty.Send("\r");
  ASSERT_TRUE(pty.Answer(DopoIlCognome())) << pty.screen();  // the surname taken, not asked again
  ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
  ASSERT_NO_FATAL_FAILURE(SaveAtTheMenu(pty));
  EXPECT_EQ(Leggi("rubrica.txt"), Riga(std::string(30, 'A'), "MARIO", "", "06") + "\n");
}

// On a terminal choice 2 starts each reply with the value it replaces: Enter keeps it, Ctrl-U
// empties it, and it edits as any reply does.
TEST(TerminalTest, AnUpdateKeepsWhatIsNotRetyped) {
  TempDir dir;
  Scrivi("rubrica.txt", Riga("ROSSI", "MARIO", "VIA PO 1", "06 1", "333 1", "m@x.it") + "\n");
  PtySession pty;
  ASSERT_TRUE(pty.started());
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("2\r");
  ASSERT_TRUE(pty.Answer({{"Cognome : ", "rossi"}, {"Nome : ", "mario"}})) << pty.screen();
  ASSERT_SHOWS(pty, "Indirizzo : VIA PO 1");  // shown, the cursor after it
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("\r");
  ASSERT_SHOWS(pty, "Telefono : 06 1");
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send(
      "\x7f"
      "9\r");  // one edited
  ASSERT_SHOWS(pty, "Cellulare : 333 1");
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("\x15\r");  // Ctrl-U: emptied
  ASSERT_SHOWS(pty, "E-mail : m@x.it");
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("\r");
  ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
  ASSERT_NO_FATAL_FAILURE(SaveAtTheMenu(pty));
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI", "MARIO", "VIA PO 1", "06 9", "", "m@x.it") + "\n");
}

// An Escape pressed alone, nothing after it within 100 ms, is no key: the key typed after it is
// read as itself, not as the end of a sequence.
TEST(TerminalTest, ALoneEscapeIsIgnoredAndTheNextKeyReadAsItself) {
  TempDir dir;
  PtySession pty;
  ASSERT_TRUE(pty.started());
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("1\r");
  ASSERT_SHOWS(pty, "Cognome : ");
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  pty.Send("rossi\r");
  ASSERT_TRUE(pty.Answer(DopoIlCognome())) << pty.screen();
  ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
  ASSERT_NO_FATAL_FAILURE(SaveAtTheMenu(pty));
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI", "MARIO", "", "06") + "\n");
}

TEST(TerminalTest, AKeyTypedBeforeThePauseDoesNotEndIt) {
  TempDir dir;
  Scrivi("rubrica.txt", Riga("A", "X") + "\n");
  PtySession pty;
  ASSERT_TRUE(pty.started());
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("5\rk");  // the k waits in the terminal, typed before the pause asks for a key
  ASSERT_SHOWS(pty, kPausa);
  ASSERT_TRUE(pty.WaitForRawMode());
  EXPECT_TRUE(pty.StaysQuiet(500)) << "the early key ended the pause: " << pty.screen();
  pty.Send("y");
  ASSERT_SHOWS(pty, kPrompt);
}

TEST(TerminalTest, ControlBytesOfAFieldReachTheScreenAsQuestionMarks) {
  TempDir dir;
  Scrivi("rubrica.txt", Riga("A", "X", "\x1b]2;PRESO\x07VIA\x1b[8m", "1") + "\n");
  PtySession pty;
  ASSERT_TRUE(pty.started());
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("5\r");
  std::string listing;
  ASSERT_SHOWS(pty, "*** FINE STAMPA", &listing);
  EXPECT_NE(listing.find("Indirizzo = ?]2;PRESO?VIA?[8m"), std::string::npos) << listing;
  const std::string clear = "\x1b[H\x1b[2J";
  for (std::size_t p = listing.find(clear); p != std::string::npos; p = listing.find(clear)) {
    listing.erase(p, clear.size());
  }
  EXPECT_EQ(listing.find('\x1b'), std::string::npos) << "an escape reached the terminal";
  EXPECT_EQ(listing.find('\x07'), std::string::npos);
}

TEST(TerminalTest, TheLoadsWarningsWaitForAKeyBeforeChoiceThreeClearsThem) {
  TempDir dir;
  Scrivi("rubrica.txt", "CORTA\n");
  PtySession pty;
  ASSERT_TRUE(pty.started());
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("3\r");
  std::string before;
  ASSERT_SHOWS(pty, kPausa, &before);
  EXPECT_NE(before.find("Attenzione: la riga 1 del file DI TESTO rubrica.txt ha 5 caratteri"),
            std::string::npos)
      << before;
  EXPECT_EQ(before.find("Cancella utente"), std::string::npos) << "cleared before a key";
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("k");
  ASSERT_SHOWS(pty, "\x1b[H\x1b[2J\tCancella utente\r\n\r\n");
}

TEST(TerminalTest, TheCopysLineAfterASignalAtAPromptBeginsOnALineOfItsOwn) {
  TempDir dir;
  Scrivi("rubrica.txt", Riga("A", "X") + "\n");
  PtySession pty;
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.Answer(InsertionOfRossi())) << pty.screen();
  ASSERT_SHOWS(pty, "POSITIVO");
  ASSERT_TRUE(pty.PressAtPause("k")) << pty.screen();
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("1\r");
  ASSERT_SHOWS(pty, "Cognome : ");
  ASSERT_TRUE(pty.StaysQuiet(200));
  pty.Signal(SIGTERM);
  std::string before;
  ASSERT_SHOWS(pty, "rubrica: le modifiche non salvate", &before);
  EXPECT_EQ(before, "\r\n") << "the line begins after the prompt, not on it";
  EXPECT_EQ(pty.Wait(), 128 + SIGTERM);
}

const std::string kTools = RUBRICA_TEST_TOOLS;

// The screen a terminal emulator (pyte) draws from what the program wrote, columns wide (from
// byte resized_at on, columns_after): its rows without their ending blanks, and the cursor.
struct Drawn {
  std::vector<std::string> rows;
  int row = -1;
  int column = -1;
};

Drawn Draw(const std::string& written, int columns, std::size_t resized_at = 0,
           int columns_after = 0) {
  Scrivi("written.bin", written);
  std::string command = "/usr/bin/python3 " + Quoted(kTools + "/render_screen.py") +
                        " written.bin " + std::to_string(columns) + " 40";
  if (columns_after > 0) {
    command += " " + std::to_string(resized_at) + " " + std::to_string(columns_after);
  }
  Drawn drawn;
  if (Shell(command + " > drawn.txt") != 0) {
    return drawn;
  }
  std::istringstream lines(Leggi("drawn.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("CURSOR ", 0) == 0) {
      std::istringstream(line.substr(7)) >> drawn.row >> drawn.column;
    } else {
      drawn.rows.push_back(line);
    }
  }
  return drawn;
}

// Reads what the program writes until it has written nothing for 200 ms; false after 10 s.
bool Settles(PtySession& pty) {
  for (int i = 0; i < 50; ++i) {
    if (pty.StaysQuiet(200)) {
      return true;
    }
  }
  return false;
}

// The rows that text takes from the screen's first column, columns wide, ASCII only.
std::vector<std::string> Rows(const std::string& text, std::size_t columns) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < text.size(); at += columns) {
    std::string row = text.substr(at, columns);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

// The last rows of drawn that begin with prompt, as many as expected holds.
std::vector<std::string> RowsFrom(const Drawn& drawn, const std::string& prompt, std::size_t n,
                                  int* first) {
  for (int r = static_cast<int>(drawn.rows.size()) - 1; r >= 0; --r) {
    if (drawn.rows[r].rfind(prompt, 0) == 0) {
      *first = r;
      const auto end = std::min(drawn.rows.size(), static_cast<std::size_t>(r) + n);
      return std::vector<std::string>(drawn.rows.begin() + r, drawn.rows.begin() + end);
    }
  }
  return {};
}

// On a window narrower than the reply, the screen a terminal emulator draws shows the reply as
// the editor holds it after every edit, the cursor where the next key goes, and again after the
// window is resized; wide characters move the cursor by their width.
TEST(TerminalTest, TheScreenShowsALongReplyAsItIsWhateverTheEdits) {
  if (Shell("/usr/bin/python3 -c 'import pyte' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-pyte is not installed (scripts/install-deps.sh --all installs it)";
  }
  TempDir dir;
  Scrivi("rubrica.txt", "");
  PtySession pty;
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.Resize(24, 40));
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("1\r");
  ASSERT_TRUE(pty.Answer({{"Cognome : ", "rossi"}, {"Nome : ", "mario"}})) << pty.screen();
  ASSERT_SHOWS(pty, "Indirizzo : ");
  const std::string prompt = "Indirizzo : ";
  const struct {
    const char* keys;
    std::string reply;   // as the line holds it after the keys
    std::size_t cursor;  // where the cursor is, in characters of the reply
  } edits[] = {
      {"via giuseppe garibaldi 12 scala b", "via giuseppe garibaldi 12 scala b", 33},
      {"\x1b[H\x1b[C\x1b[C\x1b[C\x1b[CX", "via Xgiuseppe garibaldi 12 scala b", 5},
      {"\x1b[F\x7f\x7f\x7f", "via Xgiuseppe garibaldi 12 scal", 31},
      {"\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x7f",
       "via Xgiuseppe garibali 12 scal", 21},
      {"\x01\x1b[3~\x05", "ia Xgiuseppe garibali 12 scal", 29},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.keys);
    pty.Send(e.keys);
    ASSERT_TRUE(Settles(pty));
    const Drawn drawn = Draw(pty.written(), 24);
    const std::vector<std::string> expected = Rows(prompt + e.reply, 24);
    int first = -1;
    EXPECT_EQ(RowsFrom(drawn, prompt, expected.size(), &first), expected);
    const std::size_t at = prompt.size() + e.cursor;
    EXPECT_EQ(drawn.row, first + static_cast<int>(at / 24));
    EXPECT_EQ(drawn.column, static_cast<int>(at % 24));
  }
  // A wider window: the reply is shown again on a line of its own, wrapped at the new width.
  const std::size_t resized_at = pty.written().size();
  ASSERT_TRUE(pty.Resize(40, 40));
  ASSERT_TRUE(Settles(pty));
  const Drawn resized = Draw(pty.written(), 24, resized_at, 40);
  const std::vector<std::string> expected = Rows(prompt + "ia Xgiuseppe garibali 12 scal", 40);
  int first = -1;
  EXPECT_EQ(RowsFrom(resized, prompt, expected.size(), &first), expected);
  const std::size_t at = prompt.size() + 29;
  EXPECT_EQ(resized.row, first + static_cast<int>(at / 40));
  EXPECT_EQ(resized.column, static_cast<int>(at % 40));

  pty.Send(
      "\x15\xE6\xBC\xA2\xE5\xAD\x97"
      "abc\x1b[D\x1b[D\x1b[D\x1b[D");
  ASSERT_TRUE(Settles(pty));
  const Drawn wide = Draw(pty.written(), 24, resized_at, 40);
  EXPECT_EQ(RowsFrom(wide, prompt, 1, &first),
            std::vector<std::string>{prompt + "\xE6\xBC\xA2\xE5\xAD\x97"
                                              "abc"});
  EXPECT_EQ(wide.column, static_cast<int>(prompt.size() + 2)) << "before the second wide one";
  pty.Send("\r");
  ASSERT_NO_FATAL_FAILURE(EndInsertion(pty));
  ASSERT_NO_FATAL_FAILURE(SaveAndExit(pty));
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI", "MARIO",
                                       "\xE6\xBC\xA2\xE5\xAD\x97"
                                       "ABC",
                                       "1") +
                                      "\n");
}

// With TERM=dumb no escape sequence is written at all, the menu's included: the editor goes back
// by backspaces and writes the rest again, and the reply is stored as edited.
TEST(TerminalTest, ADumbTerminalGetsNoEscapeSequence) {
  TempDir dir;
  Scrivi("rubrica.txt", "");
  PtySession pty(Job::kSessionLeader, {}, {"env", "TERM=dumb"});
  ASSERT_TRUE(pty.started());
  ASSERT_SHOWS(pty, kPrompt);
  pty.Send("1\r");
  ASSERT_SHOWS(pty, "Cognome : ");
  for (const char* keys :
       {"rosxsi", "\x1b[D", "\x1b[D", "\x7f", "\x1b[H", "\x1b[3~", "R", "\x1b[F", "!"}) {
    pty.Send(keys);  // one at a time, each shown before the next
    ASSERT_TRUE(Settles(pty));
  }
  pty.Send("\r");
  ASSERT_TRUE(pty.Answer({{"Nome : ", "mario"}, {"Indirizzo : ", ""}})) << pty.screen();
  ASSERT_NO_FATAL_FAILURE(EndInsertion(pty));
  ASSERT_NO_FATAL_FAILURE(SaveAndExit(pty));
  EXPECT_EQ(pty.written().find('\x1b'), std::string::npos) << pty.written();
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("ROSSI!", "MARIO", "", "1") + "\n");
  if (Shell("/usr/bin/python3 -c 'import pyte' 2>/dev/null") == 0) {
    const std::string written = pty.written();
    const std::size_t reply = written.find("Cognome : ");
    const std::size_t end = written.find("Nome : ", reply);
    ASSERT_NE(end, std::string::npos);
    const Drawn drawn = Draw(written.substr(reply, end - reply), 80);
    ASSERT_FALSE(drawn.rows.empty());
    EXPECT_EQ(drawn.rows[0], "Cognome : Rossi!");
  }
}

TEST(TerminalTest, AReplyIsEditedWithTheKeysOfEveryConsoleProgram) {
  TempDir dir;
  Scrivi("rubrica.txt", "");
  const struct {
    std::string keys;     // typed at Cognome
    std::string surname;  // as the book holds it
  } cases[] = {
      {"Anna\x1b[D\x1b[DZ", "ANZNA"},
      {"ossi\x1b[Hr\x1b[F!", "ROSSI!"},
      {"verdix\x7f", "VERDI"},
      {"bianchi\x1b[D\x1b[D\x1b[3~", "BIANCI"},
      {"zzz\x15neri\x01\x05", "NERI"},
      {"gialli\x1b[D\x1b[D\x0bo", "GIALO"},
      {"ni\xC3\xAC\x1b[Dc\x1b[C", "NIC\xC3\xAC"},
      {"blu\x1b[15~\x1b[1;5C\x07\x0c", "BLU"},
  };
  PtySession pty;
  ASSERT_TRUE(pty.started());
  std::string book;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.surname);
    ASSERT_SHOWS(pty, kPrompt);
    pty.Send("1\r");
    ASSERT_SHOWS(pty, "Cognome : ");
    pty.Send(c.keys + "\r");
    ASSERT_TRUE(pty.Answer({{"Nome : ", "n"}, {"Indirizzo : ", ""}})) << pty.screen();
    ASSERT_NO_FATAL_FAILURE(EndInsertion(pty));
  }
  ASSERT_NO_FATAL_FAILURE(SaveAndExit(pty));
  EXPECT_EQ(pty.Modes() & kModes, pty.OriginalModes() & kModes);
  const std::string saved = Leggi("rubrica.txt");
  for (const auto& c : cases) {
    EXPECT_NE(saved.find(Riga(c.surname, "N", "", "1")), std::string::npos) << c.surname;
  }
  EXPECT_EQ(saved.size(), sizeof cases / sizeof cases[0] * (kLargRiga + 1));
  for (const char b : saved) {
    EXPECT_TRUE(b == '\n' || (static_cast<unsigned char>(b) >= 0x20 && b != 0x7f));
  }
}

TEST(TerminalTest, CtrlCAtAPauseEndsTheRunWithTheTerminalRestored) {
  TempDir dir;
  Scrivi("rubrica.txt", Riga("A", "X") + "\n");
  PtySession pty;
  ASSERT_TRUE(pty.started());
  // Each reply waits for its prompt: a terminal's typed-ahead input is dropped before a read.
  ASSERT_TRUE(pty.Answer(InsertionOfRossi())) << pty.screen();
  ASSERT_SHOWS(pty, "POSITIVO");
  ASSERT_TRUE(pty.PressAtPause("\x03")) << pty.screen();
  EXPECT_EQ(pty.Wait(), 128 + SIGINT);
  EXPECT_EQ(pty.Modes() & kModes, pty.OriginalModes() & kModes);
  EXPECT_EQ(Leggi("rubrica.txt"), Riga("A", "X") + "\n") << "an interrupted run saves nothing";
  EXPECT_EQ(Leggi("rubrica.txt.save"),
            Riga("A", "X") + "\n" + Riga("ROSSI", "MARIO", "", "06") + "\n")
      << "but keeps its changes in a copy";
}

// The steps of a Ctrl-Z at a pause, run in a process that leads a session of its own with the
// pseudo-terminal as its terminal, as a shell would; returns what went wrong, or "".
std::string SuspendAtAPause() {
  if (setsid() < 0) {
    return "setsid failed";
  }
  PtySession pty(Job::kForeground);
  signal(SIGHUP, SIG_IGN);  // the terminal hangs up on us when the session closes it
  if (!pty.started() || !pty.WaitFor(kPrompt)) {
    return "no menu: " + pty.screen();
  }
  pty.Send("5\r");
  if (!pty.WaitFor(kPausa) || !pty.WaitForRawMode()) {
    return "no pause: " + pty.screen();
  }
  pty.Send("\x1a");  // Ctrl-Z
  if (!pty.WaitStopped()) {
    return "the program did not stop";
  }
  const tcflag_t stopped = pty.Modes();
  if ((stopped & (ICANON | ECHO)) != (ICANON | ECHO)) {
    return "stopped with the terminal in single-key mode";
  }
  pty.Signal(SIGCONT);
  if (!pty.WaitForRawMode()) {
    return "single-key mode not back after SIGCONT";
  }
  pty.Send("k");  // one key, no Enter, ends the pause
  if (!pty.WaitFor(kPrompt)) {
    return "the key did not end the pause: " + pty.screen();
  }
  return "";
}

// The steps of a Ctrl-Z at the menu's prompt and at a field's, then fg: each prompt is written
// again on a line of its own, and the reply typed then is taken.
std::string SuspendAtAPrompt() {
  if (setsid() < 0) {
    return "setsid failed";
  }
  PtySession pty(Job::kForeground);
  signal(SIGHUP, SIG_IGN);
  if (!pty.started()) {
    return "not started";
  }
  const struct {
    const char* prompt;  // as the program shows it first
    const char* again;   // as it is written again
    const char* reply;
  } prompts[] = {
      {kPrompt, "\r\n\tInserire scelta (1, 2, 3, 4, 5, 6, oppure 7)   :    ", "1\r"},
      {"Cognome : ", "\r\nCognome : ", "rossi\r"},
      {"Nome : ", "\r\nNome : ", "mario\r"},  // the field's prompt alone, not those before it
  };
  for (const auto& [first, prompt, reply] : prompts) {
    if (!pty.WaitFor(first) || !pty.StaysQuiet(200)) {
      return std::string("not waiting at ") + first + ": " + pty.screen();
    }
    pty.Send("\x1a");  // Ctrl-Z
    if (!pty.WaitStopped()) {
      return "the program did not stop";
    }
    pty.Signal(SIGCONT);
    if (!pty.WaitFor(prompt)) {
      return std::string("not written again: ") + prompt + " in " + pty.screen();
    }
    pty.Send(reply);
  }
  if (!pty.WaitFor("Indirizzo : ")) {
    return "the reply after fg was not taken: " + pty.screen();
  }
  return "";
}

// The steps of a run stopped with unsaved changes, then sent an ending signal and continued in
// the background, as bash's kill %1 does: it ends within a second, its changes in a copy, and
// never stops again on the terminal it no longer owns.
std::string EndedWhileStopped(int sig) {
  if (setsid() < 0) {
    return "setsid failed";
  }
  PtySession pty(Job::kForeground);
  signal(SIGHUP, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);  // the shell takes the terminal back
  if (!pty.started() || !pty.Answer(InsertionOfRossi()) || !pty.PressAtPause("k") ||
      !pty.WaitFor(kPrompt) || !pty.StaysQuiet(200)) {
    return "not at the menu after an insertion: " + pty.screen();
  }
  pty.Send("\x1a");  // Ctrl-Z
  if (!pty.WaitStopped()) {
    return "the program did not stop";
  }
  const int tty = open("/dev/tty", O_RDWR);
  if (tty < 0 || tcsetpgrp(tty, getpgrp()) != 0) {
    return "the shell could not take the terminal back";
  }
  const auto inizio = std::chrono::steady_clock::now();
  pty.Signal(sig);
  pty.Signal(SIGCONT);
  if (pty.WaitStopped()) {
    return "stopped again in the background";
  }
  if (std::chrono::steady_clock::now() - inizio > std::chrono::seconds(1)) {
    return "it took more than a second to end";
  }
  close(tty);
  if (!Esiste("rubrica.txt.save") || Leggi("rubrica.txt.save").find("ROSSI") == std::string::npos) {
    return "no emergency copy of the changes";
  }
  return "";
}

// Runs steps in a process that leads a session of its own with the pseudo-terminal as its
// terminal, as a shell would; returns what went wrong, or "".
std::string InAShell(std::string (*steps)()) {
  int report[2];
  if (pipe(report) != 0) {
    return "pipe failed";
  }
  const pid_t harness = fork();
  if (harness < 0) {
    return "fork failed";
  }
  if (harness == 0) {
    close(report[0]);
    const std::string failure = steps();
    if (write(report[1], failure.data(), failure.size()) < 0) {
      _exit(2);
    }
    _exit(failure.empty() ? 0 : 1);
  }
  close(report[1]);
  std::string failure;
  char buf[512];
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) {
    failure.append(buf, static_cast<std::size_t>(n));
  }
  close(report[0]);
  int status = 0;
  if (waitpid(harness, &status, 0) != harness || !WIFEXITED(status) ||
      (WEXITSTATUS(status) != 0 && failure.empty())) {
    failure += " (the harness ended with status " + std::to_string(status) + ")";
  }
  return failure;
}

TEST(TerminalTest, CtrlZAtAPauseGivesBackTheTerminalAndOneKeyStillEndsItAfterFg) {
  TempDir dir;
  Scrivi("rubrica.txt", Riga("A", "X") + "\n");
  EXPECT_EQ(InAShell(SuspendAtAPause), "");
}

TEST(TerminalTest, AfterFgThePromptThatWaitsIsWrittenAgain) {
  TempDir dir;
  Scrivi("rubrica.txt", Riga("A", "X") + "\n");
  EXPECT_EQ(InAShell(SuspendAtAPrompt), "");
}

// A hangup that the parent ignores (nohup) stays ignored: the run goes on to its end.
TEST(TerminalTest, AHangupThatTheParentIgnoresStaysIgnored) {
  TempDir dir;
  Scrivi("rubrica.txt", Riga("A", "X") + "\n");
  const ProcessResult run =
      RunCommand("", {"sh", "-c",
                      "trap '' HUP; { sleep 0.5; printf '7\\n'; } | " + Quoted(RUBRICA_BINARY) +
                          " > /dev/null & pid=$!; sleep 0.2; kill -HUP $pid; wait $pid"});
  EXPECT_EQ(run.status, 0) << "a hangup the parent ignores ended the run";
}

TEST(TerminalTest, AStoppedRunSentASignalEndsInTheBackground) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    Scrivi("rubrica.txt", Riga("A", "X") + "\n");
    static int segnale;
    segnale = sig;
    EXPECT_EQ(InAShell([] { return EndedWhileStopped(segnale); }), "");
  }
}

}  // namespace
