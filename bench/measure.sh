# Shared by the bench scripts (sourced).

# Runs a command; prints "wall_s cpu_s peak_rss_kib exit". The peak is the program's own
# (VmHWM, sampled every 10 ms), not that of the process it was started from. The CPU time is
# the program's alone: what the interpreter's own start spent on children before it (a
# version manager's shim runs several, then executes python in the same process) is taken off.
measure() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
before = resource.getrusage(resource.RUSAGE_CHILDREN)
t = time.monotonic()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
peak = 0
while p.poll() is None:
    try:
        with open(f"/proc/{p.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    peak = max(peak, int(line.split()[1]))
    except OSError:
        pass
    time.sleep(0.01)
wall = time.monotonic() - t
u = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (u.ru_utime - before.ru_utime) + (u.ru_stime - before.ru_stime)
print(f"{wall:.3f} {cpu:.3f} {peak} {p.returncode}")
PY
}

