// For the benchmark only: what a job costs apart from its waits for the
// disk. Loaded into a program with LD_PRELOAD, it makes fdatasync, fsync and
// sync_file_range return at once, so the run measures the job's own work
// against a plain copy; the programs never link it, and a run under it is
// never taken for a real one (bench/report.py lists it apart).
extern "C" {
int fdatasync(int) { return 0; }
int fsync(int) { return 0; }
int sync_file_range(int, long long, long long, unsigned int) { return 0; }
}
