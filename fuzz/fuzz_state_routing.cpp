// The routing model's block "[routing_model]" of the state file: one
// description with a tributary and a reservoir, read at a warm start.
#include "abfluss.h"
#include "fuzz_state_support.h"
#include "model_error.h"

namespace {

// Reads each input as a routing state on one catchment that lives for the whole process.
// Initialisation writes the control file once and can produce a seed from a cold run; after that
// every input replaces state.txt and gets a new model built on the same catchment and runoff.
fuzz::Catchment* catchment = nullptr;
std::vector<double> runoff(4, 0.1);
// Points into runoff's buffer, so runoff must be defined first and never resized.
std::vector<double*> runoffRows{runoff.data()};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    catchment = new fuzz::Catchment();
    // The path is relative, so this has to follow the Catchment constructor, which enters the
    // fuzzer's own folder.
    fuzz::Catchment::WriteControl(
        "[output_interval]\n1\n0\n1\n0\n\n[routing_model]\n1\n60\n1 2000 20 1\nqstat.txt 0\nobserved.txt\n0\n0\n"
        "TG 2 (AE=50, AG=1) OL 1 (kh=1, kv=10, Bm=5, Bf=50, Tm=1.5, Mm=25, Mf=15, I=0.001, L=5000, AE=50)\n"
        " SP 3 (file = res3.txt V0 = 20000 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 600)\n\n"
        "[abstraction_rule_reservoir_3]\n2\n0 0\n1000000 100\n\n");
    // Returns without calling the lambda unless KORVA_FUZZ_SEED is set; otherwise the process
    // exits here.
    catchment->WriteSeed([] {
        int error = 0;
        abflussmodellklasse routing(error, catchment->quiet.log, "routing_model", catchment->context, 0, nullptr, 0);
        routing.InitLakeModel(false);
        routing.AllocRoutedDischarge(runoffRows.data());
        routing.InitRouting();
        routing.ReadStorageContent("state.txt", 0);
        routing.SetInitialized(1);
        routing.RunTimeStep(ModelDate{2005, 1, 1, 1});
        routing.WriteStorageContent();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Catchment::WriteState(data, size);
    int error = 0;
    try {
        abflussmodellklasse routing(error, catchment->quiet.log, "routing_model", catchment->context, 0, nullptr, 1);
        if (error == 0) {
            routing.InitLakeModel(false);
            routing.AllocRoutedDischarge(runoffRows.data());
            routing.InitRouting();
            routing.ReadStorageContent("state.txt", 1);
        }
    } catch (const ModelError&) {
    }
    // The log is shared by all inputs, so its text would pile up if it were not emptied.
    catchment->quiet.console.str("");
    return 0;
}
