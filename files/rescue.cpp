/*
 * Keeps a changed tune as a new file in a folder and finds such files again at a later start.
 * RescueTune builds a name from the time and the process number, writes through the tune file
 * writer and answers with either a path or a failure text. The listing functions know the files by
 * prefix and ending and order them by modification time. A mark file in the same folder divides
 * tunes already offered from newer ones, so it must be renewed only after the unoffered ones were
 * listed.
 */
#include "files/rescue.h"

#include "core/error.h"
#include "core/title.h"
#include "files/tunefile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view RescuePrefix = "tune-";
constexpr std::string_view RescueExtension = ".RTN";
// Touched when a start has offered what was there; what is newer was rescued since.
constexpr std::string_view OfferedMark = ".offered";
// Names tried per second and process before the rescue gives up.
constexpr int MostNames = 1000;

// The char8_t string makes the bytes count as UTF-8; on Windows a plain std::string would be read
// in the system's code page.
fs::path pathOf(const std::string &utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8Of(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string stampOf(std::time_t when)
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char text[32];
    // Local time down to the second, so two rescues by one process within a second share a stamp
    // and need RescueTune's number.
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return text;
}

// The text the tune takes on disk, and a little room for the folder's entry.
std::uintmax_t bytesNeeded(const LineStore &lines)
{
    std::uintmax_t bytes = 4096;
    // A line costs its bytes plus CR LF: lines of 10 and 5 bytes give 4096 + 12 + 7 = 4115.
    for (std::ptrdiff_t i = 0; i < lines.size(); ++i)
        bytes += lines.at(i).size() + 2;
    return bytes;
}

std::string failureText(const std::string &folder, const std::string &why)
{
    return "The changed tune could not be kept in " + folder + ": " + why;
}

struct Found {
    fs::file_time_type time;
    std::string path;
};

std::vector<Found> rescued(const std::string &folder)
{
    std::vector<Found> found;
    std::error_code error;
    // The error code keeps a missing or unreadable folder from throwing; the loop ends with what
    // was found so far.
    for (fs::directory_iterator it(pathOf(folder), error), end; !error && it != end; it.increment(error)) {
        const std::string name = utf8Of(it->path().filename());
        if (!name.starts_with(RescuePrefix) || !name.ends_with(RescueExtension) || !it->is_regular_file(error))
            continue;
        found.push_back({it->last_write_time(error), utf8Of(it->path())});
    }
    // Equal times fall back to the path, so the order does not depend on how the folder is listed.
    std::sort(found.begin(), found.end(),
              [](const Found &a, const Found &b) { return a.time != b.time ? a.time > b.time : a.path > b.path; });
    return found;
}

std::vector<std::string> pathsOf(const std::vector<Found> &found)
{
    std::vector<std::string> paths;
    for (const Found &f : found)
        paths.push_back(f.path);
    return paths;
}

} // namespace

RescueOutcome RescueTune(const LineStore &lines, const std::string &folder, std::uint64_t process, std::time_t when)
{
    // No folder (the system named none): a relative name would land the
    // copy wherever the program was started.
    if (folder.empty())
        return {.file = std::nullopt, .failure = "The changed tune could not be kept: the system names no folder for it."};
    std::error_code error;
    fs::create_directories(pathOf(folder), error);
    const std::string base = utf8Of(pathOf(folder) / pathOf(std::string(RescuePrefix) + stampOf(when) + "-"
                                                          + std::to_string(process)));
    std::optional<TuneError> failed;
    // A taken name leaves `kept` false and the next is tried, from base.RTN and base-2.RTN up to
    // base-1000.RTN; an error ends the search at once.
    for (int n = 1; n <= MostNames; ++n) {
        std::string file = base;
        if (n > 1)
            file.append(1, '-').append(std::to_string(n));
        file.append(RescueExtension);
        bool kept = false;
        failed = Guarded([&] { kept = SaveNewTuneFile(lines, file); });
        if (failed)
            break;
        if (kept)
            return {.file = file, .failure = std::nullopt};
    }
    if (!failed)
        return {.file = std::nullopt, .failure = failureText(folder, "every name for it is taken.")};
    // A full disk is said as such: the writer's own words do not tell it.
    const fs::space_info space = fs::space(pathOf(folder), error);
    // When the free space cannot be read, the writer's own message is given instead.
    if (!error && space.available < bytesNeeded(lines))
        return {.file = std::nullopt, .failure = failureText(folder, "the disk is full.")};
    return {.file = std::nullopt, .failure = failureText(folder, WithPeriod(failed->message))};
}

std::vector<std::string> RescuedTunes(const std::string &folder) { return pathsOf(rescued(folder)); }

std::vector<std::string> RescuedTunesNotOffered(const std::string &folder)
{
    std::vector<Found> found = rescued(folder);
    std::error_code error;
    const fs::file_time_type offered = fs::last_write_time(pathOf(folder) / pathOf(std::string(OfferedMark)), error);
    // Without a readable mark every tune counts as not offered; one exactly as old as the mark
    // counts as offered.
    if (!error)
        std::erase_if(found, [offered](const Found &f) { return f.time <= offered; });
    return pathsOf(found);
}

// The mark's modification time is what counts, not its content. A failed write is dropped, and the
// same tunes are then offered again.
void MarkRescuedTunesOffered(const std::string &folder)
{
    // Through the one writer: an empty file of its own, replaced each time.
    Guarded([&] { SaveTuneFile(LineStore(), utf8Of(pathOf(folder) / pathOf(std::string(OfferedMark)))); });
}

// Names the first tune, so the list must come newest first. Three tunes add "2 others are", two
// add "1 other is", and none gives an empty text.
std::string RescuedTuneQuestion(const std::vector<std::string> &tunes)
{
    if (tunes.empty())
        return {};
    std::string question = "A changed tune was kept when Tunvale ended without saving it: ";
    question.append(tunes.front()).append(1, '.');
    if (tunes.size() > 1)
        question.append(1, ' ')
            .append(std::to_string(tunes.size() - 1))
            .append(tunes.size() == 2 ? " other is" : " others are")
            .append(" in File > Open Recent.");
    return question.append(" Open it now?");
}
