# The demo's step for kivosdf (sourced by demo/demo.sh, in the demo folder).
about "writes the active records of a table to an SDF text file"
run SAMPLE,ACTIVE.TXT
text ACTIVE.TXT "SAMPLE's active records"
run SAMPLE,ACTIVE.TXT,APPEND=Y
text ACTIVE.TXT "the same again, appended (APPEND)"
# LOADED.DBF is there when kivoload's step ran before.
if [ -f LOADED.DBF ]; then
  run LOADED,EXPORT.TXT
  cmp -s SAMPLE.TXT EXPORT.TXT
  text EXPORT.TXT "LOADED as text: SAMPLE.TXT exactly"
fi
