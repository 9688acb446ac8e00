/* The floor for a whole session: the least work a save of the book can do. It reads
 * rubrica.txt, writes it to rubrica1.txt, syncs that, renames it over rubrica.txt and syncs the
 * folder. Exits 1 on any failure. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static char book[1 << 23];

int main(void) {
  int in = open("rubrica.txt", O_RDONLY);
  if (in < 0)
    return 1;
  ssize_t size = 0, n;
  while ((n = read(in, book + size, sizeof book - (size_t)size)) > 0)
    size += n;
  if (n < 0 || close(in) != 0)
    return 1;

  int out = open("rubrica1.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || write(out, book, (size_t)size) != size || fsync(out) != 0 || close(out) != 0)
    return 1;
  if (rename("rubrica1.txt", "rubrica.txt") != 0)
    return 1;
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0 || close(dir) != 0)
    return 1;
  return 0;
}
