#!/usr/bin/env bash
# Feeds zevra-solve (default build/release) inputs that once cost it memory
# or time, each under /usr/bin/time -v, and fails unless each is refused with
# its exit status within the time and the peak memory set here:
#   a 3-line file declaring n = 2,147,483,646 and nnz = 1   (< 1 s, < 100 MB)
#   a 4-line right-hand side declaring 48 x 40,000,000 with
#   1 entry, listing 2                                       (< 1 s, < 100 MB)
#   a 2-line ordering declaring 48 x 20,000,000              (< 1 s, < 100 MB)
#   /dev/zero                                               (< 1 s, < 100 MB)
#   1 GiB of comments through a pipe                        (< 100 MB)
#   an endless pipe of comments, --max-bytes 256M           (< 100 MB)
set -euo pipefail
cd "$(dirname "$0")/.."
tool="${1:-build/release/tools/zevra-solve}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# check NAME STATUS SECONDS MEGABYTES COMMAND...: runs COMMAND under time -v.
check() {
  local name="$1" want="$2" seconds="$3" megabytes="$4"
  shift 4
  local status=0
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  local kilobytes elapsed
  kilobytes="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")"
  elapsed="$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time.txt" | awk -F: '{ print $(NF-1) * 60 + $NF }')"
  echo "$name: exit $status, $elapsed s, $((kilobytes / 1024)) MB: $(head -c 200 "$work/err.txt")"
  if [ "$status" != "$want" ]; then
    echo "  expected exit status $want" >&2
    exit 1
  fi
  if [ "$kilobytes" -ge $((megabytes * 1024)) ] || awk -v e="$elapsed" -v s="$seconds" 'BEGIN { exit !(e >= s) }'; then
    echo "  expected under $seconds s and $megabytes MB" >&2
    exit 1
  fi
}

printf '%%%%MatrixMarket matrix coordinate real symmetric\n2147483646 2147483646 1\n1 1 1\n' >"$work/huge-order.mtx"
check "declared order 2147483646 with 1 entry" 10 1 100 "$tool" "$work/huge-order.mtx"
printf '%%%%MatrixMarket matrix coordinate real general\n48 40000000 1\n1 1 1\n2 2 2\n' >"$work/huge-rhs.mtx"
check "right-hand side declaring 48 x 40000000, 1 entry" 3 1 100 "$tool" data/bcsstk01.mtx --rhs "$work/huge-rhs.mtx"
printf '%%%%MatrixMarket matrix coordinate real general\n48 20000000 0\n' >"$work/wide-ordering.mtx"
check "ordering declaring 48 x 20000000" 4 1 100 "$tool" data/bcsstk01.mtx --ordering "$work/wide-ordering.mtx"
check "/dev/zero" 3 1 100 "$tool" /dev/zero
check "1 GiB of comments through a pipe" 3 60 100 \
  bash -c "{ echo '%%MatrixMarket matrix coordinate real symmetric'; yes % | head -c 1073741824; } | '$tool' -"
check "endless comments, --max-bytes 256M" 4 60 100 \
  bash -c "{ echo '%%MatrixMarket matrix coordinate real symmetric'; yes %; } | '$tool' - --max-bytes 256M"
check "one token of 1 GiB through a pipe" 3 10 100 \
  bash -c "{ printf '%%%%MatrixMarket matrix coordinate real symmetric\\n2 2 2\\n1 1 '; yes 1 | tr -d '\\n' | head -c 1073741824; } | '$tool' -"
echo "== every hostile input refused within its bounds"
