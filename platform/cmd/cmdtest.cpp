// Runs the built command processor for tests, with pipes on all three
// standard streams read together so that neither side can block.
#include "platform/cmd/cmdtest.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/dos/dospath.h"

extern char** environ;

std::string PlatCmdStandInDir() { return VELTRANE_OS2BIN_DIR; }
std::string PlatCmdTestProgramDir() { return VELTRANE_OS2TEST_DIR; }

// Starts CMD.EXE with text as its single raw argument, feeds it keys on standard input and
// collects both outputs until they close. It blocks until the child has ended.
PlatCmdResult PlatCmdTestRun(const std::string& text, const std::string& keys,
                             const std::vector<std::pair<std::string, std::string>>& env) {
  PlatCmdResult result;
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // Split at the first "=", so a value may itself contain one: "A=b=c" gives A the value "b=c".
    size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Set before the caller's entries are applied, so env can still replace or remove it.
  vars["OS2_PATH"] = PlatHostToDrivePath(PlatCmdStandInDir()) + ";" + PlatHostToDrivePath(PlatCmdTestProgramDir());
  for (const auto& [name, value] : env) {
    // An empty value removes the variable from the child's environment rather than setting it
    // empty.
    if (value.empty()) vars.erase(name);
    else vars[name] = value;
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : vars) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only once envText is complete, because adding a string could move the
  // earlier ones.
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = PlatCmdStandInDir() + "/CMD.EXE";
  std::string arg = text;
  char* argv[] = {program.data(), arg.data(), nullptr};

  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's pipe ends out of the child. If the child inherited the write
  // end of its own input, it would never see the end of the keys.
  if (::pipe2(in, O_CLOEXEC) != 0) return result;
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    // posix_spawn returns its error number, so the text comes from rc and not from errno.
    result.err = std::string("spawn failed: ") + std::strerror(rc);
    return result;
  }
  // The keys are few; a child that stops reading early only closes its end.
  ::signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  while (written < keys.size()) {
    ssize_t n = ::write(in[1], keys.data() + written, keys.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(in[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read as well, since output may still be waiting in the pipe; only a read of 0
      // bytes or an error closes it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so the other stream can be read on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // -1 marks a child that did not exit normally, for example one ended by a signal.
  result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
