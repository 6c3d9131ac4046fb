#!/usr/bin/env python3
"""Writes the calendar reference used by the date tests.

One line per year from 1901 to 2099, taken from Python's proleptic
Gregorian calendar (datetime), independent of the library's arithmetic:

    year  days_jan1  wday_jan1  feb_days  seconds_jan1

days_jan1    day number of 1 January counted from 1 for 1970-01-01
wday_jan1    weekday of 1 January, 0 = Sunday
feb_days     length of February
seconds_jan1 seconds from 1970-01-01 00:00:00 UTC to 1 January 00:00:00

Usage: scripts/make_date_reference.py > tests/data/date/calendar_1901_2099.txt
"""
import datetime

EPOCH = datetime.date(1970, 1, 1)

print("# year days_jan1 wday_jan1 feb_days seconds_jan1 (Python datetime, proleptic Gregorian)")
for year in range(1901, 2100):
    jan1 = datetime.date(year, 1, 1)
    days = (jan1 - EPOCH).days + 1
    wday = (jan1.weekday() + 1) % 7          # Monday=0 -> Sunday=0
    feb = (datetime.date(year, 3, 1) - datetime.date(year, 2, 1)).days
    secs = int(datetime.datetime(year, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
    print(f"{year} {days} {wday} {feb} {secs}")
