#include "files/tunetext.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
TuneFileError openError(const std::string &path)
{
    return TuneFileError(std::string(TuneOpenErrorText) + path);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};
} // namespace

std::string ReadTuneFileText(const std::string &path)
{
    // A zero byte would cut the name short and open another file.
    if (path.find('\0') != std::string::npos)
        throw openError(path);

    // What the name stands for is looked at without opening it, so a pipe
    // or a device is never opened; only a plain file has an end to read to.
    struct stat named;
    {
        const Descriptor namedFile(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (namedFile.get() < 0 || ::fstat(namedFile.get(), &named) != 0 || !S_ISREG(named.st_mode))
            throw openError(path);
    }
    // Then it is opened without waiting, and what is open is checked again:
    // the name may have been given to a pipe in between.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        throw openError(path);
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);

    // A file that reports its size is read to that size, and one that holds
    // less is a read error; one that reports none, as those of /proc do, is
    // read to its end.
    constexpr size_t MostPerRead = size_t(1) << 30;
    const bool sized = opened.st_size > 0;
    std::string text(sized ? size_t(opened.st_size) : 0, '\0');
    size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (sized)
                break;
            text.resize(std::max<size_t>(64 * 1024, text.size() * 2));
        }
        const ssize_t n = ::read(file.get(), text.data() + got, std::min(text.size() - got, MostPerRead));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n == 0 && sized))
            throw TuneFileError(std::string(TuneReadErrorText));
        if (n == 0)
            break;
        got += size_t(n);
    }
    text.resize(got);
    return text;
}
