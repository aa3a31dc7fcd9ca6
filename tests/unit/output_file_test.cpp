/*
 * Drives plumbing::OutputFile against real files and devices and checks what is on disk
 * afterwards. Tests create their old files in a new temporary directory, write through an
 * OutputFile, and then compare contents, modes and the list of names, so a leftover temporary file
 * shows up as an extra name. The OutputFile lives in an inner block or a lambda, so its destructor
 * has run before the final checks. Failed writes are compared by their whole message, path and
 * system reason included.
 */
#include "plumbing/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's in place, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/output_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  void Put(const char* name, const std::string& bytes) const {
    // The stream is a temporary, so the bytes are flushed and the file closed by the end of this
    // statement, before an OutputFile looks at it.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const char* name) const {
    std::ostringstream bytes;
    // A missing file gives an empty string just as an empty file does; Names() tells the two
    // apart.
    bytes << std::ifstream(Path(name), std::ios::binary).rdbuf();
    return bytes.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Gives the text of the FileError that write throws, or "no failure" if it returns. Another type
  // of exception passes through and fails the test. An OutputFile made inside write is destroyed
  // before this returns.
  std::string Failure(const std::function<void()>& write) const {
    try {
      write();
    } catch (const plumbing::FileError& failure) {
      return failure.what();
    }
    return "no failure";
  }

  fs::path dir_;
};

TEST_F(OutputFileTest, PiecesWrittenAsAStreamReplaceTheFileOnlyAtCommit) {
  Put("out", "old");
  // 0604 is unlike the usual 0644 or 0600 of a new file, so finding it at the end shows that the
  // old mode was carried over.
  chmod(Path("out").c_str(), 0604);
  {
    plumbing::OutputFile file(Path("out"));
    file.Write("ne", 2);
    file.Write("w!", 2);
    file.Write("", 0);
    EXPECT_EQ(Get("out"), "old");  // nothing shows before the commit
#ifdef __linux__
    EXPECT_EQ(Names(), std::vector<std::string>{"out"});  // the new file has no name yet
#else
    // Elsewhere the file being written has a name of its own beside the target until the commit.
    EXPECT_EQ(Names().size(), 2u);
#endif
    file.Commit();
  }
  EXPECT_EQ(Get("out"), "new!");
  EXPECT_EQ(Names(), std::vector<std::string>{"out"});
  struct stat status;
  ASSERT_EQ(stat(Path("out").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0604u);
}

TEST_F(OutputFileTest, AnOutputLeftUncommittedLeavesTheOldFileAndNoTrace) {
  Put("out", "old");
  {
    // Commit is not called, so the closing brace runs the destructor on an unfinished file.
    plumbing::OutputFile file(Path("out"));
    file.Write("partial", 7);
  }  // e.g. an encoder failed and threw
  EXPECT_EQ(Get("out"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"out"});
}

// A kill, which nothing can catch, part way through the writing: on Linux the
// file being written has no name, so the old file (or none) is all there is.
TEST_F(OutputFileTest, AKilledWriterLeavesTheOldFileAndNoTrace) {
#ifndef __linux__
  GTEST_SKIP() << "only Linux writes through an unnamed file";
#endif
  for (const bool withOld : {true, false}) {
    SCOPED_TRACE(withOld ? "over an old file" : "a new file");
    if (withOld) Put("out", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        plumbing::OutputFile file(Path("out"));
        const std::string half(1 << 20, 'n');
        file.Write(half.data(), half.size());
        // SIGKILL ends the child at once: no destructor or handler runs, so no clean-up code can
        // account for the result.
        raise(SIGKILL);
      } catch (...) {
      }
      // _exit keeps a child that survived from returning into the test runner and removing the
      // parent's directory in TearDown.
      _exit(1);  // the test sees no kill
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(Names(), withOld ? std::vector<std::string>{"out"} : std::vector<std::string>{});
    if (withOld) {
      EXPECT_EQ(Get("out"), "old");
    }
    // Clears the old file so that the second round starts with none; there, removing a missing
    // file does nothing.
    fs::remove(Path("out"));
  }
}

// A new file takes the target's name; a stop before the commit leaves the old
// file as it was, and no trace.
TEST_F(OutputFileTest, ANewFileIsMadeAndAStoppedOneIsNot) {
  {
    plumbing::OutputFile file(Path("new"));
    file.Write("new", 3);
    file.Commit();
  }
  EXPECT_EQ(Get("new"), "new");
  Put("old", "old");
  std::atomic<bool> stop{false};
  EXPECT_EQ(Failure([&] {
              plumbing::OutputFile file(Path("old"));
              file.StopOn(stop);
              file.Write("n", 1);
              // The flag changes after one piece is already written, so the stop must be noticed
              // by a later Write or by Commit; the test accepts either.
              stop = true;  // a signal came
              file.Write("ew", 2);
              file.Commit();
            }),
            "cannot write '" + Path("old") + "': Interrupted system call");
  EXPECT_EQ(Get("old"), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"new", "old"}));
}

TEST_F(OutputFileTest, AWriteBeyondTheFileSizeLimitFailsWithTheReasonAndKeepsTheOldFile) {
  const std::string old(3000, 'o');
  Put("out", old);
  // By default SIGXFSZ would kill the test process at the limit; ignored, the write fails with
  // EFBIG and its text can be checked.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Only the soft limit drops, to 1000 bytes, inside the first piece of 2000. The hard limit
  // stays, since an unprivileged process could not raise it again.
  const rlimit small = {1000, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string message = Failure([&] {
    plumbing::OutputFile file(Path("out"));
    const std::string big(2000, 'n');
    file.Write(big.data(), big.size());  // a callback never sees the failure...
    file.Write(big.data(), big.size());
    file.Commit();  // ...the commit reports it
  });
  // The limit holds for the whole process, so it is lifted before the checks, whose output may
  // itself go to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(message, "cannot write '" + Path("out") + "': File too large");
  EXPECT_EQ(Get("out"), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"out"});
}

TEST_F(OutputFileTest, TheOldFilesModeAndLinksAreKeptAndADeviceIsNeverReplaced) {
  Put("target", "old");
  fs::permissions(Path("target"), fs::perms::owner_read | fs::perms::owner_write);
  // The link's text is relative, so it resolves from the link's own directory.
  fs::create_symlink("target", dir_ / "link");
  {
    plumbing::OutputFile file(Path("link"));
    file.Write("new header", 10);
    ASSERT_TRUE(file.Seekable());
    // A header filled in at the end, as a WAV's sizes are.
    ASSERT_TRUE(file.Seek(0));
    // Overwrites the first three of ten bytes and cuts nothing off: "new header" becomes "NEW
    // header".
    file.Write("NEW", 3);
    file.Commit();
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(Get("target"), "NEW header");
  EXPECT_EQ(fs::status(Path("target")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  {
    plumbing::OutputFile device("/dev/null");
    EXPECT_FALSE(device.Seekable());
    EXPECT_FALSE(device.Seek(0));
    device.Write("x", 1);
    device.Commit();
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"link", "target"}));
}

TEST_F(OutputFileTest, FailuresNameThePathAndTheSystemsReason) {
  fs::create_directory(dir_ / "folder");
  const struct {
    std::string path, reason;
  } cases[] = {
      {Path("missing/out"), "No such file or directory"},
      {Path("folder"), "Is a directory"},
      {"/dev/full", "No space left on device"},  // a device is written as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The constructor, Write or Commit may be the one to throw; all three are inside the lambda,
    // so the message is checked wherever it arises.
    EXPECT_EQ(Failure([&] {
                plumbing::OutputFile file(c.path);
                file.Write("x", 1);
                file.Commit();
              }),
              "cannot write '" + c.path + "': " + c.reason);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

}  // namespace
