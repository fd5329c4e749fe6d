// A fixture for launcher tests: each test runs in a fresh temporary
// directory holding a base engine input "test.in", since the launcher writes
// its configuration files in the current directory.
#ifndef KESTRIN_TESTS_LAUNCHER_SCRATCH_DIR_H
#define KESTRIN_TESTS_LAUNCHER_SCRATCH_DIR_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "scratch.h"

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch::subdirectory(prefix());
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::ofstream("test.in") << ":comment base\n";
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_), 0);
    scratch::remove(dir_);
  }
  virtual const char* prefix() const { return "launcher"; }

  std::string dir_;
  char old_[4096];
};

#endif
