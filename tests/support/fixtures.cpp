/*
 * Builds the records, book lines and files that tests start from, and gives them a private folder.
 * TempDir changes the working directory of the whole process, and relative paths and
 * ElencoCartella follow it, so it must be made before a test writes its files.
 */
#include "fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// Cuts as well as fills: for n = 4, "ab" gains two blanks and "abcdef" becomes "abcd". A long text
// therefore cannot shift the fields after it.
std::string Pad(const std::string& s, std::size_t n) {
  std::string out = s.substr(0, n);
  out.resize(n, ' ');
  return out;
}

}  // namespace

utente Utente(const std::string& cognome, const std::string& nome, const std::string& indirizzo,
              const std::string& tel, const std::string& cell, const std::string& mail, char flag) {
  utente ut;
  RiempiCampo(ut.cognome, cognome);
  RiempiCampo(ut.nome, nome);
  RiempiCampo(ut.indirizzo, indirizzo);
  RiempiCampo(ut.tel, tel);
  RiempiCampo(ut.cell, cell);
  RiempiCampo(ut.mail, mail);
  ut.flagDel = flag;
  return ut;
}

std::string Riga(const std::string& cognome, const std::string& nome, const std::string& indirizzo,
                 const std::string& tel, const std::string& cell, const std::string& mail) {
  // The widths add up to 180; the fields start at 0, 30, 60, 110, 130 and 150.
  return Pad(cognome, 30) + Pad(nome, 30) + Pad(indirizzo, 50) + Pad(tel, 20) + Pad(cell, 20) +
         Pad(mail, 30);
}

std::string Leggi(const std::string& path) {
  // A file that cannot be opened reads as an empty string, like an empty file; Esiste tells them
  // apart.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Scrivi(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

bool Esiste(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

std::string LibroOrdinato(int n) {
  std::string libro;
  for (int i = 0; i < n; ++i) {
    // Counting from 1000 keeps up to 9000 numbers at four digits, so that text order is number
    // order.
    const std::string numero = std::to_string(1000 + i);
    libro += Riga("COGNOME" + numero, "NOME", "VIA ROMA " + numero, "06 555" + numero) + "\n";
  }
  return libro;
}

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) {
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and opens
    // it again: it's becomes 'it'\''s'.
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

int Shell(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

std::string ElencoCartella() {
  std::vector<std::string> names;
  // The iterator promises no order, hence the sort; it leaves out . and .. by itself.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) {
    out += (out.empty() ? "" : " ") + n;
  }
  return out;
}

TempDir::TempDir() {
  previous_ = std::filesystem::current_path().string();
  std::string templ = (std::filesystem::temp_directory_path() / "rubrica-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in templ, so path_ is taken afterwards.
  if (mkdtemp(templ.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = templ;
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::filesystem::current_path(previous_);
  // With an error code, a failed removal is dropped instead of thrown from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
