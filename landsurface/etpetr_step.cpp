// The per-step operations of the evapotranspiration: the frame of the
// potential evapotranspiration (sun, sub-steps, sunshine bookkeeping, the
// parallel cell loop, statistics and output).
#include <algorithm>
#include <cmath>

#include "diaglog.h"
#include "etp_formulas.h"
#include "etpetr_penman.h"
#include "sungeometry.h"
#include "thread_count.h"
#include "zonalstatistic.h"

namespace {

// A step without a meteorological record carries the no-data date; its
// month must still not index outside the monthly tables.
int TableMonth(std::int64_t month) { return static_cast<int>(std::clamp<std::int64_t>(month, 1, 12)); }

constexpr double kTwoPi = 2.0 * 3.14159265359;

}  // namespace

// Places the sun at the middle of each sub-step of the sunlit time. Everything is cleared before
// the early return, so a night step, or one with both sunshine and radiation given, leaves no
// sub-steps and empty lists instead of those of the step before.
void verdunstungsmodellklasse::PrepareSubSteps() {
    subSteps = 0;
    subStepLength = 0;
    decidingSubStep = 0;
    cosZenith.clear();
    cosZenithDistinct.clear();
    cosZenithPlace.clear();
    if (nightFlag != 0 || (hasSunshine && hasRadiation)) return;
    // Steps beyond a day are looked at over their last 24 hours, whose sums
    // stand for every day of the step.
    const double span = std::min(stepHours, 24.0);
    // A step of 48 hours is looked at over 24 and gets the scale 2; up to a day the scale is 1.
    clearSkyScale = stepHours / span;
    // About one sub-step per sunlit hour, and at least one. 24 hours with a sun fraction of 0.5
    // give 12 sub-steps of 1 hour. The 0.001 keeps a rounding error just above a whole number from
    // adding another: 12.0005 still gives 12, while 12.5 gives 13 shorter ones.
    subSteps = std::max(1, static_cast<int>(std::ceil(span * sunFraction - 0.001)));
    subStepLength = span * sunFraction / subSteps;
    const int d = static_cast<int>(currentDate.day);
    const int m = static_cast<int>(currentDate.month);
    cosZenith.resize(static_cast<std::size_t>(subSteps));
    const OneBased<double> cosZenithOf = Numbered(cosZenith);
    for (int i = 1; i <= subSteps; ++i) {
        double azimuth = 0;
        double elevationAngle = 0;
        // Over the sunlit hours of the step, which a step across midnight
        // can hold in two parts.
        SunPosition(d, m, azimuth, elevationAngle, latitude, longitude,
                    sungeometry::SunlitHour(sunlitTime, (i - 0.5) * subStepLength));
        // The zenith angle is the complement of the elevation angle, so the cosine is 0 or below
        // when the sun is not above the horizon.
        cosZenithOf[i] = std::cos(kPi / 2.0 - elevationAngle);
    }
    // The middle sub-step decides as long as the sunlit time is in one piece. In two pieces the
    // middle can fall where they meet, near sunset and sunrise, so the sub-step with the highest
    // sun is taken, the first one if several are equal.
    decidingSubStep = subSteps / 2;
    if (sunlitTime.count == 2)
        decidingSubStep = static_cast<int>(std::max_element(cosZenith.begin(), cosZenith.end()) - cosZenith.begin());
    // Keeps each different cosine once and notes for every sunlit sub-step where its value stands,
    // so that equal sun heights can share one result. Cosines of 0.3, 0.5 and 0.3 give the values
    // 0.3 and 0.5 and the places 0, 1, 0.
    for (const double cz : cosZenith) {
        // Equal to the bit, so that the term is the same number.
        const auto same = std::find_if(cosZenithDistinct.begin(), cosZenithDistinct.end(),
                                       [cz](double x) { return etppenman::Same(x, cz); });
        // Sub-steps without sun get no place, so cosZenithPlace can be shorter than cosZenith.
        if (!(cz > 0.0)) continue;
        // For a new value the search ended at the end of the list, which is the place it takes in
        // the next statement. The place must be noted before that, since appending can invalidate
        // the iterator.
        cosZenithPlace.push_back(static_cast<int>(same - cosZenithDistinct.begin()));
        if (same == cosZenithDistinct.end()) cosZenithDistinct.push_back(cz);
    }
    transmissivity = etppenman::ClearSkyTransmissivity(tau0, tau1, d, m);
}

// Switches the sunshine grid between a sum by day and a mean at night. The first day step zeroes
// it and starts the count at 1, further day steps count up, and the first step with a sun fraction
// of at most 0.05 divides: 2.4 over 4 steps becomes 0.6. It has to run before the cell loop, whose
// night branch reads the grid as the sunshine.
void verdunstungsmodellklasse::SunshineBookkeeping() {
    if (timeStep >= 720.0) return;
    const Matrix mean = sunshineMean.matrix;
    const int threads = ThreadsFor(static_cast<double>(nrows) * ncols, threadcount::kStepCellsPerThread);
    if (sunFraction > 0.05) {
        if (!sunshineDayState) {
#pragma omp parallel for schedule(static) num_threads(threads)
            for (int r = 1; r <= nrows; ++r)
                for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
                    if (IsActive(r, c)) mean[r][c] = 0.0;
            dayStepCount = 1;
            sunshineDayState = true;
        } else {
            ++dayStepCount;
        }
    } else if (sunshineDayState) {
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int r = 1; r <= nrows; ++r)
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
                if (IsActive(r, c)) mean[r][c] = dayStepCount > 0 ? mean[r][c] / dayStepCount : 0.5;
        sunshineDayState = false;
    }
}

// Runs one step in a fixed order: empty the tables, find the sunlit time, prepare the sub-steps
// and the sunshine grid, interpolate the monthly values, compute the cells, store. The cell loop
// reads the members set before it, so these must be complete and stay unchanged while it runs.
void verdunstungsmodellklasse::RunPotentialEvapotranspiration(const ModelDate& date) {
    if (flowControlParameter == 0) return;
    const std::int64_t hour = date.hour, day = date.day, month = date.month;
    // The shifted hour is cut to a whole number and can leave the range of 0 to 23, for example 23
    // + 1 = 24; the day is not carried over.
    const std::int64_t storedHour = static_cast<std::int64_t>(std::trunc(static_cast<double>(hour) + timeShiftToLocal));
    currentDate = ModelDate{date.year, month, day, storedHour};
    if (messageInterval <= 1 || (static_cast<std::int64_t>(timeOffsetHours) + hour) % messageInterval == 0)
        Log() << DateLine("pot. evaptranspir.", currentDate) << "[end-entry]";

    // The time step is in minutes: 60 gives 1 hour and a share of 1/24 of a day.
    stepHours = timeStep / 60.0;
    dailyScale = timeStep / 1440.0;
    const int m = TableMonth(month);
    const int dayOfYear = sungeometry::DayOfYear(static_cast<int>(day), m);
    for (const Layer& layer : layers) {
        tables[static_cast<std::size_t>(layer.potTranspirationTable)].statistics->ResetZones();
        tables[static_cast<std::size_t>(layer.potInterceptionTable)].statistics->ResetZones();
    }
    for (const int t : {evaporationTable, radiationTable, cloudinessTable})
        tables[static_cast<std::size_t>(t)].statistics->ResetZones();

    SunshineFraction();
    // These methods use no radiation. Treating the step as night makes PrepareSubSteps return
    // early and the cells skip RadiationOfCell, so the flag must be set before both.
    if (method == 2 || method == 4) nightFlag = 1;
    PrepareSubSteps();
    SunshineBookkeeping();
    // The monthly amplitudes stand for the middle of their months, and the day is interpolated
    // between the two nearest. Day 31 of a month with 31 days lies halfway from 16 to 46, so it
    // gets the mean of this month and the next. January reads entry 0 and December entry 13, so
    // the table needs both beyond the twelve months.
    if (method == 1 && timeStep > 720.0) {
        const double d = static_cast<double>(day);
        amplitudeOfDay = d > 15 ? LinearInterpolate(16, amplitude[m], daysPerMonth[m] + 15, amplitude[m + 1], d)
                                : LinearInterpolate(-15.5, amplitude[m - 1], 15, amplitude[m], d);
        annualTerm = annualVariability * std::cos(kTwoPi * dayOfYear / 365.0);
    }
    {
        // Interpolated about the middle of the month in the same way, again with the entries 0 and
        // 13; fh is taken for the month as it is.
        const double d = static_cast<double>(day);
        pecOfDay = d <= 15 ? LinearInterpolate(-15, pec[m - 1], 15, pec[m], d)
                           : LinearInterpolate(16, pec[m], daysPerMonth[m] + 16, pec[m + 1], d);
        fhOfMonth = fh[m];
    }
    // The tables take each row as soon as its cells are done.
    const std::vector<Column> columns = PotentialStatisticsColumns();
    // BeginRows and EndRows enclose the loop that adds the rows. With all tables off the three
    // calls are left out together, because the loop decides by the same empty list.
    if (!columns.empty()) StatisticsRows().BeginRows(TablesOf(columns));
    PotentialEvapotranspirationLoop(columns);
    if (!columns.empty()) StatisticsRows().EndRows();

    // The shifted hour serves only the computing; the hour of the call is put back before tables
    // and grids are stored.
    currentDate.hour = hour;
    StoreStatistics(date);
}

// Looks up the row pointers once, so that the cells index a single row. A grid that does not exist
// gives a null pointer, which the cell code tests for optional inputs such as dayTemperature. The
// caller owns layerRows, which needs an entry for each layer and must live as long as the row is
// used.
void verdunstungsmodellklasse::GatherRow(int r, LayerRow* layerRows, Row& row) const {
    auto at = [r](Matrix m) { return m ? m[r] : nullptr; };
    row.r = r;
    row.zone = at(zoneGrid);
    row.temperature = at(temperature);
    row.nightTemperatureSource = at(nightTemperatureSource);
    row.dayTemperature = at(dayTemperature);
    row.nightTemperature = at(nightTemperature);
    row.potentialEvaporation = at(potentialEvaporation.matrix);
    row.realEvaporation = at(realEvaporation.matrix);
    row.snowEvaporation = at(snowEvaporation.matrix);
    row.radiation = at(radiationGrid);
    row.sunshine = at(sunshineGrid);
    row.exposureCorrection = at(exposureCorrection);
    row.albedo = at(albedo);
    row.sunshineMean = at(sunshineMean.matrix);
    row.correctedRadiation = at(correctedRadiation.matrix);
    row.cloudiness = at(cloudiness.matrix);
    row.wind = at(wind);
    row.evaporationResistance = at(evaporationResistance);
    row.vapourPressure = at(vapourPressure);
    row.humidity = at(humidity);
    // The two lake pointers are set together or not at all, so finding one of them means the other
    // can be read too.
    const bool lakes = lakeFlowControl != 0 && lakeCodes && pondStorage;
    row.lakeCodes = lakes ? lakeCodes[r] : nullptr;
    row.pondStorage = lakes ? pondStorage[r] : nullptr;
    for (std::size_t k = 0; k < layers.size(); ++k) {
        const Layer& layer = layers[k];
        LayerRow& to = layerRows[k];
        to.landuse = at(layer.landuse);
        to.leafArea = at(layer.leafArea);
        to.coverage = at(layer.coverage);
        to.canopyResistance = at(layer.canopyResistance);
        to.interceptionResistance = at(layer.interceptionResistance);
        to.roughness = at(layer.roughness);
        to.potTranspiration = at(layer.potTranspiration);
        to.potInterception = at(layer.potInterception);
        to.realTranspiration = at(layer.realTranspiration);
    }
    row.layers = layerRows;
}

void verdunstungsmodellklasse::PotentialEvapotranspirationLoop(const std::vector<Column>& columns) {
    // Some hundred nanoseconds per cell: a thread pays off for a thousand.
    // The height term of the day amplitude is the same every step.
    if (dayTemperature && amplitudeHeight.empty()) {
        // A flat array with unused places for row 0 and column 0, addressed as r * (ncols + 1) +
        // c: with 10 columns, row 2 and column 3 are at 25. It is filled before the threads start,
        // and EvapotranspirationCell must use the same formula.
        amplitudeHeight.assign((static_cast<std::size_t>(nrows) + 1) * (static_cast<std::size_t>(ncols) + 1), 0.0);
        for (int r = 1; r <= nrows; ++r)
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
                // A scale height of 0 or below leaves no amplitude (0 / 0 at sea level otherwise).
                amplitudeHeight[static_cast<std::size_t>(r) * (static_cast<std::size_t>(ncols) + 1) +
                                static_cast<std::size_t>(c)] =
                    scaleHeight > 0.0 && IsActive(r, c) ? std::exp(-elevation[r][c] / scaleHeight) : 0.0;
    }
    // Penman-Monteith takes the saturation terms, (t + 273.15)^4 and the air
    // pressure at the cell's air temperature: taken for a whole row first,
    // the libm calls of neighbouring cells, independent of each other,
    // overlap. (The day temperature of longer steps differs from it.)
    const bool rowTerms = method == 1 && !dayTemperature;
    // Fetched before the parallel region, so that a first build of the rows is done by one thread.
    ZoneRowSums* const rows = columns.empty() ? nullptr : &StatisticsRows();
    const int n = static_cast<int>(columns.size());
    // Adds a finished cell to the open tables by column number. Each value has the weight 1, also
    // the 0 of a layer without land use, so a layer's mean refers to the whole zone and not just
    // to the area the layer covers.
    auto add = [&](int r, int c, ZoneRowSums::Cell& cell) {
        for (int i = 0; i < n; ++i) {
            const Column& col = columns[static_cast<std::size_t>(i)];
            // A layer without land use counts 0.
            cell.Add(i, col.landuse && col.landuse[r][c] == nodata ? 0.0 : col.grid[r][c], 1.0);
        }
    };
#pragma omp parallel num_threads(ThreadsFor(ExtentCells(), 1024))
    {
        // The memo's terms depend on their inputs alone, so a thread keeps
        // them from row to row.
        std::vector<LayerMemo> memo(static_cast<std::size_t>(layerCount) + 1);
        std::vector<CellChain> chains;
        std::vector<LayerRow> layerRows(layers.size());
        Row row;
#pragma omp for schedule(runtime)
        for (int r = 1; r <= nrows; ++r) {
            const int first = rowExtents[r].first;
            const int last = rowExtents[r].last;
            // Besides saving work, this keeps a negative length from turning into a huge size
            // below.
            if (last < first) continue;
            GatherRow(r, layerRows.data(), row);
            // Every cell starts from default values, since leafAreaAbove is added to and the row
            // terms are filled in piecemeal. The vector keeps its memory from row to row.
            chains.assign(static_cast<std::size_t>(last - first + 1), CellChain{});
            auto chain = [&](int c) -> CellChain& { return chains[static_cast<std::size_t>(c - first)]; };
            if (rowTerms)
                for (int c = first; c <= last; ++c) {
                    if (!ActiveInRow(row, c)) continue;
                    const double t = row.temperature[c];
                    CellChain& cell = chain(c);
                    TemperatureTermsOf(t, cell);
                    // The emission is prepared only when the radiation input is not already a net
                    // value.
                    if (!hasNetRadiation) EmittedOf(t, cell);
                    CellAirPressure(r, c, t, cell);
                }
            for (int c = first; c <= last; ++c) EvapotranspirationCell(row, c, memo.data(), chain(c));
            // Comes after the last cell of the row, because the tables read the finished values
            // back from the grids.
            if (rows) rows->AddRow(r, add);
        }
    }
}

// Computes one cell for the chosen method. Method 1 sums night and day parts over the vegetation
// layers; the others give one value for the cell. Layer 0 stands for the whole cell and layers 1
// and up for the vegetation.
void verdunstungsmodellklasse::EvapotranspirationCell(const Row& row, int c, LayerMemo* memo, CellChain& cell) {
    const int r = row.r;
    const LayerRow* const layerRows = row.layers;
    // Inactive cells get no-data in the potentials of all layers, so they can be told from cells
    // with a true 0.
    if (!ActiveInRow(row, c)) {
        for (std::size_t k = 0; k < layers.size(); ++k)
            layerRows[k].potTranspiration[c] = layerRows[k].potInterception[c] = nodata;
        return;
    }
    cell.memo = memo;
    if (nightFlag == 0) {
        RadiationOfCell(row, c, cell);
    } else {
        cell.sunshine = row.sunshineMean[c];
        // Net radiation goes on at night (mostly the long-wave loss);
        // global radiation has none.
        if (hasNetRadiation) cell.radiation = row.radiation[c];
        row.correctedRadiation[c] = 0.0;
        row.cloudiness[c] = 0.5;
    }
    double& evaporation = row.potentialEvaporation[c];
    // Method 1 adds the soil evaporation of its layers to this 0; the other methods leave it at 0.
    evaporation = 0.0;
    row.realEvaporation[c] = 0.0;
    row.snowEvaporation[c] = 0.0;

    const LayerRow& whole = layerRows[0];
    if (method == 1) {
        double t = row.temperature[c];
        double tn = row.nightTemperatureSource[c];
        if (row.dayTemperature) {
            // Derived from the unchanged air temperature every step.
            const double height = amplitudeHeight[static_cast<std::size_t>(r) * (static_cast<std::size_t>(ncols) + 1) +
                                                  static_cast<std::size_t>(c)];
            // The annual term moves both temperatures the same way, so their spread depends on the
            // two shares alone. With a rise of 10, shares of 0.4 and 0.3 and a term of 0.05 the
            // day gains 4.5 and the night loses 2.5, together 7.
            const double rise = amplitudeOfDay * cell.relative * height;
            t += (dayShare + annualTerm) * rise;
            tn -= (nightShare - annualTerm) * rise;
            row.dayTemperature[c] = t;
            row.nightTemperature[c] = tn;
        }
        double extinction = 0, leafScale = 0;
        LightTerms(r, c, extinction, leafScale);
        double transpiration = 0;
        double interception = 0;
        whole.realTranspiration[c] = 0.0;
        for (int k = 1; k <= layerCount; ++k) {
            const LayerRow& layer = layerRows[k];
            // A layer without land use gets 0 and not no-data, and adds nothing to the sums of the
            // cell.
            if (layer.landuse[c] == nodata) {
                layer.potTranspiration[c] = layer.potInterception[c] = 0.0;
                continue;
            }
            if (k > 1) {
                const LayerRow& above = layerRows[k - 1];
                if (above.landuse[c] != nodata) cell.leafAreaAbove += above.leafArea[c];
            }
            LayerCell in;
            GatherLayer(row, c, k, extinction, cell, in);
            double etNight = 0, eiNight = 0, esNight = 0;
            double etDay = 0, eiDay = 0, esDay = 0;
            // A part below a hundredth of the step is not computed and counts as 0.
            if (nightFraction >= 0.01)
                etNight = PenmanMonteithPart(tn, nightFraction, row, c, in, leafScale, 0, cell, esNight, eiNight);
            if (sunFraction >= 0.01)
                etDay = PenmanMonteithPart(t, sunFraction, row, c, in, leafScale, 1, cell, esDay, eiDay);
            // The limit is applied after night and day are added, so a negative night part lowers
            // the day's: -0.2 and 1.0 give 0.8, while -0.2 and 0.1 give 0.
            layer.potTranspiration[c] = std::max(0.0, etNight + etDay);
            layer.potInterception[c] = std::max(0.0, eiNight + eiDay);
            evaporation += esNight + esDay;
            layer.realTranspiration[c] = 0.0;
            transpiration += layer.potTranspiration[c];
            interception += layer.potInterception[c];
        }
        // The value of the whole cell includes the soil evaporation: layers of 0.4 and 0.2 with
        // 0.1 from the soil give 0.7. Adding potentialEvaporation to it again would count the soil
        // twice.
        whole.potTranspiration[c] = transpiration + evaporation;
        whole.potInterception[c] = interception;
        return;
    }

    double e = 0;
    if (method == 2) {
        e = etpformula::Hamon(SaturationVapourPressure(temperature[r][c]), pecOfDay, sunFraction, temperature[r][c],
                              dailyScale);
    } else if (method == 3) {
        const double cellAlbedo = IsOpenWater(r, c) ? openWaterAlbedo : albedo[r][c];
        e = etpformula::Wendling(correctedRadiation.matrix[r][c], cellAlbedo, fk, temperature[r][c], dailyScale);
    } else {
        double deficit = 0;
        if (humidity) {
            deficit = 1.0 - humidity[r][c];
        } else {
            // The ratio to saturation is turned into a deficit between 0 and 1: 0.6 gives 0.4, a
            // negative ratio gives 1, and a ratio above 1 gives 0.
            const double x = vapourPressure[r][c] / etpformula::HaudeSaturation(temperature[r][c]);
            deficit = x < 0.0 ? 1.0 : x <= 1.0 ? 1.0 - x : 0.0;
        }
        e = etpformula::Haude(temperature[r][c], deficit, fhOfMonth, dailyScale);
    }
    // The single value serves as both transpiration and interception, for the whole cell and for
    // the first vegetation layer, so at least one such layer must exist.
    const LayerRow& first = layerRows[1];
    whole.potTranspiration[c] = whole.potInterception[c] = e;
    whole.realTranspiration[c] = first.realTranspiration[c] = 0.0;
    first.potTranspiration[c] = first.potInterception[c] = e;
}

// The order built here is the column number used by TablesOf and by the cell loop. Tables that are
// off take no number, so the numbers can shift when a table is switched. Vegetation layers are
// listed only with method 1.
std::vector<verdunstungsmodellklasse::Column> verdunstungsmodellklasse::PotentialStatisticsColumns() {
    // The tables that are on, in the order of their columns of a cell.
    std::vector<Column> columns;
    auto column = [&](int table, Matrix grid, Matrix landuse) {
        zonalstatistic* statistics = tables[static_cast<std::size_t>(table)].statistics.get();
        if (statistics->IsOn()) columns.push_back({statistics, grid, landuse});
    };
    const Layer& whole = layers[0];
    column(whole.potTranspirationTable, whole.potTranspiration, nullptr);
    column(whole.potInterceptionTable, whole.potInterception, nullptr);
    if (method == 1) {
        for (const Layer& layer : Vegetation()) {
            column(layer.potTranspirationTable, layer.potTranspiration, layer.landuse);
            column(layer.potInterceptionTable, layer.potInterception, layer.landuse);
        }
    }
    column(evaporationTable, potentialEvaporation.matrix, nullptr);
    column(radiationTable, correctedRadiation.matrix, nullptr);
    column(cloudinessTable, cloudiness.matrix, nullptr);
    return columns;
}

// Needs the rows to be closed by EndRows first. Each layer, the whole cell included, stores its
// tables and then hands its grids to the output; of the last three tables only the evaporation has
// its grid handed on here.
void verdunstungsmodellklasse::StoreStatistics(const ModelDate& date) {
    for (const Layer& layer : layers) {
        tables[static_cast<std::size_t>(layer.potTranspirationTable)].statistics->StoreStep(date);
        tables[static_cast<std::size_t>(layer.potInterceptionTable)].statistics->StoreStep(date);
        HandleGridOutput(layer.potTranspirationIndex, 1, false);
        HandleGridOutput(layer.potInterceptionIndex, 1, false);
    }
    tables[static_cast<std::size_t>(evaporationTable)].statistics->StoreStep(date);
    HandleGridOutput(potentialEvaporation.index, 1, false);
    tables[static_cast<std::size_t>(radiationTable)].statistics->StoreStep(date);
    tables[static_cast<std::size_t>(cloudinessTable)].statistics->StoreStep(date);
}
