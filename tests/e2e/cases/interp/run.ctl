# One cell of 1 km at (0, 0) and one interpolated variable, "temperature",
# from the two stations of stations.dat. The coordinate and relative-area
# grids are given as standard grids.
[output_interval]
1     # hours between the step messages
0     # warnings of the interpolators
0     # unit of the routed discharge
0     # minutes from the hour stamp of the data to the end of a step

[output_list]
0

[coordinates]
36.5
-84.2
-90
0

[meteo_data_count]
1

[meteo_names]
temperature

[zone_grid]
zones.asc

[elevation_model]
dem.asc

[standard_grids]
3
coordx.asc CoordX fillcode = 0
coordy.asc CoordY fillcode = 0
rca.asc RelCellArea fillcode = 0 readcode = 0 defaultValue = 1

[variable_grids]
0

[model_time]
0     # start hour
1     # start day
1     # start month
2000  # start year
2     # end hour
1     # end day
1     # end month
2000  # end year

[temperature]
1                    # method: inverse distance weighting
stations.dat         # station file
none                 # regression file (not used by method 1)
temperature.asc      # result grid
0                    # write code
1                    # scaling factor
temperature.sta 2001 # statistics file and code
9999                 # nodata bound
2                    # idw weight
0                    # IDW fraction (used by methods 3 and 11 only)
10000                # maximum distance
0                    # slope of the anisotropy ellipse, degrees
1                    # anisotropy b/a
-1000                # lower limit
-1000                # lower replacement
1000                 # upper limit
1000                 # upper replacement
0                    # scenarios off

[landuse_table]
0

[soil_table]
0

[substance_transport]
0

[region_transition_distance]
1000

[precipitation_correction]
0
0.5
1.0
0.0
1.0
0.0

[RegionalSuperposition]
0
60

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
