// The POSIX writer against what shares its folders: a link planted in a
// sticky, world-writable folder by another user while we save, and a file
// with several names.

#include "files/tunefile.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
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

// Another user plants a link, with the tune's name or with the name of the
// folder it is saved in, and takes it away again, as fast as it can, while
// root saves and opens that name thousands of times. Each save either
// refuses the link or writes the name itself, each open refuses it or reads
// root's own tune; the files the links lead to, outside the folder, are
// never written or read.
void raceAgainstPlantedLinks(bool folderLink, int rounds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting links as another user needs root";
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0); // the other user passes through
    const std::string shared = dir.filePath("shared");
    const std::string victim = dir.filePath("victim.RTN");
    // Planted: shared/d (a folder link) or shared/song.RTN (a name link).
    const std::string planted = shared + (folderLink ? "/d" : "/song.RTN");
    const std::string song = folderLink ? planted + "/victim.RTN" : planted;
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
        ::alarm(600); // never outlives a test gone wrong
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(2);
        [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
        ::close(ready[1]);
        const std::string targets[] = {folderLink ? dir.path() : victim, folderLink ? ".." : "../victim.RTN"};
        for (unsigned i = 0;; ++i) {
            // Any of these may fail while root holds the name; the race is the point.
            [[maybe_unused]] const int planting = ::symlink(targets[i % 2].c_str(), planted.c_str());
            ::unlink(planted.c_str());
            // A folder of the attacker's own stands there at times too, so
            // that saves get through and meet a link swapped in mid-walk.
            if (folderLink && ::mkdir(planted.c_str(), 0777) == 0) {
                ::usleep(100);
                ::rmdir(planted.c_str());
            }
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
    int wrongReads = 0;
    for (int i = 0; i < rounds; ++i) {
        try {
            SaveTuneFile(tune(), song);
            ++saved;
            try {
                wrongReads += ReadTuneFile(song).lines.size() == 2 ? 0 : 1;
            } catch (const TuneException &e) {
                // The attacker's folder may have gone with root's file in it.
                ASSERT_EQ(e.error().message, "Cannot open file " + song);
            }
            // Root's file would stop the planting: the sticky folder keeps
            // others from removing it.
            ::unlink(song.c_str());
            if (folderLink)
                ::rmdir(planted.c_str());
        } catch (const TuneException &e) {
            ++refused;
            ASSERT_EQ(e.error().kind, TuneError::Kind::Create);
            ASSERT_EQ(e.error().message, "Cannot create file " + song);
        }
    }
    ::kill(attacker, SIGKILL);
    ::waitpid(attacker, nullptr, 0);
    std::printf("%d saves, %d refused a planted link, %d reads of another file\n", saved, refused, wrongReads);

    EXPECT_GT(saved, 0);
    EXPECT_EQ(wrongReads, 0);
    EXPECT_EQ(ReadBytes(victim), "secret\r\n");
    const struct stat after = statOf(victim);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The link first: unlinking the song through it would remove the victim.
    ::unlink(planted.c_str());
    ::unlink(song.c_str());
    ::rmdir(planted.c_str());
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"shared", "victim.RTN"}));
    EXPECT_EQ(entries(shared), std::vector<std::string>{}); // no new file left behind
}

// TUNVALE_RACE_ROUNDS runs more rounds by hand.
int raceRounds()
{
    const char *rounds = std::getenv("TUNVALE_RACE_ROUNDS");
    return rounds ? std::atoi(rounds) : 3000;
}

TEST(SaveRace, PlantedNameLinkNeverFollowed) { raceAgainstPlantedLinks(false, raceRounds()); }

TEST(SaveRace, PlantedFolderLinkNeverFollowed) { raceAgainstPlantedLinks(true, raceRounds()); }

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
