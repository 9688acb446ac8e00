// Records, book lines, files and a temporary working directory for tests, fuzzers and the
// benchmark.
#ifndef RUBRICA_TESTS_SUPPORT_FIXTURES_H_
#define RUBRICA_TESTS_SUPPORT_FIXTURES_H_

#include <string>

#include "store/utente.h"

// A record whose fields hold the texts given, blank-filled.
utente Utente(const std::string& cognome, const std::string& nome,
              const std::string& indirizzo = "", const std::string& tel = "1",
              const std::string& cell = "", const std::string& mail = "", char flag = kValido);

// The 180-character line of the book file for those fields, without its line end.
std::string Riga(const std::string& cognome, const std::string& nome,
                 const std::string& indirizzo = "", const std::string& tel = "1",
                 const std::string& cell = "", const std::string& mail = "");

std::string Leggi(const std::string& path);
void Scrivi(const std::string& path, const std::string& contents);
bool Esiste(const std::string& path);

// A book of n records with distinct keys in ascending order, each line with its line end.
std::string LibroOrdinato(int n);

// s quoted for a shell command line, whatever it holds.
std::string Quoted(const std::string& s);

// Runs cmd through sh and returns its exit status, or 128 + the signal that ended it.
int Shell(const std::string& cmd);

// The names of the entries of the current directory, sorted.
std::string ElencoCartella();

// Makes a new empty directory (under TMPDIR, or /tmp) the working directory for the life of the
// object, then goes back and removes it with all it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string previous_;
  std::string path_;
};

#endif  // RUBRICA_TESTS_SUPPORT_FIXTURES_H_
