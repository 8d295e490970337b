// Movie subtitle files on arbitrary text: a short movie plays to its end with
// the bytes as its subtitle file, drawn under the picture as each is due.
#include <cstdint>
#include <vector>

#include "platform/movie/movie.h"
#include "platform/movie/moviefx.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "support/window_session.h"
#include "writers/movie_writer.h"

namespace {

const char* subtitle_path(const char*) {
    return "text\\english\\cuts\\fuzz.sve";
}

struct Player {
    WindowSession session;
    int32_t window = -1;
    Player() {
        if (!session.ok()) return;
        session.folder().write("data/art/cuts/fuzz.mve", mve_solid_movie(12, 7));
        initMovie();
        setMovieSubtitlePathFunc(subtitle_path);
        window = win_add(0, 0, 640, 480, 0, 0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static Player player;
    if (player.window < 0) return 0;
    player.session.folder().write("data/text/english/cuts/fuzz.sve",
                                  std::vector<unsigned char>(data, data + size));
    window_set_text_color(1.0f, 1.0f, 1.0f);
    setMovieFlags(kMovieFlagDirectCentred | kMovieFlagSubtitles);
    if (startMovie(player.window, "art\\cuts\\fuzz.mve") == 0) {
        for (int steps = 0; isMoviePlaying() && steps < 100; ++steps) stepMovie();
        if (isMoviePlaying()) stopMovie();
    }
    moviefx_test_forget();
    return 0;
}
