// The office the cases of this program share: started privately (own
// profile, own pipe, own process group) before the first case and ended
// after the last. Components reach it with UseCurrentInstance; cases that
// must start an office of their own do so. Also: reading our files back
// with Python's readers, and looking for office processes left behind.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "OfficeProcess.h"
#include "korvanta/KVT2OLE.h"
#include "office/OfficeModel.h"

extern char** environ;

namespace kvt::test {

class SharedOffice : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pipe = "kvt-test-office-" + IntToStr(::getpid());
    process_.Start(OfficeSettings().ProgramDir, pipe);
    OfficeSettings().PipeName = pipe;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!office::OfficeAccepts(OfficeSettings())) {
      std::string how;
      ASSERT_FALSE(process_.HasEnded(how)) << "the shared office ended: " << how;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the shared office did not start";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  void TearDown() override {
    office::TellOfficeToQuit(OfficeSettings());
    process_.Stop(20);
  }
  static int ProcessGroup() { return instance_ ? instance_->process_.ProcessGroup() : 0; }

  SharedOffice() { instance_ = this; }

 private:
  office::OfficeProcess process_;
  static inline SharedOffice* instance_ = nullptr;
};

// Output of Program run with Args (an argument vector, no shell), and its
// exit status in Status.
inline std::string Run(const std::vector<std::string>& args, int& status) {
  int fds[2];
  if (::pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while (rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  status = -1;
  if (rc == 0) ::waitpid(pid, &status, 0);
  return out;
}

// Runs a Python reader script (the system's Python, where the readers are
// installed) and returns what it prints.
inline std::string Python(const std::string& code, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", code};
  argv.insert(argv.end(), args.begin(), args.end());
  int status = 0;
  std::string out = Run(argv, status);
  if (status != 0) return "python failed: " + out;
  return out;
}

// A process (other than this one) with Text in its command line, as
// "pid: command line"; empty when there is none. The private profile folder
// of an office is in its command line.
inline std::string ProcessMentioning(const std::string& text) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return "";
  std::string found;
  const std::string self = std::to_string(::getpid());
  while (dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9' || self == e->d_name) continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmd.find(text) != std::string::npos) {
      for (char& c : cmd)
        if (c == '\0') c = ' ';
      found = std::string(e->d_name) + ": " + cmd;
    }
  }
  ::closedir(proc);
  return found;
}

inline bool GroupGone(int pgid) { return pgid > 0 && ::kill(-pgid, 0) != 0 && errno == ESRCH; }

}  // namespace kvt::test
