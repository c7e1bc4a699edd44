# A Google Benchmark counter as it prints it ("1.40066k", "812.3", "2.1M"),
# as a plain number: value("1.40066k") is 1400.66.
function value(text,    n, suffix) {
  n = text + 0
  suffix = substr(text, length(text))
  if (suffix == "k") return n * 1e3
  if (suffix == "M") return n * 1e6
  if (suffix == "G") return n * 1e9
  if (suffix == "m") return n * 1e-3
  if (suffix == "u") return n * 1e-6
  if (suffix == "n") return n * 1e-9
  return n
}
