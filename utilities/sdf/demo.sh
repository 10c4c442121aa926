# The demo's step for kivosdf (sourced by scripts/demo.sh).
echo "-- the active records of SAMPLE as text:"
batch SAMPLE,ACTIVE.TXT
echo "ACTIVE.TXT: $(wc -l <"$work/ACTIVE.TXT") lines"
echo "-- the same again, appended (APPEND=Y):"
batch SAMPLE,ACTIVE.TXT,APPEND=Y
echo "ACTIVE.TXT: $(wc -l <"$work/ACTIVE.TXT") lines"
# LOADED.DBF is there when kivoload's step ran before.
if [ -f "$work/LOADED.DBF" ]; then
  echo "-- LOADED, filled from SAMPLE.TXT by kivoload, back to text:"
  batch LOADED,EXPORT.TXT
  cmp "$work/SAMPLE.TXT" "$work/EXPORT.TXT"
  echo "EXPORT.TXT and SAMPLE.TXT are the same, byte for byte."
fi
