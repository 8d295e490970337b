#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    // Every test runs headless.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Instance guards of one test process never meet another's (tests run in parallel).
    char guard_dir[] = "/tmp/vantrel2-test-XXXXXX";
    if (mkdtemp(guard_dir) != nullptr) setenv("VANTREL2_GUARD_DIR", guard_dir, 1);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(guard_dir);
    return result;
}
