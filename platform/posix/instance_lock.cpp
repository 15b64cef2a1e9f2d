// The single-instance lock on POSIX: a datagram socket bound to an abstract UNIX
// address named after the user and the instance. Binding is atomic, and the kernel frees
// the address when the last descriptor closes, which a dying process always does.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "platform/sync.h"

namespace platform {
namespace {

constexpr std::string_view kAddressPrefix = "yomite-instance:";

struct AbstractAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

// The abstract address (a leading NUL, then the bytes of the key) for this user's `name`;
// none when the key does not fit.
std::optional<AbstractAddress> AddressFor(std::string_view name) {
  AbstractAddress a;
  const std::string key = InstanceLockKey(getuid(), name);
  const size_t used = 1 + key.size();
  if (used > sizeof(a.address.sun_path)) {
    return std::nullopt;
  }
  a.address.sun_family = AF_UNIX;
  std::memcpy(a.address.sun_path + 1, key.data(), key.size());
  a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + used);
  return a;
}

// Close-on-exec, so a program we start (a file browser) never keeps the lock alive.
int OpenDatagramSocket() { return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

const sockaddr* AsSockaddr(const AbstractAddress& a) {
  return reinterpret_cast<const sockaddr*>(&a.address);
}

}  // namespace

std::string InstanceLockKey(uint32_t user, std::string_view name) {
  std::string key(kAddressPrefix);
  key += std::to_string(user);
  key += ':';
  key += name;
  return key;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : socket_(other.socket_) {
  other.socket_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    Release();
    socket_ = other.socket_;
    other.socket_ = -1;
  }
  return *this;
}

InstanceLockStatus InstanceLock::Take(std::string_view name) {
  Release();
  const auto address = AddressFor(name);
  if (!address) {
    return InstanceLockStatus::Unavailable;
  }
  const int fd = OpenDatagramSocket();
  if (fd < 0) {
    return InstanceLockStatus::Unavailable;
  }
  if (bind(fd, AsSockaddr(*address), address->length) == 0) {
    socket_ = fd;
    return InstanceLockStatus::Taken;
  }
  const int error = errno;
  close(fd);
  return error == EADDRINUSE ? InstanceLockStatus::HeldByOther : InstanceLockStatus::Unavailable;
}

void InstanceLock::Release() {
  if (socket_ >= 0) {
    close(socket_);
    socket_ = -1;
  }
}

bool InstanceLock::IsHeld(std::string_view name) {
  // Connecting to a datagram address succeeds exactly when a socket is bound to it, and
  // unlike a trial bind it never takes the name away from a starting holder.
  const auto address = AddressFor(name);
  if (!address) {
    return false;
  }
  const int fd = OpenDatagramSocket();
  if (fd < 0) {
    return false;
  }
  const bool held = connect(fd, AsSockaddr(*address), address->length) == 0;
  close(fd);
  return held;
}

}  // namespace platform
