// Movie palette effects: a "<movie>.cfg" beside a movie fades the palette to
// or from a colour over chosen frames while the movie plays.
#pragma once

int moviefx_init();
int moviefx_start(const char* movie_path);
void moviefx_exit();
