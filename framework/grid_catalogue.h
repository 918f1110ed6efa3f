// The grids of the pool by their internal names, in one place: the sub-model
// that makes each one, its unit, the sub-models that read it and what it
// holds. Sub-models find their inputs and publish their results under these
// names; docs/grids.md is this catalogue as a table, and a test holds the two
// together.
//
// Grids whose names the control file gives for one run (the variables of
// "[meteo_names]" beyond the usual ones, the entities of the regional
// superposition, the grids of an external coupling) are not listed.
#pragma once

#include <cstddef>

namespace grids {

// The pool entries that hold the zone grid and the elevation model: the
// set-up defines them before any other grid, and every object takes the
// grid geometry and its active cells from entry 1.
inline constexpr int kZoneGridEntry = 1;
// This number is a position in the pool, not an index into kCatalogue, where the elevation model
// sits at 1 because arrays count from 0. The value depends on the order in which the set-up
// defines its grids, so a grid defined between the zone grid and this one would make the constant
// point at the wrong data. The heights need not stay as they were read, since lake method 2 lowers
// them by the ponding depth; code that needs the original heights in lake cells has to take that
// into account.
inline constexpr int kElevationModelEntry = 2;

// Who makes a grid ("made by" of docs/grids.md).
namespace maker {
// Rows with this maker hold grids the set-up makes itself, with no standard grid to replace them.
// Many depend on the number of regions or layers: the second nearest region and its weight need at
// least two regions, the third at least three, so with two regions regression_regions2 exists for
// use but regression_regions3 does not. The text is a value in the table as well as a label, so
// new wording changes every row that uses the constant.
inline constexpr const char* kSetUp = "set-up";
// A standard grid of the same name takes precedence, and the set-up derives the grid only where
// none was given. Being given does not mean staying unchanged: hydraulic_conductivity is converted
// in place by the soil model, and fillable_porosity is rewritten by the infiltration every step.
// Code that needs the values as they were delivered must therefore take them before those
// sub-models have run.
inline constexpr const char* kSetUpUnlessGiven = "set-up, unless a standard grid";
// These grids come into the pool as input, and the text names that origin, not the last sub-model
// to write to them. Several are changed during the run: albedo is set by the land-use parameters
// and the snow model, topographic_faktor is scaled in place, and soil_stability_index receives the
// soil model's results. A search for the code that writes a grid should therefore use its
// description too, and not stop at this column.
inline constexpr const char* kStandardGrid = "standard grid";
// Fourteen of the eighteen rows with this maker are prefixes that take a layer number; only the
// evaporation resistance, the two temperature means and the start of the leaf fall are whole
// names. Some of the grids carry state from day to day, such as the forcing and chilling sums and
// the 8-level temperature stack, so clearing them between days would lose the phenology's
// progress. The constant differs from the grid constant kLanduse only in the case of one letter.
inline constexpr const char* kLandUse = "land-use parameters, unless a standard grid";
// Besides the meteorological variables, this maker covers helper grids made per variable: the
// scenario grid of the month and the coordinates turned by the main axis of the anisotropy. Their
// names end in the variable's name, so for temperature the turned x coordinate is
// CoordXRot_temperature. The ScalingGrid_ factors are also named per variable, but they are input
// and carry the standard-grid maker instead.
inline constexpr const char* kInterpolation = "station interpolation";
// The enclosing namespace has a constant of the same identifier, which holds the grid name
// radiation_correction with an underscore, while this one holds the maker's text with a space.
// Both are plain character pointers, so using the wrong one compiles. The maker:: qualifier keeps
// them apart, and a using-directive for maker inside grids would make the bare identifier
// ambiguous. Among the grids made here, temperature_night belongs to steps above 720 minutes: a
// step of 1440 has one, a step of exactly 720 does not.
inline constexpr const char* kRadiationCorrection = "radiation correction";
// Data runs both ways between this sub-model and the interception. The potential rates,
// pot_transpiration and potential_InterceptionEvap, go to the interception, and
// interception_evaporation0 comes back as input to the real evapotranspiration. Changing the order
// of these calculations changes which step's values each side sees. snow_evaporation is listed
// under this maker although the energy balance of the snow model writes it as well, so that grid
// has two writers.
inline constexpr const char* kEvapotranspiration = "evapotranspiration";
// All three rows with this maker are prefixes with a layer number: storage, evaporation and
// throughfall. Layer 0 is not a vegetation layer but stands for the cell as a whole, which is why
// consumers that work per cell, such as the lake routing, take throughfall0 and not throughfall1.
// A loop over the land-use layers must start at 1 if it is not to mix the cell's value in with its
// parts.
inline constexpr const char* kInterception = "interception";
// Not every grid made here describes the cell it is stored in. elev_order_row and elev_order_col
// form a list laid out as two grids: the values at one place are the row and column of the cell to
// be visited at that point of the order, highest first, so they have to be read as a pair and kept
// in step. The glacier grids ending in Old hold the state at the last update or evaluation and
// must outlast single steps, or the next comparison has nothing to start from.
inline constexpr const char* kSnowModel = "snow model";
// Three rows use this text: max_deposition and the two day counters of the permafrost part,
// SnowFreeDaysGrid and SnowCoverDaysGrid. A standard grid of the same name takes the place of the
// one the snow model would make. For the counters such a grid supplies the days already counted:
// if a cell is given 12 snow-free days, the count does not begin at nothing.
inline constexpr const char* kSnowModelUnlessGiven = "snow model, unless a standard grid";
// Some of these grids hold state between steps and others are results of a step. peakflow is the
// largest direct flow of the run, so resetting it each step would turn it into a copy of
// directflow: after steps with 2, 7 and 3 mm it has to hold 7. soil_storage_old keeps the value
// from before the step for the land-use parameters, which means it must be saved before
// soil_storage is updated.
inline constexpr const char* kSoilModel = "soil model";
// The infiltration has its own maker because it hands its result to the soil model through the
// pool: infiltration_excess is added there to the direct flow, so it has to be filled before that
// addition. It also shares an input with the soil model, hydraulic_conductivity, which the soil
// model converts in place from m/s to mm per step. Which of the two units the infiltration meets
// depends on whether that conversion has already happened.
inline constexpr const char* kInfiltration = "infiltration";
// PrecOnLakes is the one row with this maker, and the routing itself reads it back for its lakes.
// Otherwise the routing appears in the catalogue as a consumer, taking precipitation, throughfall,
// snow cover outflow and ponding from the sub-models before it. A change to one of those grids can
// therefore show up in the lake balance even though no row of the routing is touched.
inline constexpr const char* kRouting = "routing";
// This text stands in the two tracer rows, which have readers but no maker in the catalogue. The
// field is filled with a sentence and not with a null pointer, so code that prints or compares the
// makers needs no special case. A reader of these two grids has to depend on the run having
// substances, because no sub-model listed here supplies the data.
inline constexpr const char* kNone = "none (a run has no substances)";
}  // namespace maker

// GRID(constant, name, layer, unit, made by, read by, description)
//   name   the internal name; for a name made at run time its prefix
//   layer  empty for a whole name, otherwise what follows the prefix:
//          <k> a land-use layer (0 the cell's sum where there is one),
//          <n> a number, <name> the name of an interpolated variable
#define KORVA_GRID_CATALOGUE(GRID)                                                                                     \
    /* --- the set-up: the grids of the control file and those derived from them --- */                                \
    GRID(kZoneGrid, "[zone_grid]", "", "zone code", maker::kSetUp, "every sub-model, grid output",                     \
         "the zone grid of [zone_grid] (pool entry 1): its cells with a value are the model's cells")                  \
    GRID(kElevationModel, "[elevation_model]", "", "m", maker::kSetUp,                                                 \
         "station interpolation, set-up (its highest cell, for the precipitation correction), "                        \
         "radiation correction, evapotranspiration, snow model, soil model (lakes), routing (lakes)",                  \
         "the elevation model of [elevation_model] (pool entry 2); lake method 2 lowers it by the ponding depth")      \
    GRID(kRelCellArea, "RelCellArea", "", "fraction", maker::kSetUpUnlessGiven,                                        \
         "station interpolation, every statistics table", "area of the cell relative to the nominal cell area")        \
    GRID(kCellSizeX, "CellSizeX", "", "m", maker::kSetUpUnlessGiven, "set-up", "cell size in x direction")             \
    GRID(kCellSizeY, "CellSizeY", "", "m", maker::kSetUpUnlessGiven, "set-up", "cell size in y direction")             \
    GRID(kCoordX, "CoordX", "", "grid units", maker::kSetUp, "station interpolation", "x coordinate of the cell")      \
    GRID(kCoordY, "CoordY", "", "grid units", maker::kSetUp, "station interpolation", "y coordinate of the cell")      \
    GRID(kSlopeAngle, "slope_angle", "", "degrees", maker::kSetUpUnlessGiven,                                          \
         "radiation correction, snow model (slides), soil model (slope stability)", "slope of the terrain")            \
    GRID(kSlopeAspect, "slope_aspect", "", "degrees", maker::kSetUpUnlessGiven, "radiation correction",                \
         "aspect of the terrain, clockwise from north")                                                                \
    GRID(kRegions, "MPIRegions", "", "region code", maker::kSetUp,                                                     \
         "grid output, point output, station interpolation, precipitation correction, regional superposition, "        \
         "interception, snow model, routing",                                                                          \
         "the process region of the cell (a run is one process: region 0)")                                            \
    GRID(kRegionHelper, "MPIHelper", "", "run lengths", maker::kSetUp, "grid output, snow model",                      \
         "the runs of equal region codes of each row")                                                                 \
    GRID(kRegionHalo, "MPIHalo", "", "region code", maker::kSetUp, "set-up", "the cells next to another region")       \
    GRID(kRiverLinks, "river_links", "", "code", maker::kStandardGrid, "set-up (regions)",                             \
         "river links read with the zone grid")                                                                        \
    GRID(kRegressionRegions, "regression_regions", "", "region code", maker::kSetUpUnlessGiven,                        \
         "regional superposition", "the regions of the first superposition layer")                                     \
    GRID(kRegressionWeights1, "regression_weights1", "", "fraction", maker::kSetUp, "regional superposition",          \
         "weight of the cell's region in the first layer")                                                             \
    GRID(kRegressionRegions2, "regression_regions2", "", "region code", maker::kSetUp, "regional superposition",       \
         "the second nearest region (two or more regions)")                                                            \
    GRID(kRegressionWeights2, "regression_weights2", "", "fraction", maker::kSetUp, "regional superposition",          \
         "weight of the second nearest region")                                                                        \
    GRID(kRegressionRegions3, "regression_regions3", "", "region code", maker::kSetUp, "regional superposition",       \
         "the third nearest region (three or more regions)")                                                           \
    GRID(kRegressionWeights3, "regression_weights3", "", "fraction", maker::kSetUp, "regional superposition",          \
         "weight of the third nearest region")                                                                         \
    GRID(kResponseUnits, "HydrologicResponseUnits", "", "unit number", maker::kSetUpUnlessGiven, "set-up (spin-up)",   \
         "the hydrologic response unit of the cell")                                                                   \
    GRID(kMasterResponseUnits, "MasterHydrologicResponseUnits", "", "unit number", maker::kSetUp, "set-up (spin-up)",  \
         "the unit number at the one cell that stands for its unit")                                                   \
    GRID(kLanduse, "landuse", "", "land-use code", maker::kStandardGrid,                                               \
         "set-up, evapotranspiration (several layers)",                                                                \
         "the land-use grid; without a multilayer table it becomes landuse1")                                          \
    GRID(kLandusePrefix, "landuse", "<k>", "land-use code", maker::kSetUp,                                             \
         "evapotranspiration, interception, snow model (landuse1), set-up",                                            \
         "the land use of layer k, from the multilayer table")                                                         \
    GRID(kIrrigationCodes, "irrigation_codes", "", "code", maker::kStandardGrid, "set-up", "irrigation codes")         \
    GRID(kSoilTypes, "soil_types", "", "soil code", maker::kStandardGrid, "set-up, soil model",                        \
         "soil type of the cell")                                                                                      \
    GRID(kAvailableSoilMoisture, "available_soil_moisture", "", "mm", maker::kSetUpUnlessGiven,                        \
         "soil model, evapotranspiration, land-use parameters", "plant-available water of the root zone (nFK)")        \
    GRID(kHydraulicConductivity, "hydraulic_conductivity", "", "m/s", maker::kSetUpUnlessGiven,                        \
         "soil model, infiltration",                                                                                   \
         "saturated hydraulic conductivity; the soil model converts it in place to mm per step")                       \
    GRID(kFillablePorosity, "fillable_porosity", "", "fraction", maker::kSetUpUnlessGiven, "infiltration",             \
         "fillable porosity; the infiltration rewrites it every step")                                                 \
    GRID(kTopographicFactor, "topographic_faktor", "", "-", maker::kStandardGrid, "soil model",                        \
         "topographic index; the soil model scales it in place")                                                       \
    GRID(kFlowTimes, "flow_times", "", "s", maker::kStandardGrid, "soil model",                                        \
         "flow time of the direct flow to the sub-basin outlet")                                                       \
    GRID(kSoilZones, "zonegrid_soilmodel", "", "sub-basin code", maker::kStandardGrid,                                 \
         "soil model, infiltration, snow model, routing (lakes)", "the sub-basins of the soil model")                  \
    GRID(kSoilStorage, "soil_storage", "", "fraction", maker::kStandardGrid,                                           \
         "soil model, evapotranspiration, land-use parameters",                                                        \
         "relative soil moisture of the root zone (of available_soil_moisture)")                                       \
    GRID(kAlbedo, "albedo", "", "fraction", maker::kStandardGrid,                                                      \
         "land-use parameters, evapotranspiration, snow model",                                                        \
         "albedo of the surface; the land-use parameters and the snow model set it")                                   \
    GRID(kLakeCodes, "lake_codes", "", "lake code", maker::kStandardGrid,                                              \
         "soil model, evapotranspiration, snow model, routing", "lake code of the cell, nodata outside lakes")         \
    GRID(kPondingStorage, "ponding_storage", "", "mm", maker::kStandardGrid,                                           \
         "evapotranspiration, snow model, routing", "ponded water of the cell")                                        \
    GRID(kPondingStorageTop, "ponding_storage_top", "", "mm", maker::kStandardGrid,                                    \
         "soil model, evapotranspiration, snow model, routing",                                                        \
         "ponded water, taken where ponding_storage is missing")                                                       \
    GRID(kMaxPondingStorage, "max_ponding_storage", "", "m", maker::kStandardGrid, "soil model, routing",              \
         "maximum ponding depth; the soil model converts it in place to mm")                                           \
    GRID(kGroundwaterExchange, "q_downext", "", "m/s", maker::kStandardGrid, "routing (lakes)",                        \
         "ground-water exchange of a lake cell")                                                                       \
    GRID(kBaseflow, "baseflow", "", "m/s", maker::kStandardGrid, "routing (lakes)",                                    \
         "base flow of a lake cell, with q_downext")                                                                   \
    GRID(kIceFirn, "ice_firn", "", "code", maker::kStandardGrid,                                                       \
         "snow model, soil model, infiltration, evapotranspiration, interception, set-up",                             \
         "static glaciers: a value marks a glacier cell")                                                              \
    GRID(kGlacierizedCells, "GlacierizedCells", "", "fraction", maker::kStandardGrid,                                  \
         "snow model, soil model, evapotranspiration, interception", "dynamic glaciers: glacierized part of the cell") \
    GRID(kGlacierCodes, "GlacierCodes", "", "glacier code", maker::kStandardGrid, "snow model",                        \
         "dynamic glaciers: the glacier of the cell")                                                                  \
    GRID(kDebrisOnGlaciers, "debris_on_glaciers", "", "-", maker::kStandardGrid, "snow model",                         \
         "debris cover of the glacier cell")                                                                           \
    GRID(kThawCoefficient, "ThawCoeffPermaFrost", "", "-", maker::kStandardGrid, "snow model (permafrost)",            \
         "coefficient of the thaw depth, which grows with the square root of the time")                                \
    GRID(kThawDepth, "PermafrostThawDepth", "", "m", maker::kStandardGrid, "snow model (permafrost)",                  \
         "thaw depth of the permafrost; it limits root_depth1")                                                        \
    GRID(kDepositionIndex, "deposition_index", "", "-", maker::kStandardGrid, "snow model (deposition methods)",       \
         "index of snow deposition by wind")                                                                           \
    GRID(kSlideFractionPrefix, "slidefraction", "<n>", "fraction", maker::kStandardGrid, "snow model (slide methods)", \
         "share of the snow that slides to the neighbour in direction n (1 to 4)")                                     \
    GRID(kSurfaceTemperature, "surfacetemperature", "", "°C", maker::kStandardGrid, "snow model (energy balance)",     \
         "surface temperature given to the energy balance")                                                            \
    GRID(kRootCohesion, "root_cohesion", "", "as given", maker::kStandardGrid, "soil model (slope stability)",         \
         "cohesion of the roots")                                                                                      \
    GRID(kSoilCohesion, "soil_cohesion", "", "as given", maker::kStandardGrid, "soil model (slope stability)",         \
         "cohesion of the soil")                                                                                       \
    GRID(kWetSoilDensity, "wet_soil_density", "", "as given", maker::kStandardGrid, "soil model (slope stability)",    \
         "density of the wet soil")                                                                                    \
    GRID(kInternalFrictionAngle, "internal_friction_angle", "", "radians", maker::kStandardGrid,                       \
         "soil model (slope stability)", "angle of internal friction")                                                 \
    GRID(kSoilDepth, "soil_depth", "", "m", maker::kStandardGrid, "soil model (slope stability)", "depth of the soil") \
    GRID(kSoilStabilityIndex, "soil_stability_index", "", "-", maker::kStandardGrid, "soil model (slope stability)",   \
         "stability index the soil model writes (-1 where it cannot)")                                                 \
    /* --- the land-use parameters of the set-up, renewed every day --- */                                             \
    GRID(kRootDepthPrefix, "root_depth", "<k>", "m", maker::kLandUse,                                                  \
         "soil model, evapotranspiration, infiltration, snow model (permafrost: root_depth1), set-up",                 \
         "root depth of layer k")                                                                                      \
    GRID(kVegetationCoveragePrefix, "vegetation_coverage_degree", "<k>", "fraction", maker::kLandUse,                  \
         "evapotranspiration, interception", "vegetation cover of layer k")                                            \
    GRID(kLeafAreaIndexPrefix, "leaf_area_index", "<k>", "m²/m²", maker::kLandUse, "evapotranspiration, interception", \
         "leaf area index of layer k")                                                                                 \
    GRID(kCanopyResistancePrefix, "SurfaceCanopyResistance", "<k>", "s/m", maker::kLandUse, "evapotranspiration",      \
         "canopy resistance of layer k")                                                                               \
    GRID(kInterceptionResistancePrefix, "SurfaceIntercepResistance", "<k>", "s/m", maker::kLandUse,                    \
         "evapotranspiration", "interception resistance of layer k")                                                   \
    GRID(kRoughnessLengthPrefix, "RoughnessLength", "<k>", "m", maker::kLandUse, "evapotranspiration",                 \
         "roughness length of layer k")                                                                                \
    GRID(kEvaporationResistance, "SurfaceEvaporationResistance", "", "s/m", maker::kLandUse, "evapotranspiration",     \
         "surface resistance of the soil evaporation")                                                                 \
    GRID(kVegetationStartPrefix, "VegetationStart", "<k>", "day of year", maker::kLandUse,                             \
         "grid output (vegetation-period sums)", "start of the vegetation period of layer k")                          \
    GRID(kVegetationStopPrefix, "VegetationStop", "<k>", "day of year", maker::kLandUse,                               \
         "grid output (vegetation-period sums)", "end of the vegetation period of layer k")                            \
    GRID(kVegetationDurationPrefix, "VegetationDuration", "<k>", "days", maker::kLandUse,                              \
         "grid output (vegetation-period sums)", "length of the vegetation period of layer k")                         \
    GRID(kTemperatureAverage, "TemperatureAVG", "", "°C", maker::kLandUse, "land-use parameters (phenology)",          \
         "mean temperature of the day so far")                                                                         \
    GRID(kLeafFallStart, "StartDayOfLeaveFall", "", "day of year", maker::kLandUse, "land-use parameters (phenology)", \
         "start of the leaf fall")                                                                                     \
    GRID(kTemperatureWeeklyMean, "TemperatureMOVAVG7", "", "°C", maker::kLandUse, "land-use parameters (phenology)",   \
         "mean temperature of the last 7 days, with a stack of 8 levels")                                              \
    GRID(kForcingSumPrefix, "SumOfForcingUnits", "<k>", "forcing units", maker::kLandUse,                              \
         "land-use parameters (phenology)", "forcing units summed for layer k")                                        \
    GRID(kPhenologyStartPrefix, "Pheno_start", "<k>", "day of year", maker::kLandUse,                                  \
         "land-use parameters (phenology)", "start of the phenological season of layer k (-1: not yet)")               \
    GRID(kChillingSumPrefix, "SumOfChillingUnits", "<k>", "chilling units", maker::kLandUse,                           \
         "land-use parameters (phenology)", "chilling units summed for layer k")                                       \
    GRID(kForcingThresholdPrefix, "FStar_ForcingThreshold", "<k>", "forcing units", maker::kLandUse,                   \
         "land-use parameters (phenology)", "forcing threshold of layer k (-1: not yet known)")                        \
    GRID(kStartTimesPrefix, "MultipleStartTimes", "<k>", "day of year", maker::kLandUse,                               \
         "land-use parameters (fixpoints per cell)", "stack of the fixpoint days of layer k")                          \
    /* --- the station interpolation: one grid per variable of [meteo_names] --- */                                    \
    GRID(kPrecipitation, "precipitation", "", "mm", maker::kInterpolation,                                             \
         "precipitation correction, interception, snow model, soil model, routing (lakes)",                            \
         "precipitation of the step")                                                                                  \
    GRID(kTemperature, "temperature", "", "°C", maker::kInterpolation,                                                 \
         "precipitation correction, land-use parameters, radiation correction, evapotranspiration, snow model",        \
         "air temperature")                                                                                            \
    GRID(kTemperature14, "temperature_14", "", "°C", maker::kInterpolation,                                            \
         "radiation correction, evapotranspiration (HAUDE), snow model", "air temperature at 14 h")                    \
    GRID(kAirHumidity, "air_humidity", "", "fraction", maker::kInterpolation, "evapotranspiration, snow model",        \
         "relative air humidity")                                                                                      \
    GRID(kAirHumidity14, "air_humidity_14", "", "fraction", maker::kInterpolation, "evapotranspiration (HAUDE)",       \
         "relative air humidity at 14 h")                                                                              \
    GRID(kVapourPressure, "vapor_pressure", "", "hPa", maker::kInterpolation, "evapotranspiration, snow model",        \
         "vapour pressure")                                                                                            \
    GRID(kVapourPressure14, "vapor_pressure_14", "", "hPa", maker::kInterpolation, "evapotranspiration (HAUDE)",       \
         "vapour pressure at 14 h")                                                                                    \
    GRID(kWindSpeed, "wind_speed", "", "m/s", maker::kInterpolation,                                                   \
         "precipitation correction, evapotranspiration, snow model", "wind speed")                                     \
    GRID(kGlobalRadiation, "global_radiation", "", "Wh/m²", maker::kInterpolation,                                     \
         "evapotranspiration, snow model (glaciers)", "global radiation of the step")                                  \
    GRID(kNetRadiation, "net_radiation", "", "Wh/m²", maker::kInterpolation, "evapotranspiration",                     \
         "net radiation of the step")                                                                                  \
    GRID(kSunshineDuration, "sunshine_duration", "", "fraction", maker::kInterpolation,                                \
         "radiation correction, evapotranspiration", "relative sunshine duration of the step")                         \
    GRID(kAirPressure, "air_pressure", "", "hPa", maker::kInterpolation, "evapotranspiration", "air pressure")         \
    GRID(kScalingGridPrefix, "ScalingGrid_", "<name>", "factor", maker::kStandardGrid, "station interpolation",        \
         "factor per cell of the interpolated variable")                                                               \
    GRID(kScenarioGridPrefix, "scenariogrid_", "<name>", "as the variable", maker::kInterpolation,                     \
         "station interpolation", "the scenario grid of the month")                                                    \
    GRID(kRotatedXPrefix, "CoordXRot_", "<name>", "grid units", maker::kInterpolation, "station interpolation",        \
         "x coordinate turned by the main axis of the anisotropy")                                                     \
    GRID(kRotatedYPrefix, "CoordYRot_", "<name>", "grid units", maker::kInterpolation, "station interpolation",        \
         "y coordinate turned by the main axis of the anisotropy")                                                     \
    /* --- the radiation correction --- */                                                                             \
    GRID(kRadiationCorrection, "radiation_correction", "", "factor", maker::kRadiationCorrection,                      \
         "evapotranspiration, snow model (through the driver)", "exposition factor of the step (0 without sun)")       \
    GRID(kShadow, "Shadow", "", "flag", maker::kRadiationCorrection, "radiation correction",                           \
         "1 where the terrain shades the cell")                                                                        \
    GRID(kBeamSum, "Ieff_max", "", "Wh/m²", maker::kRadiationCorrection, "snow model (glaciers)",                      \
         "clear-sky direct radiation on the slope over the step")                                                      \
    GRID(kCorrectedTemperature, "corr_temperature", "", "°C", maker::kRadiationCorrection,                             \
         "evapotranspiration, snow model", "air temperature corrected by the exposition")                              \
    GRID(kNightTemperature, "temperature_night", "", "°C", maker::kRadiationCorrection,                                \
         "evapotranspiration, snow model", "night temperature of steps above 720 minutes")                             \
    /* --- the evapotranspiration --- */                                                                               \
    GRID(kPotentialTranspirationPrefix, "pot_transpiration", "<k>", "mm", maker::kEvapotranspiration,                  \
         "interception, evapotranspiration (snow and real)", "potential transpiration of layer k")                     \
    GRID(kRealTranspirationPrefix, "real_transpiration", "<k>", "mm", maker::kEvapotranspiration,                      \
         "interception, routing (lakes: real_transpiration0)", "real evapotranspiration of layer k")                   \
    GRID(kPotentialInterceptionPrefix, "potential_InterceptionEvap", "<k>", "mm", maker::kEvapotranspiration,          \
         "interception", "potential interception evaporation of layer k")                                              \
    GRID(kPotentialEvaporation, "potential_evaporation", "", "mm", maker::kEvapotranspiration,                         \
         "evapotranspiration (snow and real)", "potential soil evaporation")                                           \
    GRID(kRealEvaporation, "real_evaporation", "", "mm", maker::kEvapotranspiration, "grid output",                    \
         "real soil evaporation")                                                                                      \
    GRID(kSnowEvaporation, "snow_evaporation", "", "mm", maker::kEvapotranspiration,                                   \
         "snow model (energy balance writes it)", "evaporation from the snow cover")                                   \
    GRID(kCorrectedRadiation, "AspectCorrectedGlobalRadiation", "", "Wh/m²", maker::kEvapotranspiration,               \
         "snow model (energy balance)", "global radiation at the cell, corrected by the exposition")                   \
    GRID(kCloudiness, "cloudiness", "", "fraction", maker::kEvapotranspiration, "snow model (energy balance)",         \
         "cloudiness (0.5 at night)")                                                                                  \
    GRID(kSunshineMean, "SSDTemp", "", "fraction", maker::kEvapotranspiration, "evapotranspiration",                   \
         "relative sunshine duration of the day so far")                                                               \
    /* --- the interception --- */                                                                                     \
    GRID(kInterceptionStoragePrefix, "interception_storage", "<k>", "mm", maker::kInterception, "interception",        \
         "interception storage of layer k")                                                                            \
    GRID(kInterceptionEvaporationPrefix, "interception_evaporation", "<k>", "mm", maker::kInterception,                \
         "evapotranspiration (real: interception_evaporation0)", "interception evaporation of layer k")                \
    GRID(kThroughfallPrefix, "throughfall", "<k>", "mm", maker::kInterception,                                         \
         "snow model, soil model, routing (lakes: throughfall0)", "throughfall of layer k (0: of the cell)")           \
    /* --- the snow model --- */                                                                                       \
    GRID(kSnowStorageSolid, "snowstorage_solid", "", "mm", maker::kSnowModel, "evapotranspiration (snow), soil model", \
         "solid water equivalent of the snow cover")                                                                   \
    GRID(kSnowStorageLiquid, "snowstorage_liquid", "", "mm", maker::kSnowModel, "snow model",                          \
         "liquid water in the snow cover")                                                                             \
    GRID(kSnowStorageTotal, "snow_storage_total", "", "mm", maker::kSnowModel, "snow model",                           \
         "solid and liquid water of the snow cover")                                                                   \
    GRID(kSnowDays, "days_snow", "", "days", maker::kSnowModel, "snow model", "snow-cover days of the step")           \
    GRID(kSnowAge, "snow_age", "", "days", maker::kSnowModel, "snow model", "age of the snow surface")                 \
    GRID(kSnowTemperature, "snowtemp", "", "K", maker::kSnowModel, "snow model (energy balance)",                      \
         "temperature of the snow pack")                                                                               \
    GRID(kSnowSurfaceTemperature, "surftemp", "", "K", maker::kSnowModel, "snow model (energy balance)",               \
         "temperature of the snow surface")                                                                            \
    GRID(kMaxDeposition, "max_deposition", "", "mm", maker::kSnowModelUnlessGiven, "snow model (slide methods)",       \
         "largest deposit of sliding snow")                                                                            \
    GRID(kElevationOrderRow, "elev_order_row", "", "row", maker::kSnowModel, "snow model (slide methods)",             \
         "row of the cell visited at this place, highest first")                                                       \
    GRID(kElevationOrderColumn, "elev_order_col", "", "column", maker::kSnowModel, "snow model (slide methods)",       \
         "column of the cell visited at this place, highest first")                                                    \
    GRID(kInputMass, "input_mass", "", "mm", maker::kSnowModel, "snow model (slide methods)", "snow set in motion")    \
    GRID(kMobileMass, "mobile_mass", "", "mm", maker::kSnowModel, "snow model (slide methods)", "snow still moving")   \
    GRID(kDeposition, "deposition", "", "mm", maker::kSnowModel, "snow model (slide methods)", "snow deposited")       \
    GRID(kSnowFraction, "snow_fraction", "", "mm", maker::kSnowModel, "snow model", "snowfall of the step")            \
    GRID(kRainFraction, "rain_fraction", "", "mm", maker::kSnowModel, "snow model", "rainfall of the step")            \
    GRID(kSnowcoverOutflow, "snowcover_outflow", "", "mm", maker::kSnowModel,                                          \
         "interception (methods 1, 2), soil model, routing (lakes)", "water leaving the snow cover, rain included")    \
    GRID(kMeltFromSnowcover, "melt_from_snowcover", "", "mm", maker::kSnowModel, "grid output",                        \
         "the outflow of the snow cover in steps with melt")                                                           \
    GRID(kMeltFromFirn, "melt_from_firn", "", "mm", maker::kSnowModel, "grid output", "firn melt")                     \
    GRID(kMeltFromIce, "melt_from_ice", "", "mm", maker::kSnowModel, "grid output", "ice melt")                        \
    GRID(kFirnStack, "firn_WE_stack", "", "mm", maker::kSnowModel, "snow model (dynamic glaciers)",                    \
         "firn water equivalent per firn level")                                                                       \
    GRID(kGlacierMassBalance, "GlacierMassBalance", "", "mm", maker::kSnowModel, "snow model (dynamic glaciers)",      \
         "running glacier mass balance")                                                                               \
    GRID(kOldGlacierMassBalance, "OldGlacierMassBalance", "", "mm", maker::kSnowModel,                                 \
         "snow model (dynamic glaciers)", "glacier mass balance at the last evaluation date")                          \
    GRID(kSolidSnowOnGlacier, "SolidSnowStorage_onGlacier", "", "mm", maker::kSnowModel, "evapotranspiration (snow)",  \
         "solid snow storage on the glacierized part")                                                                 \
    GRID(kLiquidSnowOnGlacier, "LiquidSnowStorage_onGlacier", "", "mm", maker::kSnowModel, "snow model",               \
         "liquid snow storage on the glacierized part")                                                                \
    GRID(kTotalSnowOnGlacier, "TotalSnowStorage_onGlacier", "", "mm", maker::kSnowModel, "evapotranspiration (snow)",  \
         "total snow storage on the glacierized part")                                                                 \
    GRID(kSnowSurfaceTemperatureOnGlacier, "surftemp_onGlacier", "", "K", maker::kSnowModel,                           \
         "snow model (energy balance)", "snow surface temperature on the glacierized part")                            \
    GRID(kSnowTemperatureOnGlacier, "snowtemp_onGlacier", "", "K", maker::kSnowModel, "snow model (energy balance)",   \
         "snow pack temperature on the glacierized part")                                                              \
    GRID(kGlacierizedCellsOld, "GlacierizedCellsOld", "", "fraction", maker::kSnowModel,                               \
         "snow model (dynamic glaciers)", "GlacierizedCells at the last glacier update")                               \
    GRID(kGlacierCodesOld, "GlacierCodesOld", "", "glacier code", maker::kSnowModel, "snow model (dynamic glaciers)",  \
         "GlacierCodes at the last glacier update")                                                                    \
    GRID(kSnowMeltOnGlacier, "SnowMelt_onGlacier", "", "mm", maker::kSnowModel, "snow model",                          \
         "snow melt on the glacierized part")                                                                          \
    GRID(kSnowEvaporationOnGlacier, "SnowEvaporation_onGlacier", "", "mm", maker::kSnowModel,                          \
         "evapotranspiration (snow)", "snow evaporation on the glacierized part")                                      \
    GRID(kSnowFreeDays, "SnowFreeDaysGrid", "", "days", maker::kSnowModelUnlessGiven, "snow model (permafrost)",       \
         "days without snow cover")                                                                                    \
    GRID(kSnowCoverDays, "SnowCoverDaysGrid", "", "days", maker::kSnowModelUnlessGiven, "snow model (permafrost)",     \
         "days with snow cover")                                                                                       \
    /* --- the soil model and its infiltration --- */                                                                  \
    GRID(kSaturationDeficit, "saturation_deficite", "", "mm", maker::kSoilModel, "soil model", "saturation deficit")   \
    GRID(kUnsaturatedStorage, "unsaturated_zone_storage", "", "mm", maker::kSoilModel, "soil model",                   \
         "storage of the unsaturated zone")                                                                            \
    GRID(kInterflowStorage, "interflow_storage", "", "mm", maker::kSoilModel, "soil model", "interflow storage")       \
    GRID(kInactiveSoilMoisture, "inaktive_soil_moisture", "", "fraction", maker::kSoilModel, "land-use parameters",    \
         "relative fill of the soil below the root zone")                                                              \
    GRID(kInactiveFieldCapacity, "inaktive_field_capacity", "", "mm", maker::kSoilModel, "land-use parameters",        \
         "capacity of the soil below the root zone")                                                                   \
    GRID(kSaturatedSoilPartition, "saturated_soil_partition", "", "fraction", maker::kSoilModel,                       \
         "land-use parameters", "part of the root zone in contact with the saturated zone")                            \
    GRID(kSoilStorageOld, "soil_storage_old", "", "fraction", maker::kSoilModel, "land-use parameters",                \
         "soil_storage before the step")                                                                               \
    GRID(kDirectFlow, "directflow", "", "mm", maker::kSoilModel, "grid output", "direct flow of the cell")             \
    GRID(kInterflow, "interflow", "", "mm", maker::kSoilModel, "grid output", "interflow of the cell")                 \
    GRID(kPeakFlow, "peakflow", "", "mm", maker::kSoilModel, "grid output (at the end)",                               \
         "largest direct flow of the run")                                                                             \
    GRID(kInfiltrationExcess, "infiltration_excess", "", "mm", maker::kInfiltration, "soil model",                     \
         "infiltration excess, added to the direct flow")                                                              \
    GRID(kInfiltrationSaturation, "infiltration_saturation", "", "flag", maker::kInfiltration, "infiltration",         \
         "1 where the soil surface is saturated")                                                                      \
    /* --- the routing --- */                                                                                          \
    GRID(kPrecipitationOnLakes, "PrecOnLakes", "", "mm", maker::kRouting, "routing (lakes)",                           \
         "water input of the lake cells")                                                                              \
    /* --- substance transport (looked up only when a run has substances) --- */                                       \
    GRID(kTracerStoragePrefix, "concstor_tracer_", "<n>_unsatzon_model", "concentration", maker::kNone,                \
         "routing (lakes)", "storage concentration of substance n in the unsaturated zone")                            \
    GRID(kTracerFluxPrefix, "concflux_tracer_", "<n>_<source>", "concentration", maker::kNone, "snow model",           \
         "concentration of substance n in the water input; source irrigation, else input")

// The names themselves.
#define KORVA_GRID_NAME(constant, name, layer, unit, madeBy, readBy, description) \
    inline constexpr const char* constant = name;
// Each row expands to one definition: the slope row becomes inline constexpr const char*
// kSlopeAngle = "slope_angle"; and its other five arguments are dropped. The rows have no
// separators of their own, so the row macro brings the semicolon here and a comma further down.
// Two rows with the same constant fail to compile as a redefinition, whereas two with the same
// name text do not. Notes inside the catalogue must be block comments: the backslashes join all
// its lines into one, and a // comment would swallow every row after it.
KORVA_GRID_CATALOGUE(KORVA_GRID_NAME)
#undef KORVA_GRID_NAME

// Layers that a sub-model takes by their whole name (a test holds each to
// its prefix).
inline constexpr const char* kLanduse1 = "landuse1";                       // kLandusePrefix, layer 1
// The name is spelled out because two character pointers cannot be joined with + at compile time,
// so the compiler does not notice if kRootDepthPrefix changes and this text does not. The
// permafrost part of the snow model uses this layer, since the thaw depth limits the root depth of
// layer 1 alone. The limit acts on the grid that the soil model and evapotranspiration also read,
// so they see the shallower depth.
inline constexpr const char* kRootDepth1 = "root_depth1";                  // kRootDepthPrefix, layer 1
// The 0 takes the place of <k> after the prefix and selects the value for the whole cell, not a
// layer. The lake routing takes its throughfall from this grid. Adding throughfall0 to the layers
// 1, 2 and so on would count the same water twice.
inline constexpr const char* kThroughfall0 = "throughfall0";               // kThroughfallPrefix, the cell
// Read by the lake routing as the water the cell loses, again with 0 for the whole cell. Despite
// the word in its name the grid holds the real evapotranspiration in mm, not only what passes
// through the plants; soil evaporation also has a grid of its own, real_evaporation, and a balance
// that adds the two should first check what the sum already contains.
inline constexpr const char* kRealTranspiration0 = "real_transpiration0";  // kRealTranspirationPrefix, the cell
// The real evapotranspiration reads this grid to learn how much the interception has already
// evaporated from the cell. It is a result of the interception in mm and not the potential value,
// which has the prefix potential_InterceptionEvap; the two texts differ enough that one is no
// prefix of the other.
inline constexpr const char* kInterceptionEvaporation0 = "interception_evaporation0";  // the cell's sum

// Names that no grid carries: they fill the unused places of a choice of
// three grids.
inline constexpr const char* kNoSuchGrid = "ungueltiger_Name";
// A real string and not a null pointer, so it can go through the same name comparison as the other
// choices. It works as a filler only as long as no grid is called this: no name in the catalogue
// equals it, and no prefix in the catalogue begins with an exclamation mark, so no layer number
// can produce it either. It differs from kNoSuchGrid, so code that compares against one of them
// does not recognise the other.
inline constexpr const char* kNoTracerGrid = "!!_no_entry_!!";

// One line of the catalogue.
struct GridEntry {
    // The name alone does not identify a row: landuse occurs twice, once as a whole name and once
    // as the prefix of the layers, so a search has to look at the layer field too. Whole names
    // need an exact comparison of the characters, because temperature is also the beginning of
    // temperature_14 and temperature_night, and == on two of these pointers compares addresses,
    // not text. The spelling is part of the key, as in topographic_faktor or saturation_deficite.
    const char* name;
    // An empty string, not null, marks a whole name, so the test is for a first character of zero.
    // Otherwise the field shows the pattern that follows the prefix, and the part in angle
    // brackets is to be replaced: slidefraction with <n> gives slidefraction1 to slidefraction4.
    // The pattern can hold fixed text as well, so substance 2 turns concstor_tracer_ and
    // <n>_unsatzon_model into concstor_tracer_2_unsatzon_model; appending just a number to each
    // prefix would miss such names.
    const char* layer;
    // For grids converted in place this is the unit before the conversion. A hydraulic
    // conductivity of 0.00001 m/s becomes 36 mm per step with a step of 3600 s, and a
    // max_ponding_storage of 0.05 m becomes 50 mm. Related grids may differ: air temperatures are
    // in °C but those of the snow pack in K, slopes in degrees but the friction angle in radians.
    // The field is free text with entries such as "as given", so it suits display and not
    // automatic conversion.
    const char* unit;
    // Every row fills this from a constant in maker, never from a literal of its own, which keeps
    // the wording the same across rows that share a maker. The variants that allow a standard grid
    // are separate texts, so a filter for all grids of the snow model has to accept both
    // kSnowModel and kSnowModelUnlessGiven.
    const char* madeBy;
    // A list for people, separated by commas, but commas also occur inside brackets, as in
    // "interception (methods 1, 2), soil model, routing (lakes)"; cutting the text at each comma
    // would break that entry apart. Long lists are written as several literals that the compiler
    // joins with nothing between them, so each piece but the last needs its own comma and space at
    // the end. Where only grid output is named, as for real_evaporation, the catalogue knows no
    // sub-model that depends on the values.
    const char* readBy;
    // This is where special values and changes in place are recorded, which neither the name nor
    // the unit reveals: -1 means not yet in Pheno_start, not yet known in FStar_ForcingThreshold
    // and cannot be computed in soil_stability_index. Such a value must be tested for before
    // calculating with the grid, because the pool entry itself looks like an ordinary number. The
    // texts contain commas and semicolons, so an export that uses either as a separator has to
    // quote them.
    const char* description;
};

// The first argument is left out, since an identifier has no use at run time, and the other six
// fill GridEntry by position. All six fields have the same type, so swapping two of them here, in
// the struct or in a catalogue row compiles without a message and merely puts the texts in the
// wrong columns. A row with too few or too many arguments is caught, because the macro takes
// exactly seven. The comma after the last row is allowed in a braced list.
#define KORVA_GRID_ENTRY(constant, name, layer, unit, madeBy, readBy, description) \
    GridEntry{name, layer, unit, madeBy, readBy, description},
// The same rows are expanded a second time, so the table cannot list a grid that has no constant,
// or the reverse. The expansion needs GridEntry complete and the maker constants declared, which
// is why it stands below both. Rows keep the order of the catalogue: the zone grid is at index 0
// and the elevation model at 1, each one less than its pool entry, and for later rows the index
// says nothing about the place in the pool. Being inline, the array is one object shared by all
// translation units that include it.
inline constexpr GridEntry kCatalogue[] = {KORVA_GRID_CATALOGUE(KORVA_GRID_ENTRY)};
#undef KORVA_GRID_ENTRY

// The bytes of the array divided by the bytes of one entry: with 8-byte pointers and no padding an
// entry takes 48 bytes, so ten rows would give 480 / 48 = 10. This works because kCatalogue is an
// array here; inside a function that received it as a pointer the same expression would be wrong,
// so the size has to be passed along. It counts rows and not grids in the pool, as one row with
// <k> stands for several layers. Valid indices run from 0 to kCatalogueSize - 1.
inline constexpr std::size_t kCatalogueSize = sizeof kCatalogue / sizeof kCatalogue[0];

}  // namespace grids
