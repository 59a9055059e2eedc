// tests/test_freespace.cpp: the free-space measurement
#include "engine/freespace.h"
#include "log/log.h"
#include "tests/support/logenvironment.h"
#include "tests/support/scanning.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Finds no extended query, so MeasureFolder has to fall back to counting the drive's clusters.
DiskFreeSpaceExCall NoExtendedQuery(void)
{
    return NULL;
}

// Raises a software exception inside the query. MeasureFolder must report it with -3 and leave the
// caller's record as it was.
BOOL WINAPI RaisingQuery(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER)
{
    RaiseException(0xE0001234, 0, 0, NULL);
    return TRUE;
}

// Writes a figure before it faults. The test then checks that this partial result never reaches
// the FreeSpace record the caller passed.
BOOL WINAPI FaultingQuery(LPCWSTR, PULARGE_INTEGER available, PULARGE_INTEGER, PULARGE_INTEGER)
{
    available->QuadPart = 1;
    WriteToForbiddenPage();
    return TRUE;
}

DiskFreeSpaceExCall ResolveRaisingQuery(void)
{
    return RaisingQuery;
}

DiskFreeSpaceExCall ResolveFaultingQuery(void)
{
    return FaultingQuery;
}

class FreeSpaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = FreshFolder("freespace");
        DeleteTestLog();
    }
    // Putting the default resolver (NULL) back after each test keeps a stub query from reaching
    // later tests.
    void TearDown() override
    {
        SetDiskFreeSpaceExResolver(NULL);
        RemoveTree(TestVolume() + "freespace");
    }
    std::string folder;
};

TEST_F(FreeSpaceTest, ExtendedQueryGivesTheVolumesRealFigureInUnitsOf1024)
{
    FreeSpace space = {0, 0};
    UINT64 before = FreeBytes(folder);
    ASSERT_EQ(MeasureFolder(folder, space), 0);
    EXPECT_EQ(space.FreeBytes, before);
    EXPECT_EQ(space.Unit, 1024u);

    // 4 << 20 is 4 MiB. The checks let the measured change differ from this length by less than
    // 65536 bytes.
    const UINT64 size = 4 << 20;
    ASSERT_TRUE(MakeFile(folder + "big.mpg", size, 0));
    FreeSpace filled = {0, 0};
    ASSERT_EQ(MeasureFolder(folder, filled), 0);
    EXPECT_NEAR((double)(before - filled.FreeBytes), (double)size, 65536.0);

    ASSERT_TRUE(DeleteFileA((folder + "big.mpg").c_str()));
    ASSERT_EQ(MeasureFolder(folder, filled), 0);
    EXPECT_NEAR((double)filled.FreeBytes, (double)before, 65536.0);
    EXPECT_TRUE(ReadLogTexts().empty());
}

TEST_F(FreeSpaceTest, FallbackCountsClustersOfTheDrive)
{
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA(TestVolume().c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                                  &totalClusters));
    // The fallback reports in clusters, so its unit is sectors times bytes per sector; 8 sectors
    // of 512 bytes give 4096. Its figure may fall below the real one by up to one cluster.
    DWORD cluster = sectorsPerCluster * bytesPerSector;
    SetDiskFreeSpaceExResolver(NoExtendedQuery);

    // A lower-case drive letter must measure the same as the upper-case one.
    std::string lower = folder;
    lower[0] = (char)tolower((unsigned char)lower[0]);
    for (const std::string &path : {folder, lower}) {
        FreeSpace space = {0, 0};
        UINT64 real = FreeBytes(folder);
        ASSERT_EQ(MeasureFolder(path, space), 0) << path;
        EXPECT_EQ(space.Unit, cluster);
        EXPECT_LE(space.FreeBytes, real);
        EXPECT_LT(real - space.FreeBytes, (UINT64)cluster + 65536) << path;
    }
    EXPECT_TRUE(ReadLogTexts().empty());
}

TEST_F(FreeSpaceTest, FallbackWithoutDriveLetterFailsAndKeepsTheRecord)
{
    SetDiskFreeSpaceExResolver(NoExtendedQuery);
    // A share path, a digit as drive letter, a lone letter, empty text and a drive letter the
    // fallback cannot measure: each returns -1 and logs one error line.
    const char *paths[] = {"\\\\server\\share\\", "1:\\data\\", "T", "", "K:\\nowhere\\"};
    std::vector<std::string> expected;
    for (const char *path : paths) {
        // The record starts with figures no measurement gives, so a failure that touched it would
        // show.
        FreeSpace space = {12345, 77};
        EXPECT_EQ(MeasureFolder(path, space), -1) << path;
        EXPECT_EQ(space.FreeBytes, 12345u);
        EXPECT_EQ(space.Unit, 77u);
        expected.push_back(std::string("Error: GetDiskFreeSpace(") + path + ")");
    }
    EXPECT_EQ(ReadLogTexts(), expected);
}

TEST_F(FreeSpaceTest, RejectedFolderFailsTheExtendedQuery)
{
    // Only the extended query runs here. It rejects a missing folder, which gives -2 and an error
    // naming that query.
    std::string missing = folder + "missing\\";
    FreeSpace space = {12345, 77};
    EXPECT_EQ(MeasureFolder(missing, space), -2);
    EXPECT_EQ(space.FreeBytes, 12345u);
    EXPECT_EQ(space.Unit, 77u);
    EXPECT_EQ(ReadLogTexts(), std::vector<std::string>{"Error: fn_GetDiskFreeSpaceEx(" + missing + ")"});
}

TEST_F(FreeSpaceTest, FaultDuringTheQueryIsReportedAndKeepsTheRecord)
{
    std::vector<std::string> expected;
    // Both a raised exception and an access violation give -3 and an "Exception:" line.
    for (DiskFreeSpaceExResolver resolver : {ResolveRaisingQuery, ResolveFaultingQuery}) {
        SetDiskFreeSpaceExResolver(resolver);
        FreeSpace space = {12345, 77};
        EXPECT_EQ(MeasureFolder(folder, space), -3);
        EXPECT_EQ(space.FreeBytes, 12345u);
        EXPECT_EQ(space.Unit, 77u);
        expected.push_back("Exception: GetDiskFreeSpace(" + folder + ")");
    }
    EXPECT_EQ(ReadLogTexts(), expected);

    // After both faults, the default query still measures, in units of 1024.
    SetDiskFreeSpaceExResolver(NULL);
    FreeSpace space = {0, 0};
    EXPECT_EQ(MeasureFolder(folder, space), 0);
    EXPECT_EQ(space.Unit, 1024u);
}

}
