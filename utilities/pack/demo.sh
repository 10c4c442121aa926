# The demo's step for kivopack (sourced by demo/demo.sh, in the demo folder).
about "removes the records marked deleted, in place"
cp SAMPLE.DBF PACKME.DBF
table PACKME.DBF "(a copy of SAMPLE.DBF)"
run PACKME
table PACKME.DBF
