// tests/test_settings.cpp: the settings record: its defaults, and the lock that keeps a pass's
// copy of it whole
#include "settings/settings.h"
#include <gtest/gtest.h>
#include <string.h>

TEST(Settings, ResetSettingsDefaults)
{
    FolderSettings settings;
    memset(&settings, 0xCC, sizeof settings);
    EXPECT_EQ(ResetSettings(settings), 0);
    EXPECT_EQ(settings.Stop, 1);
    EXPECT_EQ(settings.FindSubFolder, 0);
    EXPECT_EQ(settings.DelSubFolder, 0);
    EXPECT_EQ(settings.FreeSpaceSize, 10000);
    EXPECT_EQ(settings.Interval, 60);
    EXPECT_EQ(settings.ToTrashCan, 0);
    EXPECT_EQ(settings.DelReadOnly, 0);
    EXPECT_EQ(settings.DelHidden, 0);
    EXPECT_EQ(settings.LogRotateSize, 100000);
    EXPECT_STREQ(settings.TargetFolder, "C:\\record");
    EXPECT_STREQ(settings.TargetExt, "mpeg,m2p,mpg,m2v,m1v,m1p,mpa,mp2,wav");
    // No stale byte survives behind the texts.
    for (size_t i = strlen(settings.TargetFolder); i < sizeof settings.TargetFolder; i++)
        ASSERT_EQ(settings.TargetFolder[i], 0) << i;
    for (size_t i = strlen(settings.TargetExt); i < sizeof settings.TargetExt; i++)
        ASSERT_EQ(settings.TargetExt[i], 0) << i;
}

static FolderSettings Shared;
static FolderSettings Copied;

static DWORD WINAPI CopyShared(void *)
{
    CopySettings(Copied, Shared);
    return 0;
}

TEST(Settings, CopySettingsWaitsForWriter)
{
    ResetSettings(Shared);
    ResetSettings(Copied);
    Copied.Interval = 1;

    // A writer holds the lock: the copy must wait until the record is whole again.
    LockSettings();
    Shared.Stop = 0;
    Shared.Interval = 5;
    HANDLE thread = CreateThread(NULL, 0, CopyShared, NULL, 0, NULL);
    ASSERT_NE(thread, (HANDLE)NULL);
    EXPECT_EQ(WaitForSingleObject(thread, 300), (DWORD)WAIT_TIMEOUT);
    Shared.Interval = 7;
    strcpy(Shared.TargetFolder, "T:\\録画\\");
    UnlockSettings();
    EXPECT_EQ(WaitForSingleObject(thread, 10000), (DWORD)WAIT_OBJECT_0);
    CloseHandle(thread);

    EXPECT_EQ(memcmp(&Copied, &Shared, sizeof Shared), 0);
    EXPECT_EQ(Copied.Interval, 7);
    EXPECT_STREQ(Copied.TargetFolder, "T:\\録画\\");
}
