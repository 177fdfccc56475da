// A fresh directory for one test, made the current directory while it lives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Gives a test an empty directory under the system's temporary one, makes it the current
// directory, and on destruction goes back and deletes it with its contents. The file helpers below
// take any path; a relative one lands in that directory as long as the object lives. The current
// directory belongs to the whole process, so objects that overlap must end in the reverse order of
// their making.
class TempDir {
  public:
    TempDir() {
#ifdef _WIN32
        // No mkdtemp: a name of its own, tried until one is new.
        std::random_device random;
        // create_directory returns false when the name already exists, which draws another pair of
        // random numbers.
        do
            path_ = std::filesystem::temp_directory_path() /
                    ("quilmor-" + std::to_string(random()) + std::to_string(random()));
        while (!std::filesystem::create_directory(path_));
#else
        // mkdtemp writes the chosen name over the six X's, so it needs a string it can change.
        std::string tmpl = (std::filesystem::temp_directory_path() / "quilmor-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
#endif
        // Taken before the move, as the destructor needs the way back.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        // Leaves first, because some systems refuse to remove a current directory.
        std::filesystem::current_path(old_);
        std::error_code ec;
        // A test may have taken write permission from the directory, and its entries could not be
        // removed then. Errors go to ec, so neither cleanup call throws for a file system error.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const {
        return path_;
    }

    // The names in the directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        // Directory iteration has no set order.
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::filesystem::path path_, old_;
};

// A file that cannot be opened reads as empty.
inline Bytes readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string readText(const std::filesystem::path& p) {
    const Bytes b = readBytes(p);
    return std::string(b.begin(), b.end());
}

inline void writeBytes(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
