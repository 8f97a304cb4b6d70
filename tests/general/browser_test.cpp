/*
 * Tests how a registered browser command becomes a program-and-address argument vector, how the
 * Exec line of a desktop entry is found, and how a browser is started without a shell. The
 * table-driven cases go through BrowserArgumentVector alone, while the launch tests start
 * FakeBrowser, a shell script that records each argument it receives. ScopedEnv sets or unsets XDG
 * and BROWSER variables for one test and puts back the earlier state when it ends. The
 * hostile-address test changes into its temporary folder and back to "/", so that a file a shell
 * would create by a relative name lands where it is checked.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Browser.h"
#include "TestSupport.h"

namespace {

using Words = std::vector<std::string>;

// --- reducing a registered command to an argument vector ---------------------------------------

struct CommandCase {
  const char* name;
  std::string command;
  // An empty vector means no program could be found in the command.
  Words expected;  // with the address "URL"
};

// Makes gtest print only the case name for a failing parameter, not the whole struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class BrowserArgumentsTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(BrowserArgumentsTest, ReducesTheCommandToProgramAndAddress) {
  EXPECT_EQ(BrowserArgumentVector(GetParam().command, "URL"), GetParam().expected);
}

// The last argument turns each case's name into the test name, so names must be unique and made of
// letters, digits or underscores. The cases show the rules: Windows paths are lower-cased and cut
// after the first ".exe" (\"c:\\x.exe\\y.exe\" gives c:\\x.exe); Linux paths keep their case;
// options after the program and field codes such as %U or @@u are dropped; env and flatpak keep
// their own words up to the program they start, and give nothing when that program is missing.
INSTANTIATE_TEST_SUITE_P(
    Commands, BrowserArgumentsTest,
    ::testing::Values(
        CommandCase{"Empty", "", {}}, CommandCase{"OnlyBlanks", "  \t ", {}},
        CommandCase{"WindowsQuotedWithOptions",
                    "\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"",
                    {"c:\\program files\\mozilla firefox\\firefox.exe", "URL"}},
        CommandCase{
            "WindowsUpperCasePath", "C:\\APPS\\BROWSER.EXE %1", {"c:\\apps\\browser.exe", "URL"}},
        CommandCase{"WindowsCutAtFirstExe", "\"c:\\x.exe\\y.exe\" %1", {"c:\\x.exe", "URL"}},
        CommandCase{"WindowsUnquotedWithPlaceholder",
                    "c:\\apps\\browser.exe %1",
                    {"c:\\apps\\browser.exe", "URL"}},
        CommandCase{"LinuxPlain", "firefox-esr", {"firefox-esr", "URL"}},
        CommandCase{"LinuxFieldCodesAndOptionsDropped",
                    "/usr/bin/chromium --incognito %U",
                    {"/usr/bin/chromium", "URL"}},
        CommandCase{"LinuxCaseKept", "/opt/MyBrowser/Browse %u", {"/opt/MyBrowser/Browse", "URL"}},
        CommandCase{"LinuxQuotedProgram",
                    "\"/opt/My Browser/browse\" %f",
                    {"/opt/My Browser/browse", "URL"}},
        CommandCase{"LinuxQuotedEscapes", "\"/opt/a\\\"b/browse\" %u", {"/opt/a\"b/browse", "URL"}},
        // Wrappers are followed to the program they start and kept with their own words.
        CommandCase{"EnvWithAssignments",
                    "env MOZ_ENABLE_WAYLAND=1 GDK_BACKEND=x11 firefox --new-window %u",
                    {"env", "MOZ_ENABLE_WAYLAND=1", "GDK_BACKEND=x11", "firefox", "URL"}},
        CommandCase{"EnvWithOptions",
                    "/usr/bin/env -u DISPLAY -i A=b -- /opt/b/browse %U",
                    {"/usr/bin/env", "-u", "DISPLAY", "-i", "A=b", "--", "/opt/b/browse", "URL"}},
        CommandCase{"FlatpakRun",
                    "/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=firefox "
                    "--file-forwarding org.mozilla.firefox @@u %u @@",
                    {"/usr/bin/flatpak", "run", "--branch=stable", "--arch=x86_64",
                     "--command=firefox", "--file-forwarding", "org.mozilla.firefox", "URL"}},
        CommandCase{"EnvAroundFlatpak",
                    "env X=1 flatpak run org.chromium.Chromium %U",
                    {"env", "X=1", "flatpak", "run", "org.chromium.Chromium", "URL"}},
        CommandCase{"EnvWithoutACommand", "env A=1", {}},
        CommandCase{"FlatpakWithoutAnApplication", "flatpak run --branch=stable", {}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The address holds shell metacharacters and quotes, yet it must come back as one unchanged
// element in both the Linux and the Windows form.
TEST(BrowserArgumentsTest, AddressIsOneArgumentWhateverItHolds) {
  const std::string url = "https://x.example/?a=1&b=2; rm -rf ~ $(id) `id` \"q\" 'q' | tee";
  EXPECT_EQ(BrowserArgumentVector("firefox %u", url), (Words{"firefox", url}));
  EXPECT_EQ(BrowserArgumentVector("C:\\B.EXE %1", url), (Words{"c:\\b.exe", url}));
}

TEST(DesktopEntryTest, FindsTheExecLineOfTheDesktopEntryGroup) {
  // Only Exec in the [Desktop Entry] group counts: the Exec of the action group and the ExecFoo
  // key are skipped, blanks around '=' are trimmed, and \\s becomes a space, giving "/usr/bin/b 1
  // %u".
  EXPECT_EQ(browser_detail::DesktopEntryExec(
                "[Desktop Action new]\nExec=wrong\n"
                "[Desktop Entry]\nName=B\nExecFoo=no\nExec = /usr/bin/b\\s1 %u\n"),
            "/usr/bin/b 1 %u");
  EXPECT_EQ(browser_detail::DesktopEntryExec("[Desktop Entry]\nName=B\n"), "");
  EXPECT_EQ(browser_detail::DesktopEntryExec(""), "");
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  // A null value unsets the variable for the test, and an existing value is remembered first.
  ScopedEnv(const char* name, const std::string* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
      hadOld_ = true;
    }
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (hadOld_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  // Tells an unset variable apart from one set to the empty string, so the destructor restores the
  // right one of the two.
  bool hadOld_ = false;
};

TEST(DesktopEntryTest, LooksUpTheDesktopIdInTheDataFolders) {
  TempDir home, system;
  ASSERT_EQ(::mkdir(home.File("applications").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(system.File("applications").c_str(), 0700), 0);
  WriteFile(system.File("applications/web.desktop"), "[Desktop Entry]\nExec=system-web %u\n");
  WriteFile(system.File("applications/other.desktop"), "[Desktop Entry]\nExec=other %u\n");
  WriteFile(home.File("applications/web.desktop"), "[Desktop Entry]\nExec=home-web %u\n");
  // The "/nonexistent" entry in XDG_DATA_DIRS is skipped. web.desktop exists in both folders and
  // the one under XDG_DATA_HOME wins. An id containing ".." gives "" even though the path it names
  // exists.
  const std::string homePath = home.Folder(), systemPath = "/nonexistent:" + system.Folder();
  ScopedEnv dataHome("XDG_DATA_HOME", &homePath);
  ScopedEnv dataDirs("XDG_DATA_DIRS", &systemPath);
  EXPECT_EQ(browser_detail::ExecOfDesktopId("web.desktop"), "home-web %u");
  EXPECT_EQ(browser_detail::ExecOfDesktopId("other.desktop"), "other %u");
  EXPECT_EQ(browser_detail::ExecOfDesktopId("absent.desktop"), "");
  EXPECT_EQ(browser_detail::ExecOfDesktopId("../applications/web.desktop"), "");
}

// --- starting a fake browser -------------------------------------------------------------------

// A fake browser: a script that records each argument it receives on a line of its own.
class FakeBrowser {
 public:
  explicit FakeBrowser(const std::string& folder)
      : script_(folder + "fake-browser"), record_(folder + "args.txt") {
    // Writes to a ".part" file and renames it, so the record file appears only once it holds every
    // argument.
    WriteFile(script_, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record_ +
                           ".part'\nmv '" + record_ + ".part' '" + record_ + "'\n");
    ::chmod(script_.c_str(), 0755);
  }
  const std::string& Path() const { return script_; }

  // The recorded arguments, once the detached browser has run; empty after the timeout.
  Words WaitForArguments() const {
    // The browser is started detached and there is no process to wait for, so the record file is
    // polled every 20 ms for up to 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (::access(record_.c_str(), F_OK) == 0) {
        Words words;
        std::string text = ReadFile(record_), line;
        // printf ends every argument with '\n', so the last line is pushed too. "a" and "b" come
        // back as {"a", "b"}.
        for (const char c : text) {
          if (c == '\n') {
            words.push_back(line);
            line.clear();
          } else {
            line += c;
          }
        }
        return words;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

 private:
  std::string script_;
  std::string record_;
};

// If a shell parsed this address, touch would create PWNED, PWNED2 or PWNED3 in the working
// folder, which the test then checks for.
const std::string kHostileUrl =
    "https://x.example/a b?c=1&d=2; touch PWNED $(touch PWNED2) `touch PWNED3`";

TEST(LaunchBrowserTest, StartsTheProgramWithTheAddressAsDataAndWithoutAShell) {
  TempDir dir;
  const FakeBrowser browser(dir.Folder());
  ASSERT_EQ(::chdir(dir.Folder().c_str()), 0);
  // The quoted program path is kept and "--new-window" is dropped, so the script must receive the
  // address as its only argument.
  EXPECT_TRUE(LaunchBrowserWith("\"" + browser.Path() + "\" --new-window %u", kHostileUrl));
  EXPECT_EQ(browser.WaitForArguments(), Words{kHostileUrl});
  EXPECT_NE(::access(dir.File("PWNED").c_str(), F_OK), 0);
  EXPECT_NE(::access(dir.File("PWNED2").c_str(), F_OK), 0);
  EXPECT_NE(::access(dir.File("PWNED3").c_str(), F_OK), 0);
  // Leaves the temporary folder before TempDir removes it.
  ASSERT_EQ(::chdir("/"), 0);
}

// Desktop entries that wrap the browser: the wrapper must be started with the browser behind it,
// not the wrapper alone with the address.
TEST(LaunchBrowserTest, WrappedCommandsStartTheWrapperWithTheProgramAndTheAddress) {
  TempDir dir;
  const FakeBrowser browser(dir.Folder());
  EXPECT_TRUE(
      LaunchBrowserWith("env CORVELLA_TEST=1 \"" + browser.Path() + "\" --new %u", kHostileUrl));
  EXPECT_EQ(browser.WaitForArguments(), Words{kHostileUrl});

  // A stand-in flatpak records what it was asked to run.
  TempDir other;
  const FakeBrowser flatpak(other.Folder());
  const std::string flatpakPath = other.File("flatpak");
  // Renamed so that the program word of the command is recognised as flatpak. The script then
  // records "run", its option and the application id ahead of the address, while "@@u" and "@@"
  // are dropped.
  ASSERT_EQ(::rename(flatpak.Path().c_str(), flatpakPath.c_str()), 0);
  EXPECT_TRUE(LaunchBrowserWith(flatpakPath + " run --branch=stable org.example.Browser @@u %u @@",
                                kHostileUrl));
  EXPECT_EQ(flatpak.WaitForArguments(),
            (Words{"run", "--branch=stable", "org.example.Browser", kHostileUrl}));
}

TEST(LaunchBrowserTest, WindowsFormStartsTheLowerCasedProgram) {
  // The lower-cased path must exist, so the folder is made with a lower-case name.
  const std::string folder = "/tmp/corvella-browser-" + std::to_string(::getpid()) + "/";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  {
    const FakeBrowser browser(folder);
    ASSERT_EQ(::rename(browser.Path().c_str(), (folder + "fake.exe").c_str()), 0);
    // Upper-casing the whole path means the launch succeeds only if the Windows form lower-cases
    // it back to the existing "fake.exe".
    std::string upper = folder + "FAKE.EXE";
    for (char& c : upper) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(LaunchBrowserWith("\"" + upper + "\" -osint -url \"%1\"", "https://a.example/x y"));
    EXPECT_EQ(browser.WaitForArguments(), Words{"https://a.example/x y"});
  }
  std::filesystem::remove_all(folder);
}

TEST(LaunchBrowserTest, UsesTheBrowserVariableAndTheInjectedLookup) {
  TempDir dir;
  const FakeBrowser browser(dir.Folder());
  // BROWSER holds a colon-separated list, and its first entry is the command that is used.
  const std::string variable = browser.Path() + ":/usr/bin/other";
  ScopedEnv env("BROWSER", &variable);
  EXPECT_EQ(RegisteredBrowserCommand(), browser.Path());
  EXPECT_TRUE(LaunchBrowser("https://a.example/"));
  EXPECT_EQ(browser.WaitForArguments(), Words{"https://a.example/"});

  // A lookup that gives no command makes LaunchBrowser start nothing and return false. An empty
  // function restores the default lookup, which reads BROWSER again.
  SetBrowserCommandLookup([] { return std::string(); });
  EXPECT_FALSE(LaunchBrowser("https://a.example/"));
  SetBrowserCommandLookup({});
  EXPECT_EQ(RegisteredBrowserCommand(), browser.Path());
}

TEST(LaunchBrowserTest, NoCommandStartsNothingAndAMissingProgramStillCountsAsRequested) {
  EXPECT_FALSE(LaunchBrowserWith("", "https://a.example/"));
  EXPECT_FALSE(LaunchBrowserWith("   ", "https://a.example/"));
  // A true result only says a start was requested: a program that does not exist is not detected
  // here.
  EXPECT_TRUE(LaunchBrowserWith("/nonexistent/browser %u", "https://a.example/"));
  EXPECT_TRUE(LaunchBrowserWith("no-such-browser-anywhere", "https://a.example/"));
}

TEST(LaunchBrowserTest, LeavesNoZombieBehind) {
  TempDir dir;
  const FakeBrowser browser(dir.Folder());
  ASSERT_TRUE(LaunchBrowserWith(browser.Path(), "u"));
  ASSERT_EQ(browser.WaitForArguments(), Words{"u"});
  // The browser was never our child: nothing is left to reap.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
