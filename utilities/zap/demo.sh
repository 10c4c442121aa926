# The demo's step for kivozap (sourced by demo/demo.sh, in the demo folder).
about "empties a table and gives the space back; the header and its fields stay"
cp SAMPLE.DBF ZAPME.DBF
table ZAPME.DBF "(a copy of SAMPLE.DBF)"
run ZAPME
table ZAPME.DBF
