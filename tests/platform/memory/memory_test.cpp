/*
 * Checks an allocator that surrounds its blocks with a size word and guard words, the plain
 * runtime procedures that share its edge rules, debug text output, and wrappers that exit the
 * process when an allocation fails. Tests reach behind the returned pointer to read or damage the
 * bookkeeping, then look for the report in captured debug text. The debug sink and the wrappers'
 * procedures are shared between tests, so a test that replaces them has to put working ones back.
 */
#include "platform/memory/memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "support/debug_capture.h"

namespace {

unsigned char* raw(void* p) {
    return static_cast<unsigned char*>(p);
}

TEST(GuardedAllocator, BlockLayoutCarriesSizeAndGuards) {
    auto* p = raw(internal_malloc(5));
    ASSERT_NE(p, nullptr);
    uint32_t total, header, footer;
    std::memcpy(&total, p - 8, 4);
    std::memcpy(&header, p - 4, 4);
    std::memcpy(&footer, p + 5, 4);
    // 17 is the 5 requested bytes plus 12 of overhead: size word, header guard and footer guard, 4
    // bytes each. The footer follows the data without padding, so p + 5 may be misaligned and is
    // read with memcpy.
    EXPECT_EQ(total, 17u);
    EXPECT_EQ(header, kMemHeaderGuard);
    EXPECT_EQ(footer, kMemFooterGuard);
    mem_free(p);
}

TEST(GuardedAllocator, EdgeSizesAndNullPointers) {
    EXPECT_EQ(internal_malloc(0), nullptr);
    EXPECT_EQ(internal_malloc(-1), nullptr);
    EXPECT_EQ(internal_malloc(std::numeric_limits<int32_t>::max()), nullptr);
    // The smallest size whose total no longer fits: 2147483636 + 12 is one more than the int32_t
    // maximum.
    EXPECT_EQ(internal_malloc(std::numeric_limits<int32_t>::max() - 11), nullptr);
    mem_free(nullptr);
    EXPECT_EQ(mem_strdup(nullptr), nullptr);

    void* p = mem_realloc(nullptr, 16);  // acts as allocate
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem_realloc(p, -5), nullptr);  // refused; the block stays valid
    std::memset(p, 1, 16);
    EXPECT_EQ(mem_realloc(p, 0), nullptr);  // releases the block
}

// The runtime procedures follow the guarded allocator's rules on edge sizes,
// so a module behaves the same before and after it is handed the program's.
TEST(RuntimeAllocator, EdgeSizesAsTheGuardedAllocator) {
    const struct {
        MallocProc allocate;
        ReallocProc reallocate;
        FreeProc release;
    } sets[] = {{runtime_malloc, runtime_realloc, runtime_free},
                {mem_guarded_malloc, mem_guarded_realloc, mem_guarded_free}};
    for (const auto& set : sets) {
        EXPECT_EQ(set.allocate(0), nullptr);
        EXPECT_EQ(set.allocate(-1), nullptr);
        auto* p = static_cast<char*>(set.allocate(4));
        ASSERT_NE(p, nullptr);
        std::memcpy(p, "abc", 4);
        EXPECT_EQ(set.reallocate(p, -1), nullptr) << "refused: the block stays";
        // Finding "abc" after this growth also shows that the refused call above left the block
        // intact.
        p = static_cast<char*>(set.reallocate(p, 64));
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p, "abc");
        EXPECT_EQ(set.reallocate(p, 0), nullptr) << "freed";
        p = static_cast<char*>(set.reallocate(nullptr, 8));
        ASSERT_NE(p, nullptr);
        set.release(p);
        set.release(nullptr);
    }
}

TEST(GuardedAllocator, ReallocKeepsContentsAndGuards) {
    char* p = mem_strdup("guarded");
    ASSERT_STREQ(p, "guarded");
    p = static_cast<char*>(mem_realloc(p, 4000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "guarded");
    uint32_t footer;
    // The footer has to move with the new size, from just after the 8 string bytes to offset 4000.
    std::memcpy(&footer, p + 4000, 4);
    EXPECT_EQ(footer, kMemFooterGuard);
    mem_free(p);
}

TEST(GuardedAllocator, StompedGuardsAreReportedAndTheOperationGoesOn) {
    DebugCapture capture;
    auto* p = raw(internal_malloc(8));
    p[8] = 0;  // footer
    p = raw(mem_realloc(p, 8));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(capture.contains("Memory footer stomped.\n"));
    EXPECT_FALSE(capture.contains("Memory header stomped.\n"));

    capture.clear();
    // Changes the last byte of the header guard only. The size word at p - 8 stays intact, so the
    // footer can still be located and both reports are expected.
    p[-1] = 0;  // header guard
    p[8] = 0;
    mem_free(p);
    EXPECT_TRUE(capture.contains("Memory header stomped.\n"));
    EXPECT_TRUE(capture.contains("Memory footer stomped.\n"));
}

// A damaged size word is never followed past the block the runtime holds:
// the footer test reports it instead of reading a wild address.
TEST(GuardedAllocator, StompedSizeWordIsReportedNotFollowed) {
    // An intact word would hold 20 here (8 + 12). The cases are a huge value, one that is negative
    // when signed, two below the 12-byte overhead, and 4116, which is believable but larger than
    // the block.
    for (uint32_t size_word : {0x7FFFFF00u, 0x80000000u, 11u, 0u, 8u + 12u + 4096u}) {
        SCOPED_TRACE(size_word);
        DebugCapture capture;
        auto* p = raw(internal_malloc(8));
        std::memcpy(p - 8, &size_word, 4);
        p = raw(mem_realloc(p, 16));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(capture.contains("Memory footer stomped.\n"));
        capture.clear();
        // The reallocation returned a block with a good size word, so it is damaged again to test
        // the free path.
        std::memcpy(p - 8, &size_word, 4);
        mem_free(p);
        EXPECT_TRUE(capture.contains("Memory footer stomped.\n"));
        EXPECT_FALSE(capture.contains("Memory header stomped.\n"));
    }
}

TEST(DebugOutput, NoSinkReturnsMinusOneAndLongTextsAreCut) {
    DebugSink previous = debug_get_sink();
    debug_set_sink(nullptr);
    EXPECT_EQ(debug_printf("dropped %d", 1), -1);
    // Restored before the capture below is created. The check above is an EXPECT, so this line
    // runs even if that check fails.
    debug_set_sink(previous);

    DebugCapture capture;
    std::string long_text(1000, 'x');
    debug_printf("%s", long_text.c_str());
    EXPECT_EQ(capture.text().size(), 259u);
}

void* failing_malloc(size_t) {
    return nullptr;
}
void* failing_realloc(void*, size_t) {
    return nullptr;
}

class ExitLayerDeathTest : public ::testing::Test {
  protected:
    // The failing procedures are installed in the parent process too, not just in the death test
    // children, and would break later users of the wrappers.
    void TearDown() override { game_mem_init(); }
};

TEST_F(ExitLayerDeathTest, FailuresEndTheProgramWithCodeOne) {
    mem_set_exit_procs(failing_malloc, failing_realloc, std::free);
    // The layer writes its message to standard output; the child sends that
    // to the error stream, where the death test reads it.
    auto to_stderr = [] {
        // Flushing first keeps text already buffered for standard output from reaching the error
        // stream, where it would break the patterns' ^ anchor.
        std::fflush(stdout);
        dup2(2, 1);
    };
    // The parentheses make the redirect and the call a single macro argument. The message gives
    // the size in decimal and then hex: 64 is 40.
    EXPECT_EXIT((to_stderr(), mem_malloc_or_exit(64, "movie.c", 12)),
                ::testing::ExitedWithCode(1),
                "^malloc: Error allocating block of size 64 \\(40\\), movie.c 12\n$");
    // The reported size is that of one element, 16, not the 64 bytes requested in all.
    EXPECT_EXIT((to_stderr(), mem_calloc_or_exit(4, 16, "movie.c", 13)),
                ::testing::ExitedWithCode(1),
                "^calloc: Error allocating block of size 16 \\(10\\), movie.c 13\n$");
    EXPECT_EXIT((to_stderr(), mem_realloc_or_exit(nullptr, 300, "movie.c", 14)),
                ::testing::ExitedWithCode(1),
                "^realloc: Error allocating block of size 300 \\(12c\\), movie.c 14\n$");
    // Size 4 counts the terminating null of "abc".
    EXPECT_EXIT((to_stderr(), mem_strdup_or_exit("abc", "movie.c", 15)),
                ::testing::ExitedWithCode(1),
                "^strdup: Error allocating block of size 4 \\(4\\), movie.c 15\n$");
    EXPECT_EXIT((to_stderr(), mem_free_or_exit(nullptr, "movie.c", 16)),
                ::testing::ExitedWithCode(1), "^free: free of a null ptr, movie.c 16\n$");
}

TEST(ExitLayer, SucceedingCallsForwardToTheGuardedAllocator) {
    game_mem_init();
    auto* p = static_cast<unsigned char*>(mem_calloc_or_exit(3, 4, __FILE__, __LINE__));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(p[i], 0);
    uint32_t header;
    std::memcpy(&header, p - 4, 4);
    // A header guard in front of the data shows that the block came from the guarded allocator.
    EXPECT_EQ(header, kMemHeaderGuard);
    char* s = mem_strdup_or_exit("abc", __FILE__, __LINE__);
    EXPECT_STREQ(s, "abc");
    mem_free_or_exit(s, __FILE__, __LINE__);
    mem_free_or_exit(p, __FILE__, __LINE__);
}

}  // namespace
