# The demo's step for kivozap (sourced by scripts/demo.sh).
cp "$work/SAMPLE.DBF" "$work/ZAPME.DBF"
describe "$work/ZAPME.DBF"
run ZAPME
describe "$work/ZAPME.DBF"
