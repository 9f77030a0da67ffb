#include "builtins/sockets/socket_handles.h"

#include <sys/socket.h>

// Only a socket has a type: a file, a pipe or a closed descriptor fails the
// query.
int socket_descriptor(int64_t handle, int* type) {
  if (handle < 0 || handle > INT32_MAX) return -1;
  int fd = static_cast<int>(handle);
  int t = 0;
  socklen_t size = sizeof t;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &t, &size) != 0) return -1;
  if (type) *type = t;
  return fd;
}
