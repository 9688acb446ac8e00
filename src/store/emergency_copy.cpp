#include "store/emergency_copy.h"

#include <algorithm>
#include <new>
#include <tuple>

#include "os/atomic_file.h"
#include "store/book_text.h"

namespace {

constexpr int kMaxCopie = 1000;  // emergency copies beside one book before giving up

// What the names of the emergency copies beside the book begin with: its name and ".save".
std::string BaseCopie(const PostoRubrica& posto) {
  const std::size_t numero = std::to_string(kMaxCopie).size() + 1;  // "." and the digits
  return NomeAccorciato(posto.accanto, 5 + numero) + ".save";
}

// The name of the nth emergency copy beside the book, from 0: accanto.save, .save.1, .save.2...
std::string NomeCopia(const PostoRubrica& posto, int n) {
  return FolderOf(posto.accanto) + BaseCopie(posto) + (n == 0 ? "" : "." + std::to_string(n));
}

}  // namespace

Copia SalvaCopia(FileSystem& fs, const PostoRubrica& posto, const utente rubrica[], int numrec,
                 std::string_view coda) {
  const unsigned permessi = posto.info.kind == FileKind::kRegular ? posto.info.permissions : 0600;
  Copia copia;
  copia.nome = NomeCopia(posto, 0);
  int file = -1;
  for (int n = 0; n < kMaxCopie; ++n) {
    const std::string nome = NomeCopia(posto, n);
    copia.causa = fs.CreateExclusive(nome, NewFileMode{permessi, std::nullopt}, &file);
    if (copia.causa.code() != StatusCode::kExists) {
      copia.nome = nome;
      break;
    }
  }
  if (!copia.causa.ok()) {
    return copia;
  }
  try {
    copia.causa = ScriviRighe(rubrica, numrec, coda,
                              [&](std::string_view pezzo) { return fs.Write(file, pezzo); });
  } catch (const std::bad_alloc&) {
    copia.causa = Status::FromErrno(ENOMEM);
  }
  const Status sincronizzato = copia.causa.ok() ? fs.Sync(file) : Status::Ok();
  const Status chiuso = fs.Close(file);
  if (copia.causa.ok()) {
    copia.causa = sincronizzato.ok() ? chiuso : sincronizzato;
  }
  if (!copia.causa.ok()) {
    fs.Remove(copia.nome);  // a copy cut short would be taken for a whole one
    return copia;
  }
  const std::string cartella = FolderOf(posto.accanto);
  fs.SyncFolder(cartella.empty() ? "." : cartella);  // the copy is whole; its name soon will be
  return copia;
}

std::vector<CopiaLasciata> CopieLasciate(FileSystem& fs, const PostoRubrica& posto) {
  const std::string cartella = FolderOf(posto.accanto);
  const std::string base = BaseCopie(posto);
  std::vector<std::string> nomi;
  if (!fs.ListFolder(cartella.empty() ? "." : cartella, &nomi).ok()) {
    return {};
  }
  struct Trovata {
    long numero;  // .save is 0
    std::string nome;
    FileInfo info;
  };
  std::vector<Trovata> copie;
  for (const std::string& nome : nomi) {
    if (nome.compare(0, base.size(), base) != 0) {
      continue;
    }
    const std::string resto = nome.substr(base.size());
    const bool numerata = resto.size() > 1 && resto.size() <= 10 && resto[0] == '.' &&
                          resto.find_first_not_of("0123456789", 1) == std::string::npos;
    if (resto.empty() || numerata) {
      Trovata t{resto.empty() ? 0 : std::stol(resto.substr(1)), cartella + nome, FileInfo{}};
      fs.Inspect(t.nome, &t.info);  // a copy that cannot be looked at counts as the oldest
      copie.push_back(std::move(t));
    }
  }
  // A new copy takes the lowest free number, so the numbers say nothing of age: the times do.
  std::sort(copie.begin(), copie.end(), [](const Trovata& a, const Trovata& b) {
    return std::tie(a.info.mtime_seconds, a.info.mtime_nanoseconds, a.numero) <
           std::tie(b.info.mtime_seconds, b.info.mtime_nanoseconds, b.numero);
  });
  std::vector<CopiaLasciata> ordinate;
  for (Trovata& copia : copie) {
    ordinate.push_back({std::move(copia.nome), copia.info.mtime_seconds});
  }
  return ordinate;
}
