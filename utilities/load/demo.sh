# The demo's step for kivoload (sourced by scripts/demo.sh).
# SAMPLE.TXT holds the data of every sample record, deleted ones included.
cp "$work/SAMPLE.DBF" "$work/LOADED.DBF"
describe "$work/LOADED.DBF"
echo "-- loading SAMPLE.TXT into LOADED, emptied first (ZAP):"
batch SAMPLE.TXT,LOADED,Y
describe "$work/LOADED.DBF"
