// The glacier part ("[ice_firn]") and the permafrost part ("[permafrost]")
// of the snow model's construction.
#include <cmath>

#include "diaglog.h"
#include "grid_catalogue.h"
#include "grid_range.h"
#include "model_error.h"
#include "snowmod.h"

namespace {

// Code of the ModelError thrown by the checks of both the glacier and the permafrost part. A file
// name without '.' is the exception and throws 103.
constexpr int kCodeGlacier = 80;
const char* const kFatalHead = "FATAL: \n-----------Fatal Error:----------\n";

// Tests elsewhere use g.method > 10 for the same distinction. The two agree because
// ReadIceFirnSection lets no number through but 1, 2, 11, 12 and 13; a new static method above 10
// would break that.
bool IsDynamic(int method) { return method == 11 || method == 12 || method == 13; }

}  // namespace

// The section is read first, since it sets g.method, the input grids and the statistics names on
// which the later steps depend. Construct learns from glacierOn, set at the end, whether to
// publish the firn and ice melt grids.
void schneemodellklasse::SetUpGlacierPart(const ModelContext& context) {
    ReadIceFirnSection();

    tab.firn = AddTable(firnStats, "glacier_melt_from_firn_areas__", 5, context, true);
    tab.ice = AddTable(iceStats, "glacier_melt_from_ice_areas__", 5, context, true);
    tab.snowOnIce = AddTable(snowOnIceStats, "snow_melt_from_ice_areas__", 5, context, true);
    tab.total = AddTable(totalGlacierStats, "glacier_melt_total(firn+ice)__", 5, context, true);
    // tables.back() is the table of the total just added, so this line must stay directly behind
    // that call. After the next AddTable it would pick up the zone records of another table.
    tab.totalZones = tables.back().zones.data();
    if (IsDynamic(g.method)) {
        // The last argument chooses the zones: this table is kept for the model's own zones, the
        // other glacier tables for the subbasins.
        tab.withoutGlaciers = AddTable(withoutGlaciersStats, "snow_storage_in_mm_WITHOUT_GLACIERS_", 3, context, false);
        tab.firnWE = AddTable(firnWEStats, "WE_in_firn_[mm_per_subbasin]", 4, context, true);
        tab.massBalance = AddTable(massBalanceStats, "glacier_mass_balance_[mm_per_subbasin]", 5, context, true);
        tab.massBalanceGlacier =
            AddTable(massBalanceGlacierStats, "glacier_mass_balance_[mm_GlacierPartOfSubbasin]", 5, context, true);
        WarnIfEvaluationDateNeverComes();
    }

    // Centre and half span of each pair, so that mean plus amplitude gives back the maximum and
    // mean minus amplitude the minimum. Limits of 0.2 and 0.6 give a mean of 0.4 and an amplitude
    // of 0.2.
    aiceMean = (g.Aice_min + g.Aice_max) / 2;
    aiceAmplitude = (g.Aice_max - g.Aice_min) / 2;
    asnowMean = (g.Asnow_min + g.Asnow_max) / 2;
    asnowAmplitude = (g.Asnow_max - g.Asnow_min) / 2;
    // Methods 1 and 11 ask for neither radiation grid here and leave in.glacierRadiation as it is.
    if (g.method == 2 || g.method == 12 || g.method == 13) {
        const std::string global = grids::kGlobalRadiation, peak = grids::kBeamSum;
        in.glacierRadiation = (*pool)[NeedFirstOf({&global, &peak}, global + " or " + peak)].matrix;
    }
    // Needs in.glacier, which ReadIceFirnSection has bound to a different grid for static and
    // dynamic methods.
    BuildSubbasinGlacierArea();
    // Subbasins count from 1, so one entry more than their number lets the subbasin index be used
    // directly.
    for (std::vector<double>* a : {&meltSums.weight, &meltSums.area, &meltSums.ice, &meltSums.firn, &meltSums.snow})
        a->assign(static_cast<std::size_t>(subbasins) + 1, 0.0);
    // The dynamic methods get their grids later, when Construct calls SetUpDynamicGlacierGrids.
    if (!IsDynamic(g.method)) CreateStaticGlacierStores();
    glacierOn = true;
}

// Values are taken from the control file strictly one after the other, so the order of the calls
// is the format of the section. Moving a call would put a number into the wrong parameter.
void schneemodellklasse::ReadIceFirnSection() {
    OpenSection("[ice_firn]");
    ReadControlValue(g.method, "Glacier-Method for ");
    // Refused before a glacier grid is bound, because the number decides which grids are needed:
    // one ice and firn grid for 1 and 2, a fraction grid and a code grid for 11 to 13.
    if (g.method != 1 && g.method != 2 && !IsDynamic(g.method)) {
        *log << kFatalHead
             << "Method for glacier melt must be 1(resp 11 for dynamic model; t-index)\n or 2 (resp. 12 for dynamic "
                "model; t-index with correction by radiation) or 13 (dynamic glaciers with T-Index for ice and "
                "firn and the melt method used for snow as in the snow model)[end-entry]";
        throw ModelError(kCodeGlacier);
    }
    // Index 0 means that the pool has no such grid; debris is optional and in.debris then stays
    // untouched.
    if (const int i = GetGridIndex(grids::kDebrisOnGlaciers, false)) in.debris = (*pool)[i].matrix;
    if (IsDynamic(g.method)) {
        in.glacier = (*pool)[NeedGrid(grids::kGlacierizedCells)].matrix;
        in.glacierCodes = (*pool)[NeedGrid(grids::kGlacierCodes)].matrix;
        CheckDynamicGlacierGrids();
    } else {
        in.glacier = (*pool)[NeedGrid(grids::kIceFirn)].matrix;
    }
    const std::size_t n = static_cast<std::size_t>(subbasins) + 1;
    for (std::vector<double>* a : {&Qice_slr, &Qfirn_slr, &Qsnow_slr, &meanIceMelt, &meanFirnMelt, &meanSnowMelt})
        a->assign(n, 0.0);

    ReadControlValue(g.DDFice, "DDFice  for ");
    ReadControlValue(g.DDFfirn, "DDFfirn for ");
    ReadControlValue(g.DDFsnow, "DDFsnow for ");
    ReadControlValue(g.MF, "MF  for ");
    ReadControlValue(g.Aice_min, "Aice_min for ");
    ReadControlValue(g.Aice_max, "Aice_max for ");
    ReadControlValue(g.Asnow_min, "Asnow_min for ");
    ReadControlValue(g.Asnow_max, "Asnow_max for ");
    // A negative recession constant would make the storages grow without
    // bound.
    ReadControlValue(g.kice, "kice_els for ");
    CheckRange(g.kice >= 0, "kice_els of [ice_firn] must not be negative. Here: ", g.kice, kCodeGlacier);
    ReadControlValue(g.kfirn, "kfirn_els ");
    CheckRange(g.kfirn >= 0, "kfirn_els of [ice_firn] must not be negative. Here: ", g.kfirn, kCodeGlacier);
    ReadControlValue(g.ksnow, "ksnow_els for ");
    CheckRange(g.ksnow >= 0, "ksnow_els of [ice_firn] must not be negative. Here: ", g.ksnow, kCodeGlacier);
    ReadControlValue(g.initialQice, "initial Qice_els for ");
    ReadControlValue(g.initialQfirn, "initial Qfirn_els ");
    ReadControlValue(g.initialQsnow, "initial Qsnow_els for ");
    // Each subbasin starts from the same three values. Slot 0 is left at 0.0 because subbasins
    // count from 1.
    for (std::size_t s = 1; s < n; ++s) {
        Qice_slr[s] = g.initialQice;
        Qfirn_slr[s] = g.initialQfirn;
        Qsnow_slr[s] = g.initialQsnow;
    }
    ReadGridLine(firnGrid, "name of the firn grid for ", "write code for firn grid for ");
    ReadStatisticsLine(firnStats, "name of the qfirn-statistic-file for ");
    ReadGridLine(iceGrid, "name of the ice grid for ", "write code for ice grid for ");
    ReadStatisticsLine(iceStats, "name of the qice-statistic-file for ");
    ReadStatisticsLine(totalGlacierStats, "name of the qglac-statistic-file for ");

    if (IsDynamic(g.method)) {
        ReadDynamicGlacierLines();
    } else {
        // The snow melt on ice has no line of its own: its file is named
        // after the total's, split at the last '.'.
        const std::string& q = totalGlacierStats.name;
        // A missing '.' must be caught before the name is split: substr with npos as its start
        // would throw std::out_of_range instead of a message that names the file.
        const std::size_t dot = q.rfind('.');
        if (dot == std::string::npos) {
            *log << "FATAL: the name of the qglac-statistic-file for " << objectName << " (" << q
                 << ") has no '.': the name of the snow melt statistics on ice cannot be derived from it"
                 << "[end-entry]";
            throw ModelError(103);
        }
        // The '.' stays with the second half: "qglac.dat" has it at position 5 and becomes
        // "qglac_qsgl_.dat".
        snowOnIceStats.name = q.substr(0, dot) + "_qsgl_" + q.substr(dot);
        snowOnIceStats.code = totalGlacierStats.code;
    }
    CloseSection();
}

// A single pass handles errors that one cell can show as soon as they are met. What needs the
// whole grid, such as whether there is a glacier at all, is collected in flags and judged after
// the loop.
void schneemodellklasse::CheckDynamicGlacierGrids() {
    const Matrix cells = in.glacier;
    const Matrix codes = in.glacierCodes;
    bool anyGlacier = false;
    bool anyCode = false;
    long aboveOne = 0;
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            // Bad values outside the active cells do not stop the model.
            if (!IsActive(r, c)) continue;
            // A fraction of the cell; 0, a negative value or nodata (a GIS
            // export's own nodata, say) is a cell without glacier, and a
            // value above 1 a fully glacierized cell.
            if (!std::isfinite(cells[r][c])) {
                // NaN would fail both comparisons below and pass for a cell without glacier, and
                // positive infinity would pass for a full one, so neither may get that far.
                gridrange::Refuse(*log, "GlacierizedCells", cells[r][c], r, c, "snow model (" + objectName + ")",
                                  "finite (the glacierized fraction of the cell; 0, a negative value or nodata "
                                  "for no glacier, above 1 for a fully glacierized cell)");
            }
            if (cells[r][c] > 1) ++aboveOne;
            if (cells[r][c] > 0) {
                anyGlacier = true;
                // A glacierized cell without a code could not be assigned to a glacier. Just
                // nodata is refused here; a code of 0 passes, but does not set anyCode below.
                if (codes[r][c] == nodata) {
                    *log << kFatalHead << "There is a cell in the GlacierizedCells-grid having no valid value in \n"
                         << "GlacierCodes"
                         << " (must be an integer ID for each separate glacier) at row " << r << " and col " << c
                         << "[end-entry]";
                    throw ModelError(kCodeGlacier);
                }
            }
            // One positive code inside a subbasin is enough, and its cell need not be glacierized.
            if (subbasinGrid[r][c] != nodata && codes[r][c] > 0) anyCode = true;
        }
    // A warning suffices because BuildSubbasinGlacierArea cuts such fractions to 1.
    if (aboveOne > 0)
        *log << "WARNING: the grid GlacierizedCells holds a glacierized fraction above 1 at " << aboveOne
             << (aboveOne == 1 ? " cell" : " cells") << "; the snow model (" << objectName
             << ") takes each of them as fully glacierized (1)[end-entry]";
    if (!anyGlacier) {
        *log << kFatalHead
             << "There are no glacierized cells in GlacierizedCells-grid (all nodata or equal to 0)![end-entry]";
        throw ModelError(kCodeGlacier);
    }
    if (!anyCode) {
        *log << "FATAL: \n----------- Fatal Error: ----------\nThe "
             << "GlacierCodes"
             << " grid (" << (*pool)[GetGridIndex(grids::kGlacierCodes, false)].fileName
             << ")contains nodata values only. \n"
             << "Dynamic glacier modelling will not be possible without \n"
             << "distinct glacier codes for each glacier[end-entry]";
        throw ModelError(kCodeGlacier);
    }
}

// Sums are in cells, not in area, and the two parts of a subbasin add up to its number of counted
// cells. Three cells with fractions 1, 0.25 and 0 give 1.25 glacierized cells and a complement of
// 1.75.
void schneemodellklasse::BuildSubbasinGlacierArea() {
    const std::size_t n = static_cast<std::size_t>(subbasins) + 1;
    subbasinGlacierArea.hasGlacier.assign(n, 0);
    subbasinGlacierArea.glacierizedCells.assign(n, 0.0);
    subbasinGlacierArea.complementCells.assign(n, 0.0);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            // The negated comparison also skips NaN, which must not reach std::lround.
            if (!IsActive(r, c) || !(subbasinGrid[r][c] > nodata)) continue;
            const long code = std::lround(subbasinGrid[r][c]);
            // The code serves as an index into subbasinIndex, so its range is checked first. The
            // index found there is checked again, as it addresses the sums.
            if (code < 0 || code > largestSubbasinCode) continue;
            const int s = subbasinIndex[static_cast<std::size_t>(code)];
            if (s < 1 || s > subbasins) continue;
            // A negative value or nodata below 0 becomes 0, and 1.5 becomes 1. With 0.0 as its
            // first argument std::max also turns NaN into 0, which matters for the static methods,
            // whose grid has not been through CheckDynamicGlacierGrids.
            const double f = std::min(1.0, std::max(0.0, in.glacier[r][c]));
            subbasinGlacierArea.glacierizedCells[static_cast<std::size_t>(s)] += f;
            subbasinGlacierArea.complementCells[static_cast<std::size_t>(s)] += 1 - f;
            if (f > 0) subbasinGlacierArea.hasGlacier[static_cast<std::size_t>(s)] = 1;
        }
}

void schneemodellklasse::CreateStaticGlacierStores() {
    // The step treats the snow on the glacierized part the same for every
    // method; the static methods keep it without writing it out and have
    // no firn.
    const GridLine none;
    gl.solid = Publish(grids::kSolidSnowOnGlacier, none, GridStore::Init::Zones);
    gl.liquid = Publish(grids::kLiquidSnowOnGlacier, none, GridStore::Init::Zones);
    gl.total = Publish(grids::kTotalSnowOnGlacier, none, GridStore::Init::Zones);
    gl.melt = Publish(grids::kSnowMeltOnGlacier, none, GridStore::Init::Zones);
    // Filled with 0 in all cells and kept out of the grid pool, unlike the four grids above, which
    // Publish registers.
    gl.firnWE = store.Make(nrows, ncols, 0.0);
}

// Construct calls this when both thaw grids are in the pool. The section is opened after the grids
// are bound, and permafrostOn is set last, so it never marks a part that was set up halfway.
void schneemodellklasse::SetUpPermafrost(const ModelContext& context) {
    const GridLine none;
    for (const char* name : {grids::kSnowFreeDays, grids::kSnowCoverDays}) {
        const int index = GetGridIndex(name, false);
        // A grid that is already in the pool is shared. One published here is also noted in the
        // registered list and released with the model.
        Matrix m = index != 0 ? (*pool)[index].matrix : Publish(name, none, GridStore::Init::Zones);
        (std::string(name) == grids::kSnowFreeDays ? out.snowFreeDays : out.snowCoverDays) = m;
    }
    in.thawCoefficient = (*pool)[NeedGrid(grids::kThawCoefficient)].matrix;
    in.thawDepth = (*pool)[NeedGrid(grids::kThawDepth)].matrix;
    in.rootDepth = (*pool)[NeedGrid(grids::kRootDepth1)].matrix;

    OpenSection("[permafrost]");
    ReadControlValue(pf.method, "Permafrost-Method for ");
    if (pf.method != 1) {
        *log << "FATAL: method for permafrost melt must be 1 (alpha*sqrt(time))[end-entry]";
        throw ModelError(kCodeGlacier);
    }
    ReadControlValue(pf.minSnowAgeRefreeze, "Min_Snow_Age_Refreeze for ");
    ReadControlValue(pf.maxSWESnowFree, "Max_SWE_SnowFree for ");
    ReadStatisticsLine(thawDepthStats, "name of thaw depth statistics file ");
    ReadControlValue(pf.reducedKsat, "reduced k_sat (in m/s)");
    tab.thawDepth = AddTable(thawDepthStats, "thaw_depth_in_m_", 4, context, false);
    CloseSection();
    permafrostOn = true;
}
