// A changed tune kept when the program ends without a question: names that
// never meet, nothing replaced, a full disk said as such, and what the next
// start offers.

#include "files/rescue.h"
#include "files/tunefile.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

LineStore tuneNumber(int n) { return LineStore::fromList({"C=" + std::to_string(n), "END=255"}); }

std::string tuneText(int n) { return "C=" + std::to_string(n) + "\r\nEND=255\r\n"; }

std::vector<std::string> entries(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// 2027-01-02 13:14:15 here, whatever the zone.
std::time_t aSecond()
{
    std::tm local{};
    local.tm_year = 127;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 13;
    local.tm_min = 14;
    local.tm_sec = 15;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Ten windows of one program end in the same second: ten files, each with
// its own tune; the folder is made as it is needed.
TEST(Rescue, TenInOneSecondKeepTen)
{
    TempDir dir;
    const std::string folder = dir.filePath("share/unsaved");
    std::vector<std::string> kept;
    for (int n = 1; n <= 10; ++n) {
        const RescueOutcome outcome = RescueTune(tuneNumber(n), folder, 4242, aSecond());
        ASSERT_TRUE(outcome.file) << *outcome.failure;
        EXPECT_EQ(outcome.failure, std::nullopt);
        EXPECT_EQ(ReadBytes(*outcome.file), tuneText(n));
        kept.push_back(std::filesystem::path(*outcome.file).filename().string());
    }
    EXPECT_EQ(kept.front(), "tune-2027-01-02-131415-4242.RTN");
    EXPECT_EQ(kept[1], "tune-2027-01-02-131415-4242-2.RTN");
    EXPECT_EQ(kept.back(), "tune-2027-01-02-131415-4242-10.RTN");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entries(folder), kept); // and no temporary file left
}

// What stands at a name is never replaced: not a file, not a link.
TEST(Rescue, WhatIsThereStays)
{
    TempDir dir;
    const std::string first = dir.filePath("tune-2027-01-02-131415-7.RTN");
    WriteBytes(first, "older\r\n");
    ASSERT_EQ(::symlink("elsewhere.RTN", dir.filePath("tune-2027-01-02-131415-7-2.RTN").c_str()), 0);
    const RescueOutcome outcome = RescueTune(tuneNumber(1), dir.path(), 7, aSecond());
    ASSERT_TRUE(outcome.file);
    EXPECT_EQ(*outcome.file, dir.filePath("tune-2027-01-02-131415-7-3.RTN"));
    EXPECT_EQ(ReadBytes(first), "older\r\n");
    EXPECT_EQ(std::filesystem::read_symlink(dir.filePath("tune-2027-01-02-131415-7-2.RTN")), "elsewhere.RTN");
    EXPECT_FALSE(std::filesystem::exists(dir.filePath("elsewhere.RTN")));
    // The writer's own refusal, for a name taken at the last moment.
    EXPECT_FALSE(SaveNewTuneFile(tuneNumber(2), first));
    EXPECT_EQ(ReadBytes(first), "older\r\n");
}

// Where the copy cannot go, the failure names the folder and says why.
TEST(Rescue, FailureSaysWhere)
{
    TempDir dir;
    WriteBytes(dir.filePath("file"), "x");
    const std::string folder = dir.filePath("file/unsaved");
    const RescueOutcome outcome = RescueTune(tuneNumber(1), folder, 1, aSecond());
    EXPECT_EQ(outcome.file, std::nullopt);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(*outcome.failure, "The changed tune could not be kept in " + folder + ": Cannot create file " + folder
                                    + "/tune-2027-01-02-131415-1.RTN.");
}

TEST(Rescue, NoFolderIsAFailure)
{
    TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const RescueOutcome outcome = RescueTune(tuneNumber(1), "", 1, aSecond());
    std::filesystem::current_path(before);
    EXPECT_EQ(outcome.file, std::nullopt);
    EXPECT_EQ(outcome.failure, "The changed tune could not be kept: the system names no folder for it.");
    EXPECT_TRUE(entries(dir.path()).empty());
}

// On a full disk the copy says so, and leaves no piece of itself behind.
// The disk is a small file system of a mount namespace of its own.
TEST(Rescue, FullDiskSaidPlainly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file system of its own needs root";
    TempDir dir;
    const std::string folder = dir.filePath("unsaved");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(said[0]);
        std::string result = "no namespace";
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0) {
            WriteBytes(folder + "/filler", std::string(1 << 20, 'x')); // as much as fits
            LineStore big;
            std::vector<std::string> rows(4000, "200=15");
            big = LineStore::fromList(rows);
            const RescueOutcome outcome = RescueTune(big, folder, 9, aSecond());
            result = outcome.failure.value_or("kept") + "|";
            for (const std::string &name : entries(folder))
                result += name + ",";
        }
        [[maybe_unused]] const ssize_t n = ::write(said[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(said[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, size_t(n));
    ::close(said[0]);
    ::waitpid(child, nullptr, 0);
    if (result == "no namespace")
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(result, "The changed tune could not be kept in " + folder + ": the disk is full.|filler,");
}

// A start offers what was kept since the last start, once; the list keeps
// all of them, newest first.
TEST(Rescue, OfferedOnceListedAlways)
{
    TempDir dir;
    const std::string folder = dir.filePath("unsaved");
    EXPECT_EQ(RescuedTunes(folder), std::vector<std::string>{});
    EXPECT_EQ(RescuedTunesNotOffered(folder), std::vector<std::string>{});
    const std::string older = *RescueTune(tuneNumber(1), folder, 1, aSecond()).file;
    const std::string newer = *RescueTune(tuneNumber(2), folder, 2, aSecond() + 60).file;
    // The second is rescued later than the first; files written within one
    // clock tick of each other still come out in a stable order.
    std::filesystem::last_write_time(older, std::filesystem::last_write_time(newer) - std::chrono::seconds(5));
    WriteBytes(dir.filePath("unsaved/notes.txt"), "not a kept tune");

    EXPECT_EQ(RescuedTunes(folder), (std::vector<std::string>{newer, older}));
    EXPECT_EQ(RescuedTunesNotOffered(folder), (std::vector<std::string>{newer, older}));
    EXPECT_EQ(RescuedTuneQuestion({newer, older}),
              "A changed tune was kept when Tunvale ended without saving it: " + newer
                  + ". 1 other is in File > Open Recent. Open it now?");
    EXPECT_EQ(RescuedTuneQuestion({newer}),
              "A changed tune was kept when Tunvale ended without saving it: " + newer + ". Open it now?");

    MarkRescuedTunesOffered(folder);
    EXPECT_EQ(RescuedTunesNotOffered(folder), std::vector<std::string>{});
    EXPECT_EQ(RescuedTunes(folder), (std::vector<std::string>{newer, older}));
    const std::string third = *RescueTune(tuneNumber(3), folder, 3, aSecond() + 120).file;
    EXPECT_EQ(RescuedTunesNotOffered(folder), std::vector<std::string>{third});
}

} // namespace
