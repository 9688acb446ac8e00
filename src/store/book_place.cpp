/*
 * Finds the file a book's name leads to and derives from it the names of its companion files.
 * TrovaPosto follows the links through TrovaRubrica and settles accanto, the path from which the
 * lock, index and bin names are then built. Those names and the temporary's prefix share one
 * pattern: the folder, then the name shortened by NomeAccorciato to leave room for what is added.
 */
#include "store/book_place.h"

#include <array>
#include <cerrno>
#include <cstdint>

#include "os/atomic_file.h"
#include "store/utf8.h"
#include "store/uuid.h"

namespace {

constexpr int kMaxSalti = 40;  // symbolic links followed before giving up, as the kernel does
constexpr std::size_t kMaxNome = 255;  // bytes of a file's name in a folder (NAME_MAX)

}  // namespace

Status TrovaRubrica(FileSystem& fs, const std::string& libro, std::string* percorso,
                    FileInfo* info) {
  std::string p = libro;
  // The bound is inclusive: a chain of 40 links still has its target inspected, while a 41st link
  // ends in ELOOP. On that path, and when a link cannot be read, *percorso is left unwritten.
  for (int salti = 0; salti <= kMaxSalti; ++salti) {
    const Status s = fs.Inspect(p, info);
    if (!s.ok() || info->kind != FileKind::kSymlink) {
      *percorso = p;
      return s;
    }
    std::string destinazione;
    const Status letto = fs.ReadLink(p, &destinazione);
    if (!letto.ok()) {
      return letto;
    }
    // A link "/a/l" to "b/x" leads to "/a/b/x".
    p = !destinazione.empty() && destinazione.front() == '/' ? destinazione
                                                             : FolderOf(p) + destinazione;
  }
  return Status::FromErrno(ELOOP);
}

std::string NomeAccorciato(const std::string& path, std::size_t riserva) {
  std::string nome = path.substr(FolderOf(path).size());
  const std::size_t massimo = kMaxNome - riserva;
  if (nome.size() <= massimo) {
    return nome;
  }
  const std::array<std::uint8_t, 20> impronta = Sha1(nome);
  const std::string segno = "~" + Esadecimale(impronta.data(), 4);
  // With riserva 8 the limit is 247 bytes and the mark takes 9, so at most 238 bytes of the name
  // stay: 238 + 9 + 8 = 255.
  nome.resize(TaglioUtf8(nome, massimo - segno.size()));
  return nome + segno;
}

std::string PrefissoTemporaneo(const std::string& libro) {
  return FolderOf(libro) + "." + NomeAccorciato(libro, 2 + 6) + ".";
}

bool CartellaMancante(FileSystem& fs, const std::string& libro) {
  const std::string cartella = FolderOf(libro);
  FileInfo info;
  // An empty folder part means the working folder, which is not looked up. A failed Inspect does
  // not count as missing.
  return !cartella.empty() && fs.Inspect(cartella, &info).ok() && info.kind == FileKind::kMissing;
}

std::string PostoRubrica::Cartella() const {
  const std::string cartella = FolderOf(libro);
  return cartella.empty() ? "." : cartella;
}

std::string PostoRubrica::FileLock() const {
  return FolderOf(accanto) + "." + NomeAccorciato(accanto, 1 + 5) + ".lock";
}

std::string PostoRubrica::FileIndice() const {
  return FolderOf(accanto) + "." + NomeAccorciato(accanto, 1 + 5) + ".sync";
}

std::string PostoRubrica::CartellaCestino() const {
  return FolderOf(accanto) + NomeAccorciato(accanto, 8) + ".cestino";
}

PostoRubrica TrovaPosto(FileSystem& fs, const std::string& libro) {
  PostoRubrica posto;
  posto.causa = TrovaRubrica(fs, libro, &posto.libro, &posto.info);
  const bool file_o_niente =
      posto.info.kind == FileKind::kRegular || posto.info.kind == FileKind::kMissing;
  posto.accanto = posto.causa.ok() && file_o_niente ? posto.libro : libro;
  // Asks about the folder of the resolved path, so a link to "/y/b" is judged by "/y/", not by
  // where the link stands.
  posto.cartella_mancante =
      posto.info.kind == FileKind::kMissing && CartellaMancante(fs, posto.libro);
  return posto;
}
