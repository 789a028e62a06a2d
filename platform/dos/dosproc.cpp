// Child processes, queues and sessions.
#include "platform/dos/dosproc.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosint.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dosshare.h"
#include "platform/dos/dosthread.h"

// Program starts resolve a name to a host path, check that it can run, and then pass through
// Spawn, which wraps posix_spawn. Children started asynchronously by DosExecPgm are recorded in
// g_children, where DosWaitChild finds and reaps them; session processes stay out of that map and
// are reaped by a detached thread of their own. Queues live in g_queues behind shared pointers,
// and a session's end can be posted to one as an ordinary element. The global lock guards the
// table and each queue's own lock guards its contents; the two are never held together.
extern char** environ;

namespace {

constexpr APIRET ERROR_BAD_EXE_FORMAT = 193;

// Children started by DosExecPgm, by pid, until DosWaitChild reaps them.
std::mutex g_childLock;
// Touched only under g_childLock. A pid enters after an asynchronous start and leaves once waitpid
// has reported on it.
std::map<pid_t, bool> g_children;

// The cast to unsigned char matters: toupper is undefined for the negative values that bytes above
// 127 give where char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Only s is folded, so tail must be passed in upper case. The length test comes first because the
// subtraction would wrap around for a shorter s.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && Upper(s.substr(s.size() - tail.size())) == tail;
}

// The absolute host path of a program named by path or by bare name.
APIRET FindProgram(const std::string& name, std::string& host) {
  if (name.empty()) return ERROR_FILE_NOT_FOUND;
  // A colon also counts as a path, so "C:PROG" goes through the drive map and not through the
  // program search.
  bool bare = name.find_first_of("\\/:") == std::string::npos;
  if (bare) {
    host = PlatFindProgram(name);
    return host.empty() ? ERROR_FILE_NOT_FOUND : NO_ERROR;
  }
  PlatResolved r;
  APIRET rc = PlatResolve(name.c_str(), r);
  if (rc != NO_ERROR) return rc;
  // The name as written wins; the extension is dropped only when that file is missing.
  // "C:\BIN\TOOL.EXE" is then looked up as "C:\BIN\TOOL".
  if (!r.exists && (EndsWith(name, ".EXE") || EndsWith(name, ".COM"))) {
    // NAME.EXE is the host program "name".
    std::string trimmed = name.substr(0, name.size() - 4);
    // A separate result keeps r unchanged when the second lookup fails, so the missing file is
    // still reported below.
    PlatResolved alt;
    if (PlatResolve(trimmed.c_str(), alt) == NO_ERROR && alt.exists) r = alt;
  }
  // Resolving succeeds even when the last component does not exist, so existence needs its own
  // test.
  if (!r.exists) return ERROR_FILE_NOT_FOUND;
  host = r.host;
  return NO_ERROR;
}

// Whether a host program is a command processor by its name (CMD.EXE in
// any case). It reads its command line as the one text OS/2 would hand
// it, so it gets that text unsplit.
bool IsCommandProcessor(const std::string& host) {
  // Without a slash the whole string is compared. The match is exact apart from case, so a host
  // program called plain "cmd" does not count.
  size_t slash = host.find_last_of('/');
  return Upper(host.substr(slash == std::string::npos ? 0 : slash + 1)) == "CMD.EXE";
}

// Several arguments for a command processor, as one text: those with
// blanks are quoted (unless they hold quotes of their own).
std::string JoinForCommandProcessor(const std::vector<std::string>& argv) {
  std::string text;
  // Element 0 is the program and is left out. {"CMD.EXE", "/C", "A B.CMD", "01"} becomes: /C "A
  // B.CMD" 01
  for (size_t i = 1; i < argv.size(); ++i) {
    if (i > 1) text += ' ';
    const std::string& a = argv[i];
    if (a.find_first_of(" \t") != std::string::npos && a.find('"') == std::string::npos) text += "\"" + a + "\"";
    else text += a;
  }
  return text;
}

// Checks that host can be started; 0 or an OS/2 code.
APIRET CheckStartable(const std::string& host) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return PlatMapErrno(errno);
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  // One execute bit of the three is enough here. Whether this user may run the file is decided by
  // the spawn, whose refusal also maps to ERROR_ACCESS_DENIED.
  if ((st.st_mode & 0111) == 0) return ERROR_ACCESS_DENIED;
  // Loading the program reads it: an opener that denies reading blocks it.
  if (PlatShareProbe(host, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE) != NO_ERROR) return ERROR_SHARING_VIOLATION;
  return NO_ERROR;
}

// Takes the error number that posix_spawn returns, not errno. Codes without a case of their own,
// EACCES among them, become ERROR_ACCESS_DENIED.
APIRET MapSpawnError(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EAGAIN:
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
  }
}

// Starts host with argv (never through a shell). outFd / quiet choose
// where the child's output goes.
APIRET Spawn(const std::string& host, const std::vector<std::string>& argv, int outFd, bool quiet, pid_t& pid,
             int errFd = -1) {
  // The pointers refer to the strings in argv, which must stay unchanged until posix_spawn
  // returns. The closing null pointer ends the list for the child.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // The file actions run in the child in the order they are added. The callers' descriptors are
  // close-on-exec, but the copy dup2 makes is not, so it survives into the new program.
  if (outFd >= 0) {
    ::posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  }
  // Standard input reads end of file at once. An output stream goes to /dev/null only when no
  // descriptor was given for it.
  if (quiet) {
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd < 0) ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errFd < 0) ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (errFd >= 0) ::posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  // The child starts with default signal handling whatever we installed.
  sigset_t all;
  sigfillset(&all);
  ::posix_spawnattr_setsigdefault(&attr, &all);
  // The mask of blocked signals is inherited across exec, so without this a child started from a
  // thread that blocks signals would have them blocked too.
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  int err = ::posix_spawn(&pid, host.c_str(), &actions, &attr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (err != 0) return MapSpawnError(err);
  return NO_ERROR;
}

// Translates a waitpid status. An exit with 3 gives TC_EXIT and 3; a child ended by SIGTERM gives
// TC_KILLPROCESS and 15.
void FillResult(int status, RESULTCODES* pRes) {
  if (pRes == nullptr) return;
  if (WIFEXITED(status)) {
    pRes->codeTerminate = TC_EXIT;
    pRes->codeResult = static_cast<ULONG>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    // Signals that a program normally brings on itself by a fault or an abort count as a trap; the
    // others count as being killed from outside.
    bool trap = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGABRT;
    pRes->codeTerminate = trap ? TC_TRAP : TC_KILLPROCESS;
    pRes->codeResult = static_cast<ULONG>(sig);
  } else {
    pRes->codeTerminate = TC_KILLPROCESS;
    pRes->codeResult = 0;
  }
}

// --- Queues --------------------------------------------------------------

struct QueueElement {
  REQUESTDATA request;
  // The queue's own copy of the writer's bytes, so the writer may reuse its buffer as soon as the
  // write returns.
  std::vector<BYTE> data;
  ULONG priority = 0;
};

// folded and order are set before the queue enters the table and do not change afterwards, so they
// are read without m. elements and closed need m.
struct Queue {
  std::string folded;
  ULONG order = QUE_FIFO;
  std::mutex m;
  // Signalled when an element arrives and when the queue closes; readers wait for either.
  std::condition_variable cv;
  std::deque<QueueElement> elements;
  // Needed because a thread may have fetched the queue just before DosCloseQueue removed it from
  // the table.
  bool closed = false;
};

std::mutex g_queueLock;
// Shared ownership keeps a closed queue alive while a blocked reader or a session's thread still
// uses it. g_queueLock guards this map and g_nextQueue.
std::map<HQUEUE, std::shared_ptr<Queue>> g_queues;
HQUEUE g_nextQueue = 0x20000;

// The table lock is released on return, so the caller must still lock the queue and allow for its
// having been closed in between.
std::shared_ptr<Queue> FindQueue(HQUEUE hq) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  auto it = g_queues.find(hq);
  return it == g_queues.end() ? nullptr : it->second;
}

// Slashes are unified after folding, so "/queues/x" finds "\QUEUES\X". *phq is left alone when
// nothing matches.
std::shared_ptr<Queue> FindQueueByName(const std::string& name, HQUEUE* phq) {
  std::string folded = PlatFoldName(name);
  for (char& c : folded)
    if (c == '/') c = '\\';
  std::lock_guard<std::mutex> lock(g_queueLock);
  for (auto& [h, q] : g_queues) {
    if (q->folded == folded) {
      if (phq) *phq = h;
      return q;
    }
  }
  return nullptr;
}


std::mutex g_sessionLock;
ULONG g_nextSession = 1;

// The terminal that shows visible sessions: OS2_TERMINAL (a host program
// that runs "-e program args...") while a display is there; empty
// otherwise.
std::string SessionTerminal() {
  const char* terminal = std::getenv("OS2_TERMINAL");
  if (terminal == nullptr || *terminal == '\0') return {};
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x == nullptr || *x == '\0') && (wayland == nullptr || *wayland == '\0')) return {};
  std::string name = terminal;
  // An absolute path is taken without a check; if it cannot be started, the spawn reports it.
  if (name[0] == '/') return name;
  if (const char* path = std::getenv("PATH")) {
    std::string list = path;
    size_t pos = 0;
    // The test is <= so that the last entry, which has no colon after it, is handled like the
    // others. For "/bin:/usr/bin" (13 characters) pos goes 0, 5, 14 and the loop ends.
    while (pos <= list.size()) {
      size_t end = list.find(':', pos);
      if (end == std::string::npos) end = list.size();
      std::string candidate = list.substr(pos, end - pos) + "/" + name;
      pos = end + 1;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  // A terminal that is not found on PATH gives the same answer as none set, and the session falls
  // back to the log.
  return {};
}

// The session log, opened for appending with a line naming the session;
// -1 when it cannot be made. A visible session without a terminal writes
// here, and reads no input: a PAUSE ends its command file.
int OpenSessionLog(const std::string& program) {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/share";
  else return -1;
  // The results of mkdir are ignored because the directories usually exist already; a real failure
  // shows when the log is opened.
  std::string dir = base + "/veltrane";
  ::mkdir(base.c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
  // O_APPEND puts each write at the current end of the file, so sessions running at the same time
  // do not overwrite one another.
  int fd = ::open((dir + "/SESSION.LOG").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  std::string head = "--- " + PlatCTime() + " " + program + "\n";
  (void)!::write(fd, head.data(), head.size());
  return fd;
}

}  // namespace

// Splits a command-line text into arguments: blanks separate, double
// quotes group (and are dropped). Nothing else is interpreted: a backslash
// is a path separator on OS/2, so "C:\DIR\" is one argument ending in one.
std::vector<std::string> PlatSplitArguments(const std::string& text) {
  std::vector<std::string> args;
  std::string cur;
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      quoted = !quoted;
      inArg = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArg) args.push_back(cur);
      cur.clear();
      inArg = false;
    } else {
      cur += c;
      inArg = true;
    }
  }
  if (inArg) args.push_back(cur);
  return args;
}

// Each step runs only while rc is still NO_ERROR, so all failures after the first parameter check
// reach the one place that fills failName.
APIRET DosExecPgm(std::string* failName, ULONG execFlag, const std::vector<std::string>& argv, RESULTCODES* pRes,
                  PCSZ pszOutput) {
  if (argv.empty() || argv[0].empty()) return ERROR_INVALID_PARAMETER;
  if (failName) failName->clear();
  std::string host;
  APIRET rc = FindProgram(argv[0], host);
  if (rc == NO_ERROR) rc = CheckStartable(host);
  int outFd = -1;
  if (rc == NO_ERROR && pszOutput != nullptr) {
    PlatResolved out;
    rc = PlatResolve(pszOutput, out);
    if (rc == NO_ERROR) {
      // Opened only after the program was found and passed its checks, so a mistyped program name
      // does not empty an existing output file.
      outFd = ::open(out.host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (outFd < 0) rc = PlatMapErrno(errno);
    }
  }
  pid_t pid = 0;
  if (rc == NO_ERROR) {
    // A single argument is already one text and is passed as it is; two or more have to be joined
    // first.
    if (IsCommandProcessor(host) && argv.size() > 2) {
      rc = Spawn(host, {argv[0], JoinForCommandProcessor(argv)}, outFd, false, pid);
    } else {
      rc = Spawn(host, argv, outFd, false, pid);
    }
  }
  // The child has its own copy by now, so ours is closed whether or not the start succeeded.
  if (outFd >= 0) ::close(outFd);
  if (rc != NO_ERROR) {
    if (failName) *failName = argv[0];
    return rc;
  }
  if (execFlag == EXEC_SYNC) {
    int status = 0;
    // A signal handled by this process can interrupt the wait, which says nothing about the child,
    // so the wait is repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    FillResult(status, pRes);
    return NO_ERROR;
  }
  {
    std::lock_guard<std::mutex> lock(g_childLock);
    // Only asynchronous children are recorded; a synchronous one has been reaped above, and
    // waiting for it again would find nothing.
    g_children[pid] = true;
  }
  if (pRes) {
    pRes->codeTerminate = static_cast<ULONG>(pid);
    pRes->codeResult = 0;
  }
  return NO_ERROR;
}

// Each round copies the pids to look at, asks the kernel about them and returns on the first that
// has ended. The action argument is ignored.
APIRET DosWaitChild(ULONG, ULONG option, RESULTCODES* pRes, PID* ppidOut, PID pid) {
  for (;;) {
    std::vector<pid_t> candidates;
    {
      // The lock covers only the copying. Holding it during a blocking waitpid would stop other
      // threads from recording or reaping children.
      std::lock_guard<std::mutex> lock(g_childLock);
      if (pid != 0) {
        // A pid counts only while it is recorded, so a second wait for a child already reaped
        // returns this code too.
        if (g_children.count(static_cast<pid_t>(pid)) == 0) return ERROR_WAIT_NO_CHILDREN;
        candidates.push_back(static_cast<pid_t>(pid));
      } else {
        for (auto& [p, alive] : g_children) candidates.push_back(p);
      }
    }
    if (candidates.empty()) return ERROR_WAIT_NO_CHILDREN;
    // A single child is waited for in the kernel; "any" polls our own
    // children only, so the session watchers keep theirs.
    bool block = option == DCWW_WAIT && candidates.size() == 1;
    for (pid_t p : candidates) {
      int status = 0;
      pid_t got;
      do {
        got = ::waitpid(p, &status, block ? 0 : WNOHANG);
      } while (got < 0 && errno == EINTR);
      if (got == p) {
        {
          std::lock_guard<std::mutex> lock(g_childLock);
          // The kernel may give a reaped pid to a new process, so the entry must go.
          g_children.erase(p);
        }
        FillResult(status, pRes);
        if (ppidOut) *ppidOut = static_cast<PID>(p);
        return NO_ERROR;
      }
      // waitpid no longer knows this child, so its entry is dropped; otherwise later waits for any
      // child would trip over it again.
      if (got < 0) {
        std::lock_guard<std::mutex> lock(g_childLock);
        g_children.erase(p);
        return ERROR_WAIT_NO_CHILDREN;
      }
    }
    if (option == DCWW_NOWAIT) return ERROR_CHILD_NOT_COMPLETE;
    // The next round takes a fresh copy of the pids, so children started during the pause are
    // included.
    DosSleep(20);
  }
}

APIRET DosCreateQueue(HQUEUE* phq, ULONG ulPriority, PCSZ pszName) {
  if (phq == nullptr || pszName == nullptr) return ERROR_INVALID_PARAMETER;
  std::string name(pszName);
  for (char& c : name)
    if (c == '/') c = '\\';
  // The prefix is 8 characters long, so a valid name has at least 9. Slashes were turned before
  // the test, which makes "/QUEUES/X" valid too.
  if (Upper(name).rfind("\\QUEUES\\", 0) != 0 || name.size() <= 8) return ERROR_QUE_INVALID_NAME;
  // The low two bits hold the order and higher flags are masked off: QUE_CONVERT_ADDRESS with
  // QUE_PRIORITY is 6, which gives 2. Only the value 3 is left to refuse.
  ULONG order = ulPriority & 0x3;
  if (order > QUE_PRIORITY) return 336;  // invalid priority
  if (FindQueueByName(name, nullptr)) return ERROR_QUE_DUPLICATE;
  auto q = std::make_shared<Queue>();
  q->folded = PlatFoldName(name);
  q->order = order;
  std::lock_guard<std::mutex> lock(g_queueLock);
  HQUEUE h = g_nextQueue++;
  g_queues[h] = q;
  *phq = h;
  return NO_ERROR;
}

APIRET DosOpenQueue(PID* ppid, HQUEUE* phq, PCSZ pszName) {
  if (phq == nullptr || pszName == nullptr) return ERROR_INVALID_PARAMETER;
  if (!FindQueueByName(pszName, phq)) return ERROR_QUE_NAME_NOT_EXIST;
  // Queues are private to this process, so the owner is the process itself.
  if (ppid) *ppid = static_cast<PID>(::getpid());
  return NO_ERROR;
}

APIRET DosWriteQueue(HQUEUE hq, ULONG ulRequest, const void* pbData, ULONG cbData, ULONG ulPriority) {
  auto q = FindQueue(hq);
  if (!q) return ERROR_QUE_INVALID_HANDLE;
  if (ulPriority > 15) return 336;
  QueueElement e;
  e.request.pid = static_cast<PID>(::getpid());
  e.request.ulData = ulRequest;
  // The bytes are copied before the queue is locked, which keeps the locked part short. A null
  // pointer or a zero length gives an element without data.
  if (pbData && cbData) e.data.assign(static_cast<const BYTE*>(pbData), static_cast<const BYTE*>(pbData) + cbData);
  e.priority = ulPriority;
  std::lock_guard<std::mutex> lock(q->m);
  if (q->closed) return ERROR_QUE_INVALID_HANDLE;
  if (q->order == QUE_PRIORITY) {
    // Skips elements of equal priority as well, so equals stay in order of arrival. With 9, 5, 5,
    // 2 queued, a new 5 goes between the second 5 and the 2.
    auto it = q->elements.begin();
    while (it != q->elements.end() && it->priority >= e.priority) ++it;
    q->elements.insert(it, std::move(e));
  } else if (q->order == QUE_LIFO) {
    q->elements.push_front(std::move(e));
  } else {
    q->elements.push_back(std::move(e));
  }
  q->cv.notify_all();
  return NO_ERROR;
}

APIRET DosReadQueue(HQUEUE hq, REQUESTDATA* pRequest, std::vector<BYTE>& data, BOOL fNoWait) {
  auto q = FindQueue(hq);
  if (!q) return ERROR_QUE_INVALID_HANDLE;
  std::unique_lock<std::mutex> lock(q->m);
  if (q->elements.empty()) {
    if (fNoWait) return ERROR_QUE_EMPTY;
    // The wait releases the lock while it sleeps. The condition is tested again on each wake,
    // because another reader may already have taken the element.
    q->cv.wait(lock, [&] { return !q->elements.empty() || q->closed; });
    // Reached only when the queue was closed while empty. Elements still present at the close go
    // to readers that already hold the queue.
    if (q->elements.empty()) return ERROR_QUE_INVALID_HANDLE;
  }
  QueueElement e = std::move(q->elements.front());
  q->elements.pop_front();
  if (pRequest) *pRequest = e.request;
  data = std::move(e.data);
  return NO_ERROR;
}

APIRET DosQueryQueue(HQUEUE hq, ULONG* pcElements) {
  if (pcElements == nullptr) return ERROR_INVALID_PARAMETER;
  auto q = FindQueue(hq);
  if (!q) return ERROR_QUE_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(q->m);
  *pcElements = static_cast<ULONG>(q->elements.size());
  return NO_ERROR;
}

// The handle is removed first, so new calls fail at once; the flag then turns away writers that
// fetched the queue earlier and wakes blocked readers.
APIRET DosCloseQueue(HQUEUE hq) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    auto it = g_queues.find(hq);
    if (it == g_queues.end()) return ERROR_QUE_INVALID_HANDLE;
    q = it->second;
    g_queues.erase(it);
  }
  std::lock_guard<std::mutex> lock(q->m);
  q->closed = true;
  q->cv.notify_all();
  return NO_ERROR;
}

APIRET DosStartSession(const STARTDATA* psd, ULONG* pidSession, PID* ppid) {
  if (psd == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> inputs = PlatSplitArguments(psd->PgmInputs);
  std::string program = psd->PgmName;
  std::vector<std::string> argv;
  // Both cases run the command processor: without a program it gets just the inputs, with a
  // command file it gets "/C" and the file ahead of them.
  if (program.empty() || EndsWith(program, ".CMD")) {
    std::string comspec;
    if (DosScanEnv("COMSPEC", comspec) != NO_ERROR || comspec.empty()) {
      if (psd->ObjectBuffer) *psd->ObjectBuffer = "COMSPEC";
      return ERROR_FILE_NOT_FOUND;
    }
    argv.push_back(comspec);
    if (!program.empty()) {
      argv.push_back("/C");
      argv.push_back(program);
    }
    program = comspec;
  } else {
    argv.push_back(program);
  }
  argv.insert(argv.end(), inputs.begin(), inputs.end());

  std::shared_ptr<Queue> termQ;
  if (!psd->TermQ.empty()) {
    // Looked up before anything is started, so a wrong queue name leaves no process behind.
    termQ = FindQueueByName(psd->TermQ, nullptr);
    if (!termQ) return ERROR_QUE_NAME_NOT_EXIST;
  }
  std::string host;
  APIRET rc = FindProgram(program, host);
  if (rc == NO_ERROR) rc = CheckStartable(host);
  if (rc == NO_ERROR && IsCommandProcessor(host)) {
    // The command processor gets the argument text as it stands: a split
    // would lose the quotes of ""C:\A B\S.CMD" 01".
    std::string text = psd->PgmInputs;
    // With PgmName C:\A B\S.CMD and inputs 01 the text becomes: /C "C:\A B\S.CMD" 01
    if (!psd->PgmName.empty() && EndsWith(psd->PgmName, ".CMD"))
      text = "/C \"" + psd->PgmName + "\"" + (text.empty() ? "" : " " + text);
    // Discards the split arguments gathered above. With an empty text the command processor is
    // started with no argument at all.
    argv = {argv[0]};
    if (!text.empty()) argv.push_back(text);
  }
  pid_t pid = 0;
  if (rc == NO_ERROR) {
    std::string terminal;
    if (psd->PgmControl & SSF_CONTROL_INVISIBLE) {
      rc = Spawn(host, argv, -1, true, pid);
    } else if (!(terminal = SessionTerminal()).empty()) {
      // The process started here is the terminal, so the pid handed back and the result sent to
      // the queue are the terminal's.
      std::vector<std::string> shown{terminal, "-e", host};
      shown.insert(shown.end(), argv.begin() + 1, argv.end());
      rc = Spawn(terminal, shown, -1, false, pid);
    } else {
      int log = OpenSessionLog(program);
      // The log takes both output streams. If it could not be opened, log is -1 and quiet sends
      // them to /dev/null, so the session still starts.
      rc = Spawn(host, argv, log, true, pid, log);
      if (log >= 0) ::close(log);
    }
  }
  if (rc != NO_ERROR) {
    if (psd->ObjectBuffer) *psd->ObjectBuffer = program;
    return rc;
  }
  ULONG session;
  {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    session = g_nextSession++;
  }
  // The session manager's part: note the end and tell the queue.
  std::thread([pid, session, termQ] {
    // The thread waits even when there is no queue, since an ended child stays a zombie until it
    // is reaped. Its copy of termQ keeps the queue alive until then.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!termQ) return;
    // A session ended by a signal has no exit code and reports 0xFFFF, which cannot be mistaken
    // for a real one in the range 0-255.
    USHORT words[2] = {static_cast<USHORT>(session),
                       static_cast<USHORT>(WIFEXITED(status) ? WEXITSTATUS(status) : 0xFFFF)};
    QueueElement e;
    e.request.pid = static_cast<PID>(pid);
    e.request.ulData = 0;
    e.data.assign(reinterpret_cast<BYTE*>(words), reinterpret_cast<BYTE*>(words) + sizeof words);
    std::lock_guard<std::mutex> lock(termQ->m);
    // The queue may have been closed while the session ran; the notice is then dropped.
    if (termQ->closed) return;
    termQ->elements.push_back(std::move(e));
    termQ->cv.notify_all();
  }).detach();
  if (pidSession) *pidSession = session;
  if (ppid) *ppid = static_cast<PID>(pid);
  return NO_ERROR;
}
