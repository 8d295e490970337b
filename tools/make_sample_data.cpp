// Writes the self-made sample data set into the folder given on the command line.
#include <cstdio>

#include "writers/sample_data.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    if (!sample_data_write_all(argv[1])) return 1;
    std::printf("sample data written to %s (%zu steps)\n", argv[1], sample_data_steps().size());
    return 0;
}
