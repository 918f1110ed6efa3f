# Korva example: the catchment of the Jacksboro fault valley (Tennessee),
# 7 sub-basins on a 100 m grid (see README.md).
#
# This run sets the catchment up and makes one pass: no meteorological
# variable is interpolated and every sub-model is switched off (flow control
# parameter 0), so the run reads the grids, ranks the zones, derives the
# shared grids and tears everything down again.

$set $time = 60       # time interval of every sub-model, minutes

[output_interval]
24    # hours between the step messages of the sub-models
0     # warnings of the interpolators (no station within the search radius)
0     # unit of the routed discharge: 0 mm, 1 m3/s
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
0

[meteo_names]

[zone_grid]
zones.asc

[elevation_model]
dem.asc

[standard_grids]
0

[variable_grids]
0

[model_time]
0     # start hour
1     # start day
1     # start month
2005  # start year
24    # end hour
31    # end day
12    # end month
2005  # end year

[landuse_table]
0

[soil_table]
0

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
0
$time

[snow_model]
0
$time

[interception_model]
0
$time

[soil_model]
0
$time

[infiltration_model]
0     # switch of the infiltration
$time

[routing_model]
0
$time

[special_output]
0
$time
