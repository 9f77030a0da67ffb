#include "builtins/sockets/socket_handles.h"

#include <sys/stat.h>

int socket_descriptor(int64_t handle) {
  if (handle < 0 || handle > INT32_MAX) return -1;
  int fd = static_cast<int>(handle);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
  return fd;
}
