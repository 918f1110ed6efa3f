// Construction and release of the radiation correction.
#include "constructor_error.h"
#include "diaglog.h"
#include "expokorr.h"
#include "grid_catalogue.h"
#include "model_error.h"

namespace {

constexpr int kCodeControlFile = 17;
constexpr int kCodeCloseFailed = 11;
constexpr int kCodePoolFull = 12;
// Night copies of the temperature are kept for steps longer than half a day.
constexpr double kNightCopyMinutes = 720.0;

}  // namespace

// The function try block also catches what the base class constructor throws. Whatever the handler
// does, the constructor still ends in an exception, so no half-built object reaches the caller.
expokorrklasse::expokorrklasse(int& error, DiagLog& diagLog, const std::string& moduleName,
                               const ModelContext& context) try
    : teilmodellklasse(diagLog, moduleName, context, 1, true) {
    error = 0;
    if (!pool) return;
    std::string temperatureFile;
    std::string correctionFile;
    std::string shadowFile;
    int temperatureCode = 0;
    int correctionCode = 0;
    int shadowCode = 0;
    if (flowControlParameter != 0) {
        ReadControlValue(method, "methode of correction for ");
        ReadControlValue(temperatureFile, "name of the TKORR-Grid for");
        ReadControlValue(temperatureCode, "Writegrid EXKORR for ");
        ReadControlValue(temperatureScaling, "scaling factor for Tkorr for ");
        ReadControlValue(correctionFile, "name of the EXKORR-Grids for");
        ReadControlValue(correctionCode, "Writegrid EXKORR for ");
        ReadControlValue(shadowFile, "name of the SHAPE-Grid for");
        ReadControlValue(shadowCode, "Writegrid SHAPE for ");
        ReadControlValue(repeatInterval, "number if timesteps for ");
        ReadControlValue(splittings, "number of splittings for ");
        // Methods 1 and 2 cast shadows, 2 and 4 correct the temperature, and 3 does neither. A
        // value outside 1 to 4, such as 7, becomes 2 and gets both.
        if (method < 1 || method > 4) method = 2;
        // Without a sub-step there is no sun to follow, and the step could
        // not be divided.
        if (splittings < 1) {
            diagLog << "FATAL: error in control file, number of splittings for " << objectName
                    << " must be at least 1; read: " << splittings << "[end-entry]";
            throw ModelError(kCodeControlFile);
        }
        if (!controlFile.Close()) {
            diagLog << "FATAL: error closing control file " << controlFileName << "[end-entry]";
            throw ModelError(kCodeCloseFailed);
        }
        // These matrices belong to other pool entries: the pointers are borrowed, and DeleteModule
        // leaves them alone.
        elevation = (*pool)[NeedGrid(grids::kElevationModel)].matrix;
        aspect = (*pool)[NeedGrid(grids::kSlopeAspect)].matrix;
        const int slopeEntry = NeedGrid(grids::kSlopeAngle);
        slope = (*pool)[slopeEntry].matrix;
        // RunTimeStep asks this watch whether the slope grid was renewed and then rebuilds the
        // cached sines and cosines.
        slopeRenewals = RenewalWatch(*pool, slopeEntry);
        // Sunshine is optional. While the pointer is null, no cell counts as overcast and the
        // temperature correction uses a sunshine duration of 0.5.
        if (const int i = GetGridIndex(grids::kSunshineDuration, true)) sunshine = (*pool)[i].matrix;
    }
    int temperatureIndex = GetGridIndex(grids::kTemperature, true);
    if (temperatureIndex == 0) temperatureIndex = GetGridIndex(grids::kTemperature14, true);
    if (temperatureIndex > 0) temperature = (*pool)[temperatureIndex].matrix;

    if (flowControlParameter != 0) {
        correction = NewGrid();
        correctionIndex = Register(correctionFile, correction, grids::kRadiationCorrection, correctionCode);
        shadow = NewGrid();
        shadowIndex = Register(shadowFile, shadow, grids::kShadow, shadowCode);
        beamSum = NewGrid();
        beamSumIndex = Register("Ieff_max", beamSum, grids::kBeamSum, 0);
        // Starting at the full interval makes the first step compute. With an interval of 3, step
        // 1 computes and sets the counter to 1, steps 2 and 3 only count up, and step 4 computes
        // again.
        stepCounter = repeatInterval;
        if ((method == 2 || method == 4) && temperature) {
            correctedTemperature = NewGrid();
            correctedTemperatureIndex =
                Register(temperatureFile, correctedTemperature, grids::kCorrectedTemperature, temperatureCode);
        }
    }
    // This stands outside the flow control test because RunTimeStep makes the night copy even with
    // the correction switched off. A daily step of 1440 minutes gets the grid, one of exactly 720
    // does not.
    if (timeStep > kNightCopyMinutes && temperature) {
        nightTemperature = NewGrid();
        nightTemperatureIndex = Register("$$temperature_night$$", nightTemperature, grids::kNightTemperature, 0);
    }
} catch (...) {
    HandOnConstructorError(error);
}

// Active cells start at 0 and the others at nodata. Column 0 is allocated but not set here, and
// ReleaseOwn must free with the same bounds.
Matrix expokorrklasse::NewGrid() {
    Matrix m = matrix(1, nrows, 0, ncols, nrows);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) m[r][c] = IsActive(r, c) ? 0.0 : nodata;
    return m;
}

// The matrix is stored in its member before this call, so if the pool is full the member is set
// while its index is not.
int expokorrklasse::Register(const std::string& fileName, Matrix m, const std::string& internalName, int writeCode) {
    const int index = pool->FirstFreeIndex();
    if (index >= GridPool::kCapacity) {
        *log << "FATAL: no free grid left" << GridPool::kCapacity << "[end-entry]";
        throw ModelError(kCodePoolFull);
    }
    RegisterGrid(index, fileName, m, nullptr, 0, internalName, writeCode, 1, nrows);
    return index;
}

Matrix expokorrklasse::GetCorrectionGrid() { return flowControlParameter == 1 ? correction : nullptr; }

// A null matrix makes this a no-op, so grids that were never built, or are already released, may
// be passed.
void expokorrklasse::ReleaseOwn(Matrix& m, int& index) {
    if (!m) return;
    free_matrix(m, 1, nrows, 0, ncols);
    m = nullptr;
    if (index > 0) ReleaseGrid(index);
    index = 0;
}

void expokorrklasse::DeleteModule() {
    ReleaseOwn(nightTemperature, nightTemperatureIndex);
    ReleaseOwn(correctedTemperature, correctedTemperatureIndex);
    ReleaseOwn(shadow, shadowIndex);
    ReleaseOwn(correction, correctionIndex);
    ReleaseOwn(beamSum, beamSumIndex);
    // The slope terms come from NewGrid without Register, so a zero index keeps ReleaseOwn from
    // touching the pool.
    int unregistered = 0;
    ReleaseOwn(cosSlope, unregistered);
    ReleaseOwn(sinSlope, unregistered);
    modelobject::DeleteModule();
}
