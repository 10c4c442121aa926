# The demo's step for kivoapnd (sourced by demo/demo.sh, in the demo folder).
about "appends the active records of one table to another"
cp SAMPLE.DBF TARGET.DBF
table TARGET.DBF "(a copy of SAMPLE.DBF)"
run SAMPLE,TARGET
table TARGET.DBF "SAMPLE's active records added"
run SAMPLE,TARGET,ZAP=Y
table TARGET.DBF "emptied (ZAP), then appended"
