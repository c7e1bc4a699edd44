# The benchmark scripts read Google Benchmark's counters as it prints them,
# with their SI suffixes: a floor printed "1.40066k" (µs) is 1400.66, not 1.4.
BEGIN {
  cases["1.40066k"] = 1400.66
  cases["812.5"] = 812.5
  cases["2.5M"] = 2500000
  cases["3G"] = 3e9
  cases["750m"] = 0.75
  cases["12u"] = 12e-6
  cases["0"] = 0
  for (text in cases) {
    got = value(text)
    if (got < cases[text] * (1 - 1e-9) || got > cases[text] * (1 + 1e-9)) {
      printf "FAIL: %s read as %g, not %g\n", text, got, cases[text]
      failed++
    } else {
      passed++
    }
  }
  printf "%d passed, %d failed\n", passed, failed
  exit failed > 0
}
