#include "driver/entry.h"

#include "support/fdout.h"
#include "support/platform.h"

int vorn_main(int argc, char** argv) {
  (void)argv;
  platform_install_new_handler();
  if (argc < 2) {
    fdout_put_text(fdout_stderr, "usage: vorn file args...\n");
    return 1;
  }
  return 0;
}
