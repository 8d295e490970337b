// Sample data: a small compiled script written by our own assembler. It keeps
// a visit counter in its first global and exports it as "sample_visits".
#include "writers/sample_data.h"
#include "writers/script_assembler.h"

namespace {

std::vector<unsigned char> sampleScript() {
    using namespace sasm;
    Assembler a;
    a.procedure("start", "start_proc");
    a.procedure("map_enter_p_proc", "map_enter");
    a.label("start").op(SetGlobalsBase).pushInt(0);
    a.pushIdentifier("sample_visits").op(ExportVar).op(Stop);
    a.procBegin("start_proc").procEnd();
    a.procBegin("map_enter").pushInt(0).op(FetchGlobal).pushInt(1).op(Add).op(Dup);
    a.pushInt(0).op(StoreGlobal).pushIdentifier("sample_visits").op(StoreExternal).procEnd();
    return a.build();
}

}  // namespace

SAMPLE_DATA_STEP("40-scripts", [](const std::filesystem::path& root) {
    return sample_data_write_file(root, "data/scripts/sample.int", sampleScript());
});
