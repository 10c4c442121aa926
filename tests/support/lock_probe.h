// Runs the lock holder as a separate program (its own locks, as any other
// program's would be) and keeps it holding until Release.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace locktest {

class Holder {
 public:
  // mode: "shared" or "exclusive". Returns once the holder has answered.
  Holder(const std::string& path, const char* mode) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    Pid = ::fork();
    if (Pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execl(LOCK_HOLDER, LOCK_HOLDER, path.c_str(), mode, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ToHolder = in[1];
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (!line.empty()) Reply = std::stoi(line);
  }
  ~Holder() { Release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // The holder's DosLockFile result: 0 held, 32 refused; -1 if it never said.
  int Answer() const { return Reply; }

  void Release() {
    if (ToHolder < 0) return;
    ::close(ToHolder);
    ToHolder = -1;
    ::waitpid(Pid, nullptr, 0);
  }

 private:
  pid_t Pid = -1;
  int ToHolder = -1;
  int Reply = -1;
};

// What another program asking for the lock now would get: 0 or 32, or -1
// when the file cannot be looked at. It asks without taking the lock: a
// probe that held one, however briefly, would be a reader that a program
// upgrading its own lock at that moment meets and stops for.
inline int Probe(const std::string& path, const char* mode) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct flock fl = {};
  fl.l_type = std::string(mode) == "exclusive" ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  const int r = ::fcntl(fd, F_OFD_GETLK, &fl);
  ::close(fd);
  if (r != 0) return -1;
  return fl.l_type == F_UNLCK ? 0 : 32;
}

}  // namespace locktest
