// The soil model's block "[soil_model]" of the state file (with the
// infiltration's added lines): a warm start in start mode 1 builds the model
// on the fuzzed file.
#include "fuzz_state_support.h"
#include "infilt.h"
#include "model_error.h"

namespace {

fuzz::Catchment* Make() {
    auto* c = new fuzz::Catchment();
    for (const char* g : {"hydraulic_conductivity", "topographic_faktor", "soil_storage", "available_soil_moisture",
                          "root_depth1", "soil_types", "precipitation", "flow_times", "fillable_porosity"})
        c->Add(g, 1.0);
    fuzz::Catchment::WriteControl(
        "[soil_model]\n1\n60\n2\nsd.asc\n0\nsuz.asc\n0\nsif.asc\n0\nsbia.asc\n0\nnfkia.asc\n0\nssp.asc\n0\n"
        "qd.asc\n0\nqi.asc\n0\npeak.asc\nqd.stat 0\nqi.stat 0\nqb.stat 0\nqbb.stat 0\nqg.stat 0\nsb.stat 0\n"
        "suz.stat 0\nsif.stat 0\nsd.stat 0\n1 2\n0.02 0.02\n1e-6 1e-6\n1 1\n4 4\n20 20\n60 60\n500 500\n"
        "0.01 0.01\n0 0\n0 0\n0.3 0.3\n10 10\n0.1 0.1\n0.5 0.5\n1\nstate.txt\n"
        "[infiltration_model]\n1\n60\ninfex.asc\n0\ninfex.stat 0\nsat.asc\n0\n0.3\n");
    return c;
}

fuzz::Catchment* catchment = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    catchment = Make();
    catchment->WriteSeed([] {
        // a cold start of one step writes the block
        std::ifstream in("run.ctl");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fuzz::Catchment::WriteControl(text.replace(text.find("\n1\nstate.txt"), 12, "\n0\nstate.txt"));
        int error = 0;
        infiltrationsmodellklasse soil(error, catchment->quiet.log, "infiltration_model", catchment->context);
        soil.SetPrecipitationSource(false);
        soil.SetInitialized(1);
        soil.RunTimeStep(ModelDate{2005, 1, 1, 1});
        soil.DeleteModule();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Catchment::WriteState(data, size);
    std::remove("modell.log");  // every set-up appends its flow times
    int error = 0;
    try {
        infiltrationsmodellklasse soil(error, catchment->quiet.log, "infiltration_model", catchment->context);
        soil.DeleteModule();
    } catch (const ModelError&) {
    }
    catchment->quiet.console.str("");
    return 0;
}
