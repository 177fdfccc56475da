// Where a path's root ends, as each system writes paths.
#include "os/path_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathNames, TheRootAndTheLastPart) {
    const struct {
        std::string path;
        // Bytes up to and including the separator that ends the root: "/etc/x" gives 1, and on
        // Windows "\\server\share\dir\f" gives 2+6+1+5+1 = 15. A drive without a separator,
        // "C:relative", counts as 0.
        std::size_t root;
        // May lie inside the root: "//server/share" is root for all its 14 bytes, yet its last
        // part is "share".
        std::string last;
    } cases[] = {
        {"/etc/x", 1, "x"},
        {"a/b", 0, "b"},
        {"PALVEK5.LNG", 0, "PALVEK5.LNG"},
#ifdef _WIN32
        {"C:\\Users\\J\xC3\xBCrgen\\x.po", 3, "x.po"},
        {"c:/x", 3, "x"},
        {"\\x\\y", 1, "y"},
        {"out\\de.po", 0, "de.po"},
        {"\\\\server\\share\\dir\\f", 15, "f"},
        {"//server/share", 14, "share"},
        {"\\\\?\\Z:\\tmp\\f", 7, "f"},
        {"\\\\?\\UNC\\server\\share\\f", 21, "f"},
        {"\\\\.\\C:\\f", 7, "f"},
        {"\\\\server", 0, "server"},
        {"C:relative", 0, "C:relative"},
#else
        {"out\\de.po", 0, "out\\de.po"}, // a backslash is a letter of a name here
        {"//x", 1, "x"},
#endif
    };
    for (const auto& c : cases) {
        // EXPECT lets the remaining paths run after a mismatch.
        EXPECT_EQ(pathRootLength(c.path), c.root) << c.path;
        EXPECT_EQ(std::string(lastPathPart(c.path)), c.last) << c.path;
    }
}

} // namespace
