// The output file: written beside its target and put in its place whole, or
// not at all; pipes and devices written directly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "korvanta/OutputFile.h"
#include "korvanta/SysUtils.h"

using namespace kvt;

namespace {

struct OutputFile : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/kvt-out-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string File(const std::string& name) const { return dir + "/" + name; }
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
  }
  static mode_t Mode(const std::string& file) {
    struct stat st;
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

}  // namespace

TEST_F(OutputFile, TheTargetChangesOnlyOnCommit) {
  const std::string target = File("t.txt");
  WriteFileBytes(target, "old");
  {
    TOutputFileStream out(target);
    out.Write(std::string(200000, 'n'));  // more than the buffer holds
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(Entries(), 2u);  // the target and the file being written
  }  // dropped without Commit
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(Entries(), 1u);

  TOutputFileStream merged(target, true);
  merged.Write(" and new");
  merged.Commit();
  EXPECT_EQ(ReadFileBytes(target), "old and new");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(OutputFile, PermissionsOfANewFileOrOfTheOneReplaced) {
  const mode_t old = ::umask(027);
  WriteFileBytes(File("new"), "x");
  ::umask(old);
  EXPECT_EQ(Mode(File("new")), 0640u);
  ASSERT_EQ(::chmod(File("new").c_str(), 0604), 0);
  WriteFileBytes(File("new"), "y");
  EXPECT_EQ(Mode(File("new")), 0604u);
}

// A writer that writes the working file by name may put a file of its own
// there (another program saving): that file takes the target's place, with
// the target's permissions; without Commit it goes.
TEST_F(OutputFile, AFileAnotherWriterPutAtTheWorkingNameIsCommitted) {
  const std::string target = File("t.doc");
  WriteFileBytes(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
  for (bool commit : {false, true}) {
    TOutputFileStream out(target);
    const std::string other = File("elsewhere");
    WriteFileBytes(other, "saved by another program");
    ASSERT_EQ(::chmod(other.c_str(), 0600), 0);
    ASSERT_EQ(::rename(other.c_str(), out.WorkingName().c_str()), 0);
    if (commit) out.Commit();
  }
  EXPECT_EQ(ReadFileBytes(target), "saved by another program");
  EXPECT_EQ(Mode(target), 0604u);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(OutputFile, ALinkIsFollowedAndStaysALink) {
  WriteFileBytes(File("real"), "old");
  ASSERT_EQ(::symlink("real", File("link").c_str()), 0);
  WriteFileBytes(File("link"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(File("link")));
  EXPECT_EQ(ReadFileBytes(File("real")), "new");
}

TEST_F(OutputFile, ErrorsOfTheLastWritesAreReported) {
  TOutputFileStream full("/dev/full");
  EXPECT_TRUE(full.Direct());
  EXPECT_FALSE(full.CanSeek());
  full.Write("buffered");
  EXPECT_THROW(full.Commit(), EFileError);

  TFileStream plain("/dev/full", fmCreate);
  plain.Write("buffered");
  EXPECT_THROW(plain.Close(), EFileError);
  EXPECT_FALSE(plain.IsOpen());
  EXPECT_THROW(WriteFileBytes(File("no-folder/x"), "x"), EFileError);
}

// A pipe whose reader has gone is an error of the write, not the end of the
// process by SIGPIPE.
TEST_F(OutputFile, APipeWithoutReaderIsAWriteError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  THandleStream out(fds[1], "the pipe");
  EXPECT_FALSE(out.CanSeek());
  out.Write("lost");
  try {
    out.Flush();
    ADD_FAILURE() << "no error";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("Broken pipe"), std::string::npos) << e.what();
  }
  ::close(fds[1]);
}

TEST(SameFile, OneFileByAnyPath) {
  const std::string here = std::filesystem::current_path().string();
  EXPECT_TRUE(SameFile("/tmp", "/tmp/../tmp/"));
  EXPECT_TRUE(SameFile("/tmp/none-such/x", "/tmp/none-such/../none-such/x"));
  EXPECT_TRUE(SameFile("none-such", here + "/none-such"));
  EXPECT_FALSE(SameFile("/tmp", "/"));
  EXPECT_FALSE(SameFile("", ""));
}
