// quilmor.exe under wine beside the Linux build: the same keys give the
// same screens and leave the same bytes, and the commands print the same.
// Run where QUILMOR_WINDOWS_EXE names the Windows build (tools/cross-build
// windows).
#include "../record_fixtures.h"
#include "../temp_dir.h"
#include "tmux_session.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const std::string kBinary = QUILMOR_BINARY;

const char* windowsExe() {
    return std::getenv("QUILMOR_WINDOWS_EXE");
}

std::string wine() {
    return shellQuote((fs::path(QUILMOR_SOURCE_DIR) / "tools" / "wine-run").string());
}

std::string wineRun() {
    return wine() + " " + shellQuote(windowsExe());
}

class WindowsProgram : public ::testing::Test {
  protected:
    fs::path linux = fs::temp_directory_path() / ("quilmor-linux-" + std::to_string(::getpid()));
    fs::path windows =
        fs::temp_directory_path() / ("quilmor-windows-" + std::to_string(::getpid()));

    void SetUp() override {
        if (windowsExe() == nullptr) GTEST_SKIP() << "QUILMOR_WINDOWS_EXE names no Windows build";
        for (const fs::path& d : {linux, windows}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
    }
    void TearDown() override {
        fs::remove_all(linux);
        fs::remove_all(windows);
    }
    // The same language file in both, written at the same moment.
    void sameFile(const Bytes& b) {
        for (const fs::path& d : {linux, windows}) {
            writeBytes(d / "PALVEK5.LNG", b);
            fs::last_write_time(d / "PALVEK5.LNG",
                                fs::file_time_type{} + std::chrono::hours(500000));
        }
    }
    // What the program wrote: standard output, then standard error, each as
    // it is (lines end in LF on both, as on Linux).
    static std::string run(const fs::path& dir, const std::string& program, const std::string& args,
                           int* status) {
        const fs::path errors = dir.string() + ".stderr"; // beside: the folder may be closed
        std::string out = output("cd " + shellQuote(dir.string()) + " && " + program + " " + args +
                                     " 2>" + shellQuote(errors.string()),
                                 status);
        const std::string err = readText(errors);
        fs::remove(errors);
        return out + "--- stderr\n" + err;
    }
};

TEST_F(WindowsProgram, TheSameKeysGiveTheSameScreensAndTheSameBytes) {
    Bytes file = newFileBytes();
    setField(file, 3, "Suchen [S]");
    sameFile(file);
    TmuxSession onLinux(linux, shellQuote(kBinary) + " 5");
    TmuxSession onWine(windows, wineRun() + " 5");
    ASSERT_TRUE(onLinux.waitForText("Editing LNG-File:"));
    ASSERT_TRUE(onWine.waitForText("Editing LNG-File:", 20000));
    onWine.waitFor([&] { return onWine.lines() == onLinux.lines(); });
    EXPECT_EQ(onWine.lines(), onLinux.lines());
    // Until wine's console reads the pane, keys go nowhere: Down until the
    // bar has moved, then back.
    for (int tries = 0; tries < 20 && onWine.line(1).find("eg: W") == std::string::npos; ++tries) {
        onWine.key("Down");
        onWine.waitFor([&] { return onWine.line(1).find("eg: W") != std::string::npos; }, 500);
    }
    ASSERT_NE(onWine.line(1).find("eg: W"), std::string::npos);
    onWine.key("Up");
    ASSERT_TRUE(onWine.waitForText("eg: [W]rite"));
    // Home and End as \e[H and \e[F: wine takes tmux's own \e[1~ and \e[4~
    // for no key.
    for (TmuxSession* t : {&onLinux, &onWine}) {
        t->key("Enter");
        t->keys({"-H", "1b", "5b", "46"});
        t->key("BSpace");
        t->type("x");
        t->keys({"Enter", "Down", "Down", "Enter"});
        t->keys({"-H", "1b", "5b", "48"});
        t->type("F");
        t->key("Enter");
    }
    ASSERT_TRUE(onLinux.waitForText("Fuchen [S]"));
    ASSERT_TRUE(onWine.waitForText("Fuchen [S]"));
    onWine.waitFor([&] { return onWine.lines() == onLinux.lines(); });
    EXPECT_EQ(onWine.lines(), onLinux.lines());
    for (TmuxSession* t : {&onLinux, &onWine})
        t->key("Escape");
    ASSERT_TRUE(onLinux.waitForText("Save LNG-file ?"));
    ASSERT_TRUE(onWine.waitForText("Save LNG-file ?"));
    EXPECT_EQ(onWine.lines(), onLinux.lines());
    for (TmuxSession* t : {&onLinux, &onWine})
        t->key("y");
    EXPECT_EQ(onLinux.exitStatus(), 0);
    EXPECT_EQ(onWine.exitStatus(), 0);
    const Bytes saved = readBytes(linux / "PALVEK5.LNG");
    EXPECT_EQ(textOf(saved, 1), "[W]ritx");
    EXPECT_EQ(textOf(saved, 3), "Fuchen [S]");
    EXPECT_EQ(readBytes(windows / "PALVEK5.LNG"), saved);
}

// With no file yet the save lock is taken on a lock file (a directory
// takes none on Windows), which goes once the file is there.
TEST_F(WindowsProgram, ANewFileIsSavedAsOnLinuxAndNothingElseIsLeft) {
    TmuxSession onLinux(linux, shellQuote(kBinary) + " 5");
    TmuxSession onWine(windows, wineRun() + " 5");
    ASSERT_TRUE(onLinux.waitForText("Editing LNG-File:"));
    ASSERT_TRUE(onWine.waitForText("Editing LNG-File:", 20000));
    for (int tries = 0; tries < 20 && !onWine.waitForText("Save LNG-file ?", 500); ++tries)
        onWine.key("Escape");
    onLinux.key("Escape");
    ASSERT_TRUE(onLinux.waitForText("Save LNG-file ?"));
    for (TmuxSession* t : {&onLinux, &onWine})
        t->key("y");
    EXPECT_EQ(onLinux.exitStatus(), 0);
    EXPECT_EQ(onWine.exitStatus(), 0);
    EXPECT_EQ(readBytes(windows / "PALVEK5.LNG"), readBytes(linux / "PALVEK5.LNG"));
    const auto names = [](const fs::path& d) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(d))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(windows), std::vector<std::string>{"PALVEK5.LNG"});
    EXPECT_EQ(names(linux), std::vector<std::string>{"PALVEK5.LNG"});
    EXPECT_EQ(onWine.lines(), onLinux.lines()); // no warning from either save
}

TEST_F(WindowsProgram, TheCommandsPrintTheSameAndExitTheSame) {
    Bytes file = newFileBytes();
    setField(file, 1, "[S]chreiben");
    setField(file, 3, "[S]uchen [Q]uit");
    sameFile(file);
    const std::string wine = wineRun();
    const std::string linuxProgram = shellQuote(kBinary);
    for (const std::string args : {"--export 5", "--export 5 --language de", "--check 5",
                                   "--text PALVEK5.LNG", "--template", "123", "--bogus"}) {
        SCOPED_TRACE(args);
        int onLinux = -1, onWine = -1;
        const std::string expected = run(linux, linuxProgram, args, &onLinux);
        EXPECT_EQ(run(windows, wine, args, &onWine), expected);
        EXPECT_EQ(onWine, onLinux);
    }
    // An export to a file leaves the same bytes.
    int status = -1;
    run(linux, linuxProgram, "--export 5 de.po", &status);
    run(windows, wine, "--export 5 de.po", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBytes(windows / "de.po"), readBytes(linux / "de.po"));
    // A translation imported, a dry run, an update and a PO file with a
    // mistake: the same words, the same bytes.
    std::string po = readText(linux / "de.po");
    po.replace(po.find("msgstr \"[S]chreiben\""), 20, "msgstr \"[S]chreiben!\"");
    for (const fs::path& d : {linux, windows}) {
        writeBytes(d / "de.po", Bytes(po.begin(), po.end()));
        writeBytes(d / "bad.po", Bytes{'m', 's', 'g', 'i', 'd', '\n'});
    }
    for (const std::string args : {"--import 5 --dry-run de.po", "--import 5 de.po",
                                   "--update de.po", "--import 5 bad.po"}) {
        SCOPED_TRACE(args);
        int onLinux = -1, onWine = -1;
        const std::string expected = run(linux, linuxProgram, args, &onLinux);
        EXPECT_EQ(run(windows, wine, args, &onWine), expected);
        EXPECT_EQ(onWine, onLinux);
    }
    EXPECT_EQ(textOf(readBytes(linux / "PALVEK5.LNG"), 1), "[S]chreiben!");
    EXPECT_EQ(readBytes(windows / "PALVEK5.LNG"), readBytes(linux / "PALVEK5.LNG"));
    EXPECT_EQ(readBytes(windows / "de.po"), readBytes(linux / "de.po"));
}

// Paths as Windows users type them: backslashes, a drive letter, the long
// form and letters beyond ASCII, through every command that reads or
// writes a path, leave what slash paths leave on Linux.
TEST_F(WindowsProgram, PathsAsWindowsUsersTypeThem) {
    Bytes file = newFileBytes();
    setField(file, 1,
             "[Z]ur\x81"
             "ck");
    Bytes theirs = file;
    setField(theirs, 25, "Neu");
    for (const fs::path& d : {linux, windows}) {
        fs::create_directories(d / "out");
        writeBytes(d / "out" / "base.lng", file);
        writeBytes(d / "out" / "ours.lng", file);
        writeBytes(d / "out" / "theirs.lng", theirs);
        fs::create_directories(d / "\xC3\x9C"
                                   "bersetzungen");
        writeBytes(d /
                       "\xC3\x9C"
                       "bersetzungen" /
                       "PALVEK5.LNG",
                   file);
    }
    // Wine's Z: is the Linux root.
    std::string z = "Z:" + windows.string();
    std::replace(z.begin(), z.end(), '/', '\\');
    const std::string lang = "\xC3\x9C"
                             "bersetzungen";
    const struct {
        std::string onWine, onLinux;
        const char* writes; // the file it writes, or ""
    } cases[] = {
        {"--export '" + lang + "\\PALVEK5.LNG' 'out\\de.po'",
         "--export '" + lang + "/PALVEK5.LNG' out/de.po", "out/de.po"},
        {"--template '.\\out\\t.pot'", "--template ./out/t.pot", "out/t.pot"},
        {"--export '" + z + "\\" + lang + "\\PALVEK5.LNG' '" + z + "\\out\\z.po'",
         "--export '" + lang + "/PALVEK5.LNG' out/z.po", "out/z.po"},
        {"--export '" + lang + "\\PALVEK5.LNG' '\\\\?\\" + z + "\\out\\long.po'",
         "--export '" + lang + "/PALVEK5.LNG' out/long.po", "out/long.po"},
        {"--update 'out\\de.po'", "--update out/de.po", "out/de.po"},
        {"--check '" + lang + "\\PALVEK5.LNG'", "--check '" + lang + "/PALVEK5.LNG'", ""},
        {"--import '" + lang + "\\PALVEK5.LNG' 'out\\de.po'",
         "--import '" + lang + "/PALVEK5.LNG' out/de.po", ""},
        {"--text '" + lang + "\\PALVEK5.LNG'", "--text '" + lang + "/PALVEK5.LNG'", ""},
        {"--merge 'out\\base.lng' 'out\\ours.lng' 'out\\theirs.lng'",
         "--merge out/base.lng out/ours.lng out/theirs.lng", "out/ours.lng"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onWine);
        int onLinux = -1, onWine = -1;
        run(linux, shellQuote(kBinary), c.onLinux, &onLinux);
        const std::string said = run(windows, wineRun(), c.onWine, &onWine);
        EXPECT_EQ(onWine, onLinux) << said;
        if (*c.writes != '\0') {
            ASSERT_TRUE(fs::exists(windows / c.writes)) << said;
            EXPECT_EQ(readText(windows / c.writes), readText(linux / c.writes));
        }
    }
    EXPECT_EQ(readBytes(windows / lang / "PALVEK5.LNG"), readBytes(linux / lang / "PALVEK5.LNG"));
}

// A console program that loads user32 gets no logoff or shutdown events;
// the manifest makes UTF-8 the "ANSI" code page and allows long paths; the
// version shows in Explorer; no time stamp, so that two builds give one exe.
TEST_F(WindowsProgram, TheExeIsAsWindowsWantsIt) {
    const Bytes exe = readBytes(windowsExe());
    std::string text(exe.begin(), exe.end());
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("user32"), std::string::npos);
    EXPECT_NE(text.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/"
                        "WindowsSettings\">UTF-8</activeCodePage>"),
              std::string::npos);
    EXPECT_NE(text.find(">true</longPathAware>"), std::string::npos);
    const auto utf16 = [](const std::string& s) {
        std::string out;
        for (char c : s)
            out += std::string{c, '\0'};
        return out;
    };
    const std::size_t version = text.find(utf16("FileVersion"));
    ASSERT_NE(version, std::string::npos);
    EXPECT_LT(text.find(utf16("1.0.0"), version), version + 32); // its value, aligned
    ASSERT_GT(exe.size(), 0x40u);
    const std::size_t pe = exe[0x3C] | exe[0x3D] << 8 | exe[0x3E] << 16;
    ASSERT_EQ(text.substr(pe, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(exe[pe + 8] | exe[pe + 9] | exe[pe + 10] | exe[pe + 11], 0); // the time stamp
}

// The libraries wine's loader says the program's own process loaded, by
// their names in lower case, from a +pid,+loaddll trace.
std::set<std::string> loadedByTheProgram(const std::string& trace) {
    std::set<std::string> out;
    std::string pid;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t name = line.find("Loaded L\"");
        if (name == std::string::npos) continue;
        std::string dll = line.substr(name + 9, line.find('"', name + 9) - name - 9);
        dll = dll.substr(dll.rfind('\\') + 1);
        for (char& c : dll)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (pid.empty() && dll == "quilmor.exe") pid = line.substr(0, line.find(':'));
        if (!pid.empty() && line.compare(0, pid.size() + 1, pid + ":") == 0) out.insert(dll);
    }
    return out;
}

// Windows sends no logoff or shutdown event to a console program that has
// loaded user32 or gdi32: neither is imported, nor SHELL32 which brings
// both, and a session that meets no held file loads none of the three.
// Winsock is a door's: loaded at its first socket call, not at the start.
TEST_F(WindowsProgram, NoWindowLibraryIsImportedOrLoaded) {
    const char* const windowLibraries[] = {"user32.dll", "gdi32.dll", "shell32.dll", "ws2_32.dll"};
    int status = -1;
    std::string imports =
        output("x86_64-w64-mingw32-objdump -p " + shellQuote(windowsExe()) + " | grep 'DLL Name:'",
               &status);
    for (char& c : imports)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(imports.find("kernel32.dll"), std::string::npos) << imports;
    for (const char* dll : windowLibraries)
        EXPECT_EQ(imports.find(dll), std::string::npos) << imports;
    writeBytes(windows / "PALVEK5.LNG", newFileBytes());
    const std::string traced = "QUILMOR_WINEDEBUG=+pid,+loaddll " + wineRun();
    for (const std::string args : {"--version", "--check 5", "--export 5 de.po", "123"}) {
        SCOPED_TRACE(args);
        const std::set<std::string> loaded =
            loadedByTheProgram(run(windows, traced, args, &status));
        EXPECT_TRUE(loaded.count("kernel32.dll")) << loaded.size();
        for (const char* dll : windowLibraries)
            EXPECT_FALSE(loaded.count(dll)) << dll;
    }
    // The editor in its console, a save and the leave.
    const fs::path trace = windows.string() + ".trace";
    {
        TmuxSession editor(windows, traced + " 5 2>" + shellQuote(trace.string()));
        ASSERT_TRUE(editor.waitForText("Editing LNG-File:", 20000));
        for (int tries = 0; tries < 20 && !editor.waitForText("Save LNG-file ?", 500); ++tries)
            editor.key("Escape");
        editor.key("y");
        EXPECT_EQ(editor.exitStatus(20000), 0);
    }
    const std::set<std::string> loaded = loadedByTheProgram(readText(trace));
    fs::remove(trace);
    EXPECT_TRUE(loaded.count("advapi32.dll")) << loaded.size();
    for (const char* dll : windowLibraries)
        EXPECT_FALSE(loaded.count(dll)) << dll;
}

// A command's lines in cmd read right whatever the console's code page:
// they go to the console as UTF-16.
TEST_F(WindowsProgram, CommandOutputReadsRightInCmdWhateverItsCodePage) {
    Bytes file = newFileBytes();
    setField(file, 1,
             "[Z]ur\x81"
             "ck");
    writeBytes(windows / "PALVEK5.LNG", file);
    std::string exe = "Z:" + std::string(windowsExe());
    std::replace(exe.begin(), exe.end(), '/', '\\');
    for (const char* codePage : {"437", "850", "65001"}) {
        SCOPED_TRACE(codePage);
        // Wine's cmd now and then fails to start a program on a busy
        // machine ("Application could not be started"): once more then.
        for (int attempt = 1;; ++attempt) {
            TmuxSession cmd(
                windows,
                shellQuote((fs::path(QUILMOR_SOURCE_DIR) / "tools" / "wine-run").string()) +
                    " cmd /c " +
                    shellQuote(std::string("chcp ") + codePage + " >nul & " + exe +
                               " --check PALVEK5.LNG"),
                100, 10);
            const bool shown = cmd.waitFor(
                [&] {
                    const std::string all = cmd.line(1) + cmd.line(2) + cmd.line(3);
                    return all.find("of entry 1") != std::string::npos ||
                           all.find("could not be started") != std::string::npos;
                },
                30000);
            if (attempt < 3 && shown &&
                (cmd.line(1) + cmd.line(2)).find("could not be started") != std::string::npos)
                continue;
            EXPECT_TRUE(cmd.waitForText("of entry 1 \"[Z]ur\xC3\xBC"
                                        "ck\"",
                                        1000))
                << cmd.line(1);
            break;
        }
    }
}

// What the zip holds besides the program is Windows text for Notepad:
// UTF-8 with a byte-order mark, CR LF line ends; the README is the Windows
// user's guide, linking to nothing the zip lacks; the manual is its
// Windows edition, never hyphenated (a command cut at a line's end cannot
// be copied into cmd).
TEST_F(WindowsProgram, TheZipsTextsAreWindowsText) {
    const fs::path staged = fs::path(windowsExe()).parent_path() / "zip" / "quilmor";
    if (!fs::exists(staged / "README.md")) GTEST_SKIP() << "no zip staged beside the program";
    for (const char* name : {"README.md", "LICENSE.txt", "quilmor.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = readText(staged / name);
        EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
        std::size_t lines = 0, crlf = 0;
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 1)) {
            ++lines;
            crlf += at > 0 && text[at - 1] == '\r';
        }
        EXPECT_GT(lines, 10u);
        EXPECT_EQ(crlf, lines);
    }
    const std::string readme = readText(staged / "README.md");
    EXPECT_NE(readme.find("quilmor.exe"), std::string::npos);
    EXPECT_EQ(readme.find("cmake -S"), std::string::npos); // not the developer's README
    for (std::size_t at = readme.find("]("); at != std::string::npos;
         at = readme.find("](", at + 1)) {
        const std::string target = readme.substr(at + 2, readme.find(')', at) - at - 2);
        if (target.starts_with("https://") || target.starts_with("#")) continue;
        EXPECT_TRUE(fs::exists(staged / target.substr(0, target.find('#')))) << target;
    }
    const std::string manual = readText(staged / "quilmor.txt");
    EXPECT_EQ(manual.find("\xE2\x80\x90"), std::string::npos); // U+2010, a hyphen's break
    EXPECT_NE(manual.find("%LOCALAPPDATA%\\quilmor"), std::string::npos);
    EXPECT_NE(manual.find("DACL"), std::string::npos);
}

// Nothing the zip says, nor --help on Windows, gives advice only a Unix
// system can follow.
TEST_F(WindowsProgram, NothingSaysWhatOnlyUnixHas) {
    const fs::path staged = fs::path(windowsExe()).parent_path() / "zip" / "quilmor";
    if (!fs::exists(staged / "README.md")) GTEST_SKIP() << "no zip staged beside the program";
    int status = -1;
    const std::string help = run(windows, wineRun(), "--help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find("%LOCALAPPDATA%\\quilmor"), std::string::npos) << help;
    const std::regex unixOnly(
        "apt-get|apt install|sudo |/dev/null|\\bfg\\b|~/|SIGHUP|SIGTERM|XDG_|Ctrl-Z suspends|"
        "/usr/|\\broot\\b");
    const std::pair<const char*, std::string> texts[] = {
        {"README.md", readText(staged / "README.md")},
        {"quilmor.txt", readText(staged / "quilmor.txt")},
        {"LICENSE.txt", readText(staged / "LICENSE.txt")},
        {"--help", help},
    };
    for (const auto& [name, text] : texts) {
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, unixOnly))
            << name << ": " << found.str() << " in \""
            << text.substr(found.position() > 60 ? found.position() - 60 : 0, 120) << "\"";
    }
}

// As Explorer starts it, in a console of its own (as wine gives one from a
// terminal): a language file's path, alone, is opened; every ending with
// a message waits for a key before the window goes.
TEST_F(WindowsProgram, StartedByExplorerItOpensAPathOrWaitsWithItsMessage) {
    Bytes file = newFileBytes();
    setField(file, 1, "[S]chreiben");
    writeBytes(windows / "theirs.lng", file);
    writeBytes(windows / "short.LNG", Bytes(100, 'x'));
    std::string po = "msgid \"\"\nmsgstr \"\"\n";
    while (po.size() < 3000)
        po += "# a translator's comment\n";
    writeBytes(windows / "de.po", Bytes(po.begin(), po.end()));
    const auto windowsPath = [&](const char* name) {
        std::string path = "Z:" + (windows / name).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        return shellQuote(path);
    };
    TmuxSession opened(windows, wineRun() + " " + windowsPath("theirs.lng"));
    EXPECT_TRUE(opened.waitForText("Editing LNG-File: theirs.lng", 20000));
    EXPECT_TRUE(opened.waitForText("[S]chreiben"));
    const struct {
        std::string args;
        const char* said;
    } cases[] = {
        {"", "No or wrong parameter !"},
        {windowsPath("de.po"), "No correct language file-format !"},
        {windowsPath("short.LNG"), "Editor aborted."},
        {windowsPath("missing.LNG"), "No or wrong parameter !"},
        {windowsPath("theirs.lng") + " " + windowsPath("short.LNG"), "No or wrong parameter !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        TmuxSession ending(windows, wineRun() + " " + c.args);
        ASSERT_TRUE(ending.waitForText("Press a key to close this window.", 20000));
        EXPECT_TRUE(ending.waitForText(c.said));
        EXPECT_EQ(ending.exitStatus(500), -1); // still waiting
        ending.type("x");
        EXPECT_EQ(ending.exitStatus(20000), 0);
    }
}

// A leave that has something to say (the reader's mode names the save)
// says it and waits too; one with nothing to say closes at once.
TEST_F(WindowsProgram, StartedByExplorerALeaveWithWordsWaits) {
    writeBytes(windows / "PALVEK5.LNG", newFileBytes());
    TmuxSession reader(windows, "QUILMOR_READER=1 " + wineRun() + " 5");
    ASSERT_TRUE(reader.waitForText("Editing LNG-File:", 20000));
    for (int tries = 0; tries < 20 && !reader.waitForText("Save LNG-file ?", 500); ++tries)
        reader.key("Escape");
    reader.key("y");
    ASSERT_TRUE(reader.waitForText("Press a key to close this window.", 20000));
    EXPECT_TRUE(reader.waitForText("PALVEK5.LNG saved"));
    EXPECT_EQ(reader.exitStatus(500), -1);
    reader.type("x");
    EXPECT_EQ(reader.exitStatus(20000), 0);
    TmuxSession plain(windows, wineRun() + " 5");
    ASSERT_TRUE(plain.waitForText("Editing LNG-File:", 20000));
    for (int tries = 0; tries < 20 && !plain.waitForText("Save LNG-file ?", 500); ++tries)
        plain.key("Escape");
    plain.key("y");
    EXPECT_EQ(plain.exitStatus(20000), 0);
}

// Another program holding a file (hold_file.exe: without sharing, or with
// "read" read and shared for reading only) until the holder is dropped.
struct Holder {
    FILE* input = nullptr;
    fs::path marker;
    Holder(const std::string& wine, const fs::path& file, const char* how) {
        marker = file.string() + ".held";
        fs::remove(marker);
        const std::string holder =
            (fs::path(windowsExe()).parent_path() / "hold_file.exe").string();
        input = ::popen((wine + " " + shellQuote(holder) + " " + shellQuote(file.string()) + " " +
                         shellQuote(marker.string()) + " " + how)
                            .c_str(),
                        "w");
        if (input != nullptr) waitUntil([&] { return fs::exists(marker); }, 20000);
    }
    bool holds() const { return input != nullptr && fs::exists(marker); }
    ~Holder() {
        if (input != nullptr) ::pclose(input);
        fs::remove(marker);
    }
};

// A file another program holds is named as held, in one wording, however
// it is held: at the start, by every command, and by a save; a file held
// without sharing is never opened as the built-in texts alone.
TEST_F(WindowsProgram, AHeldFileIsNamedAsHeldAtTheStartAndByTheCommands) {
    Bytes file = newFileBytes();
    setField(file, 3, "[S]uchen [Q]uit");
    writeBytes(windows / "PALVEK5.LNG", file);
    int status = -1;
    std::string po = run(windows, wineRun(), "--export 5", &status);
    po = po.substr(0, po.find("--- stderr\n"));
    const std::string untranslated = "msgid \"[W]rite\"\nmsgstr \"\"";
    ASSERT_NE(po.find(untranslated), std::string::npos) << po;
    po.replace(po.find(untranslated), untranslated.size(),
               "msgid \"[W]rite\"\nmsgstr \"[W]eiter\"");
    writeBytes(windows / "de.po", Bytes(po.begin(), po.end()));
    writeBytes(windows / "held.po", Bytes(po.begin(), po.end()));
    const struct {
        const char* how; // hold_file's way: "" without sharing, "read"
        const char* held;
        const char* args;
        const char* said; // what standard error says; "" where the command works
        int status;
    } cases[] = {
        {"", "PALVEK5.LNG", "--check 5", "quilmor: PALVEK5.LNG: used by another program", 2},
        {"", "PALVEK5.LNG", "--import 5 de.po", "PALVEK5.LNG: used by another program", 1},
        {"read", "PALVEK5.LNG", "--check 5", "", 0},
        {"read", "PALVEK5.LNG", "--import 5 de.po",
         "PALVEK5.LNG: not saved: used by another program", 1},
        {"", "held.po", "--import 5 held.po", "quilmor: held.po: used by another program", 1},
        {"", "held.po", "--update held.po", "quilmor: held.po: used by another program", 1},
        {"read", "held.po", "--update held.po", "held.po: not saved: used by another program", 1},
        {"", "held.po", "--export 5 held.po", "quilmor: held.po: used by another program", 1},
        {"read", "held.po", "--export 5 held.po", "quilmor: held.po: used by another program", 1},
        {"read", "held.po", "--template held.po", "quilmor: held.po: used by another program", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.held + ": " + c.args);
        const Holder holder(wine(), windows / c.held, c.how);
        ASSERT_TRUE(holder.holds()) << "the holder did not start";
        const std::string said = run(windows, wineRun(), c.args, &status);
        const std::string err = said.substr(said.find("--- stderr\n"));
        if (*c.said != '\0') {
            EXPECT_NE(err.find(c.said), std::string::npos) << said;
        }
        EXPECT_EQ(err.find("busy"), std::string::npos) << said;
        EXPECT_EQ(status, c.status) << said;
    }
    EXPECT_EQ(readBytes(windows / "PALVEK5.LNG"), file);
    EXPECT_EQ(readText(windows / "held.po"), po);
    // The editor: row 25 says it at the start, and for a save.
    {
        const Holder holder(wine(), windows / "PALVEK5.LNG", "");
        ASSERT_TRUE(holder.holds());
        TmuxSession editor(windows, wineRun() + " 5");
        EXPECT_TRUE(editor.waitForText("PALVEK5.LNG: used by another program", 20000));
    }
    const Holder reading(wine(), windows / "PALVEK5.LNG", "read");
    ASSERT_TRUE(reading.holds());
    TmuxSession editor(windows, wineRun() + " 5");
    ASSERT_TRUE(editor.waitForText("[S]uchen [Q]uit", 20000));
    for (int tries = 0; tries < 20 && !editor.waitForText("Save LNG-file ?", 500); ++tries)
        editor.key("Escape");
    editor.key("y");
    EXPECT_TRUE(editor.waitForText("PALVEK5.LNG not saved: used by another program", 20000))
        << editor.line(25);
}

// Started on the built-in texts because the file was held, a save once it
// is free merges with it as any save does, and says so in those terms: the
// file's texts were there all along, not saved meanwhile.
TEST_F(WindowsProgram, ASaveAfterAHeldStartSaysTheFileCouldBeReadAgain) {
    Bytes file = newFileBytes();
    setField(file, 1, "[S]chreiben");
    setField(file, 3, "[S]uchen [Q]uit");
    writeBytes(windows / "PALVEK5.LNG", file);
    auto holder = std::make_unique<Holder>(wine(), windows / "PALVEK5.LNG", "");
    ASSERT_TRUE(holder->holds());
    TmuxSession editor(windows, wineRun() + " 5");
    ASSERT_TRUE(editor.waitForText("the built-in texts are shown", 20000));
    // Entry 3, edited at its end.
    for (int tries = 0; tries < 20 && editor.line(1).find("eg: [S]earch") == std::string::npos;
         ++tries) {
        editor.key("Down");
        editor.waitFor([&] { return editor.line(1).find("eg: [S]earch") != std::string::npos; },
                       500);
    }
    ASSERT_NE(editor.line(1).find("eg: [S]earch"), std::string::npos);
    editor.key("Enter");
    editor.keys({"-H", "1b", "5b", "46"}); // End
    editor.type("!");
    editor.key("Enter");
    ASSERT_TRUE(editor.waitForText("[Q]uit!"));
    holder.reset();
    editor.key("Escape");
    ASSERT_TRUE(editor.waitForText("Save LNG-file ?"));
    EXPECT_TRUE(editor.waitForText(
        "entry 3 is \"[S]uchen [Q]uit\" in the file; Y replaces it, Esc goes back"))
        << editor.line(25);
    editor.key("y");
    ASSERT_TRUE(editor.waitForText("Press a key to close this window.", 20000));
    EXPECT_TRUE(editor.waitForText("PALVEK5.LNG could be read again: 1 of its texts kept where "
                                   "not edited"))
        << editor.line(1) << "\n"
        << editor.line(2) << "\n"
        << editor.line(3);
    EXPECT_TRUE(editor.waitForText(
        "PALVEK5.LNG entry 3: replaced \"[S]uchen [Q]uit\", the file's own text"));
    const std::string screen = [&] {
        std::string all;
        for (const std::string& l : editor.lines())
            all += l + "\n";
        return all;
    }();
    EXPECT_EQ(screen.find("saved meanwhile"), std::string::npos) << screen;
    editor.type("x");
    EXPECT_EQ(editor.exitStatus(20000), 0);
    const Bytes saved = readBytes(windows / "PALVEK5.LNG");
    EXPECT_EQ(textOf(saved, 1), "[S]chreiben");
    EXPECT_EQ(textOf(saved, 3), "[S]earch [Cursor Left/Right/Up/Down] [Q]uit!");
}

// A DOOR32.SYS whose line 2 names no socket of this process (a handle
// not inherited, a file's handle) is refused by its line, as on Linux.
TEST_F(WindowsProgram, ADropFileThatNamesNoSocketIsRefusedByItsLine) {
    writeBytes(windows / "PALVEK5.LNG", newFileBytes());
    for (const char* handle : {"4242", "0"}) {
        SCOPED_TRACE(handle);
        const std::string drop =
            std::string("2\r\n") + handle +
            "\r\n38400\r\nTest BBS\r\n1\r\nSys Op\r\nsysop\r\n255\r\n60\r\n1\r\n1\r\n";
        writeBytes(windows / "DOOR32.SYS", Bytes(drop.begin(), drop.end()));
        int status = -1;
        const std::string said = run(windows, wineRun(), "--door DOOR32.SYS 5", &status);
        EXPECT_NE(said.find(std::string("quilmor: DOOR32.SYS: line 2: ") + handle +
                            " is no socket this program was given"),
                  std::string::npos)
            << said;
        EXPECT_EQ(status, 2);
    }
}

// Where a message tells how to mend something, it says the Windows way.
// A folder where the file may be written but nothing created (Modify on
// the file without Create in the folder; an immutable folder stands in for
// it): both builds write the file in place.
TEST_F(WindowsProgram, AFolderThatAllowsNoNewFileIsSavedInPlace) {
    sameFile(newFileBytes());
    int status = -1;
    std::string po = run(linux, shellQuote(kBinary), "--export 5", &status);
    po = po.substr(0, po.find("--- stderr\n"));
    const std::string untranslated = "msgid \"[W]rite\"\nmsgstr \"\"";
    ASSERT_NE(po.find(untranslated), std::string::npos);
    po.replace(po.find(untranslated), untranslated.size(),
               "msgid \"[W]rite\"\nmsgstr \"[W]eiter\"");
    for (const fs::path& d : {linux, windows})
        writeBytes(d / "de.po", Bytes(po.begin(), po.end()));
    if (std::system(("chattr +i " + shellQuote(linux.string()) + " " +
                     shellQuote(windows.string()) + " 2>/dev/null")
                        .c_str()) != 0)
        GTEST_SKIP() << "needs chattr on this file system (root)";
    struct Unfreeze {
        std::string dirs;
        ~Unfreeze() { [[maybe_unused]] int r = std::system(("chattr -i " + dirs).c_str()); }
    } unfreeze{shellQuote(linux.string()) + " " + shellQuote(windows.string())};
    int onLinux = -1, onWine = -1;
    const std::string expected = run(linux, shellQuote(kBinary), "--import 5 de.po", &onLinux);
    EXPECT_EQ(onLinux, 0) << expected;
    EXPECT_EQ(run(windows, wineRun(), "--import 5 de.po", &onWine), expected);
    EXPECT_EQ(onWine, 0);
    EXPECT_EQ(textOf(readBytes(windows / "PALVEK5.LNG"), 1), "[W]eiter");
    EXPECT_EQ(readBytes(windows / "PALVEK5.LNG"), readBytes(linux / "PALVEK5.LNG"));
}

TEST_F(WindowsProgram, MessagesSayTheWindowsWay) {
    writeBytes(windows / "u16.po", Bytes{0xFF, 0xFE, 'm', 0, 's', 0, 'g', 0});
    int status = -1;
    const std::string said = run(windows, wineRun(), "--import 5 u16.po", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("save it as UTF-8 (Notepad: Save as, Encoding UTF-8)"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("iconv"), std::string::npos) << said;
    writeBytes(windows / "PALVEK5.LNG", newFileBytes());
    const std::string spell = run(windows, wineRun(), "--check 5 --spell xx_YY", &status);
    EXPECT_EQ(spell.find("apt-get"), std::string::npos) << spell;
}

} // namespace
