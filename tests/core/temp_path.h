// A file name in the test temporary folder that belongs to the running test alone: ctest runs each
// test as its own process, several at once, so a fixed name would be shared between them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

inline std::string TempPathForTest(const std::string& prefix, const std::string& extension) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_'); // parameterised names carry slashes
    return ::testing::TempDir() + prefix + name + extension;
}
