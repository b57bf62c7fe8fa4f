#include "OfficeProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "office/OfficeModel.h"

extern char** environ;

namespace kvt::office {

namespace {

std::string TempFolder() {
  std::error_code ec;
  std::string dir = std::filesystem::temp_directory_path(ec).string();
  return ec || dir.empty() ? std::string("/tmp") : dir;
}

// A file URL of an absolute path.
std::string PathURL(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::strchr("/-._~", c))
      url += static_cast<char>(c);
    else
      url += {'%', hex[c >> 4], hex[c & 15]};
  }
  return url;
}

}  // namespace

OfficeProcess::~OfficeProcess() {
  try {
    if (pid_ > 0) EndGroup();
    Stop(0);
  } catch (...) {
  }
}

void OfficeProcess::Start(const std::string& programDir, const std::string& pipe) {
  std::string tmpl = IncludeTrailingPathDelimiter(TempFolder()) + "kvt-office-XXXXXX";
  if (!::mkdtemp(tmpl.data()))
    throw OfficeError("Cannot create a profile folder for the office in " + TempFolder() + ": " +
                      std::strerror(errno));
  folder_ = tmpl;
  std::string program = IncludeTrailingPathDelimiter(programDir) + "soffice";
  std::vector<std::string> args = {
      program,
      "--headless",
      "--invisible",
      "--nologo",
      "--norestore",
      "--nodefault",
      "--nolockcheck",
      "-env:UserInstallation=" + PathURL(folder_ + "/profile"),
      "--accept=pipe,name=" + pipe + ";urp;StarOffice.ComponentContext",
  };
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::string log = folder_ + "/output.log";
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_init(&attr);
  // Its own process group, and the default signal handling whatever ours is.
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                      POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    Stop(0);
    throw OfficeError("Cannot start the office (" + program + "): " + std::strerror(rc));
  }
  pid_ = pid;
  pipe_ = pipe;
}

bool OfficeProcess::HasEnded(std::string& how) {
  if (pid_ <= 0) {
    how = "it is not running";
    return true;
  }
  siginfo_t info{};
  // WNOWAIT: the ended leader keeps its process id (and with it the group's)
  // until the rest of the group is gone.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid == 0)
    return false;
  how = info.si_code == CLD_EXITED ? "it ended with exit status " + IntToStr(info.si_status)
                                   : "it was ended by signal " + IntToStr(info.si_status);
  EndGroup();
  return true;
}

std::string OfficeProcess::OutputTail() const {
  if (folder_.empty()) return "";
  std::ifstream in(folder_ + "/output.log");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    // The wrapper script's note about the Java helper says nothing about us.
    if (line.empty() || line.find("javaldx") != std::string::npos) continue;
    lines.push_back(line);
  }
  std::string out;
  std::size_t from = lines.size() > 5 ? lines.size() - 5 : 0;
  for (std::size_t i = from; i < lines.size(); ++i) out += (out.empty() ? "" : " / ") + lines[i];
  return out;
}

// Ends every process left in the group, then reaps the leader. The leader is
// still unreaped here, so the group's number cannot have been given to anyone else.
void OfficeProcess::EndGroup() {
  if (pid_ <= 0) return;
  const pid_t group = pid_;
  if (::kill(-group, SIGKILL) == 0) killed_ = true;
  Reap();
  // Members that were killed are gone once their new parent has reaped them:
  // wait for that (briefly), so that nothing of the office outlives the call.
  for (int i = 0; i < 200 && ::kill(-group, 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void OfficeProcess::Reap() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

void OfficeProcess::Stop(double seconds) {
  if (pid_ > 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string how;
    bool termSent = false;
    while (!HasEnded(how)) {
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) {
        if (termSent) {
          EndGroup();
          break;
        }
        // A last chance to end cleanly, then the group goes.
        ::kill(-pid_, SIGTERM);
        termSent = true;
        deadline = now + std::chrono::seconds(3);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // An office that was killed leaves the socket of its pipe behind.
  if (killed_ && !pipe_.empty()) {
    ::unlink(("/tmp/OSL_PIPE_" + IntToStr(::getuid()) + "_" + pipe_).c_str());
    killed_ = false;
  }
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    folder_.clear();
  }
}

}  // namespace kvt::office
