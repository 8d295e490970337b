/*
 * Checks program start-up: splitting a command line into words, the executable path, the version
 * text, the guards that stop a second copy, the two entry points and the window procedure.
 * GuardHolder forks a child that takes a named guard, so the tests meet a real holder in another
 * process, and ScopedEnv changes the environment for one scope. Guards, loaded libraries and
 * window hooks belong to the whole process, so what one test leaves behind reaches the next.
 */
#include "platform/app/entry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/host_process.h"

namespace {

// The words are copied into strings before cmdline_free, because args.argv is null afterwards. The
// checks are EXPECT and not ASSERT, since a fatal assertion only compiles in a function that
// returns void.
std::vector<std::string> split(const char* text) {
    CommandLineArgs args;
    cmdline_init(&args);
    EXPECT_TRUE(cmdline_split(&args, text));
    std::vector<std::string> words(args.argv, args.argv + args.argc);
    cmdline_free(&args);
    EXPECT_EQ(args.argc, 0);
    EXPECT_EQ(args.argv, nullptr);
    return words;
}

struct SplitCase {
    const char* text;
    std::vector<std::string> words;  // after the program path
};

TEST(CommandLine, SplitsAtBlanksAndTabsOnly) {
    // Quotes group nothing: a quoted path with a blank in it comes out as two words that still
    // carry their quote marks. A newline does not separate words either.
    const SplitCase cases[] = {
        {"", {}},
        {" \t  \t", {}},
        {"one", {"one"}},
        {"  a\tb  c ", {"a", "b", "c"}},
        {"\"C:\\Program Files\\x\" y", {"\"C:\\Program", "Files\\x\"", "y"}},
        {"[system]master_dat=a.dat [sound]music=0", {"[system]master_dat=a.dat", "[sound]music=0"}},
        {"a\nb", {"a\nb"}},
    };
    std::string self = host_executable_path();
    ASSERT_FALSE(self.empty());
    for (const auto& c : cases) {
        std::vector<std::string> words = split(c.text);
        // Word 0 is the program path, so a text of three words must give four. The check is fatal
        // to keep the loop below from indexing past a shorter result.
        ASSERT_EQ(words.size(), c.words.size() + 1) << "text: " << c.text;
        EXPECT_EQ(words[0], self);
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(words[i + 1], c.words[i]);
    }
}

TEST(CommandLine, InitAndFreeAcceptNullAndRepeat) {
    cmdline_init(nullptr);
    cmdline_free(nullptr);
    CommandLineArgs args;
    cmdline_init(&args);
    cmdline_free(&args);
    cmdline_free(&args);
    EXPECT_EQ(args.argc, 0);
}

TEST(CommandLine, VectorFromArgvKeepsWordsWithBlanks) {
    const char* argv[] = {"vantrel2", "a b", "[debug]mode=x"};
    CommandLineArgs args;
    cmdline_init(&args);
    // The given argv[0] gives way to the real executable path. The other words are taken whole: "a
    // b" is already one word and must not be split again at its blank.
    ASSERT_TRUE(cmdline_from_argv(&args, 3, argv));
    ASSERT_EQ(args.argc, 3);
    EXPECT_EQ(std::string(args.argv[0]), host_executable_path());
    EXPECT_STREQ(args.argv[1], "a b");
    cmdline_free(&args);
}

TEST(ExecutablePath, IsAbsoluteAndNotCut) {
    std::string path = host_executable_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    // The name of the test binary stands at the end of the path, where a cut would lose it.
    // Renaming the binary means changing this text too.
    EXPECT_NE(path.find("engine_tests"), std::string::npos);
}

TEST(Version, Text) {
    char buffer[32];
    version_get_text(buffer);
    EXPECT_STREQ(buffer, "VANTREL II 1.02");
}

// Runs fn in a child process that holds the named guard until told to go.
class GuardHolder {
  public:
    // Returns only after the child has reported through the ready pipe, so the guard is already
    // taken when the test goes on. The child sends 1 if it got the guard and 0 if not, so a failed
    // setup shows here and not as a puzzling result later.
    explicit GuardHolder(const char* name) {
        int ready[2], release[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        pid_ = fork();
        if (pid_ == 0) {
            HostGuard* guard = nullptr;
            char ok = host_guard_acquire(name, &guard) == HostGuardResult::kAcquired ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            // The child waits here. It inherited the write end of the release pipe as well, so a
            // close in the parent alone would not wake it; the byte sent by finish() does.
            char c;
            (void)!read(release[0], &c, 1);
            // _exit skips the exit handlers and the buffered output that fork copied from the test
            // process.
            _exit(0);  // the lock goes with the process
        }
        char ok = 0;
        EXPECT_EQ(read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 1);
        release_fd_ = release[1];
        close(ready[0]);
        close(ready[1]);
        close(release[0]);
    }
    ~GuardHolder() { finish(); }
    // Can be called again: pid_ is -1 after the first call, so the destructor does nothing once a
    // test has finished the holder itself. The wait matters, because the guard is sure to be free
    // only when the child is gone.
    void finish() {
        if (pid_ <= 0) return;
        char c = 0;
        (void)!write(release_fd_, &c, 1);
        close(release_fd_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_fd_ = -1;
};

TEST(InstanceGuard, SecondAcquireWhileHeldFailsAndExitReleases) {
    const char* name = "test guard/with odd:name";
    {
        HostGuard* first = nullptr;
        ASSERT_EQ(host_guard_acquire(name, &first), HostGuardResult::kAcquired);
        HostGuard* second = nullptr;
        EXPECT_EQ(host_guard_acquire(name, &second), HostGuardResult::kHeldElsewhere);
        EXPECT_EQ(second, nullptr);
        // Has to come before the holder is made, or its child would find the guard taken and
        // report 0.
        host_guard_release(first);
    }
    GuardHolder holder(name);
    HostGuard* guard = nullptr;
    EXPECT_EQ(host_guard_acquire(name, &guard), HostGuardResult::kHeldElsewhere);
    holder.finish();
    ASSERT_EQ(host_guard_acquire(name, &guard), HostGuardResult::kAcquired);
    host_guard_release(guard);
    EXPECT_EQ(host_guard_path(name).find("/../"), std::string::npos);
    std::string odd = host_guard_path("../../etc/x");
    // Each slash of the name becomes an underscore and one more stands in front, so "../../etc/x"
    // stays a single file name and cannot lead out of the folder.
    EXPECT_EQ(odd.substr(odd.rfind('/')), "/vantrel2-_.._.._etc_x.lock");
}

TEST(InstanceGuard, AutorunGuardRefusesWhileAnotherProcessHoldsIt) {
    GuardHolder holder("BrisquellGenericAutorunMutex");
    EXPECT_FALSE(autorun_guard_acquire());
    holder.finish();
    EXPECT_TRUE(autorun_guard_acquire());
    autorun_guard_release();
}

// Sets or removes an environment variable for a scope.
class ScopedEnv {
  public:
    // Copies the old value, since the pointer from getenv may not outlast a setenv. had_ tells an
    // unset variable from an empty one, so the destructor restores the right state. Only the
    // pointer to the name is kept, so the name must live as long as the object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// A second copy, stopped at either guard the first one holds, says so on
// standard error and ends with exit status 1.
TEST(ProgramEntry, ASecondCopySaysSoAndEndsWithOne) {
    for (const char* guard : {"KDW95MUTEX", "BrisquellGenericAutorunMutex"}) {
        SCOPED_TRACE(guard);
        GuardHolder holder(guard);
        char arg0[] = "vantrel2";
        char* argv[] = {arg0, nullptr};
        testing::internal::CaptureStderr();
        EXPECT_EQ(platform_main(1, argv), 1);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("vantrel2: already running\n"), std::string::npos) << said;
        // Both calls clear state of the whole process, so that the next pass starts as the first
        // one did.
        platform_close_entry_guard();
        directx_libraries_free();
        EXPECT_FALSE(host_started());
    }
}

// No display and no video driver chosen: SDL would fall back to a driver that
// shows nothing. The host refuses it; the start fails with its box (on
// standard error here) and the reason, exit status 1.
TEST(ProgramEntry, WithNoDisplayTheStartFailsAndSaysWhy) {
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    char arg0[] = "vantrel2";
    char* argv[] = {arg0, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform_main(1, argv), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Could not load DirectX: This program requires"), std::string::npos) << said;
    EXPECT_NE(said.find("vantrel2: no display: set DISPLAY, or SDL_VIDEODRIVER=dummy for a "
                        "headless run\n"),
              std::string::npos)
        << said;
    EXPECT_FALSE(host_started());
}

TEST(ProgramEntry, RunsMainAndAFailedStartGivesOne) {
    char arg0[] = "vantrel2";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(platform_main(1, argv), 1);
    // The program's main procedure keeps the autorun guard when its start-up
    // fails (there is no game data here); the process would end then.
    autorun_guard_release();
    EXPECT_TRUE(platform_app_active());
    // The game found no data here: its start-up refused and kept the guard
    // (the process would end now).
    autorun_guard_release();
    platform_close_entry_guard();
    directx_libraries_free();
    EXPECT_FALSE(host_started());
}

TEST(ProgramEntry, TextEntryEndsWhileTheEntryGuardIsHeldElseRunsMain) {
    {
        GuardHolder holder("KDW95MUTEX");
        // The same held guard that makes platform_main return 1 makes this entry return 0. The
        // inner scope ends the holder, so the second call below gets past the guard and returns 1
        // from the failed start-up.
        EXPECT_EQ(WinMain(nullptr, nullptr, "[sound]music=0  x", 1), 0);
        EXPECT_FALSE(host_started());
    }
    EXPECT_EQ(WinMain(nullptr, nullptr, "[sound]music=0  x", 1), 1);
    autorun_guard_release();  // kept by the failed start-up, as above
    EXPECT_TRUE(platform_app_active());
    autorun_guard_release();
    platform_close_entry_guard();
    directx_libraries_free();
}

TEST(WindowProc, FocusDrivesTheActiveFlagAndRedraws) {
    // Static, so that the lambdas below can reach them without a capture.
    static int input_active = -1;
    static int refreshed = 0;
    PlatformWindowHooks hooks{};
    hooks.set_input_active = [](int active) { input_active = active; };
    hooks.refresh_screen_rect = [](int l, int t, int r, int b) {
        // Both corners belong to the rectangle, hence the + 1: 10,10 to 19,14 is 10 columns by 5
        // rows, 50 pixels.
        refreshed = (r - l + 1) * (b - t + 1);
    };
    platform_set_window_hooks(hooks);
    platform_window_proc(PlatformWindowMessage::kDeactivate, 0, 0, 0, 0);
    EXPECT_FALSE(platform_app_active());
    EXPECT_EQ(input_active, 0);
    platform_window_proc(PlatformWindowMessage::kActivate, 0, 0, 0, 0);
    EXPECT_TRUE(platform_app_active());
    EXPECT_EQ(input_active, 1);
    EXPECT_EQ(refreshed, 640 * 480);
    platform_window_proc(PlatformWindowMessage::kPaint, 10, 10, 19, 14);
    EXPECT_EQ(refreshed, 50);
    // Puts empty hooks back, so later tests do not call these lambdas.
    platform_set_window_hooks(PlatformWindowHooks{});
}

}  // namespace
