// Sample data: the configuration file of the sample data set, pointing at the
// master and critter archives beside it and the loose patch folder "data".
#include "writers/sample_data.h"

SAMPLE_DATA_STEP("30-config", [](const std::filesystem::path& root) {
    return sample_data_write_text(root, "vantrel2.cfg",
                                  "[system]\n"
                                  "critter_dat=critter.dat\n"
                                  "critter_patches=data\n"
                                  "language=english\n"
                                  "master_dat=master.dat\n"
                                  "master_patches=data\n"
                                  "\n");
});
