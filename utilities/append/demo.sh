# The demo's step for kivoapnd (sourced by scripts/demo.sh).
cp "$work/SAMPLE.DBF" "$work/TARGET.DBF"
describe "$work/TARGET.DBF"
echo "-- appending the active records of SAMPLE to TARGET:"
batch SAMPLE,TARGET
describe "$work/TARGET.DBF"
echo "-- the same with ZAP: TARGET is emptied first"
batch SAMPLE,TARGET,ZAP=Y
describe "$work/TARGET.DBF"
