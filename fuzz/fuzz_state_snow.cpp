// The snow model's block "[snow_model]" of the state file, with a static
// glacier, read at a warm start (start mode 1).
#include "fuzz_state_support.h"
#include "model_error.h"
#include "snowmod.h"

namespace {

// Reads each input as a snow state into a new model, on a catchment, grids and control text
// prepared once at initialisation. With a seed requested, initialisation instead runs the model's
// cold start, writes its state and exits. Otherwise every input replaces state.txt before the
// model is built.
std::string SnowControl() {
    std::string s = "[snow_model]\n1\n60\n1\n1\n0.5\n0\n0.1\n1\n3\n2\n0.5\n0.01\n1.5\n3.5\n0.5\n0.9\n";
    // Each name adds three lines: rain gives "rain.asc", "0" and "rain.stat 0".
    for (const char* g : {"rain", "snow", "days", "age"}) s += std::string(g) + ".asc\n0\n" + g + ".stat 0\n";
    s += "albedo.stat 0\noutflow.asc\n0\noutflow.stat 0\nmelt.asc\n0\nmelt.stat 0\nsolid.asc\n0\nliquid.asc\n0\n"
         "storage.stat 0\ntotal.asc\n0\n0\n\n[ice_firn]\n1\n24\n2\n6\n0.5\n0.1\n0.3\n0.2\n0.6\n1\n50\n5\n0\n0\n0\n"
         "firn.asc\n0\nqfirn.dat 0\nice.out.asc\n0\nqice.dat 0\nqglac.dat 0\n";
    return s;
}

fuzz::Catchment* catchment = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    catchment = new fuzz::Catchment();
    for (const char* g : {"temperature", "precipitation", "landuse", "landuse1", "slope_angle"}) catchment->Add(g, 0.0);
    catchment->Add("albedo", 0.2);
    // The grid starts as -9999, the context's nodata value, so the cell set next is the only one
    // with ice.
    Matrix ice = catchment->Add("ice_firn", -9999.0);
    ice[2][2] = 1;  // a static glacier cell in sub-basin 1
    fuzz::Catchment::WriteControl(SnowControl());
    catchment->WriteSeed([] {
        int error = 0;
        schneemodellklasse snow(error, catchment->quiet.log, "snow_model", catchment->context);
        snow.ReadStorageContent("state.txt", 0);
        snow.SetInitialized(1);
        snow.WriteStorageContent(false);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Catchment::WriteState(data, size);
    int error = 0;
    try {
        schneemodellklasse snow(error, catchment->quiet.log, "snow_model", catchment->context);
        if (error == 0) {
            snow.ReadStorageContent("state.txt", 1);
            // Reads the same file again in mode 3, into the object the first read has already
            // filled; a ModelError in mode 1 skips this.
            snow.ReadStorageContent("state.txt", 3);
        }
        // Also reached when the constructor reports an error, but not after a ModelError.
        snow.DeleteModule();
    } catch (const ModelError&) {
    }
    // Placed after the catch so that it runs for rejected inputs too.
    std::remove("state.txt.0.tmp");
    catchment->quiet.console.str("");
    return 0;
}
