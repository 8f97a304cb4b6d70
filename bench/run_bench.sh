#!/usr/bin/env bash
# Rebranding benchmark: `corvella rebrand` beside `qpdf IN OUT` on the same file (the floor of any
# tool that reads and writes the whole document), on generated books:
#
#   500 pages, 2,000 tags, 200 links       2,000 pages, 8,000 tags, 800 links
#   5,000 pages, 20,000 tags, 2,000 links  500 pages with 16 tags on every page
#   one page holding 2,000 tags            the 3-page sample package (start-up)
#   a 14-page paper made into a package with `make-package --pattern '(the)'` (~900 records)
#
# Each book is run RUNS times (5 by default) as pairs, qpdf then corvella; the table gives, over
# the pairs, the minimum, median and maximum of the ratios corvella / qpdf of CPU time
# (user + system) and of peak RSS, and corvella's own median CPU time and peak RSS. Then the
# cost of the fit check on the 500-page book (the same run with and without it).
#
#   bash bench/run_bench.sh [BUILD_DIR=build]
#   RUNS=9 bash bench/run_bench.sh          more pairs
#   BOOKS="500 paper" bash bench/run_bench.sh   only some rows (500 2000 5000 16pp 1page sample paper)
#
# CPU time, not wall time: the machine may be shared, and time spent waiting for it is no cost
# of the program. Run it by hand; it is no test.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-5}
books=${BOOKS:-"500 2000 5000 16pp 1page sample paper"}
command -v qpdf >/dev/null || { apt-get update -qq && apt-get install -y -qq qpdf; }
cmake --build "$build" --target corvella dynapdf make_bench_ebook make_bench_paper \
  bench_fit_check -j2 >/dev/null

corvella=$(realpath "$build/bundle/corvella")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text_values=(--set AUTHOR_NAME="Jane Q. Public" --set WEBSITE=www.example.org
  --set EMAIL=jane@example.org --set BRAND=Acme)
values=("${text_values[@]}" --set AFFILIATE_ID=jane42)

# make_book NAME PAGES TAGS LINKS: a generated book and its package in $work/NAME/.
make_book() {
  mkdir -p "$work/$1"
  "$build/bench/make_bench_ebook" "$work/$1/book.pdf" "$2" "$3" "$4" 2>/dev/null
  local links=()
  [[ $4 -gt 0 ]] && links=(--link-token AFFILIATE_ID)
  "$corvella" make-package "$work/$1/book.pdf" --output "$work/$1/package" "${links[@]}" \
    >/dev/null 2>&1
}

# Runs every pair and prints one row of the table. The timing is done in Python for
# microsecond CPU times (os.wait4) and the peak RSS of the child alone.
measure() {  # NAME LABEL INPUT_PDF -- CORVELLA_ARGS...
  local name=$1 label=$2 input=$3
  shift 4
  python3 - "$runs" "$label" "$input" "$work/$name" "$corvella" "$@" <<'EOF'
import os, statistics, subprocess, sys

runs, label, source, folder, corvella = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
args = sys.argv[6:]

def run(argv):
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 3):
        sys.exit(f"{argv[0]} failed with status {code}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024

cpu, rss, own_cpu, own_rss = [], [], [], []
for _ in range(runs):
    q_cpu, q_rss = run(["qpdf", source, os.path.join(folder, "qpdf-out.pdf")])
    c_cpu, c_rss = run([corvella, "rebrand"] + args + ["--output", os.path.join(folder, "out.pdf")])
    cpu.append(c_cpu / max(q_cpu, 1e-6))
    rss.append(c_rss / q_rss)
    own_cpu.append(c_cpu)
    own_rss.append(c_rss)

def spread(values):
    return f"{min(values):5.2f} {statistics.median(values):5.2f} {max(values):5.2f}"

print(f"{label:<34} {spread(cpu)}   {spread(rss)}   {statistics.median(own_cpu):7.3f} s "
      f"{statistics.median(own_rss):6.1f} MiB", flush=True)
EOF
}

echo "corvella rebrand / qpdf IN OUT, $runs paired runs"
printf '%-34s %-17s   %-17s   %s\n' "" "CPU time ratio" "peak RSS ratio" "corvella (median)"
printf '%-34s %-17s   %-17s   %s\n' "book" "  min   med   max" "  min   med   max" "CPU      RSS"
for book in $books; do
  case $book in
    500)
      make_book b500 500 2000 200
      measure b500 "500 pages, 2,000 tags, 200 links" "$work/b500/book.pdf" -- \
        --package "$work/b500/package" "${values[@]}"
      ;;
    2000)
      make_book b2000 2000 8000 800
      measure b2000 "2,000 pages, 8,000 tags, 800 links" "$work/b2000/book.pdf" -- \
        --package "$work/b2000/package" "${values[@]}"
      ;;
    5000)
      make_book b5000 5000 20000 2000
      measure b5000 "5,000 pages, 20,000 tags, 2,000 l." "$work/b5000/book.pdf" -- \
        --package "$work/b5000/package" "${values[@]}"
      ;;
    16pp)
      make_book b16 500 8000 200
      measure b16 "500 pages, 16 tags per page" "$work/b16/book.pdf" -- \
        --package "$work/b16/package" "${values[@]}"
      ;;
    1page)
      make_book b1 1 2000 0
      measure b1 "1 page holding 2,000 tags" "$work/b1/book.pdf" -- \
        --package "$work/b1/package" "${text_values[@]}"
      ;;
    sample)
      mkdir -p "$work/sample"
      measure sample "3-page sample (start-up)" "$build/bundle/file.dat" -- \
        --package "$build/bundle" --set AUTHOR_NAME="Jane Q. Public" \
        --set WEBSITE=www.example.org --set EMAIL=jane@example.org --set AFFILIATE_ID=jane42
      ;;
    paper)
      mkdir -p "$work/paper"
      "$build/bench/make_bench_paper" "$work/paper/paper.pdf" 2>/dev/null
      "$corvella" make-package "$work/paper/paper.pdf" --output "$work/paper/package" \
        --pattern '(the)' >/dev/null 2>&1
      records=$(($(wc -l <"$work/paper/package/variables.dat") - 1))
      measure paper "14-page paper, $records records" "$work/paper/paper.pdf" -- \
        --package "$work/paper/package" --set the=THE
      ;;
    *) echo "unknown book '$book'" >&2 ;;
  esac
done

if [[ " $books " == *" 500 "* ]]; then
  echo
  "$build/bench/bench_fit_check" "$work/b500/package" "$work/b500/check-out.pdf" \
    "$build/bundle/libdynapdf.so" AUTHOR_NAME="Jane Q. Public" WEBSITE=www.example.org \
    EMAIL=jane@example.org BRAND=Acme
fi
