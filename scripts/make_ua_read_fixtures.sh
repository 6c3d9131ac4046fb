#!/bin/sh
# Writes the netCDF fixtures of tests/ua_read_test.cpp with ncgen:
#   old.nc     an old station file: no "version" attribute, longitudes
#              west-positive, no 925 hPa level, the date in "datetime";
#   counts.nc  a report file whose level counts exceed its level dimensions;
#   novars.nc  a report file with nothing but identifiers (20 characters).
set -eu
out=$(cd "$(dirname "$0")/.." && pwd)/tests/data/ua_read
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/old.cdl" <<'CDL'
netcdf old {
dimensions:
	station = UNLIMITED ;
	mant_level = 6 ;
	sigt_level = 2 ;
	sigw_level = 2 ;
	string_len = 11 ;
variables:
	char id(station, string_len) ;
	int num_mant(station) ;
	int num_sigt(station) ;
	int num_sigw(station) ;
	float lat(station) ;
	float lon(station) ;
	float p_man(station, mant_level) ;
	float z_man(station, mant_level) ;
	float t_man(station, mant_level) ;

// global attributes:
	:title = "Upper Air Observations" ;
	:datetime = "00Z  3 MAR 98" ;
data:
 id = "PIT" ;
 num_mant = 6 ;
 num_sigt = 0 ;
 num_sigw = 0 ;
 lat = 40.53 ;
 lon = 80.22 ;
 p_man = 1012, 1000, 850, 700, 500, 400 ;
 z_man = 360, 110, 1490, 3050, 5680, 7310 ;
 t_man = 10.2, 12, 2.6, -10.3, -18.5, -33.1 ;
}
CDL

cat > "$tmp/counts.cdl" <<'CDL'
netcdf counts {
dimensions:
	report = UNLIMITED ;
	mant_level = 4 ;
	sigt_level = 4 ;
	sigw_level = 4 ;
	string_len = 11 ;
variables:
	char id(report, string_len) ;
	int num_mant(report) ;
	int num_sigt(report) ;
	int num_sigw(report) ;
	float P_man(report, mant_level) ;
	float P_sigt(report, sigt_level) ;
	float Z_sigw(report, sigw_level) ;

// global attributes:
	:version = "2.0" ;
	:filetime = "12Z  7 DEC 26" ;
data:
 id = "K2520" ;
 num_mant = 99 ;
 num_sigt = 5000 ;
 num_sigw = -3 ;
 P_man = 1012, 1000, 925, 850 ;
 P_sigt = 1012, 900, 800, 700 ;
 Z_sigw = 0, 300, 600, 900 ;
}
CDL

cat > "$tmp/novars.cdl" <<'CDL'
netcdf novars {
dimensions:
	report = UNLIMITED ;
	string_len = 21 ;
variables:
	char id(report, string_len) ;

// global attributes:
	:version = "2.0" ;
data:
 id = "ABCDEFGHIJKLMNOPQRST", "BBBBBBBBBBBBBBBBBBBBB" ;
}
CDL

for f in old counts novars; do
    ncgen -b -k classic -o "$out/$f.nc" "$tmp/$f.cdl"
done
