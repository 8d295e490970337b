// Movie palette effects: a "<movie>.cfg" beside a movie fades the palette to
// or from a colour over chosen frames while the movie plays.
#pragma once

int moviefx_init();
int moviefx_start(const char* movie_path);
void moviefx_exit();

// Test seam: back to not set up, as in a new process (whole-program tests run
// start-up more than once in one process).
void moviefx_test_forget();
