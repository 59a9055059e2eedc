// tests/support/logenvironment.h: a test program that includes this writes the program's log
// lines into its own log file (its executable's name with ".log"), as the running program does.
#pragma once
#include "log/log.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>

struct KeepingListener : ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override { KeepTestLog(); }
};

struct LogEnvironment : ::testing::Environment {
    void SetUp() override
    {
        ::testing::UnitTest::GetInstance()->listeners().Append(new KeepingListener);
        LogEnabled = 1;
        LogStart();
    }
};
inline ::testing::Environment *const TestLogEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);
