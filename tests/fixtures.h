// Records, book lines and a temporary working directory for the tests.
#ifndef RUBRICA_TESTS_FIXTURES_H_
#define RUBRICA_TESTS_FIXTURES_H_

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

// s in single quotes, for a shell command line.
std::string Quoted(const std::string& s);

// The names of the entries of the current directory, sorted.
std::string ElencoCartella();

// Makes a new empty directory the working directory for the life of the object, then goes
// back and removes it with all it holds.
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

#endif  // RUBRICA_TESTS_FIXTURES_H_
