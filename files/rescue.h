#pragma once

// A changed tune kept when the program ends without a question (the
// session ends where no one may be asked, a signal, the display gone): in
// a file of its own in the folder for unsaved tunes, written by the one
// writer, never in the place of another. Paths are UTF-8.

#include "core/linestore.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// Where a rescue ended: the file that holds the tune, or the sentence that
// says why none does.
struct RescueOutcome {
    std::optional<std::string> file;
    std::optional<std::string> failure;
};

// Keeps lines in folder (made when missing) as tune-<date>-<time>-<process>.RTN,
// with -2, -3, ... behind when that name is taken: two windows or two
// programs ending in the same second keep a tune each. The time is the
// local time of `when`; `process` tells programs apart.
RescueOutcome RescueTune(const LineStore &lines, const std::string &folder, std::uint64_t process,
                         std::time_t when = std::time(nullptr));

// The rescued tunes in folder, newest first.
std::vector<std::string> RescuedTunes(const std::string &folder);

// The rescued tunes that no start has offered yet, newest first; once
// offered (MarkRescuedTunesOffered) they are only listed.
std::vector<std::string> RescuedTunesNotOffered(const std::string &folder);
void MarkRescuedTunesOffered(const std::string &folder);

// The question a start asks about them: open the newest?
std::string RescuedTuneQuestion(const std::vector<std::string> &tunes);

// A rescue that failed where no box may be shown: on stderr and in the
// system log.
void TellRescueFailure(const std::string &failure);
