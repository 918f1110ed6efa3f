#!/usr/bin/env python3
"""Writes the expected week-day window of a rule-table column with WeekDays 67,
start_hour 8 and stop_hour 18 for every hour 0..24 of 31 days (the leap day
included), taken from the standard library's calendar.

A step stamped hour h belongs to the day of h - 1 (hour 0 to the day before).

    python3 weekday_window.py > weekday_window.txt
"""
import datetime

print("# year month day hour isoweekday open")
first = datetime.date(2024, 2, 15)
for offset in range(31):
    date = first + datetime.timedelta(days=offset)
    for hour in range(25):
        moment = datetime.datetime(date.year, date.month, date.day) + datetime.timedelta(hours=hour - 1)
        weekday = moment.isoweekday()
        is_open = int(str(weekday) in "67" and 8 <= hour <= 18)
        print(date.year, date.month, date.day, hour, weekday, is_open)
