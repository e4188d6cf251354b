# The median and the range over several desk_bench outputs of each headline
# figure, in the order the figures first appear.
function keep(name, value) {
  if (!(name in count)) order[++names] = name
  values[name, ++count[name]] = value
}
function after(word,   i) {
  for (i = 1; i < NF; i++) if ($i == word) return $(i + 1)
}
/steady-state pass/ { keep("pass median, us", after("median")) }
/4 raw round trips/ { keep("raw round trips median, us", after("median")) }
/pass \/ raw:/ { keep("pass / raw", $4) }
/ktohost, history on/ { keep("cpu: runner, us/round", $(NF - 10)) }
/@bacnet-js\/client, one node/ { keep("cpu: @bacnet-js/client, us/round", $(NF - 10)) }
/thread-per-device floor/ { keep("cpu: thread-per-device floor, us/round", $(NF - 10)) }
/runner \/ client:/ { keep("runner / client", $4); keep("floor / client", $(NF)) }
$1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ && NF == 11 {
  split($6, rounds, "/")
  keep("floor " $1 ": runner / floor", $5)
  keep("floor " $1 ": runner % of one core", $3)
  keep("floor " $1 ": floor % of one core", $4)
  keep("floor " $1 ": rounds missed", rounds[2] - rounds[1])
  keep("floor " $1 ": runner descriptors", $9)
  keep("floor " $1 ": runner kib/device", $10)
}
$1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+\/[0-9]+$/ {
  split($2, rounds, "/")
  split($3, steady, "/")
  split($4, period, ",")
  keep("scale " $1 ": rounds missed", rounds[2] - rounds[1])
  keep("scale " $1 ": rounds missed in the window", steady[2] - steady[1])
  keep("scale " $1 ": period median, s", period[1])
  keep("scale " $1 ": period max, s", period[3])
  keep("scale " $1 ": failed passes", $5)
  keep("scale " $1 ": % of one core", $6)
  keep("scale " $1 ": cpu/round, us", $7)
  keep("scale " $1 ": kib/device", $9)
  keep("scale " $1 ": threads", $10)
  keep("scale " $1 ": VmSize, MiB", $11)
}
END {
  print "--- median [min, max] over the runs"
  for (i = 1; i <= names; i++) {
    name = order[i]
    n = count[name]
    for (j = 1; j <= n; j++) sorted[j] = values[name, j] + 0
    for (j = 2; j <= n; j++)
      for (k = j; k > 1 && sorted[k - 1] > sorted[k]; k--) { t = sorted[k]; sorted[k] = sorted[k - 1]; sorted[k - 1] = t }
    median = n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
    printf "  %-42s %10g  [%g, %g]\n", name, median, sorted[1], sorted[n]
  }
}
