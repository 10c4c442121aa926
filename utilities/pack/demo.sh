# The demo's step for kivopack (sourced by scripts/demo.sh).
cp "$work/SAMPLE.DBF" "$work/PACKME.DBF"
describe "$work/PACKME.DBF"
batch PACKME
describe "$work/PACKME.DBF"
