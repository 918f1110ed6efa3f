# Korva example: the catchment of the Jacksboro fault valley (Tennessee),
# 7 sub-basins on a 100 m grid (see README.md).
#
# The run sets the catchment up (reads the grids, ranks the zones, checks
# the land-use and soil codes against their tables and replaces them by
# table positions, derives the shared grids such as cell sizes, slope,
# aspect and the soil grids, and makes the land-use parameter grids with the
# dynamic phenology of the grassland) and interpolates hourly precipitation
# and air temperature from synthetic stations (precipitation.dat,
# temperature.dat, made by make_station_data.py) onto the grid, from
# 1.1.2005 1h to 31.3.2005 24h, one pass per record, and likewise relative
# humidity, wind speed and global radiation. The interpolated temperature
# drives the phenology. The evapotranspiration model computes the potential
# evapotranspiration by Penman-Monteith (etp.stat, daily sums per
# sub-basin). The interception of the vegetation takes its share of the
# precipitation first (throughfall.stat); the snow model (temperature
# index) stores the snowfall of the cold January and melts it by March
# (snow_storage.stat); the infiltration model takes the infiltration excess
# off the water input (infex.stat); after the soil step the real
# evapotranspiration takes what interception and snow left of the potential
# rates from the soil storage (etr.stat). The soil model turns the water
# input into the runoff of every sub-basin (direct flow, interflow, base
# flow), and the routing carries it through the channels of the sub-basins
# and the reservoir below sub-basin 4 to the outlet of sub-basin 7
# (routed_discharge.stat, m3/s); every other sub-model is switched off (flow
# control parameter 0).

$set $time = 60       # time interval of every sub-model, minutes

[output_interval]
24    # hours between the step messages of the sub-models
0     # warnings of the interpolators (no station within the search radius)
1     # unit of the routed discharge: 0 mm, 1 m3/s
0     # minutes from the hour stamp of the data to the end of a step
WriteAsciiGrids = 1

[output_list]
0     # zones written by the statistics of kind 5 and 6

[coordinates]
36.59   # geographic latitude, degrees north
-84.25  # geographic longitude, degrees east
-75     # reference meridian of the local standard time
0       # time shift of the data time to local time, hours

[meteo_data_count]
5

[meteo_names]
precipitation
temperature
air_humidity
wind_speed
global_radiation

[zone_grid]
zones.asc

[elevation_model]
dem.asc

[standard_grids]
13
landuse.asc landuse fillcode = 0   # land-use classes (codes of [landuse_table])
soils.asc soil_types fillcode = 0  # soil types (codes of [soil_table])
coordx.asc CoordX fillcode = 0     # x of each cell's lower-left corner
coordy.asc CoordY fillcode = 0     # y of each cell's lower-left corner
relcellarea.asc RelCellArea fillcode = 0 readcode = 0 defaultValue = 1  # every cell of full size
zones.asc zonegrid_soilmodel fillcode = 0            # sub-basins of the soil model
topo_index.asc topographic_faktor fillcode = 0       # ln(a / tan b), see README.md
ksat.asc hydraulic_conductivity fillcode = 0         # m/s, of the soil type
nfk.asc available_soil_moisture fillcode = 0         # mm, of the soil type
root_depth.asc root_depth1 fillcode = 0              # m, of the land use
flow_times.asc flow_times fillcode = 0               # s to the sub-basin outlet
sb.asc soil_storage fillcode = 0 readcode = 0 defaultValue = 0.6  # initial soil storage, fraction of nfk
albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2 writecode = 3 outname = albedo_end.asc  # made here, filled from the land-use table

[variable_grids]
0

[model_time]
1     # start hour: the end of the first hour
1     # start day
1     # start month
2005  # start year
24    # end hour
31    # end day
3     # end month
2005  # end year

# Interpolated variables: inverse distance weighting (method 1) of the
# stations' values; the grids are rewritten at every step.
[precipitation]
1                        # method: inverse distance weighting
precipitation.dat        # station file
none                     # regression file (not used by method 1)
precipitation.asc        # result grid
30                       # write code: sums per month
1                        # scaling factor
precipitation.sta 4024   # statistics: daily sums (24 steps) per sub-basin
9999                     # nodata bound: below -9999 no value
2                        # idw weight
0                        # IDW fraction (used by methods 3 and 11 only)
30000                    # maximum distance, m
0                        # slope of the anisotropy ellipse, degrees
1                        # anisotropy b/a: none
0                        # lower limit
0                        # lower replacement
500                      # upper limit, mm per hour
500                      # upper replacement
0                        # no scenarios

[temperature]
1                        # method: inverse distance weighting
temperature.dat          # station file
none                     # regression file (not used by method 1)
temperature.asc          # result grid
70                       # write code: means per month
1                        # scaling factor
temperature.sta 2024     # statistics: daily means (24 steps) per sub-basin
9999                     # nodata bound
2                        # idw weight
0                        # IDW fraction (used by methods 3 and 11 only)
30000                    # maximum distance, m
0                        # slope of the anisotropy ellipse, degrees
1                        # anisotropy b/a: none
-60                      # lower limit, degrees C
-60                      # lower replacement
60                       # upper limit
60                       # upper replacement
0                        # no scenarios

[air_humidity]
1                        # method: inverse distance weighting
air_humidity.dat   # station file
none                     # regression file (not used by method 1)
air_humidity.asc   # result grid
0                        # write code: none
1                        # scaling factor
none 0                   # no statistics
9999                     # nodata bound
2                        # idw weight
0                        # IDW fraction (used by methods 3 and 11 only)
30000                    # maximum distance, m
0                        # slope of the anisotropy ellipse, degrees
1                        # anisotropy b/a: none
0.05                     # lower limit, fraction
0.05                     # lower replacement
1                        # upper limit
1                        # upper replacement
0                        # no scenarios

[wind_speed]
1                        # method: inverse distance weighting
wind_speed.dat     # station file
none                     # regression file (not used by method 1)
wind_speed.asc     # result grid
0                        # write code: none
1                        # scaling factor
none 0                   # no statistics
9999                     # nodata bound
2                        # idw weight
0                        # IDW fraction (used by methods 3 and 11 only)
30000                    # maximum distance, m
0                        # slope of the anisotropy ellipse, degrees
1                        # anisotropy b/a: none
0.1                      # lower limit, m/s
0.1                      # lower replacement
40                       # upper limit
40                       # upper replacement
0                        # no scenarios

[global_radiation]
1                        # method: inverse distance weighting
global_radiation.dat# station file
none                     # regression file (not used by method 1)
global_radiation.asc# result grid
0                        # write code: none
1                        # scaling factor
none 0                   # no statistics
9999                     # nodata bound
2                        # idw weight
0                        # IDW fraction (used by methods 3 and 11 only)
30000                    # maximum distance, m
0                        # slope of the anisotropy ellipse, degrees
1                        # anisotropy b/a: none
0                        # lower limit, Wh/m2 per hour
0                        # lower replacement
1200                     # upper limit
1200                     # upper replacement
0                        # no scenarios

[landuse_table]
4     # land-use classes of landuse.asc
1 forest { method = VariableDayCount;
   RootDist = 1.0; TReduWet = 0.95; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.45;
   JulDays         = 1     110   150   280   320   366;   # leaf-out late April, leaf fall in autumn
   Albedo          = 0.12  0.12  0.15  0.15  0.12  0.12;
   rsc             = 100   100   70    70    100   100;   # canopy resistance, s/m
   rs_interception = 20    20    20    20    20    20;
   rs_evaporation  = 650   650   650   650   650   650;   # forest floor
   LAI             = 3.0   3.0   5.5   5.5   3.0   3.0;
   Z0              = 1.5   1.5   2.0   2.0   1.5   1.5;   # roughness length, m
   VCF             = 0.9   0.9   0.95  0.95  0.9   0.9;
   RootDepth       = 1.2   1.2   1.2   1.2   1.2   1.2;   # m
   AltDep          = 0     0.025 0.025 -0.025 -0.025 0;  # days per m above 400 m; the turn of the year stays
}
2 grassland { method = DynamicPhenology_1;
   RootDist = 1.0; TReduWet = 0.9; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.2;
   # green-up when the forcing sum since 1 February (sigmoid of the daily mean
   # above 5 degrees C) exceeds F*, at the latest on day 130; reset on day 330
   F* = 150; DP1_t1_dorm = 32; DP1_T_Bf = 5; JDReset_TStart = 330; maxStartJDforDP1 = 130;
   JulDays         = 1     -1    40    250   300   366;   # -1: the green-up day; 40: days after it
   Albedo          = 0.20  0.20  0.22  0.22  0.20  0.20;
   rsc             = 80    80    55    55    80    80;
   rs_interception = 20    20    20    20    20    20;
   rs_evaporation  = 250   250   250   250   250   250;
   LAI             = 1.0   1.5   3.5   3.5   1.5   1.0;
   Z0              = 0.02  0.03  0.06  0.06  0.03  0.02;
   VCF             = 0.7   0.8   0.95  0.95  0.85  0.7;
   RootDepth       = 0.3   0.3   0.4   0.4   0.3   0.3;
   AltDep          = 0     0.025 0.025 -0.025 -0.025 0;
}
3 cropland { method = VariableDayCount;
   RootDist = 1.0; TReduWet = 0.9; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.15;
   JulDays         = 1     110   160   240   280   366;   # sown in spring, harvested in late summer
   Albedo          = 0.18  0.18  0.23  0.23  0.18  0.18;
   rsc             = 120   120   50    50    120   120;
   rs_interception = 20    20    20    20    20    20;
   rs_evaporation  = 200   200   200   200   200   200;
   LAI             = 0.3   0.5   4.0   4.0   0.5   0.3;
   Z0              = 0.01  0.02  0.10  0.10  0.02  0.01;
   VCF             = 0.3   0.4   0.95  0.95  0.4   0.3;
   RootDepth       = 0.2   0.3   0.8   0.8   0.3   0.2;
   AltDep          = 0     0.025 0.025 -0.025 -0.025 0;
}
4 settlement { method = VariableDayCount;
   RootDist = 1.0; TReduWet = 0.9; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.1;
   JulDays         = 1     110   150   280   320   366;   # gardens and lawns between sealed surfaces
   Albedo          = 0.15  0.15  0.17  0.17  0.15  0.15;
   rsc             = 150   150   90    90    150   150;
   rs_interception = 20    20    20    20    20    20;
   rs_evaporation  = 400   400   400   400   400   400;
   LAI             = 0.5   0.5   1.5   1.5   0.5   0.5;
   Z0              = 0.5   0.5   0.6   0.6   0.5   0.5;
   VCF             = 0.3   0.3   0.4   0.4   0.3   0.3;
   RootDepth       = 0.3   0.3   0.3   0.3   0.3   0.3;
   AltDep          = 0     0.025 0.025 -0.025 -0.025 0;
}

[soil_table]
3     # soil types: code, name, field capacity and water content at saturation (vol. %), ksat (m/s), suction (mm)
1 gentle_slope_silt_loam  32 45 5.0e-6 170
2 moderate_slope_loam     25 40 1.5e-5 110
3 steep_slope_stony_loam  18 35 4.0e-5  90

[substance_transport]
0     # no substance is transported

[region_transition_distance]
1000  # metres

[precipitation_correction]
0     # do_it: 0 off
0.5   # threshold temperature rain/snow, degrees C
1.0   # rain constant
0.0   # rain slope
1.0   # snow constant
0.0   # snow slope

[RegionalSuperposition]
0     # flow control parameter
$time # time interval, minutes

[radiation_correction]
0
$time

[evapotranspiration]
1       # flow control parameter: 1 computes the potential evapotranspiration
$time   # time interval, minutes
1       # method: Penman-Monteith
1 1 1 1 1 1 1 1 1 1 1 1   # monthly HAMON factors (not used by method 1)
1 1 1 1 1 1 1 1 1 1 1 1   # monthly HAUDE factors (not used)
1.0                       # WENDLING coast factor (not used)
etp.asc            # potential evapotranspiration of the cells (vegetation and soil), mm
30                 # write code: sums per month
etp.stat 4024      # daily sums per sub-basin
etr.asc            # real evapotranspiration of the cells (transpiration, soil, interception, snow), mm
30                 # sums per month
etr.stat 4024      # daily sums per sub-basin
evap.asc           # potential soil evaporation, mm
30                 # sums per month
evap.stat 0
evar.asc           # real soil evaporation, mm
30                 # sums per month
evar.stat 0
snowev.asc         # snow evaporation
0
snowev.stat 0
eip.asc            # potential interception evaporation
0
eip.stat 0
rgex.stat 0        # corrected global radiation: no table
0.23 0.77 0 0              # a0..a3 of the relative radiation from the sunshine duration
0.072 -0.808 1.749 -0.239  # CS0..CS3 of the sunshine duration from the relative radiation
0.7 0.05                   # transmissivity tau0 tau1
1000                       # scale height of the day/night amplitude, m
0 0 0 0 0 0 0 0 0 0 0 0    # monthly day/night temperature amplitudes (K; hourly data have their own)
0.5 0                      # day share of the amplitude, its annual variability

[snow_model]
1       # flow control parameter
$time   # time interval, minutes
1       # method: temperature index (degree-day factor C0)
1       # transzone: rain and snow mix from T0R - 1 to T0R + 1 degrees
0.5     # T0R, rain/snow threshold, degrees C
0       # T0, melt threshold, degrees C
0.1     # CWH, liquid water the pack holds, fraction of its solid part
1       # CRFR, refreezing factor (methods 3 and 4)
3.0     # C0, degree-day factor, mm/(degree C day)
2       # C1 (wind methods)
0.5     # C2 (wind methods)
0.01    # z0, roughness length, m (energy balance)
1.5     # RMFMIN (methods 3 and 4)
3.5     # RMFMAX (methods 3 and 4)
0.5     # ALBsnow_min
0.9     # ALBsnow_max
snow_rain.asc        # rain share of the water input
0
snow_rain.stat 0
snow_snow.asc        # snow share of the water input
0
snow_snow.stat 0
snow_days.asc        # snow-covered share of each step
10                   # its sum over the run: days with snow cover
snow_days.stat 0
snow_age.asc         # days since the last fresh snow
0
snow_age.stat 0
snow_albedo.stat 0   # albedo: no table
snow_outflow.asc     # water leaving the snow cover
0
snow_outflow.stat 4024  # daily sums per sub-basin, mm
snow_melt.asc        # melt-only part of the outflow
0
snow_melt.stat 0
snow_solid.asc       # solid part of the snow cover
0
snow_liquid.asc      # liquid part of the snow cover
0
snow_storage.stat 2024  # daily means per sub-basin of the snow water equivalent, mm
snow_total.asc       # snow water equivalent
3                    # at the end of the run
0                    # 1 would read the snow cover from the grids above

[interception_model]
1       # flow control parameter: 1 runs the interception
$time   # time interval, minutes
1       # method: evaporation limited by the potential transpiration, after the snow model
throughfall.asc        # water reaching the ground (layer 0; layer 1 as throughfall_Layer_1), mm
30                     # write code: sums per month
throughfall.stat 4024  # daily sums per sub-basin
icept_evap.asc         # interception evaporation, mm
30                     # sums per month
icept_evap.stat 4024   # daily sums per sub-basin
icept_storage.asc      # interception storage, mm
0
icept_storage.stat 4001  # the storage of every step per sub-basin
0.2     # h_max, mm per unit of leaf area where the land-use table gives no IntercepCap
0       # 0: the storages start empty

[soil_model]
1       # flow control parameter: 1 runs the soil model
$time   # time interval, minutes
1       # method: 2 would add the delayed base flow QBB
soil_deficit.asc     # saturation deficit SD
0                    # its write code
soil_suz.asc         # unsaturated zone SUZ
0
soil_sif.asc         # interflow storage SIF
0
soil_sbia.asc        # inactive soil moisture
0
soil_nfkia.asc       # inactive field capacity
0
soil_ssp.asc         # saturated soil partition
0
soil_qd.asc          # direct flow QD of the cells
0
soil_qi.asc          # interflow QI of the cells
0
soil_peakflow.asc    # largest direct flow of a cell, written at the end
soil_qd.stat 2001    # QD per sub-basin and step
soil_qi.stat 2001    # QI + QB + QBB
soil_qb.stat 2001    # QB + QBB
soil_qbb.stat 0      # QBB (method 2 only)
soil_qg.stat 2001    # all runoff: QD + QI + QB + QBB
soil_sb.stat 0       # soil storage
soil_suz.stat 0
soil_sif.stat 0
soil_sd.stat 2001    # mean saturation deficit
1 7      # sub-basin codes: 1 to 6 take the values of 1 (see README.md)
0.025 0.025   # m, metres
1e-7  1e-7    # Tkorr
1     1       # Kkorr
4     4       # k_ELS_QD, hours
20    20      # SHmax, mm
60    60      # k_ELS_QI, hours
500   500     # k_ELS_QBB, hours
0.01  0.01    # alpha, mm per hour
0     0       # QBBini, mm per step
0     0       # SUZini, mm
0.3   0.3     # SDini, fraction of nfk
10    10      # Pgrenz, mm per hour
0.1   0.1     # Rrueck
0.5   0.5     # QDsnow
0        # start mode: 0 cold start
soil_state.txt   # state file

[infiltration_model]
1                  # switch: 1 computes the infiltration excess (Green-Ampt)
$time              # time interval, minutes: that of [soil_model]
infex.asc          # infiltration excess of the cells, mm
10                 # write code: sum over the run
infex.stat 4024    # daily sums of the infiltration excess per sub-basin
saturated.asc      # saturation flag: 1 while a cell is ponded
0                  # write code: not written
0.3                # macropore fraction of the excess that still enters the soil

[routing_model]
1       # flow control parameter: 1 routes the runoff of the soil model
$time   # time interval, minutes
1 2000 20 1             # q min, q max (l/s/km2), table intervals, sub-intervals per step
routed_discharge.stat 2001   # routed-discharge table: every sub-basin, every step
qobs.dat                # observed discharge (none in this example)
0       # column descriptors: none
0       # steps left out of the goodness of fit
TG 2 (AE=33.71, AG=1)
 OL 1 (km=2, kf=20, Bm=4, Bf=40, hb=1, Mm=25, Mf=15, I=0.002, L=500, A=12.08)
TG 4 (AE=85.30, AG=1)
 OL 2 (km=3, kf=30, Bm=6, Bf=60, hb=1.2, Mm=25, Mf=15, I=0.011, L=11100, A=33.71)
 OL 3 (km=2, kf=20, Bm=5, Bf=50, hb=1, Mm=25, Mf=15, I=0.003, L=1000, A=23.59)
 SP 1 (file = reservoir_1.txt V0 = 1000000 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 600)
TG 5 (AE=107.68, AG=1)
 OL 4 (km=3, kf=30, Bm=10, Bf=80, hb=1.5, Mm=30, Mf=15, I=0.0016, L=4100, A=85.30)
TG 6 (AE=120.29, AG=1)
 OL 5 (km=2, kf=20, Bm=12, Bf=80, hb=1.5, Mm=30, Mf=15, I=0.002, L=500, A=107.68)
TG 7 (AE=157.59, AG=1)
 OL 6 (km=4, kf=40, Bm=12, Bf=100, hb=1.5, Mm=30, Mf=15, I=0.0043, L=11500, A=120.29)


# The reservoir at the outlet of sub-basin 4 (SP 1 above): its outflow in
# m3/s for the stored volume in m3, on day 1 and day 90 of the year (blended
# in between); it releases more in spring. Above 5e6 m3 it passes its inflow.
[abstraction_rule_reservoir_1]
4 1 90           # rows, then the day of the year of each column
0        0    0
1000000  1.5  2
3000000  5    6
5000000  10   12

[special_output]
0
$time
