/*
 * Creates a uniquely named directory when the object is built and deletes the whole tree when it
 * goes out of scope. An empty path marks a failed creation, so callers check isValid() before they
 * build names with filePath(). Two free functions write and read whole files byte for byte,
 * without newline conversion.
 */
#pragma once

// A temporary folder for the plain C++ tests, removed with all it holds.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tunvale-test-XXXXXX").string();
        // mkdtemp() overwrites the six X in place, so after success pattern holds the real name.
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir()
    {
        if (m_path.empty())
            return;
        // The error_code overloads report a failure here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        // Anything a test made read-only or gave away goes too.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    bool isValid() const { return !m_path.empty(); }
    const std::string &path() const { return m_path; }
    std::string filePath(std::string_view name) const { return m_path + '/' + std::string(name); }

private:
    std::string m_path;
};

inline void WriteBytes(const std::string &path, std::string_view bytes)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a read
    // right after sees the bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The failure comes back as text with the path in it, so a failed comparison shows which file
    // was missing.
    if (!in)
        return "<cannot read " + path + ">";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
