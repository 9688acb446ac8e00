#include "app/session.h"

#include "store/book_file.h"

Apertura ApriSessione(FileSystem& fs, const std::string& libro) {
  const PostoRubrica posto = TrovaPosto(fs, libro);
  Apertura apertura;
  apertura.libro = libro;
  apertura.file_lock = posto.FileLock();
  int handle = -1;  // a writer's is never closed: the kernel drops the lock when the process ends
  const Status lock = fs.Lock(apertura.file_lock, &handle);
  if (lock.code() == StatusCode::kLocked) {
    apertura.accesso = Accesso::kAltraSessione;
  } else if (posto.info.kind == FileKind::kRegular && !fs.CanWrite(posto.libro)) {
    apertura.accesso = Accesso::kLibroNonScrivibile;
  } else if (posto.cartella_mancante) {
    apertura.accesso = Accesso::kCartellaMancante;
  } else if (!fs.CanWrite(posto.Cartella())) {
    apertura.accesso = Accesso::kCartellaNonScrivibile;
  } else {
    apertura.lock = lock;
  }
  if (apertura.accesso != Accesso::kScrittura && lock.ok()) {
    fs.Close(handle);  // a run that never writes must not keep a writer out
  }
  return apertura;
}
