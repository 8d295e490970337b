// Sample movies of the game shell: the logo, the intro and the credits movie
// played at start-up, the opening movie of a new game, their subtitle
// palettes and the intro's subtitles. Each movie is a short run of frames in
// its own colour, so one pixel tells which one is on the screen.
#include <string>
#include <vector>

#include "writers/color_pal_writer.h"
#include "writers/dat_writer.h"
#include "writers/movie_sample.h"
#include "writers/movie_writer.h"

namespace {

std::vector<unsigned char> unsigned_bytes(const std::vector<uint8_t>& bytes) {
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::vector<unsigned char> movie_file(const SampleMovie& movie) {
    return unsigned_bytes(mve_solid_movie(movie.frames, movie.colour));
}

std::vector<unsigned char> palette_file() {
    return unsigned_bytes(color_pal_file(color_pal_sample_palette()));
}

}  // namespace

const std::vector<SampleMovie>& sample_movies() {
    static const std::vector<SampleMovie> movies = {
        {"bqlogo.mve", 4, 1},
        {"intro.mve", 12, 2},
        {"opening.mve", 6, 40},
        {"credits.mve", 4, 90},
        {"outfit.mve", 5, 60},
    };
    return movies;
}

std::string sample_intro_subtitles() {
    return "1:Far to the east the river Vantrel runs dry.\r\n"
           "4:The valley sends one of its own to find the water.\r\n";
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\cuts\\bqlogo.mve", false,
                     [] { return movie_file(sample_movies()[0]); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\cuts\\intro.mve", false,
                     [] { return movie_file(sample_movies()[1]); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\cuts\\opening.mve", false,
                     [] { return movie_file(sample_movies()[2]); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\cuts\\credits.mve", false,
                     [] { return movie_file(sample_movies()[3]); });
// The story movie of the pedlar's errand: the courier's gear, and with it
// the wrist computer.
SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\cuts\\outfit.mve", false,
                     [] { return movie_file(sample_movies()[4]); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\cuts\\subtitle.pal", true, palette_file);
SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\cuts\\introsub.pal", true, palette_file);
SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\cuts\\opensub.pal", true, palette_file);
SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\cuts\\credsub.pal", true, palette_file);
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\cuts\\intro.SVE", true, [] {
    const std::string text = sample_intro_subtitles();
    return std::vector<unsigned char>(text.begin(), text.end());
});
