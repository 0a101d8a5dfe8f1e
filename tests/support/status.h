#pragma once

// Assertions on a file-layer Status that say, when they fail, what the status held.

#include <gtest/gtest.h>

#include <ostream>

#include "os/file_system.h"

namespace qelt {

// gtest prints a Status through this: its kind, its code with the code's origin and its reason.
inline void PrintTo(const Status& status, std::ostream* out) {
  if (status.ok()) {
    *out << "Status::Ok()";
    return;
  }
  *out << "Status(kind " << static_cast<int>(status.kind()) << ", "
       << (status.code_origin() == CodeOrigin::kTool ? "tool code " : "system code ") << status.code()
       << ": \"" << status.reason() << "\")";
}

namespace test {

// EXPECT_TRUE(IsOk(status)) fails with the status's reason and code.
inline ::testing::AssertionResult IsOk(const Status& status) {
  if (status.ok()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << ::testing::PrintToString(status);
  return failure;
}

}  // namespace test
}  // namespace qelt
