// The POSIX writer against what shares its folders: a link planted in a
// sticky, world-writable folder by another user while we save, and a file
// with several names.

#include "files/tunefile.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <grp.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

LineStore tune() { return LineStore::fromList({"C=4", "D=8"}); }

struct stat statOf(const std::string &path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

std::vector<std::string> entries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Another user plants a link with the tune's name and takes it away again,
// as fast as it can, while root saves that name thousands of times. Each
// save either refuses the link or replaces the name itself; the files the
// links lead to, outside the folder, are never written.
TEST(SaveRace, PlantedLinkNeverWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting links as another user needs root";
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0); // the other user passes through
    const std::string shared = dir.filePath("shared");
    const std::string victim = dir.filePath("victim");
    const std::string song = shared + "/song.RTN";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    WriteBytes(victim, "secret\r\n");
    const struct stat before = statOf(victim);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t attacker = ::fork();
    ASSERT_GE(attacker, 0);
    if (attacker == 0) {
        ::close(ready[0]);
        ::alarm(300); // never outlives a test gone wrong
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(2);
        [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
        ::close(ready[1]);
        const std::string targets[] = {victim, "../victim"};
        for (unsigned i = 0;; ++i) {
            // Either may fail while root holds the name; the race is the point.
            [[maybe_unused]] const int planted = ::symlink(targets[i % 2].c_str(), song.c_str());
            ::unlink(song.c_str());
            // The name stays free for a moment too, so that saves get
            // through and meet a link planted in mid-save.
            ::sched_yield();
        }
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!started) {
        ::waitpid(attacker, nullptr, 0);
        GTEST_SKIP() << "cannot become user nobody here";
    }

    int saved = 0;
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        try {
            SaveTuneFile(tune(), song);
            ++saved;
            // Root's file would stop the planting: the sticky folder keeps
            // others from removing it.
            ::unlink(song.c_str());
        } catch (const TuneException &e) {
            ++refused;
            ASSERT_EQ(e.error().kind, TuneError::Kind::Create);
            ASSERT_EQ(e.error().message, "Cannot create file " + song);
        }
    }
    ::kill(attacker, SIGKILL);
    ::waitpid(attacker, nullptr, 0);
    RecordProperty("saved", saved);
    RecordProperty("refused", refused);
    std::printf("%d saves, %d refused a planted link\n", saved, refused);

    EXPECT_GT(saved, 0);
    EXPECT_EQ(ReadBytes(victim), "secret\r\n");
    const struct stat after = statOf(victim);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ::unlink(song.c_str());
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"shared", "victim"}));
    EXPECT_EQ(entries(shared), std::vector<std::string>{}); // no new file left behind
}

// A file with several names: the save asks first, then gives the chosen
// name a file of its own; the other names keep the old tune.
TEST(SeveralNames, AskedBeforeTheSplit)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string a = dir.filePath("a.RTN");
    const std::string b = dir.filePath("b.RTN");
    const std::string link = dir.filePath("link.RTN");
    WriteBytes(a, "old=1\r\n");
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    ASSERT_EQ(::symlink("a.RTN", link.c_str()), 0);

    EXPECT_EQ(SavedFileNames(a), 2);
    EXPECT_EQ(SavedFileNames(link), 2); // the file the link leads to
    EXPECT_EQ(SplitSaveQuestion(a), "This file has 2 names (hard links). Saving gives this name a new file of its "
                                    "own; the other name keeps the old tune. Save anyway?");
    EXPECT_EQ(SavedFileNames(dir.filePath("missing.RTN")), 0);
    EXPECT_EQ(SplitSaveQuestion(dir.filePath("missing.RTN")), std::nullopt);

    SaveTuneFile(tune(), a);
    EXPECT_EQ(ReadBytes(a), "C=4\r\nD=8\r\n");
    EXPECT_EQ(ReadBytes(b), "old=1\r\n");
    EXPECT_EQ(statOf(b).st_nlink, 1u);
    EXPECT_EQ(SavedFileNames(a), 1);
    EXPECT_EQ(SplitSaveQuestion(a), std::nullopt);
}

// The question a Save of a cut tune asks first.
TEST(CutTune, SaveAsksFirst)
{
    EXPECT_EQ(CutSaveQuestion(std::nullopt), std::nullopt);
    EXPECT_EQ(CutSaveQuestion("Line 2 was cut at a zero byte; 12 bytes after it were not read."),
              "This tune was cut when it was opened: Line 2 was cut at a zero byte; 12 bytes after it were not "
              "read. Save anyway?");
}

} // namespace
