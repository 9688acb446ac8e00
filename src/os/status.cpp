/*
 * Translates between the system's error numbers, the program's own codes and the Italian text
 * shown to the user. A failed call's errno goes through FromErrno, which folds numbers that mean
 * the same to the user into one code and keeps the number beside it. Causa later picks its phrase
 * from the code alone, and reads the number just for kOther. The codes kNotRegular, kSymlink,
 * kReplaced and kNoFolder come from no errno here: the header's factory functions make them.
 */
#include "os/status.h"

#include <cerrno>

Status Status::FromErrno(int err) {
  switch (err) {
    case 0:
      return Ok();
    case ENOENT:
    // ENOTDIR means that a part of the path before the last is not a folder, so nothing can stand
    // at the whole name: "a.txt/b" when a.txt is a file.
    case ENOTDIR:
      return Status(StatusCode::kNotFound, err);
    case EEXIST:
      return Status(StatusCode::kExists, err);
    case EACCES:
    case EPERM:
      return Status(StatusCode::kNoPermission, err);
    case EISDIR:
      return Status(StatusCode::kIsFolder, err);
    case ENOSPC:
    case EDQUOT:
      return Status(StatusCode::kNoSpace, err);
    case EFBIG:
      return Status(StatusCode::kTooBig, err);
    case EMFILE:
    case ENFILE:
      return Status(StatusCode::kTooManyOpen, err);
    case ELOOP:
      return Status(StatusCode::kLinkLoop, err);
    // On Linux EAGAIN is the same number, so a case for it as well would be a duplicate label and
    // not compile.
    case EWOULDBLOCK:
      return Status(StatusCode::kLocked, err);
    case ENOLCK:
      return Status(StatusCode::kNoLocks, err);
    case EROFS:
      return Status(StatusCode::kReadOnly, err);
    case EIO:
      return Status(StatusCode::kIoError, err);
    case EPIPE:
      return Status(StatusCode::kBrokenPipe, err);
    case ENOMEM:
      return Status(StatusCode::kNoMemory, err);
    case EXDEV:
      return Status(StatusCode::kOtherDevice, err);
    // The number matters here: EINVAL, 22 on Linux, ends up as "errore di sistema numero 22".
    default:
      return Status(StatusCode::kOther, err);
  }
}

std::string Status::Causa() const {
  switch (code_) {
    case StatusCode::kOk:
      return "nessun errore";
    case StatusCode::kNotFound:
      return "file o cartella inesistente";
    case StatusCode::kExists:
      return "il nome e' gia' in uso";
    case StatusCode::kNoPermission:
      return "permesso negato";
    case StatusCode::kIsFolder:
      return "al suo posto c'e' una cartella";
    case StatusCode::kNoSpace:
      return "spazio esaurito sul disco";
    case StatusCode::kReadOnly:
      return "disco in sola lettura";
    case StatusCode::kIoError:
      return "errore di lettura o scrittura sul disco";
    case StatusCode::kBrokenPipe:
      return "chi leggeva l'uscita ha chiuso";
    case StatusCode::kTooBig:
      return "superato il limite di dimensione dei file";
    case StatusCode::kTooManyOpen:
      return "troppi file aperti";
    case StatusCode::kLinkLoop:
      return "troppi collegamenti simbolici";
    case StatusCode::kNotRegular:
      return "non e' un file regolare";
    case StatusCode::kLocked:
      return "in uso da un altro programma";
    case StatusCode::kNoLocks:
      return "il sistema non puo' bloccare il file";
    case StatusCode::kSymlink:
      return "e' un collegamento simbolico";
    case StatusCode::kNoMemory:
      return "memoria insufficiente";
    case StatusCode::kReplaced:
      return "il file temporaneo e' stato sostituito da un altro programma";
    case StatusCode::kNoFolder:
      return "la cartella che dovrebbe contenerlo non esiste";
    case StatusCode::kOtherDevice:
      return "le due cartelle sono su dischi diversi";
    // With no default label, a compiler that checks switches over enums can point out a code added
    // without a phrase.
    case StatusCode::kOther:
      break;
  }
  return "errore di sistema numero " + std::to_string(errno_);
}
