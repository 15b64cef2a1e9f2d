#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/sync.h"

namespace {

using platform::InstanceLock;
using platform::InstanceLockStatus;

// Names are per test process, since the test runner starts many at once.
std::string UniqueName(const char* what) {
  return std::string("instance-test-") + what + "-" + std::to_string(getpid());
}

// A child process that takes the lock and then waits to be killed. The destructor kills
// it if the test did not, so no child outlives a failed test.
class LockHolder {
 public:
  explicit LockHolder(const std::string& name) {
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      alarm(60);  // never outlive a parent that stopped caring
      InstanceLock lock;
      const char status = static_cast<char>(lock.Take(name));
      if (write(fds[1], &status, 1) != 1) {
        _exit(2);
      }
      for (;;) {
        pause();
      }
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char status = -1;
    if (pid_ > 0 && poll(&p, 1, 5000) == 1 && read(fds[0], &status, 1) == 1) {
      status_ = static_cast<InstanceLockStatus>(status);
      reported_ = true;
    }
    close(fds[0]);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { Kill(); }

  bool TookIt() const { return reported_ && status_ == InstanceLockStatus::Taken; }

  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  bool reported_ = false;
  InstanceLockStatus status_ = InstanceLockStatus::Unavailable;
};

TEST(InstanceLock, HeldByAChildRefusesUsAndIsFreeOnceTheChildIsKilled) {
  const std::string name = UniqueName("child");
  LockHolder child(name);
  ASSERT_TRUE(child.TookIt());

  InstanceLock lock;
  EXPECT_EQ(lock.Take(name), InstanceLockStatus::HeldByOther);
  EXPECT_FALSE(lock.Held());
  EXPECT_TRUE(InstanceLock::IsHeld(name));

  child.Kill();
  EXPECT_FALSE(InstanceLock::IsHeld(name));
  EXPECT_EQ(lock.Take(name), InstanceLockStatus::Taken);
  EXPECT_TRUE(lock.Held());
}

TEST(InstanceLock, OneHolderAtATimeInsideOneProcessToo) {
  const std::string name = UniqueName("local");
  InstanceLock first, second;
  ASSERT_EQ(first.Take(name), InstanceLockStatus::Taken);
  EXPECT_EQ(second.Take(name), InstanceLockStatus::HeldByOther);
  EXPECT_EQ(second.Take(UniqueName("other")), InstanceLockStatus::Taken);  // names are apart

  InstanceLock moved = std::move(first);
  EXPECT_FALSE(first.Held());
  EXPECT_TRUE(InstanceLock::IsHeld(name));
  first.Release();  // releasing a moved-from lock leaves the name with its new holder
  EXPECT_TRUE(InstanceLock::IsHeld(name));
  moved.Release();
  EXPECT_FALSE(InstanceLock::IsHeld(name));
  EXPECT_EQ(second.Take(name), InstanceLockStatus::Taken);
}

// Each user's locks are apart, as a login session's named objects are: the user id is part
// of the lock's key, so one user's copy never refuses another's.
TEST(InstanceLock, TheKeyHoldsTheUserSoTwoUsersNamesDiffer) {
  EXPECT_EQ(platform::InstanceLockKey(1000, "yomite"), "yomite-instance:1000:yomite");
  EXPECT_EQ(platform::InstanceLockKey(0, ""), "yomite-instance:0:");
  EXPECT_NE(platform::InstanceLockKey(1000, "yomite"), platform::InstanceLockKey(1001, "yomite"));
  // The separator keeps a user id and a name that starts with digits apart.
  EXPECT_NE(platform::InstanceLockKey(1, "0:a"), platform::InstanceLockKey(10, ":a"));
}

// Another user's holder of the same name leaves ours free (a child that drops to another
// user takes it while we hold it); only a process that may change its user can show it.
TEST(InstanceLock, AnotherUsersHolderOfTheSameNameLeavesOursFree) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "only a process that may change its user can hold a lock as another";
  }
  const std::string name = UniqueName("users");
  InstanceLock ours;
  ASSERT_EQ(ours.Take(name), InstanceLockStatus::Taken);
  const uid_t other = geteuid() == 65534 ? 65533 : 65534;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    char status = -1;
    if (setresuid(other, other, other) == 0) {
      InstanceLock theirs;
      status = static_cast<char>(theirs.Take(name));
      // The same user's second holder is still refused.
      InstanceLock second;
      if (second.Take(name) != InstanceLockStatus::HeldByOther) status = -2;
    }
    _exit(write(fds[1], &status, 1) == 1 ? 0 : 2);
  }
  ASSERT_GT(pid, 0);
  close(fds[1]);
  char status = -1;
  pollfd p{fds[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  ASSERT_EQ(read(fds[0], &status, 1), 1);
  close(fds[0]);
  int exitStatus = 0;
  waitpid(pid, &exitStatus, 0);
  EXPECT_EQ(status, static_cast<char>(InstanceLockStatus::Taken));
  EXPECT_TRUE(ours.Held());
  EXPECT_TRUE(InstanceLock::IsHeld(name));
}

TEST(InstanceLock, ANameTooLongForTheAddressIsUnavailable) {
  InstanceLock lock;
  EXPECT_EQ(lock.Take(std::string(200, 'x')), InstanceLockStatus::Unavailable);
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(InstanceLock::IsHeld(std::string(200, 'x')));
}

TEST(InstanceLock, AProcessWeStartDoesNotInheritIt) {
  const std::string name = UniqueName("exec");
  InstanceLock lock;
  ASSERT_EQ(lock.Take(name), InstanceLockStatus::Taken);
  // The pipe closes in the child when exec succeeds: its end of file says the new
  // program runs.
  int exec_done[2];
  ASSERT_EQ(pipe2(exec_done, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  close(exec_done[1]);
  char ignored;
  pollfd p{exec_done[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_EQ(read(exec_done[0], &ignored, 1), 0);
  close(exec_done[0]);
  lock.Release();
  // The running program holds no copy of the socket, so the name is free at once.
  const bool stillHeld = InstanceLock::IsHeld(name);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_FALSE(stillHeld);
}

}  // namespace
