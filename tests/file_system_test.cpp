// The identity of a file, as the check before the save compares it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "os/file_system.h"

namespace {

// Each row changes one member of a copy, so a comparison that skipped that member would fail under
// its name. A member added to FileIdentity needs a row here too.
TEST(FileIdentityTest, EachPartAloneTellsTwoVersionsApart) {
  FileIdentity base;
  base.exists = true;
  base.device = 1;
  base.inode = 2;
  base.size = 3;
  base.mtime_seconds = 4;
  base.nanoseconds = 5;
  base.ctime_seconds = 6;
  base.ctime_nanoseconds = 7;
  const struct {
    const char* part;
    void (*change)(FileIdentity*);
  } cases[] = {
      {"exists", [](FileIdentity* id) { id->exists = false; }},
      {"device", [](FileIdentity* id) { ++id->device; }},
      {"inode (a replacement by rename)", [](FileIdentity* id) { ++id->inode; }},
      {"size (its time put back)", [](FileIdentity* id) { ++id->size; }},
      {"seconds", [](FileIdentity* id) { ++id->mtime_seconds; }},
      {"nanoseconds (a rewrite within one second)", [](FileIdentity* id) { ++id->nanoseconds; }},
      {"change time (a chmod)", [](FileIdentity* id) { ++id->ctime_seconds; }},
      {"change time's nanoseconds", [](FileIdentity* id) { ++id->ctime_nanoseconds; }},
  };
  for (const auto& c : cases) {
    FileIdentity other = base;
    c.change(&other);
    EXPECT_NE(other, base) << c.part;
  }
  // Without this check a comparison that called any two identities different would pass the whole
  // loop.
  EXPECT_EQ(base, FileIdentity(base));
}

TEST(FileIdentityTest, TheIdentityOfAFileIsWhatTheKernelSaysOfIt) {
  TempDir dir;
  Scrivi("libro.txt", "abc\n");
  PosixFileSystem fs;
  FileIdentity read;
  std::string contents;
  // The read hands back the identity of what it read; the later Identify by name must agree with
  // it as long as nobody touches the file.
  ASSERT_TRUE(fs.ReadFile("libro.txt", &contents, &read).ok());
  FileIdentity now;
  ASSERT_TRUE(fs.Identify("libro.txt", &now).ok());
  EXPECT_EQ(now, read);
  struct stat st;
  ASSERT_EQ(stat("libro.txt", &st), 0);
  EXPECT_EQ(now.inode, st.st_ino);
  EXPECT_EQ(now.size, 4);
  EXPECT_EQ(now.mtime_seconds, st.st_mtim.tv_sec);
  EXPECT_EQ(now.nanoseconds, st.st_mtim.tv_nsec);
  EXPECT_EQ(now.ctime_seconds, st.st_ctim.tv_sec);
  EXPECT_EQ(now.ctime_nanoseconds, st.st_ctim.tv_nsec);

  // The contents, size and modification time stay as they were, so this difference can come from
  // the change time members alone.
  ASSERT_EQ(chmod("libro.txt", 0444), 0);
  ASSERT_TRUE(fs.Identify("libro.txt", &now).ok());
  EXPECT_NE(now, read) << "a chmod changes the change time alone";
  // A missing file is a successful answer with exists false, not an error status.
  ASSERT_TRUE(fs.Identify("nothing.txt", &now).ok());
  EXPECT_FALSE(now.exists);
}

}  // namespace
