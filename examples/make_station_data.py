#!/usr/bin/env python3
"""Makes the synthetic station files of the example catchment.

    python3 make_station_data.py      (run in examples/, rewrites both files)

precipitation.dat     hourly precipitation (mm per hour) at 8 gauges
temperature.dat       hourly air temperature (degrees C) at 6 stations
air_humidity.dat      hourly relative humidity (fraction) at 4 stations
wind_speed.dat        hourly wind speed (m/s) at 3 stations
global_radiation.dat  hourly global radiation (Wh/m2 in the hour) at 3 stations

The stations stand in and around the catchment (grid x 739400-761800,
y 4042200-4067700). The weather is made, not measured: it looks like a
winter and early spring in the valleys of the Cumberland Mountains.

Precipitation: a day is wet or dry by a two-state Markov chain (dry
spells and rainy periods of a few days); a wet day holds one or two storms
of a few hours whose hourly amounts follow a rise and fall; every gauge
receives the storm with its own factor (more on the ridge in the north-west
than in the valley) and a little noise. A few values are missing (-99999).

Temperature: a cold season of about -3 degrees C at the valley floor in
the first three weeks of January, so that snow lies on the catchment, then
a rise to 9 in late March that melts it; a daily course of +-4 degrees
(coldest at 6 h, warmest at 15 h), weather anomalies of a few days, cooler
on rainy days, and 6.5 degrees less per 1000 m of altitude.

Humidity, wind and radiation come from random numbers of their own, so
the first two files stay as they were. Humidity: about 0.75 with a daily
course of +-0.12 (most humid at 6 h), 0.93 to 1 while it rains, a few days'
anomalies. Wind: a daily mean of about 2.5 m/s (more on the ridge, more on
rainy days), 30 % above it in the afternoon. Global radiation: the clear-sky
radiation of the sun's height at 36.6 N (transmissivity 0.75) times a cloud
factor of the day, 0.2 to 0.35 while it rains.

The random numbers come from fixed seeds, so the files are the same at
every run.

coordx.asc, coordy.asc  the x and y of every cell's lower-left corner inside
                        the catchment (nodata outside), from the geometry of
                        zones.asc; the run reads them as the standard grids
                        "CoordX" and "CoordY" of the interpolation.
"""

import math
import random

START = (2005, 1, 1)
DAYS = 90  # January to March 2005
MISSING = "-99999"

# name, altitude (m), x, y, precipitation factor
GAUGES = [
    ("Jacksboro", 330, 757500, 4044800, 0.95),
    ("Caryville", 345, 751900, 4049300, 1.00),
    ("Elk_Valley", 420, 746300, 4056900, 1.05),
    ("Pioneer", 470, 741200, 4062500, 1.10),
    ("Cross_Mountain", 990, 744800, 4050600, 1.30),
    ("Ridge_North", 760, 752800, 4064900, 1.20),
    ("LaFollette", 320, 763500, 4040900, 0.90),
    ("Block", 600, 737800, 4066700, 1.15),
]
THERMOMETERS = [
    ("Jacksboro", 330, 757500, 4044800),
    ("Caryville", 345, 751900, 4049300),
    ("Elk_Valley", 420, 746300, 4056900),
    ("Cross_Mountain", 990, 744800, 4050600),
    ("Ridge_North", 760, 752800, 4064900),
    ("LaFollette", 320, 763500, 4040900),
]


def dates():
    """(year, month, day, hour) of every hour of the period; an hour stamps
    the end of its interval, so a day runs from hour 1 to hour 24."""
    lengths = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    year, month, day = START
    for _ in range(DAYS):
        for hour in range(1, 25):
            yield year, month, day, hour
        day += 1
        if day > lengths[month - 1]:
            day = 1
            month += 1


def header(title, stations):
    altitudes = " ".join(str(s[1]) for s in stations)
    xs = " ".join(str(s[2]) for s in stations)
    ys = " ".join(str(s[3]) for s in stations)
    names = " ".join(s[0] for s in stations)
    return (f"{title}\n"
            f"altitude - - - {altitudes}\n"
            f"x - - - {xs}\n"
            f"y - - - {ys}\n"
            f"YY MM DD HH {names}\n")


def make(rng):
    hours = list(dates())
    # Wet and dry days; a wet day follows a wet one more often.
    wet = []
    state = False
    for _ in range(DAYS):
        state = rng.random() < (0.62 if state else 0.28)
        wet.append(state)
    # Storms: start hour, length and peak intensity (mm/h) per wet day.
    storm_at = [0.0] * len(hours)
    for d in range(DAYS):
        if not wet[d]:
            continue
        for _ in range(1 if rng.random() < 0.7 else 2):
            start = d * 24 + rng.randrange(24)
            length = rng.randint(3, 12)
            peak = rng.expovariate(1 / 1.6)
            for k in range(length):
                h = start + k
                if h < len(hours):
                    shape = math.sin(math.pi * (k + 0.5) / length)
                    storm_at[h] += peak * shape

    precipitation = []
    temperature = []
    anomaly = 0.0
    for i, (_, month, day, hour) in enumerate(hours):
        row = []
        for _, _, _, _, factor in GAUGES:
            amount = storm_at[i] * factor * rng.uniform(0.7, 1.3)
            if amount < 0.05:
                amount = 0.0
            row.append(MISSING if rng.random() < 0.002 else f"{amount:.1f}")
        precipitation.append(row)

        if hour == 0:
            anomaly = 0.8 * anomaly + rng.gauss(0, 1.6)
        day_of_period = i / 24
        seasonal = -3.0 + 12.0 * max(0.0, (day_of_period - 20) / 70)
        daily = 4.0 * math.cos(2 * math.pi * (hour - 15) / 24)
        rain_cooling = 1.5 if storm_at[i] > 0 else 0.0
        row = []
        for _, altitude, _, _ in THERMOMETERS:
            t = seasonal + daily + anomaly - rain_cooling - 0.0065 * (altitude - 330) + rng.gauss(0, 0.3)
            row.append(f"{t:.1f}")
        temperature.append(row)
    return hours, precipitation, temperature, storm_at


HYGROMETERS = [
    ("Jacksboro", 330, 757500, 4044800),
    ("Elk_Valley", 420, 746300, 4056900),
    ("Cross_Mountain", 990, 744800, 4050600),
    ("LaFollette", 320, 763500, 4040900),
]
ANEMOMETERS = [
    ("Caryville", 345, 751900, 4049300, 1.0),
    ("Cross_Mountain", 990, 744800, 4050600, 1.6),
    ("LaFollette", 320, 763500, 4040900, 0.9),
]
PYRANOMETERS = [
    ("Jacksboro", 330, 757500, 4044800),
    ("Elk_Valley", 420, 746300, 4056900),
    ("Ridge_North", 760, 752800, 4064900),
]
LATITUDE, LONGITUDE, MERIDIAN = 36.59, -84.25, -75.0


def clear_sky(day_of_year, hour):
    """Clear-sky global radiation (Wh/m2) of the hour that ends at `hour`
    (local standard time), from the sun's height at its middle."""
    declination = math.radians(23.45) * math.sin(2 * math.pi * (284 + day_of_year) / 365)
    solar_time = hour - 0.5 + (LONGITUDE - MERIDIAN) / 15
    hour_angle = math.radians(15 * (solar_time - 12))
    lat = math.radians(LATITUDE)
    sin_height = (math.sin(lat) * math.sin(declination)
                  + math.cos(lat) * math.cos(declination) * math.cos(hour_angle))
    return max(0.0, 1367 * 0.75 * sin_height)


def make_weather(rng, hours, storm_at):
    humidity, wind, radiation = [], [], []
    humid_anomaly = 0.0
    cloud = 1.0
    wind_mean = 2.5
    for i, (_, _, _, hour) in enumerate(hours):
        raining = storm_at[i] > 0
        if hour == 1:
            humid_anomaly = 0.7 * humid_anomaly + rng.gauss(0, 0.05)
            cloud = rng.uniform(0.35, 1.0)
            wind_mean = 2.5 * math.exp(rng.gauss(0, 0.35))
        daily = 0.12 * math.cos(2 * math.pi * (hour - 6) / 24)
        row = []
        for _, altitude, _, _ in HYGROMETERS:
            if raining:
                rh = rng.uniform(0.93, 1.0)
            else:
                rh = 0.75 + daily + humid_anomaly + 0.00005 * (altitude - 330) + rng.gauss(0, 0.02)
            row.append(f"{min(1.0, max(0.3, rh)):.2f}")
        humidity.append(row)

        afternoon = 1.0 + 0.3 * math.cos(2 * math.pi * (hour - 15) / 24)
        row = []
        for _, _, _, _, factor in ANEMOMETERS:
            u = wind_mean * factor * afternoon * (1.3 if raining else 1.0) * rng.uniform(0.8, 1.2)
            row.append(f"{max(0.3, u):.1f}")
        wind.append(row)

        day_of_year = i // 24 + 1
        factor = rng.uniform(0.2, 0.35) if raining else cloud
        row = []
        for _ in PYRANOMETERS:
            row.append(f"{clear_sky(day_of_year, hour) * factor * rng.uniform(0.9, 1.1):.0f}")
        radiation.append(row)
    return humidity, wind, radiation


def write(name, title, stations, hours, rows):
    with open(name, "w", encoding="ascii", newline="\n") as out:
        out.write(header(title, stations))
        for (year, month, day, hour), row in zip(hours, rows):
            out.write(f"{year} {month} {day} {hour} " + " ".join(row) + "\n")


def write_coordinate_grids():
    with open("zones.asc", encoding="ascii") as grid:
        head = [grid.readline().split() for _ in range(6)]
        zones = grid.read().split()
    geometry = {key.lower(): float(value) for key, value in head}
    ncols, nrows = int(geometry["ncols"]), int(geometry["nrows"])
    xll, yll, size = geometry["xllcorner"], geometry["yllcorner"], geometry["cellsize"]
    nodata = geometry["nodata_value"]
    for name, corner in (("coordx.asc", lambda r, c: xll + c * size),
                         ("coordy.asc", lambda r, c: yll + (nrows - 1 - r) * size)):
        with open(name, "w", encoding="ascii", newline="\n") as out:
            for key, value in head:
                out.write(f"{key}\t{value}\n")
            for r in range(nrows):
                row = zones[r * ncols:(r + 1) * ncols]
                out.write(" ".join("-9999" if float(z) == nodata else f"{corner(r, c):.0f}"
                                   for c, z in enumerate(row)) + "\n")


def main():
    hours, precipitation, temperature, storm_at = make(random.Random(20050101))
    write("precipitation.dat", "synthetic hourly precipitation, mm (made by make_station_data.py)", GAUGES,
          hours, precipitation)
    write("temperature.dat", "synthetic hourly air temperature, degrees C (made by make_station_data.py)",
          THERMOMETERS, hours, temperature)
    humidity, wind, radiation = make_weather(random.Random(20050102), hours, storm_at)
    write("air_humidity.dat", "synthetic hourly relative humidity, fraction (made by make_station_data.py)",
          HYGROMETERS, hours, humidity)
    write("wind_speed.dat", "synthetic hourly wind speed, m/s (made by make_station_data.py)",
          ANEMOMETERS, hours, wind)
    write("global_radiation.dat", "synthetic hourly global radiation, Wh/m2 (made by make_station_data.py)",
          PYRANOMETERS, hours, radiation)
    write_coordinate_grids()


if __name__ == "__main__":
    main()
