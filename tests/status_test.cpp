/*
 * Checks that errno values become the right status code, success flag and Italian cause, by
 * passing each row of one table through Status::FromErrno.
 */
#include "os/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

TEST(StatusTest, EachErrnoNamesItsCauseInItalian) {
  // Errnos with one meaning for the user share a code and a text, as ENOENT and ENOTDIR do. The
  // last row is an errno without a code of its own: its text carries the number, built from the
  // macro because errno numbers differ between systems.
  const struct {
    int err;
    StatusCode code;
    std::string causa;
  } cases[] = {
      {0, StatusCode::kOk, "nessun errore"},
      {ENOENT, StatusCode::kNotFound, "file o cartella inesistente"},
      {ENOTDIR, StatusCode::kNotFound, "file o cartella inesistente"},
      {EEXIST, StatusCode::kExists, "il nome e' gia' in uso"},
      {EACCES, StatusCode::kNoPermission, "permesso negato"},
      {EPERM, StatusCode::kNoPermission, "permesso negato"},
      {EISDIR, StatusCode::kIsFolder, "al suo posto c'e' una cartella"},
      {ENOSPC, StatusCode::kNoSpace, "spazio esaurito sul disco"},
      {EDQUOT, StatusCode::kNoSpace, "spazio esaurito sul disco"},
      {EFBIG, StatusCode::kTooBig, "superato il limite di dimensione dei file"},
      {EMFILE, StatusCode::kTooManyOpen, "troppi file aperti"},
      {ENFILE, StatusCode::kTooManyOpen, "troppi file aperti"},
      {ELOOP, StatusCode::kLinkLoop, "troppi collegamenti simbolici"},
      {EROFS, StatusCode::kReadOnly, "disco in sola lettura"},
      {EIO, StatusCode::kIoError, "errore di lettura o scrittura sul disco"},
      {EPIPE, StatusCode::kBrokenPipe, "chi leggeva l'uscita ha chiuso"},
      {EWOULDBLOCK, StatusCode::kLocked, "in uso da un altro programma"},
      {ENOLCK, StatusCode::kNoLocks, "il sistema non puo' bloccare il file"},
      {ENOMEM, StatusCode::kNoMemory, "memoria insufficiente"},
      {ENAMETOOLONG, StatusCode::kOther,
       "errore di sistema numero " + std::to_string(ENAMETOOLONG)},
  };
  // These two causes come from their own factory functions and not from an errno, so they have no
  // row in the table.
  EXPECT_EQ(Status::NotRegular().Causa(), "non e' un file regolare");
  EXPECT_EQ(Status::Symlink().Causa(), "e' un collegamento simbolico");
  for (const auto& c : cases) {
    const Status s = Status::FromErrno(c.err);
    EXPECT_EQ(s.code(), c.code) << c.err;
    // 0 is the one success; an errno that falls to kOther must still count as a failure.
    EXPECT_EQ(s.ok(), c.err == 0) << c.err;
    EXPECT_EQ(s.Causa(), c.causa) << c.err;
  }
}

}  // namespace
