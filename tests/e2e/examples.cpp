// The example programs of examples/ run as their comments say (added below).
#include <gtest/gtest.h>
