# The demo's step for kivoload (sourced by demo/demo.sh, in the demo folder).
# SAMPLE.TXT holds the data of every sample record, deleted ones included.
about "loads the lines of an SDF text file into a table as new records"
cp SAMPLE.DBF LOADED.DBF
table LOADED.DBF "(a copy of SAMPLE.DBF)"
run SAMPLE.TXT,LOADED,Y
table LOADED.DBF "emptied (ZAP), a record a line"
