// The snow step: its order, the grid output and the release.
#include "snowmod.h"
#include "zonalstatistic.h"

// The order matters. Seasonal factors, land-use albedo and the age table are prepared first,
// because the parallel cell loop only reads them. Slides, statistics, linear storages and mass
// balance work on what the loop has left in the grids, and the output comes last.
void schneemodellklasse::RunTimeStep(const ModelDate& date) {
    teilmodellklasse::RunTimeStep(date);
    if (flowControlParameter == 0) return;
    // A driver that did not say where the water comes from: the precipitation.
    if (!in.water) SetPrecipitationSource(interceptionBeforeSnow);

    const int d = static_cast<int>(date.day), m = static_cast<int>(date.month);
    StepFactors k;
    RMF = SeasonalMeltFactor(d, m);
    k.As = SeasonalSnowRadiationFactor(d, m);
    k.Ai = SeasonalIceRadiationFactor(d, m);
    k.day = date.day;
    k.month = date.month;
    k.year = date.year;
    if (landuseTable) PrepareLanduseAlbedo(date);
    k.albedoGeneration = AlbedoGeneration(date);
    k.indexShortcut = IndexShortcut();
    SunshineFraction();
    ExtendAgeAlbedo();
    // Has to come before the cell loop, which may already add up zone sums row by row.
    for (OwnTable& t : tables) t.table->ResetZones();
    CollectZoneFeeds();
    // With a slide method, Slides() runs after the cell loop, so sums taken inside the loop would
    // describe the state before it.
    zonesInLoop = shortcuts && !IsSlideMethod(p.method) && !zoneFeeds.tables.empty();
    if (zonesInLoop) {
        BuildStatisticsRows();
        statisticsRows.BeginRows(zoneFeeds.tables);
    }

    SnowCellLoop(k);
    if (zonesInLoop) statisticsRows.EndRows();
    if (IsSlideMethod(p.method)) Slides();
    AddStatistics(date);
    if (glacierOn) LinearStorages(date);
    if (glacierOn && gl.firnStack && IsMassBalanceDate(date)) EvaluateMassBalance();
    GridOutput();
}

// Grids for which EntryOf gives 0 are passed over, so optional grids need no test of their own
// here.
void schneemodellklasse::GridOutput() {
    auto handle = [this](Matrix grid) {
        if (const int index = EntryOf(grid)) HandleGridOutput(index, 1, false);
    };
    for (Matrix grid : {out.total, out.solid, out.liquid, out.snowDays, out.snowAge, in.snowFraction, in.rainFraction,
                        out.outflow, out.meltOnly})
        handle(grid);
    if (IsSlideMethod(p.method))
        for (Matrix grid : {out.inputMass, out.mobileMass, out.deposition}) handle(grid);
    if (IsEnergyBalanceMethod(p.method))
        for (Matrix grid : {out.snowTemp, out.surfTemp}) handle(grid);
    if (!glacierOn) return;
    handle(out.meltFirn);
    handle(out.meltIce);
    // The firn stack and the separate grids of the glacier snow are put out for methods 11 to 13
    // only.
    if (g.method != 11 && g.method != 12 && g.method != 13) return;
    if (gl.firnStackEntry) WriteGridOutput(gl.firnStackEntry);
    for (Matrix grid : {gl.massBalance, gl.oldMassBalance, gl.solid, gl.liquid, gl.total, gl.melt}) handle(grid);
    if (IsEnergyBalanceMethod(p.method))
        for (Matrix grid : {gl.surfTemp, gl.snowTemp}) handle(grid);
    handle(gl.evaporation);
}

void schneemodellklasse::DeleteModule() {
    // Must come before the release and the clearing below, since the writer still needs the grids,
    // the outflow vectors and the file name. Resetting the name and the linked flag afterwards
    // keeps a second call from writing again.
    if (flowControlParameter >= 1 && linked) WriteStorageContent(true);
    // A model built with a negative flow control parameter gives its pool
    // entries back too: they would point at freed grids.
    ReleaseOwned();
    Qice_slr.clear();
    Qfirn_slr.clear();
    Qsnow_slr.clear();
    storageFileName.clear();
    linked = false;
    modelobject::DeleteModule();
}
