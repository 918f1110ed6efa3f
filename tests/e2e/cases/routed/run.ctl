# The soil model on two sub-basins with routing switched on (the tests put
# the routing descriptions in). Temperature is interpolated from the two
# stations of stations.dat only to give the run its dated steps: six hours
# from 2005-01-01 00 on.
[output_interval]
1     # hours between the step messages
0     # warnings of the interpolators
1     # unit of the routed discharge: m3/s
0     # minutes from the hour stamp of the data to the end of a step

[output_list]
0     # zones listed by statistics of kind 5 and 6

[coordinates]
36.5  # latitude
-84.2 # longitude
-90   # reference meridian
0     # time shift of the data to local time

[meteo_data_count]
1

[meteo_names]
temperature

[zone_grid]
zones.asc

[elevation_model]
dem.asc

[standard_grids]
8
zones.asc zonegrid_soilmodel fillcode = 0
k.asc hydraulic_conductivity fillcode = 0 readcode = 0 defaultValue = 1e-6
topo.asc topographic_faktor fillcode = 0 readcode = 0 defaultValue = 5
sb.asc soil_storage fillcode = 0 readcode = 0 defaultValue = 0.5
nfk.asc available_soil_moisture fillcode = 0 readcode = 0 defaultValue = 100
rd.asc root_depth1 fillcode = 0 readcode = 0 defaultValue = 1
st.asc soil_types fillcode = 0 readcode = 0 defaultValue = 1
p.asc precipitation fillcode = 0 readcode = 0 defaultValue = 2

[variable_grids]
0

[model_time]
0     # start hour
1     # start day
1     # start month
2005  # start year
5     # end hour
1     # end day
1     # end month
2005  # end year

[temperature]
1                    # method: inverse distance weighting
stations.dat         # station file
none                 # regression file (not used by method 1)
temperature.asc      # result grid
0                    # write code
1                    # scaling factor
temperature.sta 0    # statistics file and code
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
1     # code, name, field capacity, water content at saturation (vol. %), ksat (m/s), suction (mm)
1 loam 25 35 1e-5 200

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
1     # flow control parameter
60    # time interval, minutes
1     # method
sd.asc       # saturation deficit
0
suz.asc      # unsaturated zone
0
sif.asc      # interflow storage
0
sbia.asc     # inactive soil moisture
0
nfkia.asc    # inactive field capacity
0
ssp.asc      # saturated soil partition
0
qd.asc       # direct flow
0
qi.asc       # interflow
0
peak.asc     # peak flow
qd.stat 2001
qi.stat 0
qb.stat 0
qbb.stat 0
qg.stat 2001
sb.stat 0
suz.stat 0
sif.stat 0
sd.stat 0
1 2         # sub-basin codes
0.02 0.02   # m
1e-6 1e-6   # Tkorr
1 1         # Kkorr
2 2         # k_ELS_QD
5 5         # SHmax
10 10       # k_ELS_QI
50 50       # k_ELS_QBB
0.1 0.1     # alpha
0 0         # QBBini
0 0         # SUZini
0.5 0.5     # SDini
10 10       # Pgrenz
0.3 0.3     # Rrueck
0 0         # QDsnow
0           # start mode of the state file
state.txt   # state file

[infiltration_model]
0
60

[routing_model]
1
60
1 2000 20 1   # q min, q max (l/s/km2), intervals, sub-intervals
qstat.txt 2001
observed.txt
0             # column descriptors
0             # comparison offset
TG 2 (AE=0.09, AG=1)
 OL 1 (km=1, kf=10, Bm=5, Bf=50, hb=100, Mm=25, Mf=15, I=0.001, L=400, A=0.05)


[special_output]
0
60
