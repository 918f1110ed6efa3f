# A run of the set-up alone: every sub-model is switched off and no
# meteorological variable is interpolated, so the run makes one pass.
[output_interval]
1     # hours between the step messages
0     # warnings of the interpolators
0     # unit of the routed discharge
0     # minutes from the hour stamp of the data to the end of a step

[output_list]
0     # zones listed by statistics of kind 5 and 6

[coordinates]
36.5  # latitude
-84.2 # longitude
-90   # reference meridian
0     # time shift of the data to local time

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
0

[region_transition_distance]
1000

[precipitation_correction]
0     # do_it
0.5   # threshold temperature
1.0   # rain constant
0.0   # rain slope
1.0   # snow constant
0.0   # snow slope

[RegionalSuperposition]
0     # flow control parameter
60    # time interval, minutes

[radiation_correction]
0
60

[evapotranspiration]
0
60

[snow_model]
0
60

[interception_model]
0
60

[soil_model]
0
60

[infiltration_model]
0
60

[routing_model]
0
60

[special_output]
0
60
