/*
 * Serves a process that has no window of its own: messages and progress go to standard error,
 * while documents, mail and the clipboard are handed to outside programs. Callers reach the active
 * object through Services(), which falls back to the headless one when SetServices has installed
 * nothing. FindProgram resolves a name for both ways of starting a program: RunProgram waits for
 * the exit status, SpawnDetached does not. Mail passes MailFault before it goes to sendmail as a
 * MimeMessage or to xdg-email. RunStarted and RunEnded bracket a run, and between them a signal
 * sets a flag that TakeInterrupt reads. Those settings are file-level variables, shared by every
 * THeadlessServices object.
 */
#include "korvanta/Services.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/Streams.h"
#include "korvanta/SysUtils.h"

extern char** environ;

namespace kvt {

// ------------------------------------------------------------ the current one

namespace {
THeadlessServices& Headless() {
  static THeadlessServices services;
  return services;
}
// Not owned: nothing here deletes it, so the installed object must outlive its use or be taken out
// with SetServices(nullptr).
TPlatformServices* gCurrent = nullptr;
}  // namespace

TPlatformServices& Services() { return gCurrent ? *gCurrent : Headless(); }
void SetServices(TPlatformServices* services) { gCurrent = services; }

// ------------------------------------------------------------------ programs

std::string FindProgram(const std::string& program) {
  // A name with a slash is a path already and skips the PATH search, as in a shell.
  if (program.find('/') != std::string::npos)
    return ::access(program.c_str(), X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The bound is <= so that an empty last entry counts: for "/bin:" start becomes 5, equal to the
  // size, and one more round runs with an empty dir. An empty entry means the current directory.
  while (start <= p.size()) {
    std::size_t colon = p.find(':', start);
    std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (dir.empty()) dir = ".";
    std::string full = dir + "/" + program;
    struct stat st;
    // Directories usually carry execute permission too, so access alone would accept a folder that
    // bears the program's name.
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0)
      return full;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

// Gives the exit status of the program, 128 plus the signal number if a signal ended it, or -1 if
// it could not be started. A null input gives the child /dev/null to read; a null output leaves it
// our own standard output. What it prints is appended to *output, which is not cleared first.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string* input, std::string* output) {
  std::string path = FindProgram(program);
  if (path.empty()) return -1;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  // Close-on-exec keeps our pipe ends out of the child; the copies that dup2 makes on descriptors
  // 0 and 1 do not inherit the flag.
  if (input && ::pipe2(inPipe, O_CLOEXEC) != 0) return -1;
  if (output && ::pipe2(outPipe, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (input) posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (output) posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  pid_t pid;
  int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The child's ends must be closed here. While we held the write end of outPipe, read would never
  // report end of file; while we held the read end of inPipe, writing to a child that has gone
  // would not fail.
  if (input) ::close(inPipe[0]);
  if (output) ::close(outPipe[1]);
  if (rc != 0) {
    if (input) ::close(inPipe[1]);
    if (output) ::close(outPipe[0]);
    return -1;
  }
  // Feed the input and drain the output together, so neither side blocks.
  std::size_t sent = 0;
  bool inOpen = input != nullptr, outOpen = output != nullptr;
  // With nothing to send, closing the pipe is what tells the child that its input has ended.
  if (input && input->empty()) {
    ::close(inPipe[1]);
    inOpen = false;
  }
  // A child that exits without reading all its input would otherwise kill this process with
  // SIGPIPE; ignored, the write fails with EPIPE instead. This comes after the spawn because an
  // ignored signal stays ignored across exec and the child would inherit it.
  void (*oldPipe)(int) = ::signal(SIGPIPE, SIG_IGN);
  while (inOpen || outOpen) {
    pollfd fds[2];
    int n = 0, inIdx = -1, outIdx = -1;
    if (inOpen) { fds[n] = {inPipe[1], POLLOUT, 0}; inIdx = n++; }
    if (outOpen) { fds[n] = {outPipe[0], POLLIN, 0}; outIdx = n++; }
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (inIdx >= 0 && fds[inIdx].revents) {
      ssize_t w = ::write(inPipe[1], input->data() + sent, input->size() - sent);
      if (w > 0) sent += static_cast<std::size_t>(w);
      // The child no longer reads: the rest counts as sent, so the pipe is closed below and the
      // loop goes on collecting output.
      if (w < 0 && errno != EINTR && errno != EAGAIN) sent = input->size();
      if (sent == input->size()) {
        ::close(inPipe[1]);
        inOpen = false;
      }
    }
    // Tests for any event, not just POLLIN: when the child closes its end, poll may report only
    // POLLHUP, and the read that returns 0 is what ends the loop.
    if (outIdx >= 0 && fds[outIdx].revents) {
      char buf[4096];
      ssize_t r = ::read(outPipe[0], buf, sizeof buf);
      if (r > 0) output->append(buf, static_cast<std::size_t>(r));
      else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(outPipe[0]);
        outOpen = false;
      }
    }
  }
  ::signal(SIGPIPE, oldPipe);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // For example, a program ended by SIGTERM (15) gives 143, as a shell reports it.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

namespace {
// Starts a program and does not wait for it (the opener of a document lives
// on after us); a second fork keeps no zombie behind.
int SpawnDetached(const std::string& program, const std::vector<std::string>& args) {
  std::string path = FindProgram(program);
  if (path.empty()) return -1;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // path and argv are complete before the fork, so the children make only plain system calls. They
  // leave through _exit, which neither flushes stdio buffers copied from the parent nor runs its
  // exit handlers.
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::setsid();
    if (::fork() == 0) {
      int fd = ::open("/dev/null", O_RDWR);
      if (fd >= 0) {
        ::dup2(fd, 0);
        ::dup2(fd, 1);
      }
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    ::_exit(0);
  }
  int status;
  // Reaps the middle process, which exits at once; the program itself is adopted by another
  // process that reaps it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return 0;
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// ------------------------------------------------------------ Ctrl-C

volatile sig_atomic_t gInterrupted = 0;
// Ctrl-C, and a request to terminate or a closed terminal, end a run as a
// cancel: the output is closed with its footer, and what the run started
// (an office it drives) is ended with it instead of being left behind.
constexpr int kRunSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Entry i holds the former action of kRunSignals[i], so this size and the loops in RunStarted and
// RunEnded must follow the length of that list.
struct sigaction gOldActions[3];
int gRunDepth = 0;

// Only sets a flag, since little else is allowed inside a signal handler; the run has to poll
// TakeInterrupt.
void OnInterrupt(int) { gInterrupted = 1; }

// ------------------------------------------------------------ status line

std::atomic<bool> gStatusLine{true};

// A progress window drawn as one line on standard error, rewritten in place. Setup and SetStatus
// store the values and Draw decides whether to print them; Close ends the line.
class HeadlessProgressWindow : public TProgressWindow {
 public:
  void Setup(const std::string& caption, const std::string& status, const std::string&, int min,
             int max, int position) override {
    caption_ = caption;
    shows_ = gStatusLine && ::isatty(2);
    min_ = min;
    max_ = max;
    // Comes last because it draws, and Draw needs the caption, the range and shows_ already set.
    SetStatus(status, position);
  }

  void SetStatus(const std::string& text, int position) override {
    // One line: what a status brings below its first line (a run's
    // warnings) is told by the message box after it.
    text_.assign(text, 0, std::min(text.find('\n'), text.size()));
    position_ = position;
    Draw(false);
  }

  int Max() const override { return max_; }
  bool ShowsStatus() const override { return shows_ && gStatusLine; }

  int RunModal(const std::function<void()>& body) override {
    // There is no event loop: the body runs to its end on the caller's thread, and an exception
    // from it passes straight through.
    body();
    return mrOk;
  }

  void Close() override {
    // The forced draw shows the last position, which the time limit in Draw may have held back.
    // Clearing drawn_ makes a second Close, such as the one from the destructor, do nothing.
    if (drawn_) {
      Draw(true);
      std::fputc('\n', stderr);
      drawn_ = false;
    }
  }

  ~HeadlessProgressWindow() override { Close(); }

 private:
  void Draw(bool force) {
    if (!shows_ || !gStatusLine) return;
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    double t = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    if (!force && drawn_ && t - last_ < 0.1) return;  // ten times a second at most
    last_ = t;
    drawn_ = true;
    std::string line = "\r" + caption_ + ": " + text_;
    // An empty range has no bar, which also avoids a division by zero. With a range of 0 to 200
    // and position 50, 0.25 * 30 is cut to 7, giving 7 '#' and 23 '.'; positions outside the range
    // are clamped to an empty or full bar.
    if (max_ > min_) {
      int width = 30;
      int filled = static_cast<int>(static_cast<double>(position_ - min_) / (max_ - min_) * width);
      filled = std::max(0, std::min(width, filled));
      line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
              std::string(static_cast<std::size_t>(width - filled), '.') + "]";
    }
    // Erases to the end of the line, so that a shorter text leaves no remains of a longer one.
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }

  std::string caption_, text_;
  int min_ = 0, max_ = 0, position_ = 0;
  bool drawn_ = false;
  bool shows_ = false;  // standard error is a terminal (asked once, not per record)
  double last_ = 0;
};

bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// A header value in encoded words (RFC 2047, UTF-8, Base64) when it is not
// plain ASCII; each word stays within 75 characters and never splits a
// character, the words are folded onto continuation lines.
std::string HeaderText(std::string_view utf8) {
  if (IsPlainAscii(utf8)) return std::string(utf8);
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t next = pos;
    while (next < utf8.size()) {
      std::size_t at = next;
      NextUtf8Char(utf8, at);
      // The frame "=?UTF-8?B?" and "?=" adds 12 characters to those 60, so a full word has 72.
      if (at - pos > 45) break;  // 45 bytes make 60 characters of Base64
      next = at;
    }
    // Takes one character regardless of the limit, so that each round moves forward.
    if (next == pos) NextUtf8Char(utf8, next);
    if (!out.empty()) out += "\n ";
    out += "=?UTF-8?B?" + Base64Encode(utf8.substr(pos, next - pos)) + "?=";
    pos = next;
  }
  return out;
}

// Text a mail transfer agent passes as it stands: 7-bit, no NUL.
bool IsSevenBitText(std::string_view text) {
  for (unsigned char c : text)
    if (c == 0 || c > 0x7E) return false;
  return true;
}

void AppendBase64Lines(std::string& out, std::string_view data) {
  std::string b64 = Base64Encode(data);
  // MIME allows at most 76 characters of Base64 on a line: 200 characters become lines of 76, 76
  // and 48. Empty data adds no line.
  for (std::size_t i = 0; i < b64.size(); i += 76) out += b64.substr(i, 76) + "\n";
}

}  // namespace

// The message as the mail transfer agent takes it. Texts come in the ANSI
// code page and go out in UTF-8, labelled so; header values were checked for
// line breaks by MailFault.
std::string MimeMessage(const TMailMessage& m) {
  std::string boundary = "=_korvanta_boundary_0";
  std::string out;
  out += "To: ";
  for (std::size_t i = 0; i < m.Recipients.size(); ++i) {
    if (i) out += ", ";
    out += m.Recipients[i];
  }
  out += "\nSubject: " + HeaderText(AnsiToUtf8(m.Subject)) + "\nMIME-Version: 1.0\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n";
  out += "--" + boundary + "\nContent-Type: text/plain; charset=utf-8\n";
  const std::string body = AnsiToUtf8(m.NoteText);
  if (IsSevenBitText(body)) {
    out += "\n" + body + "\n";
  } else {
    out += "Content-Transfer-Encoding: base64\n\n";
    AppendBase64Lines(out, body);
  }
  for (const auto& a : m.Attachments) {
    // An unreadable attachment throws from here, and SendMail turns that into its result 2 before
    // anything has been sent.
    std::string data = ReadFileBytes(a);
    std::string name = AnsiToUtf8(ExtractFileName(a));
    out += "--" + boundary + "\nContent-Type: application/octet-stream\n";
    out += "Content-Transfer-Encoding: base64\n";
    if (IsPlainAscii(name) && name.find_first_of("\"\\") == std::string::npos)
      out += "Content-Disposition: attachment; filename=\"" + name + "\"\n\n";
    else
      out += "Content-Disposition: attachment; filename=\"" + HeaderText(name) + "\"\n\n";
    AppendBase64Lines(out, data);
  }
  out += "--" + boundary + "--\n";
  return out;
}

// ---------------------------------------------------------- headless services

void THeadlessServices::SetStatusLineEnabled(bool enabled) { gStatusLine = enabled; }

int THeadlessServices::MessageBox(const std::string& text, const std::string& caption,
                                  TMsgDlgType, const TMsgDlgButtons& buttons) {
  if (caption.empty()) std::fprintf(stderr, "%s\n", text.c_str());
  else std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  // No one to ask: the default (first) button answers.
  if (buttons.empty()) return mrOk;
  // A button without a case of its own answers mrOk.
  switch (buttons.front()) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    default: return mrOk;
  }
}

int THeadlessServices::ShellOpen(const std::string& target) {
  return SpawnDetached("xdg-open", {target});
}

// Gives 3 for a message MailFault rejects, 2 for an unreadable attachment and -1 when no mail
// program is found; otherwise the result of RunProgram. Without recipients there is nobody to send
// to directly, so xdg-email is used even if no dialog was asked for.
int THeadlessServices::SendMail(const TMailMessage& message, bool showDialog) {
  if (!MailFault(message).empty()) return 3;  // the caller checks first; never send it
  if (!showDialog && !message.Recipients.empty()) {
    // Sent directly: hand a MIME message to the local mail transfer agent.
    std::string sendmail = FindProgram("/usr/sbin/sendmail");
    if (sendmail.empty()) sendmail = FindProgram("sendmail");
    if (sendmail.empty()) return -1;
    std::string msg;
    try {
      msg = MimeMessage(message);
    } catch (const Exception&) {
      return 2;  // the attachment cannot be read
    }
    // With -oi a line holding a single dot does not end the message, and "--" ends the options
    // before the addresses.
    std::vector<std::string> args = {"-oi", "--"};
    for (const auto& r : message.Recipients) args.push_back(r);
    return RunProgram(sendmail, args, &msg);
  }
  std::vector<std::string> args;
  if (!message.Subject.empty()) args.insert(args.end(), {"--subject", message.Subject});
  if (!message.NoteText.empty()) args.insert(args.end(), {"--body", message.NoteText});
  for (const auto& a : message.Attachments) args.insert(args.end(), {"--attach", a});
  for (const auto& r : message.Recipients) args.push_back(r);
  if (FindProgram("xdg-email").empty()) return -1;
  return RunProgram("xdg-email", args);
}

std::string MailFault(const TMailMessage& message) {
  auto hasBreak = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
  if (hasBreak(message.Subject)) return "The e-mail subject must not contain a line break";
  for (const auto& r : message.Recipients) {
    if (hasBreak(r)) return "The e-mail recipient must not contain a line break";
    // Recipients become program arguments, and xdg-email gets them without a "--" before them, so
    // a leading dash would be read as an option.
    if (!r.empty() && r[0] == '-') return "The e-mail recipient \"" + r + "\" begins with \"-\"";
  }
  return {};
}

bool THeadlessServices::GetClipboardText(std::string& text) {
  if (HasDisplay()) {
    std::string out;
    // Each tool is tried only if it is installed, and a nonzero exit status moves on to the next.
    if (std::getenv("WAYLAND_DISPLAY") && !FindProgram("wl-paste").empty() &&
        RunProgram("wl-paste", {"--no-newline"}, nullptr, &out) == 0) {
      text = out;
      return true;
    }
    if (!FindProgram("xclip").empty() &&
        RunProgram("xclip", {"-selection", "clipboard", "-o"}, nullptr, &out) == 0) {
      text = out;
      return true;
    }
    if (!FindProgram("xsel").empty() &&
        RunProgram("xsel", {"--clipboard", "--output"}, nullptr, &out) == 0) {
      text = out;
      return true;
    }
  }
  text.clear();
  return false;
}

bool THeadlessServices::SetClipboardText(const std::string& text) {
  if (HasDisplay()) {
    if (std::getenv("WAYLAND_DISPLAY") && !FindProgram("wl-copy").empty() &&
        RunProgram("wl-copy", {}, &text) == 0)
      return true;
    // No output pipe is requested: xclip stays in the background to serve the selection, and a
    // pipe it held open would keep RunProgram reading.
    if (!FindProgram("xclip").empty() &&
        RunProgram("xclip", {"-selection", "clipboard", "-i"}, &text) == 0)
      return true;
    if (!FindProgram("xsel").empty() &&
        RunProgram("xsel", {"--clipboard", "--input"}, &text) == 0)
      return true;
  }
  // The process-local clipboard dies with the process: text put there reaches
  // no one outside, so this is a failure, not a place to keep it.
  return false;
}

bool THeadlessServices::PromptForFileName(const TFileDialogOptions&, std::string&) {
  return false;  // nobody to ask: as if the user cancelled
}

// Answers as a cancelled prompt would and leaves the caller's string as it was.
bool THeadlessServices::InputQuery(const std::string&, const std::string&, std::string&) {
  return false;
}

std::unique_ptr<TProgressWindow> THeadlessServices::CreateProgressWindow() {
  return std::make_unique<HeadlessProgressWindow>();
}

void THeadlessServices::ProcessMessages() {}

void THeadlessServices::RunStarted() {
  // Only the outermost run installs the handlers. A nested one would save OnInterrupt into
  // gOldActions, and the former actions would be lost.
  if (gRunDepth++ > 0) return;
  gInterrupted = 0;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(kRunSignals[i], &sa, &gOldActions[i]);
}

void THeadlessServices::RunEnded() {
  // A call without a matching RunStarted is ignored, so the depth never goes below zero. After two
  // starts, the first end lowers it to 1 and returns; the second reaches 0 and restores the
  // actions.
  if (gRunDepth == 0 || --gRunDepth > 0) return;
  for (int i = 0; i < 3; ++i) ::sigaction(kRunSignals[i], &gOldActions[i], nullptr);
  gInterrupted = 0;
}

bool THeadlessServices::TakeInterrupt() {
  if (!gInterrupted) return false;
  // Reading the request clears it, so several signals arriving before this call count as one.
  gInterrupted = 0;
  return true;
}

}  // namespace kvt
