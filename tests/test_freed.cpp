// tests/test_freed.cpp: a pass predicts what each deletion really frees (what the file
// occupies, nothing while another name holds it), measures again when deletions fell short of
// the prediction, and ends short, with its cause, when they kept doing so
#include "engine/pass.h"
#include "tests/support/logenvironment.h"
#include "tests/support/scanning.h"
#include "tests/support/testutil.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

class Freed : public ::testing::Test {
protected:
    std::string Dir, Backup;
    FolderSettings Settings;

    void SetUp() override
    {
        Dir = FreshFolder("freed");
        Backup = FreshFolder("freed_backup");
        Settings = PassSettings(Dir);
        DeleteTestLog();
    }
    void TearDown() override
    {
        RemoveTree(Dir);
        RemoveTree(Backup);
    }
    // The minimum that is reached once exactly `bytes` more are free, not before.
    INT32 MinimumReachedAfter(INT64 bytes) { return (INT32)(((INT64)FreeBytes(Dir) + bytes) / MB); }
    std::vector<std::string> Run(int test, PassOutcome *outcome = NULL)
    {
        DeleteTestLog();
        RunCleanPass(Settings, test, outcome);
        return ReadLogTexts();
    }
};

// A file of 16 bytes for which the file system has set aside `bytes` (as a recorder does
// before it writes); the platform has no call for it under Wine.
bool MakePreallocatedFile(const std::string &path, UINT64 bytes, int minutes)
{
    if (!MakeFile(path, 16, minutes))
        return false;
    std::wstring wide = Widen(path);
    if (!RunUnixCommand("fallocate -n -l " + std::to_string(bytes) + " '" + UnixName(wide) + "'",
                        [&] { return FreedByDeleting(wide) >= bytes; }))
        return false;
    // The allocation counts as a write.
    return SetLastWrite(wide, minutes);
}

// Each figure after a deletion, as a pass writes them.
std::vector<std::string> Predictions(const std::vector<std::string> &lines)
{
    std::vector<std::string> figures;
    for (const std::string &line : lines)
        if (line.rfind(" 削除後の空き容量(予測): ", 0) == 0)
            figures.push_back(line);
    return figures;
}

// The oldest file occupies more or less than its length, or has a second name; the minimum asks
// for what the files a real pass must delete free, as the platform tells it. The test pass
// forecasts what the real pass then deletes, file by file, and the real pass stops there.
TEST_F(Freed, PredictionCountsWhatEachDeletionFrees)
{
    struct Tree {
        const char *Kind;
        std::function<bool(const std::string &)> MakeOldest;
        int Deleted; // of the oldest and the three recordings of 1 MB after it
    };
    const Tree trees[] = {
        // 16 bytes long, 2 MB on disk: it alone frees what is asked.
        { "preallocated", [](const std::string &path) { return MakePreallocatedFile(path, 2 * MB, 1); }, 1 },
        // A gigabyte long, nothing on disk.
        { "sparse", [](const std::string &path) { return MakeSparseFile(Widen(path), 1024 * MB, 1); }, 2 },
        // Its second name keeps its megabyte on disk.
        { "hard-linked",
          [this](const std::string &path) {
              return MakeFile(path, MB, 1) && CreateHardLinkA((Backup + "oldest.mpg").c_str(), path.c_str(), NULL);
          },
          2 },
    };
    for (const Tree &tree : trees) {
        SCOPED_TRACE(tree.Kind);
        RemoveTree(Dir);
        RemoveTree(Backup);
        Dir = FreshFolder("freed");
        Backup = FreshFolder("freed_backup");
        ASSERT_TRUE(tree.MakeOldest(Dir + "oldest.mpg"));
        std::vector<std::string> names = { "oldest.mpg" };
        for (int i = 0; i < 3; i++) {
            names.push_back("r" + std::to_string(i) + ".mpg");
            ASSERT_TRUE(MakeFile(Dir + names.back(), MB, 2 + i));
        }
        INT64 before = (INT64)FreeBytes(Dir);
        std::vector<std::string> expected;
        INT64 freed = 0, asked = 0;
        for (const std::string &name : names) {
            freed += (INT64)FreedByDeleting(Widen(Dir + name));
            expected.push_back(" 削除後の空き容量(予測): " + Figure(before + freed) + " メガバイト");
            if ((int)expected.size() == tree.Deleted)
                asked = freed;
        }
        // The last file to go frees a megabyte or more, so the ones before it are not enough.
        Settings.FreeSpaceSize = MinimumReachedAfter(asked);

        EXPECT_EQ(JoinLines(Predictions(Run(1))), JoinLines(expected));
        PassOutcome outcome;
        std::vector<std::string> lines = Run(0, &outcome);
        expected.resize(tree.Deleted);
        EXPECT_EQ(JoinLines(Predictions(lines)), JoinLines(expected)) << JoinLines(lines);
        for (size_t i = 0; i < names.size(); i++)
            EXPECT_EQ(Exists(Dir + names[i]), (int)i >= tree.Deleted) << names[i];
        EXPECT_EQ(outcome.State, PASS_KEPT);
        EXPECT_GE((INT64)FreeBytes(Dir), (INT64)Settings.FreeSpaceSize * MB);
    }
    EXPECT_TRUE(Exists(Backup + "oldest.mpg"));
}

// Five recordings, each with a second name in a backup folder: deleting them frees nothing,
// so every one is tried, and the pass ends short and says why.
TEST_F(Freed, RecordingsHeldByAnotherNameEndShortWithTheirCause)
{
    for (int i = 0; i < 5; i++) {
        std::string name = "r" + std::to_string(i) + ".mpg";
        ASSERT_TRUE(MakeFile(Dir + name, 4 * MB, i));
        ASSERT_TRUE(CreateHardLinkA((Backup + name).c_str(), (Dir + name).c_str(), NULL));
    }
    INT64 before = (INT64)FreeBytes(Dir);
    Settings.FreeSpaceSize = MinimumReachedAfter(4 * MB);
    PassOutcome outcome;
    std::vector<std::string> lines = Run(0, &outcome);
    std::vector<std::string> predictions = Predictions(lines);
    ASSERT_EQ(predictions.size(), 5u) << JoinLines(lines);
    for (const std::string &line : predictions)
        EXPECT_EQ(line, " 削除後の空き容量(予測): " + Figure(before) + " メガバイト");
    EXPECT_EQ(outcome.State, PASS_SHORT);
    EXPECT_EQ(outcome.Cause, CAUSE_LESS_FREED);
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(Exists(Backup + "r" + std::to_string(i) + ".mpg"));
}

// Another program looks at the oldest recordings' attributes (a file manager, a virus scan),
// which does not make them in use: each is deleted, yet frees its space only when that program
// lets go. When the prediction reaches the minimum
// the pass measures, goes on from the measured figure, and a few rounds on stops short.
TEST_F(Freed, DeletionsThatFreeLessThanPredictedAreMeasuredAgain)
{
    struct Case {
        int Held;
        int Deleted;
        int Measured;
        int State;
    };
    // Two recordings are asked for. One held: a third one goes after one measurement. All
    // held: two rounds of two, then three more rounds, then the pass gives up.
    const Case cases[] = { { 1, 3, 1, PASS_KEPT }, { 10, 8, 4, PASS_SHORT } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Held);
        RemoveTree(Dir);
        Dir = FreshFolder("freed");
        std::vector<HANDLE> held;
        for (int i = 0; i < 10; i++) {
            std::string path = Dir + "r" + std::to_string(i) + ".mpg";
            ASSERT_TRUE(MakeFile(path, MB, i));
            if (i < c.Held)
                held.push_back(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           NULL, OPEN_EXISTING, 0, NULL));
        }
        Settings.FreeSpaceSize = MinimumReachedAfter(2 * MB);
        PassOutcome outcome;
        std::vector<std::string> lines = Run(0, &outcome);
        for (HANDLE file : held)
            CloseHandle(file);
        std::string log = JoinLines(lines);
        int measured = 0;
        for (const std::string &line : lines)
            measured += line.rfind(" 空き容量を測り直しました(実測): ", 0) == 0;
        EXPECT_EQ(measured, c.Measured) << log;
        EXPECT_EQ((int)Predictions(lines).size(), c.Deleted) << log;
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(Exists(Dir + "r" + std::to_string(i) + ".mpg"), i >= c.Deleted) << i;
        EXPECT_EQ(outcome.State, c.State);
        EXPECT_EQ(log.find(" 予測ほど空き容量が増えないため、削除を打ち切りました\n") != std::string::npos,
                  c.State == PASS_SHORT) << log;
        if (c.State == PASS_SHORT) {
            EXPECT_EQ(outcome.Cause, CAUSE_LESS_FREED);
        }
    }
}

} // namespace
